// Loading libraries and looking up their functions by name.
#include "winsim/codepage.h"
#include "winsim/late_binding.h"
#include "winsim/processes.h"

#include <algorithm>

using namespace winsim;

namespace winsim
{
BOOL WINAPI SimQueryFullProcessImageNameA(HANDLE, DWORD, LPSTR, PDWORD);
BOOL WINAPI SimCreateProcessWithTokenW(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                       LPPROCESS_INFORMATION);
namespace
{
// The functions the library looks up at run time, by library and name.
FARPROC simulatedFunction(const std::string& library, const char* name)
{
    struct Entry
    {
        const char* library;
        const char* name;
        FARPROC fn;
    };
    static const Entry table[] = {
        {"kernel32.dll", "QueryFullProcessImageNameA",
         reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SimQueryFullProcessImageNameA))},
        {"advapi32.dll", "CreateProcessWithTokenW",
         reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SimCreateProcessWithTokenW))},
    };
    for (const Entry& e : table)
        if (library == e.library && std::string(name) == e.name) return e.fn;
    return nullptr;
}

const char* const kSystemLibraries[] = {"kernel32.dll", "advapi32.dll", "user32.dll",  "shell32.dll",
                                        "ole32.dll",    "oleaut32.dll", "msi.dll",     "version.dll",
                                        "netapi32.dll", "secur32.dll",  "wtsapi32.dll"};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; });
    return s;
}

HMODULE load(const char* fn, const std::string& requested, DWORD flags = 0)
{
    processes().libraryLoads.push_back({fn, requested, flags});
    if (auto e = injected(fn))
    {
        setLastError(*e);
        return nullptr;
    }
    std::string name = lower(requested);
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.find('.') == std::string::npos) name += ".dll";
    bool known = std::find(std::begin(kSystemLibraries), std::end(kSystemLibraries), name) !=
                 std::end(kSystemLibraries);
    bool missing = false;
    for (const std::string& m : processes().missingLibraries)
        if (lower(m) == name) missing = true;
    if (!known || missing)
    {
        setLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++processes().loadedLibraries;
    return reinterpret_cast<HMODULE>(openHandle("module", name));
}
} // namespace
} // namespace winsim

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    logCall("LoadLibraryA", {text(lpLibFileName)});
    if (!lpLibFileName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load("LoadLibraryA", lpLibFileName);
}

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName)
{
    logCall("LoadLibraryW", {text(lpLibFileName)});
    if (!lpLibFileName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load("LoadLibraryW", text(lpLibFileName));
}

extern "C" HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    logCall("LoadLibraryExA",
            {text(lpLibFileName), hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hFile))), hex(dwFlags)});
    if (!lpLibFileName || hFile)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load("LoadLibraryExA", lpLibFileName, dwFlags);
}

// Any address asked about lies in the library's own module.
extern "C" BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule)
{
    logCall("GetModuleHandleExA", {hex(dwFlags)});
    if (phModule) *phModule = nullptr;
    if (auto e = injected("GetModuleHandleExA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!phModule || !(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || !lpModuleName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Processes& p = processes();
    if (!p.selfModule)
    {
        p.selfModule = openHandle("module", std::string("velmora.dll"));
        holdByRuntime(p.selfModule); // the image itself: never a leak
    }
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ++p.selfModuleReferences;
    *phModule = reinterpret_cast<HMODULE>(p.selfModule);
    return TRUE;
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    logCall("GetModuleHandleA", {text(lpModuleName)});
    setLastError(ERROR_MOD_NOT_FOUND); // the host's program and loaded modules are not modelled
    return nullptr;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    const std::string* library = handleAs<std::string>(reinterpret_cast<uintptr_t>(hModule), "module");
    bool byOrdinal = reinterpret_cast<uintptr_t>(lpProcName) < 0x10000;
    logCall("GetProcAddress",
            {library ? *library : hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hModule))),
             byOrdinal ? "#" + std::to_string(reinterpret_cast<uintptr_t>(lpProcName)) : text(lpProcName)});
    if (auto e = injected("GetProcAddress"))
    {
        setLastError(*e);
        return nullptr;
    }
    if (!library)
    {
        setLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    FARPROC fn = byOrdinal ? nullptr : simulatedFunction(*library, lpProcName);
    if (!fn && !byOrdinal) fn = lateBoundImplementation(*library, lpProcName);
    if (!fn || processes().missingFunctions.count(*library + "!" + lpProcName))
    {
        setLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return fn;
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    const std::string* library = handleAs<std::string>(reinterpret_cast<uintptr_t>(hLibModule), "module");
    logCall("FreeLibrary",
            {library ? *library : hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hLibModule)))});
    if (!library)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (reinterpret_cast<uintptr_t>(hLibModule) == processes().selfModule)
    {
        --processes().selfModuleReferences; // the image stays
        return TRUE;
    }
    closeHandle(reinterpret_cast<uintptr_t>(hLibModule), "module");
    --processes().loadedLibraries;
    return TRUE;
}
