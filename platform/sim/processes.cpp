// The process table, tool-help snapshots, process handles and termination, process creation.
#include "winsim/processes.h"
#include "winsim/codepage.h"
#include "winsim/files.h"
#include "winsim/shell_folders.h"

#include <shlobj.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

using namespace winsim;

namespace winsim
{
namespace
{
// The state behind a snapshot handle. The entries are copies, so processes that start or end later
// do not change a walk in progress.
struct Snapshot
{
    std::vector<SimProcess> entries;
    // Index of the entry to hand out next; equal to entries.size() once the walk is over.
    size_t next = 0;
};

// What a process handle stores: the pid and the rights granted at opening. The process is looked
// up by pid on each use, so no pointer into the table is kept.
struct ProcessRef
{
    DWORD pid;
    DWORD access;
};

// The pseudo handle has no entry in the handle table, so it must be tested before any handleAs
// lookup. It has the same value as INVALID_HANDLE_VALUE.
constexpr uintptr_t kCurrentProcess = static_cast<uintptr_t>(-1);

// Describes a handle for the log by trying the pseudo handle, then process, then thread. Anything
// else is shown as the low 32 bits in hex, so bad handles can be logged too.
std::string handleText(HANDLE h)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(h);
    if (value == kCurrentProcess) return "current process";
    if (auto* ref = handleAs<ProcessRef>(value, "kernel.process"))
        return "process " + std::to_string(ref->pid);
    // A thread handle stores the pid of its process, not a thread id.
    if (auto* pid = handleAs<DWORD>(value, "kernel.thread")) return "thread of " + std::to_string(*pid);
    return hex(static_cast<DWORD>(value));
}

// The process behind a handle (the pseudo handle of the calling process included), or nullptr.
SimProcess* processOf(HANDLE h, DWORD& access)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(h);
    if (value == kCurrentProcess)
    {
        // The pseudo handle carries full rights, so the access checks in the callers pass for the
        // calling process.
        access = PROCESS_ALL_ACCESS;
        return &processes().self();
    }
    auto* ref = handleAs<ProcessRef>(value, "kernel.process");
    // Handles of another kind, threads and snapshots included, end here with access untouched.
    // Callers turn the nullptr into ERROR_INVALID_HANDLE.
    if (!ref) return nullptr;
    access = ref->access;
    return processes().find(ref->pid);
}

// Accepts both kinds of slash: "C:\Windows\notepad.exe" gives "notepad.exe". A path that ends in a
// slash gives an empty name.
std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty needle is found in any text, so a launch rule with an empty needle matches every
// command line.
bool containsNoCase(const std::string& haystack, const std::string& needle)
{
    return upperAnsi(haystack).find(upperAnsi(needle)) != std::string::npos;
}

// The program a command line names: the quoted first part, or the text up to the first blank.
std::string programOf(const std::string& application, const std::string& commandLine)
{
    if (!application.empty()) return application;
    if (!commandLine.empty() && commandLine[0] == '"')
    {
        size_t close = commandLine.find('"', 1);
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // Unquoted: Windows tries the text up to each blank in turn (C:\Program as C:\Program.exe before
    // C:\Program Files\...), and the first file that exists is the program.
    for (size_t blank = commandLine.find_first_of(" \t"); blank != std::string::npos;
         blank = commandLine.find_first_of(" \t", blank + 1))
    {
        std::string candidate = commandLine.substr(0, blank);
        size_t slash = candidate.find_last_of("\\/");
        std::string name = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
        std::string file = name.find('.') == std::string::npos ? candidate + ".exe" : candidate;
        if (fs().isFile(file)) return candidate;
    }
    return commandLine.substr(0, commandLine.find_first_of(" \t"));
}

// Converts one wchar_t at a time and puts "?" where encodeAnsi yields nothing. A null pointer
// becomes the text "(null)", which Processes::start recognises as "no directory given".
std::string narrow(const wchar_t* s)
{
    if (!s) return "(null)";
    std::string out;
    for (; *s; ++s)
    {
        std::string bytes = encodeAnsi(static_cast<unsigned long>(*s));
        out += bytes.empty() ? "?" : bytes;
    }
    return out;
}

// Works for the ANSI and wide STARTUPINFO alike, since their field names agree. Size, flags and
// show state are kept as they are; the rest is reduced to a single flag.
template <class StartupInfo> void recordStartup(Launch& launch, const StartupInfo* si)
{
    if (!si) return;
    launch.cb = si->cb;
    launch.startFlags = si->dwFlags;
    launch.showWindow = si->wShowWindow;
    // A single non-zero field, be it a title, a position or a standard handle, makes this false.
    launch.otherStartFieldsZero = !si->lpReserved && !si->lpDesktop && !si->lpTitle && !si->dwX && !si->dwY &&
                                  !si->dwXSize && !si->dwYSize && !si->dwXCountChars && !si->dwYCountChars &&
                                  !si->dwFillAttribute && !si->cbReserved2 && !si->lpReserved2 &&
                                  !si->hStdInput && !si->hStdOutput && !si->hStdError;
}
} // namespace

