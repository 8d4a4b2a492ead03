// Code page and string functions of kernel32/user32 over the simulated ANSI code page.
#include "winsim/codepage.h"
#include "winsim/core.h"

#include <cstring>

using namespace winsim;

namespace
{
// Code points of 0x80..0x9F in Windows-1252 (0 where the code page has no character).
constexpr unsigned short k1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// UTF-8 rules apply to CP_UTF8 and to CP_ACP when UTF-8 is the ANSI code page.
bool IsUtf8(UINT codePage)
{
    return codePage == CP_UTF8 || (codePage == CP_ACP && winsim::codePage() == CP_UTF8);
}

// Double-byte characters of the 932 model map to a private range so that conversions round-trip.
constexpr unsigned long kDbcsBase = 0xF0000;
} // namespace

namespace winsim
{
unsigned long decodeAnsi(const unsigned char*& s, const unsigned char* end)
{
    unsigned char c = *s++;
    if (codePage() == CP_UTF8 && c >= 0x80)
    {
        // A sequence that is not well-formed UTF-8 is one replacement character per byte.
        int more = c > 0xF4 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
        if (more < 0 || end - s < more) return 0xFFFD;
        unsigned long cp = c & (0x3F >> more);
        for (int i = 0; i < more; ++i)
        {
            if ((s[i] & 0xC0) != 0x80) return 0xFFFD;
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return 0xFFFD;
        s += more;
        return cp;
    }
    if (codePage() == 932)
    {
        if (isLeadByte(c) && s < end && *s) return kDbcsBase + (static_cast<unsigned long>(c) << 8) + *s++;
        if (c >= 0xA1 && c <= 0xDF) return 0xFF61 + (c - 0xA1); // half-width katakana
        return c;
    }
    if (c >= 0x80 && c <= 0x9F) return k1252High[c - 0x80] ? k1252High[c - 0x80] : c;
    return c;
}

std::string encodeAnsi(unsigned long cp)
{
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (codePage() == CP_UTF8)
    {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {};
        std::string out;
        int more = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
        out += static_cast<char>(((0xFF00 >> (more + 1)) & 0xFF) | (cp >> (6 * more)));
        for (int i = more - 1; i >= 0; --i)
            out += static_cast<char>(0x80 | ((cp >> (6 * i)) & 0x3F));
        return out;
    }
    if (codePage() == 932)
    {
        if (cp >= kDbcsBase && cp < kDbcsBase + 0x10000)
            return {static_cast<char>((cp >> 8) & 0xFF), static_cast<char>(cp & 0xFF)};
        if (cp >= 0xFF61 && cp <= 0xFF9F) return std::string(1, static_cast<char>(0xA1 + (cp - 0xFF61)));
        return {};
    }
    for (int i = 0; i < 32; ++i)
        if (k1252High[i] == cp) return std::string(1, static_cast<char>(0x80 + i));
    if (cp >= 0xA0 && cp <= 0xFF) return std::string(1, static_cast<char>(cp));
    return {};
}

unsigned char upperAnsiByte(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (codePage() != 1252) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    switch (c)
    {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

std::string upperAnsi(std::string_view s)
{
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (isLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
            ++i;
        else
            out[i] = static_cast<char>(upperAnsiByte(static_cast<unsigned char>(out[i])));
    }
    return out;
}
} // namespace winsim

extern "C" UINT WINAPI GetACP(void) { return codePage(); }
extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return isLeadByte(TestChar); }

extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar)
{
    if (CodePage == CP_ACP || CodePage == codePage()) return isLeadByte(TestChar);
    if (CodePage == 932) return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
    return FALSE;
}

extern "C" LPSTR WINAPI CharNextA(LPCSTR lpsz)
{
    if (!*lpsz) return const_cast<LPSTR>(lpsz);
    if (isLeadByte(static_cast<unsigned char>(*lpsz)) && lpsz[1]) return const_cast<LPSTR>(lpsz + 2);
    return const_cast<LPSTR>(lpsz + 1);
}

extern "C" LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent)
{
    const char* p = lpszStart;
    const char* prev = lpszStart;
    while (p < lpszCurrent && *p)
    {
        prev = p;
        p = CharNextA(p);
    }
    return const_cast<LPSTR>(prev);
}

extern "C" DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength)
{
    for (DWORD i = 0; i < cchLength; ++i)
    {
        unsigned char c = static_cast<unsigned char>(lpsz[i]);
        if (isLeadByte(c) && i + 1 < cchLength)
            ++i;
        else
            lpsz[i] = static_cast<char>(upperAnsiByte(c));
    }
    return cchLength;
}

