// A system DLL from the system folder by its full path, never through the search order, where a DLL
// planted beside the host would win. Shared by the library's late loading and by velcall.
#pragma once

#include <windows.h>

#include <cstring>

namespace velmora
{
// Loads name from the system folder, with its own imports from there too (altered search path).
// nullptr with the last error set when it cannot: the system folder's own error, the loader's, or
// ERROR_MOD_NOT_FOUND when the path would not fit.
inline HMODULE LoadSystemLibrary(const char* name)
{
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0) return nullptr;
    size_t nameLength = std::strlen(name);
    if (length + 1 + nameLength >= MAX_PATH)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength + 1);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
} // namespace velmora