// --- the model ---
Processes& processes()
{
    return model<Processes>();
}

// Does not look for an existing entry with the same pid. find returns the first match, so a
// duplicate added later would stay hidden behind the earlier one.
SimProcess& Processes::add(DWORD pid, const std::string& image)
{
    SimProcess p;
    p.pid = pid;
    p.image = image;
    table.push_back(p);
    return table.back();
}

// Returns ended processes as well, so open handles can still read their exit code. Callers that
// need a live process must test running.
SimProcess* Processes::find(DWORD pid)
{
    for (SimProcess& p : table)
        if (p.pid == pid) return &p;
    return nullptr;
}

// Creates the entry of the calling process on first use, from selfPid, selfImage and selfUser.
// Changes to selfImage or selfUser after that do not reach the entry.
SimProcess& Processes::self()
{
    if (SimProcess* p = find(selfPid)) return *p;
    SimProcess& p = add(selfPid, selfImage);
    p.tokenUser = selfUser;
    return p;
}

void Processes::describe(std::ostream& out) const
{
    for (const SimProcess& p : table)
        out << "  pid " << p.pid << " " << p.image << (p.running ? " running" : " ended, code ")
            << (p.running ? "" : std::to_string(p.exitCode)) << " as " << p.tokenUser << "\n";
    for (const Launch& l : launches)
        out << "  started by " << l.fn << ": " << l.commandLine << " in " << l.currentDirectory << " as "
            << l.tokenUser << "\n";
    if (wow64) out << "  64-bit Windows (WOW64)\n";
}

// Ending other processes is normal; only the end of the calling process is reported.
void Processes::leaks(std::vector<std::string>& out) const
{
    for (const SimProcess& p : table)
        if (p.pid == selfPid && !p.running) out.push_back("the calling process was terminated");
}

