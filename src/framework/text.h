// Narrow-text helpers that respect the double-byte characters of the ANSI code page, and the
// bounded formatting facilities.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstddef>

namespace velmora
{

inline bool IsLeadByte(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; }
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The start of the last character of s (a trail byte is never taken for a character), or nullptr
// for an empty text.
const char* LastCharacter(const char* s);
inline char* LastCharacter(char* s) { return const_cast<char*>(LastCharacter(static_cast<const char*>(s))); }

// The last '\' or '/' of s that is a character of its own, or nullptr.
const char* FindLastSeparator(const char* s);
inline char* FindLastSeparator(char* s) { return const_cast<char*>(FindLastSeparator(static_cast<const char*>(s))); }

// The first `c` of s that is a character of its own (a trail byte never matches), or nullptr.
const char* FindCharacter(const char* s, char c);
inline char* FindCharacter(char* s, char c)
{
    return const_cast<char*>(FindCharacter(static_cast<const char*>(s), c));
}

bool HasTrailingSeparator(const char* s);
// Removes one trailing '\' or '/'; true when one was removed.
bool RemoveOneTrailingSeparator(char* s);

// A name of one path element: no '\\', '/' or ':' character, and neither "." nor "..".
bool IsPlainFileName(const char* name);
// A name that can stand for a part of a file name: a plain file name, not empty, without the
// characters Windows reserves in file names (* ? " < > |) and without control characters.
bool IsPlainNamePart(const char* name);

// Copies src with its terminator into dst[size]; false, with dst empty, when it does not fit.
bool CopyText(char* dst, size_t size, const char* src);
template <size_t N> bool CopyText(char (&dst)[N], const char* src) { return CopyText(dst, N, src); }

// Copies exactly `count` bytes: src up to its terminator, the rest NUL-filled. A lead byte that would
// be the last byte copied becomes NUL, so no character is split.
void BoundedCopy(char* dst, const char* src, size_t count);
// How many bytes of src that copy takes before its NUL fill; less than `count` when the copy leaves a
// NUL of its own (src ended, or a lead byte was dropped).
size_t BoundedCopyLength(const char* src, size_t count);

// Formats into dst[size]. False, with dst empty, when the text does not fit: the step that wanted
// the text fails instead of using a cut one.
bool FormatV(char* dst, size_t size, const char* format, va_list args);
bool FormatBounded(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool FormatWideBounded(WCHAR* dst, size_t size, const WCHAR* format, ...);
// The fixed-buffer form: the size comes from the buffer's own type.
template <size_t N, class... Args> bool Format(char (&dst)[N], const char* format, Args... args)
{
    return FormatBounded(dst, N, format, args...);
}
// Writes to the process's standard output.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace velmora
