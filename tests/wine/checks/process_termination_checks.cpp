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
    EXPECT_TRUE(log.find(line) != std::string::npos);
    if (log.find(line) == std::string::npos)
        std::printf("no line '%s' in the log:\n%s\n", line.c_str(), log.c_str());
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