// The common last step of the process creation functions. It resolves the program, checks the
// directory, adds the process and fills info. On failure error is set, and the table, the launches
// and info stay as they were.
bool Processes::start(Launch launch, const std::string& program, PROCESS_INFORMATION* info, DWORD& error)
{
    std::string path = program;
    // Only the base name is tested for a dot, so one in a folder name does not count:
    // "C:\my.dir\tool" becomes "C:\my.dir\tool.exe".
    if (baseName(path).find('.') == std::string::npos) path += ".exe";
    if (path.find_first_of("\\/") == std::string::npos)
    {
        // A bare name is searched in the system folder and the Windows directory.
        for (const char* dir : {"C:\\Windows\\System32\\", "C:\\Windows\\"})
            if (fs().isFile(dir + path))
            {
                path = dir + path;
                break;
            }
    }
    DWORD lookupError = 0;
    const FileNode* node = lookupPath(path.c_str(), lookupError, nullptr);
    if (!node || node->isDirectory())
    {
        // A path that leads to a directory has no lookup error to pass on, so it gets
        // ERROR_ACCESS_DENIED.
        error = node ? ERROR_ACCESS_DENIED : lookupError;
        return false;
    }
    // "(null)" is the text form of a null directory pointer and skips the check.
    if (launch.currentDirectory != "(null)" && !fs().isDirectory(launch.currentDirectory))
    {
        error = ERROR_DIRECTORY;
        return false;
    }
    SimProcess& p = add(nextPid_, path);
    // The step of 4 leaves room for the thread id, which is the pid plus 1, without meeting the
    // next pid.
    nextPid_ += 4;
    p.tokenUser = launch.tokenUser;
    p.parentPid = selfPid;
    p.exitCode = defaultExitCode;
    // The first matching rule decides, so specific needles belong before general ones. Without a
    // match defaultExitCode stays.
    for (const LaunchRule& rule : rules)
        if (containsNoCase(launch.commandLine, rule.needle))
        {
            p.exitCode = rule.exitCode;
            break;
        }
    launch.pid = p.pid;
    // The launch is moved away here; everything read from it, the command line for the rules and
    // the user, has to be used above.
    launches.push_back(std::move(launch));
    // A creator gets full access, so these handles pass the access checks that a handle from
    // OpenProcess may fail.
    info->hProcess =
        reinterpret_cast<HANDLE>(openHandle("kernel.process", ProcessRef{p.pid, PROCESS_ALL_ACCESS}));
    info->hThread = reinterpret_cast<HANDLE>(openHandle("kernel.thread", p.pid));
    info->dwProcessId = p.pid;
    info->dwThreadId = p.pid + 1;
    return true;
}

// Switches the WOW64 answer and the 32-bit system folder together, so the two agree. Switching
// back does not remove a folder that was added.
void setWindows64(bool sixtyFourBit)
{
    processes().wow64 = sixtyFourBit;
    std::string folder = sixtyFourBit ? "C:\\Windows\\SysWOW64" : "C:\\Windows\\System32";
    shellFolders().set(CSIDL_SYSTEMX86, folder);
    if (!fs().isDirectory(folder)) fs().addDirectory(folder);
}

std::string processHandleText(HANDLE h)
{
    return handleText(h);
}

SimProcess* processOfHandle(HANDLE h, DWORD& access)
{
    return processOf(h, access);
}

// QueryFullProcessImageNameA, handed out by GetProcAddress only (it is looked up at run time).
BOOL WINAPI SimQueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName, PDWORD lpdwSize)
{
    logCall("QueryFullProcessImageNameA",
            {handleText(hProcess), hex(dwFlags), lpdwSize ? std::to_string(*lpdwSize) : "(null)"});
    if (auto e = injected("QueryFullProcessImageNameA"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD access = 0;
    SimProcess* p = processOf(hProcess, access);
    if (!p)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Either query right is enough, so a handle opened with just the limited one works.
    if (!(access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)))
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Only bit 0 of the flags is accepted; flags of 2 or 3 are refused.
    if (!lpExeName || !lpdwSize || (dwFlags & ~1u))
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (p->queryError)
    {
        setLastError(p->queryError);
        return FALSE;
    }
    // Flag 1 asks for the native form of the path.
    std::string image = dwFlags ? "\\Device\\HarddiskVolume2" + p->image.substr(2) : p->image;
    // The size must exceed the length because the terminating null has to fit too. "C:\a.exe" has
    // 8 characters and needs 9; its native form, with the drive replaced by the device prefix, has
    // 29 and needs 30.
    if (*lpdwSize <= image.size())
    {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Copies the terminating null as well, whereas the size reported back leaves it out.
    std::memcpy(lpExeName, image.c_str(), image.size() + 1);
    *lpdwSize = static_cast<DWORD>(image.size());
    return TRUE;
}
} // namespace winsim

// --- snapshots ---
extern "C" HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID)
{
    logCall("CreateToolhelp32Snapshot", {hex(dwFlags), std::to_string(th32ProcessID)});
    if (auto e = injected("CreateToolhelp32Snapshot"))
    {
        setLastError(*e);
        // Failure is INVALID_HANDLE_VALUE here, not null as in OpenProcess.
        return INVALID_HANDLE_VALUE;
    }
    Snapshot snapshot;
    processes().self(); // the calling process is always in the list
    // Without TH32CS_SNAPPROCESS the call still succeeds, but the handle leads to an empty list.
    if (dwFlags & TH32CS_SNAPPROCESS)
        for (const SimProcess& p : processes().table)
            if (p.running) snapshot.entries.push_back(p);
    return reinterpret_cast<HANDLE>(openHandle("kernel.snapshot", snapshot));
}

