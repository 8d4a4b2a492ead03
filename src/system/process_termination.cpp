#include "system/process_termination.h"

#include "framework/export_boundary.h"
#include "framework/property.h"
#include "framework/text.h"
#include "system/library_handle.h"

#include <tlhelp32.h>

#include <cstring>

using namespace velmora;

namespace
{
using QueryImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);

constexpr DWORD kTerminateAccess = PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION;
// SYNCHRONIZE besides: without it the wait after the termination fails at once instead of waiting.
constexpr DWORD kTerminateAndWaitAccess = kTerminateAccess | SYNCHRONIZE;
constexpr UINT kTerminatedExitCode = 9;
constexpr DWORD kWaitAfterTerminateMs = 2000;
constexpr int kSweepStep = 5;
// Any program may make windows of the tray's classes, and they may come before the shell's own: at
// most so many windows of a class are looked at in each step (a walk of the window list that never
// ends stalls the setup as surely as a sweep of someone else's toolbar).
constexpr int kMaxWindowsOfAClass = 64;

// What became of one process of the snapshot.
enum class Outcome
{
    Other,    // not the target, or not ours to open or read
    Ended,    // the target, terminated
    NotEnded, // the target, but its termination failed
};

// Terminates the process when its image is the target.
Outcome TerminateIfMatches(const PROCESSENTRY32& entry, const char* target, QueryImageNameFn queryImageName,
                           const InstallLog& log)
{
    KernelHandle process(OpenProcess(kTerminateAndWaitAccess, FALSE, entry.th32ProcessID));
    // A process may grant terminate and query rights without SYNCHRONIZE: still ours to end, unwaited.
    bool canWait = static_cast<bool>(process);
    if (!process && GetLastError() == ERROR_ACCESS_DENIED)
        process.reset(OpenProcess(kTerminateAccess, FALSE, entry.th32ProcessID));
    if (!process) return Outcome::Other; // system processes and those of other users
    char image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!queryImageName(process.get(), 0, image, &size)) return Outcome::Other;
    GetLongPathNameA(image, image, MAX_PATH); // on failure the image path is compared as read
    if (!ImagePathMatches(image, target)) return Outcome::Other;
    if (!TerminateProcess(process.get(), kTerminatedExitCode))
    {
        DWORD error = GetLastError();
        char value[MAX_PATH + 32];
        FormatBounded(value, sizeof value, "process %lu, %s", entry.th32ProcessID, image); // fits: a path
        LogFailure(log, "TerminateProcess", error, value);
        return Outcome::NotEnded;
    }
    if (canWait) WaitForSingleObject(process.get(), kWaitAfterTerminateMs);
    return Outcome::Ended;
}

// The one line of a kill that went well: a wrong path (a short form, System32 for SysWOW64) ends
// nothing, which would otherwise look like success.
void LogCount(const InstallLog& log, int ended, int found, const char* target)
{
    if (found == 0)
        LogLine(log, "found no running process of %s", target);
    else if (ended == found)
        LogLine(log, "ended %d process%s of %s", ended, ended == 1 ? "" : "es", target);
    else
        LogLine(log, "ended %d of %d running processes of %s", ended, found, target);
}

// Terminates every matching process but the calling one; true when at least one was terminated.
bool TerminateMatchingProcesses(const char* target, const InstallLog& log)
{
    KernelHandle snapshot;
    LoadedLibrary kernel32(LoadLibraryA("kernel32.dll"));
    if (!kernel32)
    {
        LogFailure(log, "LoadLibrary(kernel32.dll)", GetLastError());
        return false;
    }
    // Looked up at run time so that the library still loads where the function does not exist.
    auto queryImageName = LookUpFunction<QueryImageNameFn>(kernel32.get(), "QueryFullProcessImageNameA");
    if (queryImageName)
    {
        HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (taken != INVALID_HANDLE_VALUE)
            snapshot.reset(taken);
        else
            LogFailure(log, "CreateToolhelp32Snapshot", GetLastError());
    }
    else
        LogFailure(log, "GetProcAddress(QueryFullProcessImageNameA)", GetLastError());
    int ended = 0;
    int found = 0;
    if (snapshot)
    {
        // Ending the installer's own custom-action host would crash the installation: never ours.
        const DWORD self = GetCurrentProcessId();
        PROCESSENTRY32 entry = {};
        static_assert(sizeof(entry) == 296, "the narrow entry of a 32-bit process");
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32First(snapshot.get(), &entry); more;
             more = Process32Next(snapshot.get(), &entry))
        {
            if (entry.th32ProcessID == self) continue;
            Outcome outcome = TerminateIfMatches(entry, target, queryImageName, log);
            if (outcome != Outcome::Other) ++found;
            if (outcome == Outcome::Ended) ++ended;
        }
        LogCount(log, ended, found, target);
    }
    kernel32.reset(); // the library is released before the snapshot is closed
    snapshot.reset();
    return ended > 0;
}

