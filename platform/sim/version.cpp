// File version resources. The block that GetFileVersionInfoA fills is self-describing, so that
// VerQueryValueA answers from the caller's copy alone, as on Windows.
#include "winsim/files.h"
#include "winsim/late_binding.h"

#include <cstring>

using namespace winsim;

namespace
{
constexpr char kMagic[4] = {'W', 'S', 'V', 'I'};

// Layout: magic, total size, translation count, the translation value's reported length, whether
// its pointer is null, translations (WORD pairs), string count,
// then per string: key length, key with NUL, reported value length, stored size, the stored bytes:
// the value with its NUL, or (counted without terminator) the value followed by filler that is no NUL.
constexpr char kFiller[] = "##";
std::string serialise(const VersionInfo& info)
{
    std::string out(kMagic, 4);
    auto put32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    put32(0);
    put32(static_cast<uint32_t>(info.translations.size()));
    put32(info.translationBytes.value_or(static_cast<uint32_t>(info.translations.size() * 4)));
    put32(info.nullTranslation ? 1 : 0);
    for (const auto& [language, cp] : info.translations)
    {
        put16(language);
        put16(cp);
    }
    put32(static_cast<uint32_t>(info.strings.size()));
    for (const auto& [key, value] : info.strings)
    {
        put16(static_cast<uint16_t>(key.size() + 1));
        out.append(key.c_str(), key.size() + 1);
        std::string stored = info.lengthsWithoutTerminator ? value + kFiller : value + '\0';
        put16(static_cast<uint16_t>(info.lengthsWithoutTerminator ? value.size() : value.size() + 1));
        put16(static_cast<uint16_t>(stored.size()));
        out.append(stored);
    }
    uint32_t total = static_cast<uint32_t>(out.size());
    std::memcpy(&out[4], &total, 4);
    return out;
}

const FileNode* versionedFile(LPCSTR path, DWORD& error)
{
    const FileNode* node = lookupPath(path, error, nullptr);
    if (!node) return nullptr;
    if (node->isDirectory())
    {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (!node->version)
    {
        error = 1813; // ERROR_RESOURCE_TYPE_NOT_FOUND
        return nullptr;
    }
    return node;
}

bool equalNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}
} // namespace

extern "C" DWORD WINAPI SimGetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    logCall("GetFileVersionInfoSizeA", {text(lptstrFilename)});
    if (lpdwHandle) *lpdwHandle = 0;
    if (auto e = injected("GetFileVersionInfoSizeA"))
    {
        setLastError(*e);
        return 0;
    }
    DWORD error = 0;
    const FileNode* node = versionedFile(lptstrFilename, error);
    if (!node)
    {
        setLastError(error);
        return 0;
    }
    return static_cast<DWORD>(serialise(*node->version).size());
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    return winsim::lateBound(&SimGetFileVersionInfoSizeA, "version.dll",
                             "GetFileVersionInfoSizeA")(lptstrFilename, lpdwHandle);
}

extern "C" BOOL WINAPI SimGetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                              LPVOID lpData)
{
    logCall("GetFileVersionInfoA", {text(lptstrFilename), std::to_string(dwHandle), std::to_string(dwLen)});
    if (auto e = injected("GetFileVersionInfoA"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD error = 0;
    const FileNode* node = versionedFile(lptstrFilename, error);
    if (!node || !lpData)
    {
        setLastError(node ? ERROR_INVALID_PARAMETER : error);
        return FALSE;
    }
    std::string block = serialise(*node->version);
    if (dwLen < block.size())
    {
        // A cut copy: readable, but no value can be found in it.
        std::memcpy(lpData, block.data(), dwLen);
        if (dwLen >= 8) std::memset(static_cast<char*>(lpData) + 4, 0xFF, 4);
        return TRUE;
    }
    std::memcpy(lpData, block.data(), block.size());
    return TRUE;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData)
{
    return winsim::lateBound(&SimGetFileVersionInfoA, "version.dll",
                             "GetFileVersionInfoA")(lptstrFilename, dwHandle, dwLen, lpData);
}

extern "C" BOOL WINAPI SimVerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen)
{
    logCall("VerQueryValueA", {text(lpSubBlock)});
    if (auto e = injected("VerQueryValueA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) return FALSE;
    const char* base = static_cast<const char*>(pBlock);
    uint32_t total = 0;
    if (std::memcmp(base, kMagic, 4) != 0) return FALSE;
    std::memcpy(&total, base + 4, 4);
    if (total == 0xFFFFFFFF) return FALSE;
    const char* p = base + 8;
    uint32_t translations = 0;
    uint32_t translationBytes = 0, nullTranslation = 0;
    std::memcpy(&translations, p, 4);
    std::memcpy(&translationBytes, p + 4, 4);
    std::memcpy(&nullTranslation, p + 8, 4);
    p += 12;
    const char* table = p;
    p += translations * 4;
    if (equalNoCase(lpSubBlock, "\\VarFileInfo\\Translation"))
    {
        if (translations == 0 && translationBytes == 0) return FALSE;
        *lplpBuffer = nullTranslation ? nullptr : const_cast<char*>(table);
        *puLen = translationBytes;
        return TRUE;
    }
    const char prefix[] = "\\StringFileInfo\\";
    if (std::strncmp(lpSubBlock, prefix, sizeof prefix - 1) != 0) return FALSE;
    const char* wanted = lpSubBlock + sizeof prefix - 1;
    uint32_t strings = 0;
    std::memcpy(&strings, p, 4);
    p += 4;
    for (uint32_t i = 0; i < strings; ++i)
    {
        uint16_t keyLength = 0, valueLength = 0, storedSize = 0;
        std::memcpy(&keyLength, p, 2);
        const char* key = p + 2;
        p = key + keyLength;
        std::memcpy(&valueLength, p, 2);
        std::memcpy(&storedSize, p + 2, 2);
        const char* value = p + 4;
        p = value + storedSize;
        if (equalNoCase(key, wanted))
        {
            *lplpBuffer = const_cast<char*>(value);
            *puLen = valueLength; // characters, with the terminator or (some compilers) without
            return TRUE;
        }
    }
    return FALSE;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen)
{
    return winsim::lateBound(&SimVerQueryValueA, "version.dll", "VerQueryValueA")(pBlock, lpSubBlock,
                                                                                  lplpBuffer, puLen);
}