extern "C" LPSTR WINAPI CharUpperA(LPSTR lpsz)
{
    CharUpperBuffA(lpsz, static_cast<DWORD>(std::strlen(lpsz)));
    return lpsz;
}

extern "C" LPSTR WINAPI CharLowerA(LPSTR lpsz)
{
    for (char* p = lpsz; *p; p = CharNextA(p))
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isLeadByte(c)) continue;
        if (c >= 'A' && c <= 'Z') *p = static_cast<char>(c + 0x20);
        else if (codePage() == 1252 && c >= 0xC0 && c <= 0xDE && c != 0xD7) *p = static_cast<char>(c + 0x20);
    }
    return lpsz;
}

extern "C" int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }
extern "C" int WINAPI lstrlenW(LPCWSTR lpString) { return lpString ? static_cast<int>(std::wcslen(lpString)) : 0; }

extern "C" int WINAPI lstrcmpA(LPCSTR a, LPCSTR b)
{
    int r = std::strcmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : r > 0;
}

extern "C" int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b)
{
    std::string ua = upperAnsi(a ? a : "");
    std::string ub = upperAnsi(b ? b : "");
    int r = std::strcmp(ua.c_str(), ub.c_str());
    return r < 0 ? -1 : r > 0;
}

extern "C" int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    int r = std::wcscmp(a ? a : L"", b ? b : L"");
    return r < 0 ? -1 : r > 0;
}

extern "C" int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    auto fold = [](wchar_t c) -> wchar_t {
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
        return c;
    };
    a = a ? a : L"";
    b = b ? b : L"";
    for (;; ++a, ++b)
    {
        wchar_t ca = fold(*a), cb = fold(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

extern "C" LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int iMaxLength)
{
    if (!dst || iMaxLength <= 0) return dst;
    int i = 0;
    for (; i < iMaxLength - 1 && src && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar)
{
    // Windows refuses flags it does not define, the two exclusive composition flags together, and
    // under UTF-8 any flag but MB_ERR_INVALID_CHARS (MB_PRECOMPOSED included), also when UTF-8 is
    // the ANSI code page and the caller names CP_ACP.
    constexpr DWORD kDefined = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((dwFlags & ~kDefined) ||
        (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE) ||
        (IsUtf8(CodePage) && (dwFlags & ~MB_ERR_INVALID_CHARS)))
    {
        setLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!lpMultiByteStr || cchWideChar < 0 || (CodePage != CP_ACP && CodePage != codePage()))
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    const unsigned char* end = s + length;
    int count = 0;
    while (s < end)
    {
        unsigned long cp = *s ? decodeAnsi(s, end) : (++s, 0UL);
        if (lpWideCharStr && cchWideChar)
        {
            if (count >= cchWideChar)
            {
                setLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            lpWideCharStr[count] = static_cast<WCHAR>(cp);
        }
        ++count;
    }
    return count;
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar)
{
    logCall("WideCharToMultiByte", {std::to_string(CodePage), std::to_string(cchWideChar), std::to_string(cbMultiByte)});
    if (auto e = injected("WideCharToMultiByte"))
    {
        setLastError(*e);
        return 0;
    }
    // Windows refuses flags it does not define, and under UTF-8 (named, or the ANSI code page) any
    // flag but WC_ERR_INVALID_CHARS, which in turn belongs to UTF-8 alone; UTF-8 has no default
    // character either.
    constexpr DWORD kDefined = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                               WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    if ((dwFlags & ~kDefined) ||
        (IsUtf8(CodePage) ? (dwFlags & ~WC_ERR_INVALID_CHARS) != 0 : (dwFlags & WC_ERR_INVALID_CHARS) != 0))
    {
        setLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!lpWideCharStr || cbMultiByte < 0 || (CodePage != CP_ACP && CodePage != codePage()) ||
        (IsUtf8(CodePage) && (lpDefaultChar || lpUsedDefaultChar)))
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::string out;
    bool usedDefault = false;
    for (size_t i = 0; i < length; ++i)
    {
        std::string bytes = lpWideCharStr[i] ? encodeAnsi(static_cast<unsigned long>(lpWideCharStr[i])) : std::string(1, '\0');
        if (bytes.empty())
        {
            bytes = lpDefaultChar ? std::string(1, *lpDefaultChar) : "?";
            usedDefault = true;
        }
        out += bytes;
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte))
    {
        // Windows fills the buffer as far as it goes and then fails.
        std::memcpy(lpMultiByteStr, out.data(), static_cast<size_t>(cbMultiByte));
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}
