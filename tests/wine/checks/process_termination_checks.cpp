// Terminating running copies of a program on Wine's real process list.
#include "../wine_helpers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using wine::CopySleeper;
using wine::ExitCodeAfterWait;
using wine::StartProgram;

WINE_CHECK(ProcessTermination, CopiesOfOneProgramEndAndOthersRun)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    if (!kill) return;
    std::string dir = harness::scratch("kill");
    std::string target = dir + "\\Copy\\Sleeper.exe";
    std::string other = dir + "\\Other\\Sleeper.exe";
    CreateDirectoryA((dir + "\\Copy").c_str(), nullptr);
    CreateDirectoryA((dir + "\\Other").c_str(), nullptr);
    EXPECT_TRUE(CopySleeper(target));
    EXPECT_TRUE(CopySleeper(other));

    HANDLE first = StartProgram(target);
    HANDLE second = StartProgram(target);
    HANDLE elsewhere = StartProgram(other);
    EXPECT_TRUE(first && second && elsewhere);
    if (!first || !second || !elsewhere) return;
    Sleep(500); // the new processes have their image names by then

    // Another letter case than the running image's path.
    std::string upper = target;
    CharUpperA(&upper[0]);
    kill(upper.c_str(), 0);

    EXPECT_EQ(9, ExitCodeAfterWait(first, 5000));
    EXPECT_EQ(9, ExitCodeAfterWait(second, 5000));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(elsewhere, 0));

    // A directory or a prefix of the path matches nothing.
    kill((dir + "\\Other").c_str(), 1);
    kill((dir + "\\Other\\Sleeper").c_str(), 1);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(elsewhere, 0));

    TerminateProcess(elsewhere, 0);
    WaitForSingleObject(elsewhere, 5000);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(elsewhere);
}

WINE_CHECK(ProcessTermination, TheCallingProcessIsLeftAlone)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    if (!kill) return;
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    kill(self, 1); // returns only if this process was spared
    EXPECT_TRUE(true);
}

namespace
{
// Runs the session action on a session holding the path in CustomActionData, with the installer log
// on; what it wrote there. A session opened while logging is on writes its information messages
// into the file.
std::string KillWithLog(const std::string& path, const std::string& logPath)
{
    auto killExt = EXPORT_OF(KillProcessesByPathExt);
    EXPECT_EQ(0u, MsiEnableLogA(INSTALLLOGMODE_INFO, logPath.c_str(), 0));
    {
        harness::Session session({{"CustomActionData", path}});
        EXPECT_TRUE(session.ok());
        // Wine has no notification area: the sweep finds no toolbar and sends nothing.
        EXPECT_EQ(0u, killExt(session.handle()));
    }
    MsiEnableLogA(0, nullptr, 0);
    return harness::readFile(logPath);
}

void ExpectLogLine(const std::string& log, const std::string& line)
{
    OK(log.find(line) != std::string::npos, "no line '%s' in the log:\n%s", line.c_str(), log.c_str());
}
} // namespace

WINE_CHECK(ProcessTermination, SessionActionReadsThePathAndReportsOnlyTheRead)
{
    auto killExt = EXPORT_OF(KillProcessesByPathExt);
    if (!killExt) return;
    std::string dir = harness::scratch("kill-ext");
    std::string target = dir + "\\Sleeper.exe";
    EXPECT_TRUE(CopySleeper(target));
    HANDLE process = StartProgram(target);
    EXPECT_TRUE(process != nullptr);
    if (!process) return;
    Sleep(500);
    // What each kill did, in the log: the library's one line of success.
    std::string log = KillWithLog(target, dir + "\\one.log");
    ExpectLogLine(log, "Velmora: KillProcessesByPathExt: ended 1 process of " + target);
    EXPECT_EQ(9, ExitCodeAfterWait(process, 5000));
    CloseHandle(process);
    log = KillWithLog(dir + "\\None.exe", dir + "\\none.log");
    ExpectLogLine(log, "Velmora: KillProcessesByPathExt: found no running process of " + dir + "\\None.exe");
    EXPECT_EQ(6u, killExt(0));
}

