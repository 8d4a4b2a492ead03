#include "framework/text.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace velmora
{

const char* LastCharacter(const char* s)
{
    if (!s || !*s) return nullptr;
    const char* last = s;
    for (const char* p = s; *p;)
    {
        last = p;
        // A lead byte right before the terminator counts as one byte; a step of 2 would jump past
        // the end.
        p += (IsLeadByte(*p) && p[1]) ? 2 : 1;
    }
    return last;
}

const char* FindLastSeparator(const char* s)
{
    const char* found = nullptr;
    for (const char* p = s; p && *p;)
    {
        if (IsLeadByte(*p) && p[1])
        {
            p += 2;
            continue;
        }
        if (IsSeparator(*p)) found = p;
        ++p;
    }
    return found;
}

const char* FindCharacter(const char* s, char c)
{
    for (const char* p = s; p && *p; ++p)
    {
        // The trail byte is skipped here, the lead byte by the loop's own step.
        if (IsLeadByte(*p) && p[1])
            ++p;
        else if (*p == c)
            return p;
    }
    return nullptr;
}

bool HasTrailingSeparator(const char* s)
{
    const char* last = LastCharacter(s);
    return last && IsSeparator(*last);
}

bool RemoveOneTrailingSeparator(char* s)
{
    char* last = LastCharacter(s);
    if (!last || !IsSeparator(*last)) return false;
    *last = '\0';
    return true;
}

bool IsPlainFileName(const char* name)
{
    if (!name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
    return !FindLastSeparator(name) && !FindCharacter(name, ':');
}

bool IsPlainNamePart(const char* name)
{
    if (!IsPlainFileName(name) || !*name) return false;
    for (char reserved : "*?\"<>|")
        if (reserved && FindCharacter(name, reserved)) return false;
    // No double-byte code page has a trail byte below 0x40, so every such byte is a character.
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
    return true;
}

bool CopyText(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0) return false;
    size_t length = src ? std::strlen(src) : 0;
    // Equality fails too: "abcd" has length 4 but needs 5 bytes.
    if (length >= size)
    {
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, src ? src : "", length + 1);
    return true;
}

size_t BoundedCopyLength(const char* src, size_t count)
{
    size_t i = 0;
    while (i < count && src[i])
    {
        if (IsLeadByte(src[i]))
        {
            // With a count of 3, two single bytes and then a double-byte character give 2, and
            // BoundedCopy fills the third byte with NUL.
            if (i + 1 >= count || !src[i + 1]) break; // the character would be split
            i += 2;
            continue;
        }
        ++i;
    }
    return i;
}

void BoundedCopy(char* dst, const char* src, size_t count)
{
    size_t taken = BoundedCopyLength(src, count);
    std::memmove(dst, src, taken);
    std::memset(dst + taken, 0, count - taken);
}

bool FormatV(char* dst, size_t size, const char* format, va_list args)
{
    if (!dst || size == 0) return false;
    int n = std::vsnprintf(dst, size, format, args);
    // The result is the length of the whole text, so 8 characters in a buffer of 8 were already
    // cut for the terminator.
    if (n < 0 || static_cast<size_t>(n) >= size)
    {
        dst[0] = '\0';
        return false;
    }
    return true;
}

bool FormatBounded(char* dst, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = FormatV(dst, size, format, args);
    va_end(args);
    return ok;
}

bool FormatWideBounded(WCHAR* dst, size_t size, const WCHAR* format, ...)
{
    if (!dst || size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(reinterpret_cast<wchar_t*>(dst), size, reinterpret_cast<const wchar_t*>(format), args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size)
    {
        dst[0] = 0;
        return false;
    }
    return true;
}

void Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

} // namespace velmora
