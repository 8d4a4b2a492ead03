// Wide copies of the narrow arguments, as the firewall interfaces take them.
#pragma once

#include <windows.h>

#include <oleauto.h>

namespace velmora
{

// A BSTR shared by every copy of the holder and freed with SysFreeString by the last one. The empty
// holder gives a null BSTR, which COM reads as the empty string.
class BstrHolder
{
  public:
    BstrHolder() = default;
    ~BstrHolder() { Drop(); }
    BstrHolder(const BstrHolder& other) : shared_(other.shared_)
    {
        if (shared_) ++shared_->refs;
    }
    BstrHolder& operator=(const BstrHolder& other);
    BstrHolder(BstrHolder&& other) noexcept : shared_(other.shared_) { other.shared_ = nullptr; }
    BstrHolder& operator=(BstrHolder&& other) noexcept;

    BSTR get() const { return shared_ ? shared_->text : nullptr; }

    // Converts a narrow text of the ANSI code page, terminator included. A null text gives the empty
    // holder. False, with `out` empty, when memory for the wide string cannot be had.
    static bool FromAnsi(const char* text, BstrHolder& out);

  private:
    struct Shared
    {
        BSTR text;
        unsigned refs;
    };
    void Drop();
    Shared* shared_ = nullptr;
};

} // namespace velmora