namespace
{
// A folder of the Windows directory, e.g. "System32".
std::string WindowsFolder(const char* folder)
{
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\" + folder;
}
} // namespace

WINE_CHECK(ProcessTermination, ProgramsOfBothBitnessesByThePathTheyReport)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    if (!kill) return;
    bool wow64 = wine::RunsUnderWow64();
    std::string dir = harness::scratch("kill-bitness");
    // The target is compared with the path that the process reports. Under WOW64 a 32-bit program
    // put into System32 lands in SysWOW64 and reports that; a 64-bit one in the native System32
    // (which a 32-bit process names Sysnative) reports System32. A 64-bit program elsewhere ends like
    // any other. On 32-bit Windows there are no 64-bit programs and System32 is what it says.
    struct Case
    {
        const char* fixture;
        std::string placed; // where the program file is put (as this 32-bit process names it)
        std::string target; // the path given to the export
        bool ends;
    };
    std::vector<Case> cases = {
        {"sleeper.exe", WindowsFolder("System32") + "\\velmora_sleeper32.exe",
         WindowsFolder("System32") + "\\velmora_sleeper32.exe", !wow64},
    };
    if (wow64)
    {
        cases.push_back({"sleeper.exe", WindowsFolder("SysWOW64") + "\\velmora_sleeper32.exe",
                         WindowsFolder("SysWOW64") + "\\velmora_sleeper32.exe", true});
        cases.push_back({"sleeper64.exe", dir + "\\Sleeper64.exe", dir + "\\SLEEPER64.exe", true});
        cases.push_back({"sleeper64.exe", WindowsFolder("Sysnative") + "\\velmora_sleeper64.exe",
                         WindowsFolder("System32") + "\\velmora_sleeper64.exe", true});
        cases.push_back({"sleeper64.exe", WindowsFolder("Sysnative") + "\\velmora_sleeper64.exe",
                         WindowsFolder("Sysnative") + "\\velmora_sleeper64.exe", false});
    }
    for (const Case& c : cases)
    {
        std::printf("  %s as %s, target %s\n", c.fixture, c.placed.c_str(), c.target.c_str());
        EXPECT_TRUE(
            CopyFileA((harness::programDirectory() + "\\" + c.fixture).c_str(), c.placed.c_str(), FALSE));
        HANDLE process = StartProgram(c.placed);
        EXPECT_TRUE(process != nullptr);
        if (!process) continue;
        Sleep(500);
        kill(c.target.c_str(), 0);
        EXPECT_EQ(c.ends ? 9u : STILL_ACTIVE, ExitCodeAfterWait(process, c.ends ? 5000 : 500));
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
        DeleteFileA(c.placed.c_str());
    }
}

namespace
{
// Each toolbar of another program's tray: a grid point every 5 pixels, 40,000 synchronous messages;
// a sweep of both takes some 20 s under Wine (and the program could make them larger still).
constexpr int kFakeToolbarSize = 1000;

// A program started for a check, terminated when the check is done with it.
struct Program
{
    HANDLE process = nullptr;
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program()
    {
        if (!process) return;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
};

// The first line that the program writes into `file` once it is ready ("ready ..." or "refused"); empty
// when it wrote none within 10 s.
std::string Started(Program& program, const std::string& path, const std::string& arguments,
                    const std::string& file)
{
    program.process = StartProgram(path, arguments);
    EXPECT_TRUE(program.process != nullptr);
    for (int i = 0; program.process && i < 100; ++i, Sleep(100))
    {
        std::string text = harness::readFile(file);
        if (text.rfind("ready", 0) == 0 || text == "refused") return text;
    }
    return {};
}

// traywindows.exe: a program's windows of the notification area's classes, toolbars of `size` pixels
// square; with `shell` its own window is the shell window, as the desktop shell's process owns both.
struct TrayWindows : Program
{
    HWND visible = nullptr;
    HWND overflow = nullptr;
    bool start(const std::string& file, const char* fixture, int size, bool shell)
    {
        std::string text = Started(
            *this, harness::programDirectory() + "\\" + fixture,
            file + " " + std::to_string(size) + " " + std::to_string(size) + (shell ? " shell" : ""), file);
        unsigned long first = 0, second = 0;
        if (std::sscanf(text.c_str(), "ready %lx %lx", &first, &second) != 2) return false;
        visible = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(first));
        overflow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(second));
        return true;
    }
};

