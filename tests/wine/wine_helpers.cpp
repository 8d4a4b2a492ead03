/*
 * Wraps Win32 calls on services, processes, files and the clock so that the checks get plain
 * values back. A call that fails mostly becomes a neutral result such as 0, nullptr or false. The
 * handle from StartProgram belongs to its caller: ExitCodeAfterWait uses it but does not close it.
 */
#include "wine_helpers.h"

#include <winsvc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace wine
{
std::string TestServiceProgram()
{
    return harness::programDirectory() + "\\velmora_testsvc.exe";
}

void RemoveService(const std::string& name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return;
    if (SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS))
    {
        SERVICE_STATUS status;
        // ControlService fails for a service that is not running, so the wait is skipped and
        // deletion follows at once.
        if (ControlService(service, SERVICE_CONTROL_STOP, &status))
            for (int i = 0;
                 i < 50 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
                 ++i)
                Sleep(100);
        // This marks the entry for deletion; the manager drops it once the service has stopped and
        // its open handles are closed.
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

DWORD ServiceState(const std::string& name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return 0;
    DWORD state = 0;
    if (SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS))
    {
        SERVICE_STATUS status;
        if (QueryServiceStatus(service, &status)) state = status.dwCurrentState;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

bool CopySleeper(const std::string& path)
{
    return CopyFileA((harness::programDirectory() + "\\sleeper.exe").c_str(), path.c_str(), FALSE) != FALSE;
}

HANDLE StartProgram(const std::string& program, const std::string& arguments)
{
    // The quotes keep a path with spaces together as the program's first argument.
    std::string line = "\"" + program + "\"";
    if (!arguments.empty()) line += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started))
        return nullptr;
    // The thread handle is of no use to callers and would leak.
    CloseHandle(started.hThread);
    return started.hProcess;
}

bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    bool asked = IsWow64Process(GetCurrentProcess(), &wow64) != FALSE;
    EXPECT_TRUE(asked);
    return asked && wow64;
}

DWORD ExitCodeAfterWait(HANDLE process, DWORD ms)
{
    // STILL_ACTIVE is 259, so a process that exits with 259 looks like one still running.
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

std::string IniValue(const std::string& file, const char* section, const char* key)
{
    char value[512];
    GetPrivateProfileStringA(section, key, "(missing)", value, sizeof value, file.c_str());
    return value;
}

long long NowUtc()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100 ns ticks from 1601, 10000000 to the second; 11644473600 seconds separate
    // 1601 from 1970.
    unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
}

std::string DateText(int year, int month, int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

void RuntimeUsesTheSystemZone()
{
    // An empty value removes the variable; _tzset must follow, because the runtime keeps the zone
    // it read earlier.
    _putenv("TZ=");
    _tzset();
}
} // namespace wine
