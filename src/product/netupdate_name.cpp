// The name part of a profile's configuration file, built from the profile's display name.
#include "product/netupdate.h"

#include "framework/text.h"

#include <cstring>

namespace velmora
{
bool IsLeftOutOfNamePart(unsigned char c)
{
    // Blank and punctuation, and the acute accent of Windows-1252.
    static constexpr char kLeftOut[] = " !\"#$%&'()*+,./:;<>?[\\]^`{|}\xB4";
    return c != 0 && std::memchr(kLeftOut, c, sizeof kLeftOut - 1) != nullptr;
}

void BuildProfileNamePart(const char* name, char (&part)[kProfileNameSize])
{
    size_t out = 0;
    // The part is never longer than the name, which was read into a buffer of the same size.
    for (const char* p = name; *p && out + 1 < kProfileNameSize; ++p)
    {
        if (IsLeadByte(*p) && p[1])
        {
            if (out + 2 >= kProfileNameSize) break; // a character is never split
            part[out++] = *p++;
            part[out++] = *p;
            continue;
        }
        if (!IsLeftOutOfNamePart(static_cast<unsigned char>(*p))) part[out++] = *p;
    }
    part[out] = '\0';
}
} // namespace velmora