// How many mouse moves the toolbar has received.
LRESULT MovesReceived(HWND toolbar)
{
    DWORD_PTR moves = ~DWORD_PTR(0);
    EXPECT_TRUE(SendMessageTimeoutA(toolbar, WM_APP, 0, 0, SMTO_ABORTIFHUNG, 5000, &moves) != 0);
    return static_cast<LRESULT>(moves);
}

// Ends a running copy of sleeper.exe with the sweep asked for; the milliseconds that the kill took.
DWORD TimedKillWithSweep(const std::string& target)
{
    auto kill = EXPORT_OF(KillProcessesByPath);
    Program sleeper;
    sleeper.process = StartProgram(target);
    EXPECT_TRUE(sleeper.process != nullptr);
    if (!kill || !sleeper.process) return 0;
    Sleep(500);
    DWORD start = GetTickCount();
    kill(target.c_str(), 1);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(9u, ExitCodeAfterWait(sleeper.process, 5000)); // a termination, so the sweep was asked for
    return took;
}

// The process of the first top-level window of the tray's class.
DWORD FirstTrayProcess()
{
    DWORD process = 0;
    if (HWND tray = FindWindowExA(nullptr, nullptr, "Shell_TrayWnd", nullptr))
        GetWindowThreadProcessId(tray, &process);
    return process;
}
} // namespace

WINE_CHECK(ProcessTermination, AnotherProgramsTrayIsNeverSwept)
{
    // Wine has no shell window and no notification area of its own: the shell's and the other
    // program's are stand-ins (traywindows.exe, shellwindow.exe), the shell's of the system's bitness.
    std::string dir = harness::scratch("kill-tray");
    std::string target = dir + "\\Sleeper.exe";
    EXPECT_TRUE(CopySleeper(target));
    bool wow64 = wine::RunsUnderWow64();
    // Kills the sleeper with the sweep asked for: fast, and nothing sent to the other program's toolbars.
    auto expectFast = [&](const char* what, TrayWindows& other)
    {
        DWORD took = TimedKillWithSweep(target);
        std::printf("  %s: the kill took %lu ms\n", what, took);
        EXPECT_TRUE(took < 10000);
        EXPECT_EQ(0, MovesReceived(other.visible));
        EXPECT_EQ(0, MovesReceived(other.overflow));
    };
    {
        // No shell window at all.
        PRECONDITION(GetShellWindow() == nullptr);
        TrayWindows other;
        EXPECT_TRUE(other.start(dir + "\\other1.txt", "traywindows.exe", kFakeToolbarSize, false));
        if (other.process) expectFast("another program's tray, no shell window", other);
    }
    {
        // A shell window, of another process than the tray.
        Program shell;
        std::string shellFile = dir + "\\shell.txt";
        EXPECT_TEXT("ready", Started(shell,
                                     harness::programDirectory() +
                                         (wow64 ? "\\shellwindow64.exe" : "\\shellwindow.exe"),
                                     shellFile, shellFile));
        TrayWindows other;
        EXPECT_TRUE(other.start(dir + "\\other2.txt", "traywindows.exe", kFakeToolbarSize, false));
        if (shell.process && other.process) expectFast("another program's tray, the shell's window", other);
    }
    {
        // The shell's own tray, and another program's made after it, which is found first.
        TrayWindows shells;
        EXPECT_TRUE(
            shells.start(dir + "\\shells.txt", wow64 ? "traywindows64.exe" : "traywindows.exe", 12, true));
        TrayWindows other;
        EXPECT_TRUE(other.start(dir + "\\other3.txt", "traywindows.exe", kFakeToolbarSize, false));
        if (!shells.process || !other.process) return;
        PRECONDITION_EQ(GetProcessId(other.process), FirstTrayProcess());
        expectFast("another program's tray before the shell's", other);
        // Toolbars of 12 x 12 pixels: x and y of 0, 5 and 10.
        EXPECT_EQ(9, MovesReceived(shells.visible));
        EXPECT_EQ(9, MovesReceived(shells.overflow));
    }
}
