// Conversions of the simulated ANSI code pages (1252, a reversible model of 932, and UTF-8).
#pragma once
#include <windows.h>

#include <string>

namespace winsim
{
// One character of the ANSI text at s (one or two bytes) as a code point; advances s.
unsigned long decodeAnsi(const unsigned char*& s, const unsigned char* end);
// The ANSI bytes of a code point, or an empty string when the code page has no such character.
std::string encodeAnsi(unsigned long cp);
unsigned char upperAnsiByte(unsigned char c); // single-byte upper case in the current code page
std::string upperAnsi(std::string_view s);    // double-byte characters are left alone
} // namespace winsim
