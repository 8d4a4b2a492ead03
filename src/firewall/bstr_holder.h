// Wide copies of the narrow arguments, as the firewall interfaces take them.
#pragma once

#include "framework/unique_any.h"

#include <windows.h>

#include <oleauto.h>

namespace velmora
{

inline void FreeBstr(BSTR text)
{
    SysFreeString(text);
}

// Owns one BSTR, freed with SysFreeString; move-only, as each text goes to one call. The empty holder
// gives a null BSTR, which COM reads as the empty string.
class BstrHolder
{
  public:
    BSTR get() const { return text_.get(); }

    // Converts a narrow text of the ANSI code page, terminator included. A null text gives the empty
    // holder. False, with `out` empty, when memory for the wide string cannot be had.
    static bool FromAnsi(const char* text, BstrHolder& out);

  private:
    UniqueAny<BSTR, FreeBstr> text_;
};

} // namespace velmora