// Shared by Process32First and Process32Next, which differ only in the name used for logging and
// injection and in whether the cursor is rewound.
static BOOL nextEntry(const char* fn, HANDLE hSnapshot, LPPROCESSENTRY32 lppe, bool first)
{
    logCall(fn, {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hSnapshot))),
                 lppe ? std::to_string(lppe->dwSize) : "(null)"});
    if (auto e = injected(fn))
    {
        setLastError(*e);
        return FALSE;
    }
    auto* snapshot = handleAs<Snapshot>(reinterpret_cast<uintptr_t>(hSnapshot), "kernel.snapshot");
    if (!snapshot)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The caller has to set dwSize before the call; it is how the function knows the struct is
    // large enough to write.
    if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32))
    {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (first) snapshot->next = 0;
    if (snapshot->next >= snapshot->entries.size())
    {
        // This error marks the normal end of a walk. An empty snapshot gives it on the first call
        // already.
        setLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The cursor moves only after all checks have passed, so a refused call does not skip a
    // process.
    const SimProcess& p = snapshot->entries[snapshot->next++];
    // Saved because the memset would wipe it, and the next call with the same struct needs it.
    DWORD size = lppe->dwSize;
    std::memset(lppe, 0, sizeof(PROCESSENTRY32));
    lppe->dwSize = size;
    lppe->th32ProcessID = p.pid;
    lppe->th32ParentProcessID = p.parentPid;
    lppe->cntThreads = 1;
    lppe->pcPriClassBase = 8;
    // Cut to MAX_PATH - 1 characters so that the copy below, null included, fits szExeFile.
    std::string exe = baseName(p.image).substr(0, MAX_PATH - 1);
    std::memcpy(lppe->szExeFile, exe.c_str(), exe.size() + 1);
    return TRUE;
}

extern "C" BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    return nextEntry("Process32First", hSnapshot, lppe, true);
}

extern "C" BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    return nextEntry("Process32Next", hSnapshot, lppe, false);
}

// --- process handles ---
extern "C" HANDLE WINAPI GetCurrentProcess(void)
{
    return reinterpret_cast<HANDLE>(kCurrentProcess);
}
extern "C" DWORD WINAPI GetCurrentProcessId(void)
{
    return processes().selfPid;
}

