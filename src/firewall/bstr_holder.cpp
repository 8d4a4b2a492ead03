#include "firewall/bstr_holder.h"

namespace velmora
{

bool BstrHolder::FromAnsi(const char* text, BstrHolder& out)
{
    out.text_.reset();
    if (!text) return true;
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return false;
    HeapMem wide(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(length) * sizeof(WCHAR)));
    if (!wide) return false;
    auto* chars = static_cast<WCHAR*>(wide.get());
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, chars, length) != length) return false;
    // SysAllocString reports no error of its own: a null result for a text is out of memory.
    out.text_.reset(SysAllocString(chars));
    return static_cast<bool>(out.text_);
}

} // namespace velmora
