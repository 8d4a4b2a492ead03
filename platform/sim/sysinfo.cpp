// Clock, computer name and system information.
#include "winsim/system.h"

#include <cstring>

using namespace winsim;

void winsim::System::describe(std::ostream& out) const
{
    out << "  computer name " << computerName << (computerNameFails ? " (fails)" : "") << "\n";
    out << "  windows directory " << windowsDirectory << "\n";
}

extern "C" DWORD WINAPI GetTickCount(void) { return tickCount(); }

extern "C" void WINAPI Sleep(DWORD dwMilliseconds)
{
    logCall("Sleep", {std::to_string(dwMilliseconds)});
    recordSleep(dwMilliseconds);
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    logCall("GetSystemTime");
    *lpSystemTime = sys().utcTime;
}

extern "C" BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize)
{
    logCall("GetComputerNameA", {nSize ? std::to_string(*nSize) : "(null)"});
    if (auto e = injected("GetComputerNameA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (sys().computerNameFails)
    {
        setLastError(sys().computerNameError);
        return FALSE;
    }
    if (!nSize)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string& name = sys().computerName;
    if (*nSize < name.size() + 1 || !lpBuffer)
    {
        *nSize = static_cast<DWORD>(name.size() + 1);
        setLastError(111); // ERROR_BUFFER_OVERFLOW
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
    *nSize = static_cast<DWORD>(name.size());
    return TRUE;
}

extern "C" UINT WINAPI GetSystemWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    logCall("GetSystemWindowsDirectoryA", {std::to_string(uSize)});
    if (auto e = injected("GetSystemWindowsDirectoryA"))
    {
        setLastError(*e);
        return 0;
    }
    const std::string& dir = sys().windowsDirectory;
    // Too small a buffer: the size needed, terminator included, and nothing written.
    if (!lpBuffer || uSize < dir.size() + 1) return static_cast<UINT>(dir.size() + 1);
    std::memcpy(lpBuffer, dir.c_str(), dir.size() + 1);
    return static_cast<UINT>(dir.size());
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    logCall("GetSystemDirectoryA", {std::to_string(uSize)});
    if (auto e = injected("GetSystemDirectoryA"))
    {
        setLastError(*e);
        return 0;
    }
    const std::string dir = sys().windowsDirectory + "\\system32";
    if (!lpBuffer || uSize < dir.size() + 1) return static_cast<UINT>(dir.size() + 1);
    std::memcpy(lpBuffer, dir.c_str(), dir.size() + 1);
    return static_cast<UINT>(dir.size());
}

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return GetSystemWindowsDirectoryA(lpBuffer, uSize);
}