extern "C" HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId)
{
    logCall("OpenProcess",
            {hex(dwDesiredAccess), bInheritHandle ? "TRUE" : "FALSE", std::to_string(dwProcessId)});
    if (auto e = injected("OpenProcess"))
    {
        setLastError(*e);
        return nullptr;
    }
    // The entry of the calling process is made on demand; without this, find could miss it before
    // its first use.
    if (dwProcessId == processes().selfPid) processes().self();
    SimProcess* p = processes().find(dwProcessId);
    // An ended process stays in the table but can no longer be opened, and pid 0 is refused even
    // if it is listed.
    if (!p || !p->running || dwProcessId == 0)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // One right beyond grantable refuses the whole request: if only query rights are grantable,
    // asking for query and terminate fails instead of returning a weaker handle.
    if (dwDesiredAccess & ~p->grantable)
    {
        setLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The requested rights are stored with the handle and decide later what TerminateProcess,
    // WaitForSingleObject and the query functions allow.
    return reinterpret_cast<HANDLE>(openHandle("kernel.process", ProcessRef{dwProcessId, dwDesiredAccess}));
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode)
{
    logCall("TerminateProcess", {handleText(hProcess), std::to_string(uExitCode)});
    if (auto e = injected("TerminateProcess"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD access = 0;
    SimProcess* p = processOf(hProcess, access);
    if (!p)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Missing rights and an already ended process give the same error, so a caller cannot tell
    // them apart by the code.
    if (!(access & PROCESS_TERMINATE) || !p->running)
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (p->terminateError)
    {
        setLastError(p->terminateError);
        return FALSE;
    }
    // Only accepted terminations are listed; calls refused above leave no entry.
    processes().terminated.push_back({p->pid, uExitCode});
    p->exitCode = uExitCode;
    // With exitsOnTerminate off, the call succeeds although the process stays in the running
    // state, and GetExitCodeProcess goes on returning STILL_ACTIVE.
    if (p->exitsOnTerminate) p->running = false;
    return TRUE;
}

// Never blocks. A process has ended, ends now because of its script, or the wait times out at once
// in the model.
extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    logCall("WaitForSingleObject", {handleText(hHandle), std::to_string(dwMilliseconds)});
    if (auto e = injected("WaitForSingleObject"))
    {
        setLastError(*e);
        return WAIT_FAILED;
    }
    DWORD access = 0;
    SimProcess* p = processOf(hHandle, access);
    if (!p)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Waiting needs SYNCHRONIZE on the handle, as on Windows.
    if (!(access & SYNCHRONIZE))
    {
        setLastError(ERROR_ACCESS_DENIED);
        return WAIT_FAILED;
    }
    // Applies even to a timeout of 0. To keep a started program running, script its exit code as
    // STILL_ACTIVE; the wait then goes on to the timeout or hang case.
    if (p->running && p->parentPid == processes().selfPid && p->exitCode != STILL_ACTIVE)
        p->running = false; // a program we started runs to its scripted end
    if (!p->running) return WAIT_OBJECT_0;
    if (dwMilliseconds == INFINITE)
    {
        // Nothing would ever wake this wait: fail it so that the test sees it.
        logCall("(hang)", {handleText(hHandle)});
        setLastError(ERROR_INVALID_FUNCTION);
        return WAIT_FAILED;
    }
    // The full timeout is handed to advanceClock, so code that polls with short waits moves the
    // model's clock forward.
    advanceClock(dwMilliseconds);
    return WAIT_TIMEOUT;
}

// The scripted exit code is stored from the start but shown only once running is false. A started
// program therefore reports STILL_ACTIVE until a wait or a termination ends it.
extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    logCall("GetExitCodeProcess", {handleText(hProcess)});
    if (auto e = injected("GetExitCodeProcess"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD access = 0;
    SimProcess* p = processOf(hProcess, access);
    if (!p)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)))
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *lpExitCode = p->running ? STILL_ACTIVE : p->exitCode;
    return TRUE;
}

