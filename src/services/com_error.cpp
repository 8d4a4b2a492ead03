/*
 * Turns an HRESULT into printable text on the first request and keeps it in the exception object.
 * Later calls return the same pointer, which stays valid until the object is destroyed; a copy
 * takes only the HRESULT and builds its own text.
 */
#include "services/com_error.h"

#include "framework/text.h"

namespace velmora
{
namespace
{
constexpr DWORD kFirstInterfaceCode = 0x80040200;
constexpr DWORD kLastInterfaceCode = 0x8004FFFF;
} // namespace

_com_error::~_com_error()
{
    if (systemText_) LocalFree(systemText_);
}

const char* _com_error::ErrorMessage() const noexcept
{
    if (systemText_) return systemText_;
    if (fallback_[0]) return fallback_;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(hr_), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPSTR>(&systemText_), 0, nullptr);
    if (length && systemText_)
    {
        int n = lstrlenA(systemText_);
        // With n of at least 2, both n - 1 and n - 2 are valid indexes.
        if (n > 1 && systemText_[n - 1] == '\n')
        {
            systemText_[n - 1] = '\0';
            if (systemText_[n - 2] == '\r') systemText_[n - 2] = '\0';
        }
        return systemText_;
    }
    if (systemText_)
    {
        LocalFree(systemText_);
        systemText_ = nullptr;
    }
    DWORD code = static_cast<DWORD>(hr_);
    // 0x80040205 gives number 5; 0x80040200 itself is outside the range and takes the unknown
    // form.
    if (code > kFirstInterfaceCode && code <= kLastInterfaceCode)
        FormatBounded(fallback_, sizeof fallback_, "IDispatch error #%d",
                      static_cast<int>(static_cast<WORD>(code - kFirstInterfaceCode)));
    else
        FormatBounded(fallback_, sizeof fallback_, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return fallback_;
}

} // namespace velmora
