// Processes, loaded libraries, process creation, windows and access tokens of the simulated machine.
#pragma once
#include "winsim/core.h"

#include <deque>
#include <set>

namespace winsim
{
// One process of the process table.
struct SimProcess
{
    DWORD pid = 0;
    DWORD parentPid = 0;
    std::string image; // what QueryFullProcessImageNameA reports (may be a short form)
    DWORD grantable = PROCESS_ALL_ACCESS | SYNCHRONIZE; // OpenProcess asking for more is refused
    DWORD queryError = 0;                               // nonzero: QueryFullProcessImageNameA fails with it
    DWORD terminateError = 0;                           // nonzero: TerminateProcess fails with it
    bool exitsOnTerminate = true; // false: terminated but still running when waited for (the wait times out)
    bool running = true;
    DWORD exitCode = STILL_ACTIVE;
    std::string tokenUser = "SETUP\\Admin"; // the account its token stands for
    bool tokenOpenDenied = false;           // OpenProcessToken on it is refused

    SimProcess& deny(DWORD access)
    {
        grantable &= ~access;
        return *this;
    }
    SimProcess& failQuery(DWORD error)
    {
        queryError = error;
        return *this;
    }
    SimProcess& failTerminate(DWORD error)
    {
        terminateError = error;
        return *this;
    }
    SimProcess& user(std::string account)
    {
        tokenUser = std::move(account);
        return *this;
    }
};

// A process the code under test started.
struct Launch
{
    std::string fn;          // CreateProcessA, CreateProcessW or CreateProcessWithTokenW
    std::string application; // "(null)" when none
    std::string commandLine;
    DWORD flags = 0;
    bool inheritHandles = false;
    bool hasProcessAttributes = false;
    bool hasThreadAttributes = false;
    bool hasEnvironment = false;
    std::string currentDirectory; // "(null)" when none
    // The start-up record as passed.
    DWORD cb = 0;
    DWORD startFlags = 0;
    WORD showWindow = 0;
    bool otherStartFieldsZero = false;
    std::string tokenUser; // the account the program runs as
    DWORD logonFlags = 0;  // CreateProcessWithTokenW only
    DWORD pid = 0;
};

// A scripted outcome for started programs whose command line contains `needle` (no regard to case).
struct LaunchRule
{
    std::string needle;
    DWORD exitCode;
};

class Processes : public Model
{
  public:
    const char* name() const override { return "processes"; }
    void describe(std::ostream& out) const override;
    void leaks(std::vector<std::string>& out) const override;

    // The process table, in snapshot order. The calling process is `self` (added on demand).
    SimProcess& add(DWORD pid, const std::string& image);
    SimProcess* find(DWORD pid);
    SimProcess& self();
    std::deque<SimProcess> table; // references stay valid as processes are added
    DWORD selfPid = 0x0F00;
    std::string selfImage = "C:\\Windows\\System32\\msiexec.exe";
    std::string selfUser = "SETUP\\Admin";
    // Terminations in order: pid and exit code.
    std::vector<std::pair<DWORD, UINT>> terminated;

    // Libraries that LoadLibraryA/W do not find, and functions that GetProcAddress does not find
    // ("kernel32.dll!QueryFullProcessImageNameA"). Names without regard to case, functions exactly.
    std::set<std::string> missingLibraries;
    std::set<std::string> missingFunctions;
    int loadedLibraries = 0; // loaded and not freed (late-bound modules stay loaded, as on Windows)
    // Every load, as asked for: LoadLibraryA/W (flags 0) and LoadLibraryExA, with the name or path given.
    struct LibraryLoad
    {
        std::string fn;
        std::string path;
        DWORD flags;
    };
    std::vector<LibraryLoad> libraryLoads;
    // The library's own module, as GetModuleHandleExA gives it from an address; 0 until asked for.
    uintptr_t selfModule = 0;
    int selfModuleReferences = 0; // counted references that GetModuleHandleExA handed out

    // Process creation: every start, and the exit codes of the started programs.
    std::vector<Launch> launches;
    std::vector<LaunchRule> rules;
    Processes& exitCodeFor(const std::string& needle, DWORD exitCode)
    {
        rules.push_back({needle, exitCode});
        return *this;
    }
    DWORD defaultExitCode = 0;
    // 64-bit Windows: the calling (32-bit) process runs under WOW64.
    bool wow64 = false;

    // Starts a program as the given account; shared by the three ways of starting.
    bool start(Launch launch, const std::string& program, PROCESS_INFORMATION* info, DWORD& error);

  private:
    DWORD nextPid_ = 0x2000;
};
Processes& processes();

// 64-bit Windows (a WOW64 process with a SysWOW64 folder) or 32-bit Windows.
void setWindows64(bool sixtyFourBit);

struct SimWindow
{
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    std::string className;
    std::string title;
    RECT client = {0, 0, 0, 0};
    DWORD pid = 0;
    DWORD tid = 0;
    bool clientRectFails = false;
};

struct SentMessage
{
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class Windows : public Model
{
  public:
    const char* name() const override { return "windows"; }
    void describe(std::ostream& out) const override;

    // A window of the given class under `parent` (none: a top-level window), after its earlier siblings.
    HWND add(const std::string& className, HWND parent = nullptr, RECT client = {0, 0, 0, 0},
             const std::string& title = {});
    SimWindow* find(HWND hwnd);
    std::vector<SimWindow> windows; // in creation order, which is the order FindWindowExA walks
    std::vector<SentMessage> sent;
    HWND shellWindow = nullptr;
    std::vector<SentMessage> sentTo(HWND hwnd) const;

  private:
    uintptr_t next_ = 0x10010;
};
Windows& windows();

// An access token, shared by the processes of one account.
struct SimToken
{
    std::string user;
    std::set<std::string> held;    // privilege names the token has
    std::set<std::string> enabled; // those currently enabled
};

class Tokens : public Model
{
  public:
    const char* name() const override { return "tokens"; }
    void describe(std::ostream& out) const override;

    SimToken& of(const std::string& user); // created on demand; an elevated admin holds the usual set
    std::map<std::string, SimToken> tokens;
};
Tokens& tokens();

// What a token handle stands for.
struct TokenRef
{
    std::string user;
    DWORD access = 0;
    bool primary = true;
};
} // namespace winsim