extern "C" BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process)
{
    logCall("IsWow64Process", {handleText(hProcess)});
    if (auto e = injected("IsWow64Process"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD access = 0;
    // The handle only has to lead to a process; its rights are not checked, and the answer is the
    // same system-wide setting for each one.
    if (!processOf(hProcess, access))
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!Wow64Process)
    {
        setLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *Wow64Process = processes().wow64 ? TRUE : FALSE;
    return TRUE;
}

// --- process creation ---
namespace
{
// These two overloads let the createProcess template pick the right conversion from its character
// type.
std::string asText(const char* s) { return text(s); }
std::string asText(const wchar_t* s) { return narrow(s); }

// CreateProcessA and CreateProcessW: the same record, the texts narrowed for the log and the model.
template <class Char, class StartupInfo>
BOOL createProcess(const char* fn, const Char* application, Char* commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                   const Char* currentDirectory, StartupInfo* startupInfo, LPPROCESS_INFORMATION information)
{
    logCall(fn, {text(application), text(commandLine), hex(flags), text(currentDirectory)});
    if (auto e = injected(fn))
    {
        setLastError(*e);
        return FALSE;
    }
    // One of application and command line may be null, but not both.
    if ((!application && !commandLine) || !startupInfo || !information)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Launch launch;
    launch.fn = fn;
    launch.application = asText(application);
    launch.commandLine = asText(commandLine);
    launch.flags = flags;
    launch.inheritHandles = inheritHandles != FALSE;
    launch.hasProcessAttributes = processAttributes != nullptr;
    launch.hasThreadAttributes = threadAttributes != nullptr;
    launch.hasEnvironment = environment != nullptr;
    launch.currentDirectory = asText(currentDirectory);
    // The new process runs as the user of the calling process, unlike SimCreateProcessWithTokenW,
    // which takes the user from the token.
    launch.tokenUser = processes().self().tokenUser;
    recordStartup(launch, startupInfo);
    // A null application is passed as an empty string, because launch.application may by now hold
    // a placeholder text that programOf would take for a program. This must come before the launch
    // is moved.
    std::string program = programOf(application ? launch.application : "", launch.commandLine);
    DWORD error = 0;
    if (!processes().start(std::move(launch), program, information, error))
    {
        setLastError(error);
        return FALSE;
    }
    return TRUE;
}
} // namespace

extern "C" BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                      LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                      LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                      DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                      LPSTARTUPINFOA lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation)
{
    return createProcess("CreateProcessA", lpApplicationName, lpCommandLine, lpProcessAttributes, lpThreadAttributes,
                         bInheritHandles, dwCreationFlags, lpEnvironment, lpCurrentDirectory, lpStartupInfo,
                         lpProcessInformation);
}

extern "C" BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                      LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                      LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                      DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                                      LPSTARTUPINFOW lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation)
{
    return createProcess("CreateProcessW", lpApplicationName, lpCommandLine, lpProcessAttributes, lpThreadAttributes,
                         bInheritHandles, dwCreationFlags, lpEnvironment, lpCurrentDirectory, lpStartupInfo,
                         lpProcessInformation);
}

namespace winsim
{
// CreateProcessWithTokenW, handed out by GetProcAddress only (it is looked up at run time).
BOOL WINAPI SimCreateProcessWithTokenW(HANDLE hToken, DWORD dwLogonFlags, LPCWSTR lpApplicationName,
                                       LPWSTR lpCommandLine, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                       LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                       LPPROCESS_INFORMATION lpProcessInformation)
{
    // Looked up before logging so that the log can name the token's user; a bad handle is logged
    // as hex and refused further down.
    auto* token = handleAs<TokenRef>(reinterpret_cast<uintptr_t>(hToken), "kernel.token");
    logCall("CreateProcessWithTokenW",
            {token ? "token of " + token->user : hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hToken))),
             hex(dwLogonFlags), text(lpApplicationName), text(lpCommandLine), hex(dwCreationFlags),
             text(lpCurrentDirectory)});
    if (auto e = injected("CreateProcessWithTokenW"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!token)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    constexpr DWORD kNeeded = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY;
    // All three rights are required together; a token with only TOKEN_QUERY and TOKEN_DUPLICATE is
    // refused.
    if ((token->access & kNeeded) != kNeeded)
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Rights are checked before the token type, so a non-primary token that also lacks rights
    // reports ERROR_ACCESS_DENIED.
    if (!token->primary)
    {
        setLastError(ERROR_BAD_TOKEN_TYPE);
        return FALSE;
    }
    if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !lpProcessInformation)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Launch launch;
    launch.fn = "CreateProcessWithTokenW";
    launch.application = narrow(lpApplicationName);
    launch.commandLine = narrow(lpCommandLine);
    launch.flags = dwCreationFlags;
    launch.hasEnvironment = lpEnvironment != nullptr;
    launch.currentDirectory = narrow(lpCurrentDirectory);
    // This is what sets the function apart in the model: the process and its launch record carry
    // the token's user.
    launch.tokenUser = token->user;
    launch.logonFlags = dwLogonFlags;
    recordStartup(launch, lpStartupInfo);
    // narrow turns a null application into "(null)", so the pointer is tested instead of the text;
    // otherwise "(null)" would be looked up as a program.
    std::string program = programOf(lpApplicationName ? launch.application : "", launch.commandLine);
    DWORD error = 0;
    if (!processes().start(std::move(launch), program, lpProcessInformation, error))
    {
        setLastError(error);
        return FALSE;
    }
    return TRUE;
}
} // namespace winsim
