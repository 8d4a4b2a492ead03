// Network-update preparation: every profile's data directory becomes a source of the new setup
// program, with progress reported in "NETUPDEBUG".
#pragma once

#include <velmora.h>

#include <msi.h>

#include <cstddef>

namespace velmora
{
constexpr size_t kProfileNameSize = 256;

// True for the 29 characters that a profile's name part leaves out: blank and punctuation that
// file names or the configuration file's naming do not take.
bool IsLeftOutOfNamePart(unsigned char c);

// The profile's name with those characters left out, into part[kProfileNameSize]. A double-byte
// character of the code page is kept whole: its trail byte is no character of its own.
void BuildProfileNamePart(const char* name, char (&part)[kProfileNameSize]);
} // namespace velmora
