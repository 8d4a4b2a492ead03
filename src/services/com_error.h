// The one exception type of the library: a failed COM step inside the account picker, with its HRESULT.
#pragma once

#include <windows.h>

namespace velmora
{

class _com_error
{
  public:
    explicit _com_error(HRESULT hr) noexcept : hr_(hr) {}
    _com_error(const _com_error& other) noexcept : hr_(other.hr_) {}
    _com_error& operator=(const _com_error&) = delete;
    ~_com_error();

    HRESULT Error() const noexcept { return hr_; }
    // The system's text for the HRESULT without its line end, else "IDispatch error #n" for the
    // interface-defined codes above 0x80040200, else "Unknown error 0x...". Never null: the fallback
    // lives in the object itself, so no allocation can take it away.
    const char* ErrorMessage() const noexcept;

  private:
    HRESULT hr_;
    mutable char* systemText_ = nullptr; // from FormatMessageA, freed with LocalFree
    mutable char fallback_[32] = {};
};

[[noreturn]] inline void RaiseComError(HRESULT hr)
{
    throw _com_error(hr);
}

} // namespace velmora