// The process of the shell's desktop window; 0 when there is none (no process has id 0 with windows).
DWORD ShellProcess()
{
    HWND shell = GetShellWindow();
    DWORD process = 0;
    if (shell) GetWindowThreadProcessId(shell, &process); // on failure the id stays 0
    return process;
}

// The first window of the class under `parent` (none: the top-level windows) that belongs to the
// shell's process; the windows of that class that other programs made are passed over.
HWND FindShellsWindow(HWND parent, const char* className, DWORD shell)
{
    HWND after = nullptr;
    for (int passed = 0; passed < kMaxWindowsOfAClass; ++passed)
    {
        HWND found = FindWindowExA(parent, after, className, nullptr);
        if (!found) return nullptr;
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == shell) return found;
        after = found;
    }
    return nullptr;
}

HWND FindShellsChild(HWND parent, const char* className, DWORD shell)
{
    return parent ? FindShellsWindow(parent, className, shell) : nullptr;
}

void SweepNotificationArea();

void KillMatching(const char* path, int sweepNotificationArea, const InstallLog& log)
{
    GuardExport(
        [&]
        {
            if (path && TerminateMatchingProcesses(path, log) && sweepNotificationArea)
                SweepNotificationArea();
        });
}

UINT KillFromSession(const InstallLog& log)
{
    PropertyValue path;
    if (UINT read = ReadProperty(log, kCustomActionData, path)) return read;
    KillMatching(path.c_str(), 1, log);
    return ERROR_SUCCESS; // what happened to the processes goes into the log, not into the result
}

// Only the shell's own notification area: a window of its classes that another program made would
// receive every synchronous mouse move of the sweep, for as long as that program cares to take.
void SweepNotificationArea()
{
    DWORD shell = ShellProcess();
    if (!shell) return; // no shell window (a service's desktop, or none started): no notification area
    HWND tray = FindShellsWindow(nullptr, "Shell_TrayWnd", shell);
    HWND notify = FindShellsChild(tray, "TrayNotifyWnd", shell);
    HWND pager = FindShellsChild(notify, "SysPager", shell);
    if (HWND toolbar = FindShellsChild(pager, "ToolbarWindow32", shell)) SweepNotifyToolbar(toolbar);

    HWND overflow = FindShellsWindow(nullptr, "NotifyIconOverflowWindow", shell);
    if (HWND toolbar = FindShellsChild(overflow, "ToolbarWindow32", shell)) SweepNotifyToolbar(toolbar);
}
} // namespace

namespace velmora
{
bool ImagePathMatches(const char* imagePath, const char* targetPath)
{
    size_t length = std::strlen(imagePath);
    if (length != std::strlen(targetPath) || length >= MAX_PATH) return false;
    char image[MAX_PATH];
    char target[MAX_PATH];
    std::memcpy(image, imagePath, length + 1);
    std::memcpy(target, targetPath, length + 1);
    CharUpperBuffA(image, static_cast<DWORD>(length));
    CharUpperBuffA(target, static_cast<DWORD>(length));
    return std::memcmp(image, target, length) == 0;
}

void SweepNotifyToolbar(HWND toolbar)
{
    RECT client;
    if (!GetClientRect(toolbar, &client)) return;
    for (LONG x = 0; x < client.right; x += kSweepStep)
        for (LONG y = 0; y < client.bottom; y += kSweepStep)
            SendMessageA(toolbar, WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(x, y)));
}
} // namespace velmora

namespace
{
void KillByPath(const char* path, int sweepNotificationArea, const InstallLog& log)
{
    if (!path) LogRejected(log, "program path", "null pointer");
    KillMatching(path, sweepNotificationArea, log);
}
} // namespace

VELMORA_EXPORT void WINAPI KillProcessesByPath(const char* path, int sweepNotificationArea)
{
    return GuardExport(KillByPath, path, sweepNotificationArea, DebugTrace("KillProcessesByPath"));
}

VELMORA_EXPORT UINT WINAPI KillProcessesByPathExt(MSIHANDLE session)
{
    return RunSessionAction(session, "KillProcessesByPathExt", KillFromSession);
}
