#include "system/unelevated_launch.h"

#include "framework/export_boundary.h"
#include "framework/install_log.h"
#include "framework/text.h"
#include "system/library_handle.h"

#include <cstring>

using namespace velmora;

namespace
{
using CreateWithTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                        LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// Rights asked for on the copy of the token; the shell's own token is opened for duplication only.
// CreateProcessWithTokenW needs the query, duplicate and assign-primary rights.
constexpr DWORD kShellTokenAccess =
    TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;

struct ShellTokenHandles
{
    KernelHandle shellProcess;
    KernelHandle shellToken;
    KernelHandle startToken;
};

bool EnableIncreaseQuotaPrivilege(HANDLE ownToken)
{
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, "SeIncreaseQuotaPrivilege", &privileges.Privileges[0].Luid))
        return false;
    // A privilege the token lacks is no reason to stop: only the call itself counts.
    return AdjustTokenPrivileges(ownToken, FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

// Starts the program with a primary copy of the shell's token; the handles it opens stay in
// `handles` for the caller to close after any fallback.
bool StartWithShellToken(HANDLE ownToken, WCHAR* commandLine, const WCHAR* currentDirectory,
                         STARTUPINFOW& startup, ShellTokenHandles& handles)
{
    if (!EnableIncreaseQuotaPrivilege(ownToken)) return false;
    HWND shell = GetShellWindow();
    if (!shell) return false;
    // Stays 0 when the window has gone in the meantime; the check below then ends this attempt.
    DWORD shellPid = 0;
    GetWindowThreadProcessId(shell, &shellPid);
    if (shellPid == 0) return false;
    handles.shellProcess.reset(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shellPid));
    if (!handles.shellProcess) return false;
    if (!OpenProcessToken(handles.shellProcess.get(), TOKEN_DUPLICATE, handles.shellToken.put()))
        return false;
    // The start call takes a primary token, so the copy is made as one, whatever the impersonation
    // level says.
    if (!DuplicateTokenEx(handles.shellToken.get(), kShellTokenAccess, nullptr, SecurityImpersonation,
                          TokenPrimary, handles.startToken.put()))
        return false;

    LoadedLibrary advapi32(LoadLibraryW(L"advapi32.dll"));
    if (!advapi32) return false;
    // Looked up at run time, so a system without the function takes the fallback instead of
    // failing to load this library.
    auto createWithToken = LookUpFunction<CreateWithTokenFn>(advapi32.get(), "CreateProcessWithTokenW");
    if (!createWithToken) return false;
    PROCESS_INFORMATION started = {};
    if (!createWithToken(handles.startToken.get(), 0, nullptr, commandLine, NORMAL_PRIORITY_CLASS, nullptr,
                         currentDirectory, &startup, &started))
        return false;
    CloseHandle(started.hThread); // the program is not waited for
    CloseHandle(started.hProcess);
    return true;
}

bool StartWithOwnToken(WCHAR* commandLine, const WCHAR* currentDirectory, STARTUPINFOW& startup)
{
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        currentDirectory, &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// "\"path\" parameters", or "\"path\"" without parameters, in a heap block of exactly its size.
HeapMem BuildCommandLine(const char* program, const char* parameters)
{
    bool withParameters = parameters && *parameters;
    // The 4 covers two quotes, the space and the terminator; the 3 is the same without the space.
    // Program C:\a.exe (8) with -x (2) needs 8 + 2 + 4 = 14 bytes.
    size_t size = std::strlen(program) + (withParameters ? std::strlen(parameters) + 4 : 3);
    HeapMem line(HeapAlloc(GetProcessHeap(), 0, size));
    if (!line) return line;
    char* text = static_cast<char*>(line.get());
    bool ok = withParameters ? FormatBounded(text, size, "\"%s\" %s", program, parameters)
                             : FormatBounded(text, size, "\"%s\"", program);
    if (!ok) line.reset();
    return line;
}

HeapMem WidenCommandLine(const char* line)
{
    int units = MultiByteToWideChar(CP_ACP, 0, line, -1, nullptr, 0);
    if (units <= 0) return HeapMem();
    HeapMem wide(HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(units) * sizeof(WCHAR)));
    if (!wide) return wide;
    if (MultiByteToWideChar(CP_ACP, 0, line, -1, static_cast<WCHAR*>(wide.get()), units) != units)
        wide.reset();
    return wide;
}
BOOL StartNonElevated(const char* program, const char* parameters, const InstallLog& log)
{
    if (!program || !*program)
    {
        LogRejected(log, "program path", program ? "empty" : "null pointer");
        return FALSE;
    }
    // No file name holds a double quote; one here would end the quoted program path and start
    // whatever program the rest of the line names.
    if (std::strchr(program, '"'))
    {
        LogRejected(log, "program path", "holds a double quote", program);
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    HeapMem line = BuildCommandLine(program, parameters);
    if (!line)
    {
        LogCodedLine(log, "building the command line failed", GetLastError(), program);
        return FALSE;
    }
    HeapMem wide = WidenCommandLine(static_cast<const char*>(line.get()));
    if (!wide)
    {
        LogCodedLine(log, "converting the command line to a wide text failed", GetLastError(), program);
        return FALSE;
    }
    if (LaunchWithShellToken(static_cast<WCHAR*>(wide.get()), nullptr) != kNotStarted) return TRUE;
    // Both ways failed; the error is the last one's.
    LogCodedLine(log, "starting the program failed", GetLastError(), program);
    return FALSE;
}
} // namespace

namespace velmora
{
// The command line must be writable memory, not a literal, because CreateProcessW may change it in
// place.
int LaunchWithShellToken(WCHAR* commandLine, const WCHAR* currentDirectory)
{
    KernelHandle ownToken;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, ownToken.put())) return kNotStarted;

    STARTUPINFOW startup = {};
    static_assert(sizeof(startup) == 68, "the start-up record of a 32-bit process");
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = SW_SHOWNORMAL;

    // Declared after the own token: closed before it, the copy first.
    ShellTokenHandles handles;
    if (StartWithShellToken(ownToken.get(), commandLine, currentDirectory, startup, handles))
        return kStartedWithShellToken;
    if (StartWithOwnToken(commandLine, currentDirectory, startup)) return kStartedWithOwnToken;
    return kNotStarted;
}
} // namespace velmora

VELMORA_EXPORT BOOL WINAPI ShellExecNonElevated(const char* program, const char* parameters)
{
    return GuardExport(FALSE, StartNonElevated, program, parameters, DebugTrace("ShellExecNonElevated"));
}
