#include "firewall/bstr_holder.h"

#include "framework/unique_any.h"

#include <new>

namespace velmora
{

BstrHolder& BstrHolder::operator=(const BstrHolder& other)
{
    if (other.shared_) ++other.shared_->refs;
    Drop();
    shared_ = other.shared_;
    return *this;
}

BstrHolder& BstrHolder::operator=(BstrHolder&& other) noexcept
{
    if (this != &other)
    {
        Drop();
        shared_ = other.shared_;
        other.shared_ = nullptr;
    }
    return *this;
}

void BstrHolder::Drop()
{
    if (shared_ && --shared_->refs == 0)
    {
        SysFreeString(shared_->text);
        delete shared_;
    }
    shared_ = nullptr;
}

bool BstrHolder::FromAnsi(const char* text, BstrHolder& out)
{
    out = BstrHolder();
    if (!text) return true;
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return false;
    HeapMem wide(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(length) * sizeof(WCHAR)));
    if (!wide) return false;
    auto* chars = static_cast<WCHAR*>(wide.get());
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, chars, length) != length) return false;
    auto* shared = new (std::nothrow) Shared{nullptr, 1};
    if (!shared) return false;
    shared->text = SysAllocString(chars);
    if (!shared->text)
    {
        // SysAllocString reports no error of its own: a null result for a text is out of memory.
        delete shared;
        return false;
    }
    out.shared_ = shared;
    return true;
}

} // namespace velmora
