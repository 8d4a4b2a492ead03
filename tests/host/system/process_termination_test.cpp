// Terminating every running copy of a program, and the notification-area sweep.
#include "sim_test.h"

#include "system/process_termination.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <gmock/gmock.h>
#include <memory>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/processes.h>
#include <winsim/short_names.h>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using winsim::processes;
using winsim::windows;
using Strings = std::vector<std::string>;

constexpr char kTavik[] = "C:\\Prog\\Tavik.exe";
constexpr DWORD kShellPid = 0x700; // the process of the shell's desktop window
constexpr DWORD kOtherPid = 0x800; // an ordinary program of the user's

// The two forms of a kill, and where each writes its lines.
enum class Form
{
    Direct,  // KillProcessesByPath(path, 1): the debug output
    Session, // KillProcessesByPathExt: the installer log
};
constexpr Form kForms[] = {Form::Direct, Form::Session};

class KillProcessesTest : public SimTest
{
  public:
    // A running process whose image file exists, as it does for every real process.
    winsim::SimProcess& run(DWORD pid, const std::string& image)
    {
        // The path of a running image goes through GetLongPathNameA, which fails for a file that
        // does not exist.
        winsim::fs().addFile(image, "MZ");
        return processes().add(pid, image);
    }

  protected:
    // Returns the ids in the order of termination and checks on the way that each process was
    // given exit code 9.
    std::vector<DWORD> terminatedPids() const
    {
        std::vector<DWORD> out;
        for (const auto& [pid, code] : processes().terminated)
        {
            EXPECT_EQ(9u, code);
            out.push_back(pid);
        }
        return out;
    }

    // Kills the target in one form; the lines that form wrote, where it writes them.
    Strings kill(Form form, const std::string& target)
    {
        if (form == Form::Direct)
        {
            KillProcessesByPath(target.c_str(), 1);
            EXPECT_THAT(winsim::installer().messages(), IsEmpty());
            return winsim::debugOutput();
        }
        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", target}});
        EXPECT_EQ(0u, KillProcessesByPathExt(session));
        EXPECT_THAT(winsim::debugOutput(), IsEmpty());
        return winsim::installer().logLines(session);
    }

    // The lines as that form writes them.
    static Strings lines(Form form, const Strings& texts)
    {
        Strings out;
        for (const std::string& text : texts)
            out.push_back(form == Form::Direct ? "Velmora: KillProcessesByPath: " + text + "\n"
                                               : "Velmora: KillProcessesByPathExt: " + text);
        return out;
    }

    // A window of the given process.
    static HWND addWindow(DWORD owner, const std::string& className, HWND parent = nullptr, RECT client = {})
    {
        HWND window = windows().add(className, parent, client);
        windows().find(window)->pid = owner;
        return window;
    }

    // The shell's desktop window, once.
    static void addShellWindow()
    {
        if (!windows().shellWindow) windows().shellWindow = addWindow(kShellPid, "Progman");
    }

    // The visible toolbar and the overflow toolbar, each in its chain of windows.
    struct Tray
    {
        HWND visible = nullptr;
        HWND overflow = nullptr;
    };
    // The chains of windows of the notification area, all of one process.
    static Tray addTrayOf(DWORD owner, RECT visibleClient = {0, 0, 12, 8}, RECT overflowClient = {0, 0, 6, 3})
    {
        Tray tray;
        HWND shellTray = addWindow(owner, "Shell_TrayWnd");
        HWND notify = addWindow(owner, "TrayNotifyWnd", shellTray);
        addWindow(owner, "ReBarWindow32", shellTray);
        HWND pager = addWindow(owner, "SysPager", notify);
        tray.visible = addWindow(owner, "ToolbarWindow32", pager, visibleClient);
        HWND overflow = addWindow(owner, "NotifyIconOverflowWindow");
        tray.overflow = addWindow(owner, "ToolbarWindow32", overflow, overflowClient);
        return tray;
    }
    // The shell with its notification area.
    static Tray addTray(RECT visibleClient = {0, 0, 12, 8}, RECT overflowClient = {0, 0, 6, 3})
    {
        addShellWindow();
        return addTrayOf(kShellPid, visibleClient, overflowClient);
    }
};

// The whole path has to match, ignoring letter case; a prefix or a directory is not enough. Only
// the path of the running image is expanded to its long form, so a target given in short form does
// not match a process that reports the long one.
TEST_F(KillProcessesTest, MatchRules)
{
    struct Case
    {
        const char* what;
        const char* image;  // as the process reports it
        const char* target; // as the setup passes it
        bool terminated;
    };
    const Case cases[] = {
        {"same path", kTavik, kTavik, true},
        {"letter case differs", kTavik, "c:\\PROG\\tavik.EXE", true},
        {"accented letters in both cases", "C:\\Prog\\B\xFCro.exe", "C:\\PROG\\B\xDCRO.EXE", true},
        {"running image in short form", "C:\\PROGRA~1\\Tavik\\Tavik.exe",
         "C:\\Program Files\\Tavik\\Tavik.exe", true},
        {"target in short form", "C:\\Program Files\\Tavik\\Tavik.exe", "C:\\PROGRA~1\\Tavik\\Tavik.exe",
         false},
        {"target is a prefix", kTavik, "C:\\Prog\\Tavik", false},
        {"target is longer", kTavik, "C:\\Prog\\Tavik.exe2", false},
        {"target is the directory", kTavik, "C:\\Prog", false},
        {"target is the directory with separator", kTavik, "C:\\Prog\\", false},
        {"same name elsewhere", kTavik, "D:\\Prog\\Tavik.exe", false},
        {"empty target", kTavik, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        // All three files exist in every row, so a missing file cannot be the reason why a process
        // is left running.
        for (const char* file : {kTavik, "C:\\Prog\\B\xFCro.exe", "C:\\Program Files\\Tavik\\Tavik.exe"})
            winsim::fs().addFile(file, "MZ");
        winsim::shortNames().add("C:\\PROGRA~1", "Program Files");
        // Added directly and not through run, which would also create a file under the short path.
        processes().add(0x100, c.image);
        KillProcessesByPath(c.target, 0);
        EXPECT_EQ(c.terminated ? std::vector<DWORD>{0x100} : std::vector<DWORD>{}, terminatedPids());
        // Checked per row, because the reset of the next row would wipe out leftovers and TearDown
        // would see those of the last row only.
        EXPECT_THAT(winsim::leaks(), IsEmpty());
    }
}

// Changing case byte by byte would turn 0x61 into 0x41 and end the wrong program. The second
// target differs only in its ASCII letters and must still match.
TEST_F(KillProcessesTest, DoubleByteCharactersCompareAsUnits)
{
    winsim::setCodePage(932);
    // 0x83 0x61 and 0x83 0x41 are two different characters whose trail bytes are 'a' and 'A'.
    run(0x100, "C:\\Prog\\\x83\x61.exe");
    KillProcessesByPath("C:\\Prog\\\x83\x41.exe", 0);
    EXPECT_THAT(terminatedPids(), IsEmpty());
    KillProcessesByPath("c:\\prog\\\x83\x61.EXE", 0);
    EXPECT_THAT(terminatedPids(), ElementsAre(0x100u));
}

// Two of three processes match, one of them in other letter case. Ids are written in hex here but
// logged in decimal: 0x100 is 256, 0x104 is 260 and 0x108 is 264.
TEST_F(KillProcessesTest, EveryCopyIsTerminatedAndWaitedForInSnapshotOrder)
{
    run(0x100, kTavik);
    run(0x104, "C:\\Prog\\Other.exe");
    run(0x108, "C:\\PROG\\TAVIK.EXE");
    KillProcessesByPath(kTavik, 0);

    EXPECT_THAT(terminatedPids(), ElementsAre(0x100u, 0x108u));
    EXPECT_FALSE(processes().find(0x100)->running);
    EXPECT_TRUE(processes().find(0x104)->running);
    EXPECT_FALSE(processes().find(0x108)->running);
    // The library is loaded and the image query looked up once for the whole run, not once per
    // process.
    EXPECT_THAT(winsim::callStrings("LoadLibraryA"), ElementsAre("LoadLibraryA(kernel32.dll)"));
    EXPECT_THAT(winsim::callStrings("GetProcAddress"),
                ElementsAre("GetProcAddress(kernel32.dll, QueryFullProcessImageNameA)"));
    EXPECT_THAT(winsim::callStrings("CreateToolhelp32Snapshot"),
                ElementsAre("CreateToolhelp32Snapshot(0x00000002, 0)"));
    // The other program is opened as well, since its path is known only after the query. The mask
    // joins SYNCHRONIZE (0x00100000), needed for the wait, with the query right (0x400) and the
    // terminate right (0x1).
    EXPECT_THAT(winsim::callStrings("OpenProcess"),
                ElementsAre("OpenProcess(0x00100401, FALSE, 256)", "OpenProcess(0x00100401, FALSE, 260)",
                            "OpenProcess(0x00100401, FALSE, 264)"));
    // The last number is the buffer size, which happens to equal the id of the second process.
    EXPECT_THAT(winsim::callStrings("QueryFullProcessImageNameA"),
                ElementsAre("QueryFullProcessImageNameA(process 256, 0x00000000, 260)",
                            "QueryFullProcessImageNameA(process 260, 0x00000000, 260)",
                            "QueryFullProcessImageNameA(process 264, 0x00000000, 260)"));
    EXPECT_EQ(winsim::callStrings("GetLongPathNameA")[0], "GetLongPathNameA(C:\\Prog\\Tavik.exe, 260)");
    EXPECT_THAT(winsim::callStrings("TerminateProcess"),
                ElementsAre("TerminateProcess(process 256, 9)", "TerminateProcess(process 264, 9)"));
    EXPECT_THAT(
        winsim::callStrings("WaitForSingleObject"),
        ElementsAre("WaitForSingleObject(process 256, 2000)", "WaitForSingleObject(process 264, 2000)"));
    // The structure size has to be filled in before Process32First, which fails otherwise. 296 is
    // the size of the ANSI entry with 4-byte pointers.
    for (const winsim::Call& call : winsim::calls("Process32First"))
        EXPECT_EQ("296", call.args[1]);

    // Each termination is followed by its own wait, then the handle is closed; the library is
    // released before the snapshot is closed.
    std::vector<std::string> order;
    // Keeps only the calls whose order matters. The first termination comes before any
    // Process32Next, so 0x100 heads the snapshot. Two steps lead to 0x108, one more to an entry
    // that is not opened, and the last finds the end.
    for (const std::string& name : winsim::callNames())
        if (name == "TerminateProcess" || name == "WaitForSingleObject" || name == "FreeLibrary" ||
            name == "Process32Next")
            order.push_back(name);
    EXPECT_THAT(order, ElementsAre("TerminateProcess", "WaitForSingleObject", "Process32Next",
                                   "Process32Next", "TerminateProcess", "WaitForSingleObject",
                                   "Process32Next", "Process32Next", "FreeLibrary"));
    // The final CloseHandle is the one for the snapshot; process handles are closed during the
    // walk.
    std::vector<std::string> names = winsim::callNames();
    EXPECT_EQ("FreeLibrary", names[names.size() - 2]);
    EXPECT_EQ("CloseHandle", names.back());
}

TEST_F(KillProcessesTest, TheWaitAfterATerminationReallyWaits)
{
    // A process that is still ending: the wait gives it its 2000 ms instead of failing at once.
    run(0x100, kTavik).exitsOnTerminate = false;
    // Wait time shows on the virtual clock, so the test itself takes no real time. A wait that
    // failed, for example on a handle without SYNCHRONIZE, would leave the difference at 0.
    DWORD before = GetTickCount();
    KillProcessesByPath(kTavik, 0);
    EXPECT_EQ(2000u, GetTickCount() - before);
}

// Each of the first three processes fails at a different step: opening, querying the path,
// terminating. The fourth can be handled and comes last, so it is reached only if no failure stops
// the walk.
TEST_F(KillProcessesTest, ProcessesThatCannotBeHandledAreSkippedSilently)
{
    run(0x100, kTavik).deny(PROCESS_TERMINATE).user("SETUP\\Other"); // another user's copy
    run(0x104, kTavik).failQuery(ERROR_INSUFFICIENT_BUFFER);         // image path too long
    run(0x108, kTavik).failTerminate(ERROR_ACCESS_DENIED);
    run(0x10C, kTavik);
    addTray();
    SetLastError(0xdeadbeef);
    KillProcessesByPath(kTavik, 1);

    // The log is the proof here, since KillProcessesByPath reports nothing to its caller.
    EXPECT_THAT(terminatedPids(), ElementsAre(0x10Cu));
    EXPECT_TRUE(processes().find(0x100)->running);
    EXPECT_TRUE(processes().find(0x104)->running);
    EXPECT_TRUE(processes().find(0x108)->running);
    // No wait for the process that refused to end.
    EXPECT_THAT(winsim::callStrings("WaitForSingleObject"),
                ElementsAre("WaitForSingleObject(process 268, 2000)"));
    // One successful termination is enough for the sweep, whatever happened to the other
    // processes.
    EXPECT_GT(windows().sent.size(), 0u);
}

TEST_F(KillProcessesTest, ProcessWithoutSynchronizeIsTerminatedWithoutTheWait)
{
    // Refused the wider open, a process is opened again with terminate and query rights alone; only
    // a refusal asks again, not a process that has ended in the meantime.
    run(0x100, kTavik).deny(SYNCHRONIZE).exitsOnTerminate = false;
    run(0x104, kTavik);
    run(0x108, kTavik).deny(PROCESS_TERMINATE);
    run(0x10C, kTavik);
    // The opens count up to 6 because a refused process takes two: 0x100 uses 1 and 2, 0x104 uses
    // 3, 0x108 uses 4 and 5. A change in the retries or in the processes above moves this number.
    // ERROR_INVALID_PARAMETER is what OpenProcess reports for an id that no longer exists.
    auto ended = winsim::failCall("OpenProcess", 6, ERROR_INVALID_PARAMETER); // 0x10C's first open
    DWORD before = GetTickCount();
    KillProcessesByPath(kTavik, 0);

    EXPECT_THAT(terminatedPids(), ElementsAre(0x100u, 0x104u));
    // The second mask lacks only SYNCHRONIZE. 256 gets a usable handle that way, 264 is refused
    // again, and 268 is not tried twice because its error was no refusal.
    EXPECT_THAT(winsim::callStrings("OpenProcess"),
                ElementsAre("OpenProcess(0x00100401, FALSE, 256)", "OpenProcess(0x00000401, FALSE, 256)",
                            "OpenProcess(0x00100401, FALSE, 260)", "OpenProcess(0x00100401, FALSE, 264)",
                            "OpenProcess(0x00000401, FALSE, 264)", "OpenProcess(0x00100401, FALSE, 268)"));
    EXPECT_THAT(winsim::callStrings("TerminateProcess"),
                ElementsAre("TerminateProcess(process 256, 9)", "TerminateProcess(process 260, 9)"));
    // 256 was terminated through the narrower handle, which cannot be waited on, so only 260 has a
    // wait.
    EXPECT_THAT(winsim::callStrings("WaitForSingleObject"),
                ElementsAre("WaitForSingleObject(process 260, 2000)"));
    EXPECT_EQ(0u, GetTickCount() - before) << "the process still ending is not waited for";
    EXPECT_TRUE(processes().find(0x108)->running);
}

// The caller runs from the very path it asks to terminate, so the path comparison alone would not
// spare it. The single OpenProcess call shows that it is left out before it is opened.
TEST_F(KillProcessesTest, TheCallingProcessIsNeverTerminated)
{
    processes().selfImage = kTavik;
    winsim::fs().addFile(kTavik);
    run(0x100, kTavik);
    KillProcessesByPath(kTavik, 0);
    EXPECT_THAT(terminatedPids(), ElementsAre(0x100u));
    EXPECT_TRUE(processes().self().running);
    EXPECT_THAT(winsim::callStrings("OpenProcess"), ElementsAre("OpenProcess(0x00100401, FALSE, 256)"));
}

// The notification area drops the icon of an ended process only when the mouse passes over it, so
// a sweep makes sense only after a termination. Any nonzero flag asks for it, as -7 shows.
TEST_F(KillProcessesTest, SweepFollowsOnlyATerminationWithTheCleanUpFlag)
{
    struct Case
    {
        const char* what;
        const char* target;
        int cleanUp;
        bool swept;
    };
    const Case cases[] = {
        {"terminated, flag set", kTavik, 1, true},
        {"terminated, other nonzero flag", kTavik, -7, true},
        {"terminated, flag 0", kTavik, 0, false},
        {"nothing matched, flag set", "C:\\Prog\\None.exe", 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        run(0x100, kTavik);
        addTray();
        KillProcessesByPath(c.target, c.cleanUp);
        // Without a sweep the windows are not even looked up. The second check makes sure that a
        // lookup also led to messages.
        EXPECT_EQ(c.swept, winsim::callCount("FindWindowExA") > 0);
        EXPECT_EQ(c.swept, !windows().sent.empty());
    }
}

TEST_F(KillProcessesTest, NoProcessIsExaminedWithoutTheImageQuery)
{
    run(0x100, kTavik);
    {
        SCOPED_TRACE("function missing");
        processes().missingFunctions.insert("kernel32.dll!QueryFullProcessImageNameA");
        KillProcessesByPath(kTavik, 1);
        EXPECT_EQ(0u, winsim::callCount("CreateToolhelp32Snapshot"));
        EXPECT_EQ(0u, winsim::callCount("OpenProcess"));
        EXPECT_EQ(1u, winsim::callCount("FreeLibrary"));
        processes().missingFunctions.clear();
    }
    {
        SCOPED_TRACE("library cannot be loaded");
        winsim::clearCalls();
        auto fault = winsim::failNext("LoadLibraryA", ERROR_MOD_NOT_FOUND);
        KillProcessesByPath(kTavik, 1);
        // Nothing but the failed load, and the system's text for the failure's line.
        EXPECT_THAT(winsim::callNames(), ElementsAre("LoadLibraryA", "FormatMessageA"));
    }
    {
        SCOPED_TRACE("no snapshot");
        winsim::clearCalls();
        auto fault = winsim::failNext("CreateToolhelp32Snapshot", ERROR_NOT_ENOUGH_MEMORY);
        KillProcessesByPath(kTavik, 1);
        EXPECT_EQ(0u, winsim::callCount("Process32First"));
        EXPECT_EQ(1u, winsim::callCount("FreeLibrary"));
        EXPECT_EQ(0u, winsim::callCount("CloseHandle"));
    }
    EXPECT_THAT(terminatedPids(), IsEmpty());
    KillProcessesByPath(nullptr, 1);
    EXPECT_THAT(terminatedPids(), IsEmpty());
}

// Calls the sweep directly, without a termination, to check the exact points. Each one is a
// WM_MOUSEMOVE with no button or key held, x in the low word of lParam and y in the high word.
TEST_F(KillProcessesTest, SweepWalksTheGridColumnByColumn)
{
    Tray tray = addTray({0, 0, 12, 8});
    velmora::SweepNotifyToolbar(tray.visible);
    std::vector<std::pair<int, int>> points;
    for (const winsim::SentMessage& m : windows().sent)
    {
        EXPECT_EQ(tray.visible, m.hwnd);
        EXPECT_EQ(static_cast<UINT>(WM_MOUSEMOVE), m.msg);
        EXPECT_EQ(0u, m.wParam);
        points.emplace_back(LOWORD(m.lParam), HIWORD(m.lParam));
    }
    // All y values of a column come before the next x. The step is 5 from 0, so a width of 12
    // gives 0, 5, 10 and a height of 8 gives 0, 5.
    EXPECT_THAT(points, ElementsAre(std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}, std::pair{5, 5},
                                    std::pair{10, 0}, std::pair{10, 5}));

    // The right and bottom edges are outside the grid.
    windows().sent.clear();
    // At 10 by 10 only 0 and 5 lie inside in each direction, which makes 4 points; including the
    // edge would make 9.
    windows().find(tray.visible)->client = {0, 0, 10, 10};
    velmora::SweepNotifyToolbar(tray.visible);
    EXPECT_EQ(4u, windows().sent.size());

    windows().sent.clear();
    // A width of 0 has no column, so the height of 40 does not matter.
    windows().find(tray.visible)->client = {0, 0, 0, 40};
    velmora::SweepNotifyToolbar(tray.visible);
    EXPECT_THAT(windows().sent, IsEmpty());

    // The size is one that gave 6 points above, so the silence that follows can come only from the
    // failing client rectangle call.
    windows().find(tray.visible)->client = {0, 0, 12, 8};
    windows().find(tray.visible)->clientRectFails = true;
    velmora::SweepNotifyToolbar(tray.visible);
    EXPECT_THAT(windows().sent, IsEmpty());
}

// The two chains are searched independently: a gap in one leaves its own toolbar alone, and the
// other is still swept.
TEST_F(KillProcessesTest, BothToolbarChainsFoundOrMissing)
{
    struct Case
    {
        const char* what;
        const char* missingClass; // a window of the chains that is not there
        bool visibleSwept;
        bool overflowSwept;
    };
    const Case cases[] = {
        {"both chains", nullptr, true, true},
        {"no taskbar", "Shell_TrayWnd", false, true},
        {"no notification window", "TrayNotifyWnd", false, true},
        {"no pager", "SysPager", false, true},
        {"no overflow window", "NotifyIconOverflowWindow", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        run(0x100, kTavik);
        Tray tray = addTray();
        // Renaming the class breaks the chain but keeps the window and its handle, so the messages
        // sent to each toolbar can still be counted.
        if (c.missingClass)
            for (winsim::SimWindow& w : windows().windows)
                if (w.className == c.missingClass) w.className = "Gone";
        KillProcessesByPath(kTavik, 1);
        // 6 and 2 are the point counts of the default sizes in addTray.
        EXPECT_EQ(c.visibleSwept ? 6u : 0u, windows().sentTo(tray.visible).size());
        EXPECT_EQ(c.overflowSwept ? 2u : 0u, windows().sentTo(tray.overflow).size());
    }
    // The windows are looked up as direct children, each without a title.
    winsim::reset();
    run(0x100, kTavik);
    addTray();
    KillProcessesByPath(kTavik, 1);
    // Each window found is the parent for the next lookup. The search starts anew without a parent
    // for the overflow window.
    EXPECT_THAT(winsim::callStrings("FindWindowExA"),
                ElementsAre("FindWindowExA((none), (none), Shell_TrayWnd, (null))",
                            "FindWindowExA(Shell_TrayWnd, (none), TrayNotifyWnd, (null))",
                            "FindWindowExA(TrayNotifyWnd, (none), SysPager, (null))",
                            "FindWindowExA(SysPager, (none), ToolbarWindow32, (null))",
                            "FindWindowExA((none), (none), NotifyIconOverflowWindow, (null))",
                            "FindWindowExA(NotifyIconOverflowWindow, (none), ToolbarWindow32, (null))"));
}

TEST_F(KillProcessesTest, OnlyTheShellsOwnNotificationAreaIsSwept)
{
    // Another program's windows of the tray's classes, made before the shell's (so found first), with
    // toolbars as big as that program likes: each grid point would be a synchronous message to it.
    enum class Shell
    {
        Own,       // the shell window, of the shell's process
        None,      // no shell window
        NoProcess, // a shell window whose process id is 0
        Gone,      // a shell window that no longer exists
    };
    struct Case
    {
        const char* what;
        Shell shell;
        DWORD otherOwner; // the process of the windows found first
        bool shellsTray;  // the shell's own notification area behind them
        bool shellsSwept;
    };
    const Case cases[] = {
        {"another program's tray first, the shell's behind it", Shell::Own, kOtherPid, true, true},
        {"another program's tray only", Shell::Own, kOtherPid, false, false},
        {"no shell window", Shell::None, kOtherPid, true, false},
        {"a shell window of process 0, a tray of process 0", Shell::NoProcess, 0, false, false},
        {"a shell window that is gone, a tray of process 0", Shell::Gone, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        run(0x100, kTavik);
        if (c.shell == Shell::Own) addShellWindow();
        if (c.shell == Shell::NoProcess) windows().shellWindow = addWindow(0, "Progman");
        if (c.shell == Shell::Gone) windows().shellWindow = reinterpret_cast<HWND>(0x7FFF0);
        Tray other = addTrayOf(c.otherOwner, {0, 0, 2000, 2000}, {0, 0, 2000, 2000});
        Tray shells = c.shellsTray ? addTrayOf(kShellPid) : Tray{};
        KillProcessesByPath(kTavik, 1);

        EXPECT_THAT(terminatedPids(), ElementsAre(0x100u));
        EXPECT_EQ(0u, windows().sentTo(other.visible).size());
        EXPECT_EQ(0u, windows().sentTo(other.overflow).size());
        if (c.shellsTray)
        {
            EXPECT_EQ(c.shellsSwept ? 6u : 0u, windows().sentTo(shells.visible).size());
            EXPECT_EQ(c.shellsSwept ? 2u : 0u, windows().sentTo(shells.overflow).size());
        }
        if (c.shell != Shell::Own)
        {
            EXPECT_EQ(0u, winsim::callCount("FindWindowExA")) << "nothing looked for";
        }
        EXPECT_THAT(winsim::leaks(), IsEmpty());
    }
    // The top-level windows of each class are walked on past the other program's; the children are
    // looked up as before.
    winsim::reset();
    run(0x100, kTavik);
    addShellWindow();
    addTrayOf(kOtherPid);
    addTrayOf(kShellPid);
    KillProcessesByPath(kTavik, 1);
    EXPECT_THAT(winsim::callStrings("GetShellWindow"), ElementsAre("GetShellWindow()"));
    EXPECT_THAT(
        winsim::callStrings("FindWindowExA"),
        ElementsAre("FindWindowExA((none), (none), Shell_TrayWnd, (null))",
                    "FindWindowExA((none), Shell_TrayWnd, Shell_TrayWnd, (null))",
                    "FindWindowExA(Shell_TrayWnd, (none), TrayNotifyWnd, (null))",
                    "FindWindowExA(TrayNotifyWnd, (none), SysPager, (null))",
                    "FindWindowExA(SysPager, (none), ToolbarWindow32, (null))",
                    "FindWindowExA((none), (none), NotifyIconOverflowWindow, (null))",
                    "FindWindowExA((none), NotifyIconOverflowWindow, NotifyIconOverflowWindow, (null))",
                    "FindWindowExA(NotifyIconOverflowWindow, (none), ToolbarWindow32, (null))"));
}

TEST_F(KillProcessesTest, AnotherProgramsWindowsInsideTheShellsTrayArePassedOver)
{
    // A program may give its own windows the shell's windows as parents, ahead of the shell's own
    // children of the same class.
    run(0x100, kTavik);
    addShellWindow();
    HWND tray = addWindow(kShellPid, "Shell_TrayWnd");
    HWND plantedNotify = addWindow(kOtherPid, "TrayNotifyWnd", tray);
    HWND plantedPager = addWindow(kOtherPid, "SysPager", plantedNotify);
    HWND underPlanted = addWindow(kOtherPid, "ToolbarWindow32", plantedPager, {0, 0, 2000, 2000});
    HWND notify = addWindow(kShellPid, "TrayNotifyWnd", tray);
    HWND pager = addWindow(kShellPid, "SysPager", notify);
    HWND plantedToolbar = addWindow(kOtherPid, "ToolbarWindow32", pager, {0, 0, 2000, 2000});
    HWND toolbar = addWindow(kShellPid, "ToolbarWindow32", pager, {0, 0, 12, 8});
    HWND overflow = addWindow(kShellPid, "NotifyIconOverflowWindow");
    HWND plantedOverflowToolbar = addWindow(kOtherPid, "ToolbarWindow32", overflow, {0, 0, 2000, 2000});
    HWND overflowToolbar = addWindow(kShellPid, "ToolbarWindow32", overflow, {0, 0, 6, 3});
    KillProcessesByPath(kTavik, 1);

    EXPECT_EQ(6u, windows().sentTo(toolbar).size());
    EXPECT_EQ(2u, windows().sentTo(overflowToolbar).size());
    for (HWND planted : {underPlanted, plantedToolbar, plantedOverflowToolbar})
        EXPECT_EQ(0u, windows().sentTo(planted).size());
    EXPECT_EQ(8u, windows().sent.size()) << winsim::describe();
}

TEST_F(KillProcessesTest, AtMost64WindowsOfAClassAreLookedAt)
{
    for (int others : {63, 64})
    {
        SCOPED_TRACE(std::to_string(others) + " windows of another program first");
        winsim::reset();
        run(0x100, kTavik);
        addShellWindow();
        for (int i = 0; i < others; ++i)
            addWindow(kOtherPid, "Shell_TrayWnd");
        Tray tray = addTray();
        KillProcessesByPath(kTavik, 1);
        EXPECT_EQ(others < 64 ? 6u : 0u, windows().sentTo(tray.visible).size());
        EXPECT_EQ(2u, windows().sentTo(tray.overflow).size());
        size_t trayLookups = 0;
        for (const winsim::Call& call : winsim::calls("FindWindowExA"))
            trayLookups += call.args[2] == "Shell_TrayWnd";
        EXPECT_EQ(std::min(others + 1, 64), static_cast<int>(trayLookups));
    }
}

TEST_F(KillProcessesTest, SessionActionTerminatesWithTheSweepAndReportsOnlyTheRead)
{
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), KillProcessesByPathExt(0));

    run(0x100, kTavik);
    Tray tray = addTray();
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", kTavik}});
    {
        auto fault = winsim::failNext("MsiGetPropertyA", ERROR_INVALID_HANDLE);
        EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), KillProcessesByPathExt(session));
        EXPECT_EQ(0u, winsim::callCount("LoadLibraryA"));
    }
    EXPECT_EQ(0u, KillProcessesByPathExt(session));
    EXPECT_THAT(terminatedPids(), ElementsAre(0x100u));
    EXPECT_EQ(6u, windows().sentTo(tray.visible).size());

    MSIHANDLE nothing = winsim::installer().openSession({{"CustomActionData", "C:\\Prog\\None.exe"}});
    EXPECT_EQ(0u, KillProcessesByPathExt(nothing));
    EXPECT_EQ(0u, KillProcessesByPathExt(winsim::installer().openSession()));
}
TEST_F(KillProcessesTest, EachTargetGetsOneLineOfWhatWasEndedAndEachFailedStepItsOwn)
{
    struct Case
    {
        const char* what;
        const char* target;
        void (*setup)(KillProcessesTest&);
        Strings lines; // without the session action's prefix
    };
    const Case cases[] = {
        {"none running",
         kTavik,
         [](KillProcessesTest& t) { t.run(0x100, "C:\\Prog\\Other.exe"); },
         {"found no running process of C:\\Prog\\Tavik.exe"}},
        {"one, the target in another letter case",
         "c:\\prog\\TAVIK.exe",
         [](KillProcessesTest& t) { t.run(0x100, kTavik); },
         {"ended 1 process of c:\\prog\\TAVIK.exe"}},
        {"two",
         kTavik,
         [](KillProcessesTest& t)
         {
             t.run(0x100, kTavik);
             t.run(0x104, "C:\\Prog\\Other.exe");
             t.run(0x108, kTavik);
         },
         {"ended 2 processes of C:\\Prog\\Tavik.exe"}},
        {"the target in short form, the commonest mistake",
         "C:\\PROGRA~1\\Tavik.exe",
         [](KillProcessesTest& t)
         {
             winsim::shortNames().add("C:\\PROGRA~1", "Program Files");
             t.run(0x100, "C:\\Program Files\\Tavik.exe");
         },
         {"found no running process of C:\\PROGRA~1\\Tavik.exe"}},
        {"one of two refuses to end",
         kTavik,
         [](KillProcessesTest& t)
         {
             t.run(0x100, kTavik);
             t.run(0x104, kTavik).failTerminate(ERROR_ACCESS_DENIED);
         },
         {"TerminateProcess failed, error code = 5 (Access is denied.): process 260, C:\\Prog\\Tavik.exe",
          "ended 1 of 2 running processes of C:\\Prog\\Tavik.exe"}},
        // Nothing examined: no line of what was ended, which would claim that none was running.
        {"kernel32.dll does not load",
         kTavik,
         [](KillProcessesTest& t)
         {
             t.run(0x100, kTavik);
             processes().missingLibraries.insert("kernel32.dll");
         },
         {"LoadLibrary(kernel32.dll) failed, error code = 126 (The specified module could not be found.)"}},
        {"no image query",
         kTavik,
         [](KillProcessesTest& t)
         {
             t.run(0x100, kTavik);
             processes().missingFunctions.insert("kernel32.dll!QueryFullProcessImageNameA");
         },
         {"GetProcAddress(QueryFullProcessImageNameA) failed, error code = 127 (The specified procedure "
          "could not be found.)"}},
    };
    for (const Case& c : cases)
        for (Form form : kForms)
        {
            SCOPED_TRACE(std::string(c.what) + (form == Form::Direct ? ", direct call" : ", session action"));
            winsim::reset();
            c.setup(*this);
            EXPECT_EQ(lines(form, c.lines), kill(form, c.target));
        }
    // A snapshot that cannot be taken.
    for (Form form : kForms)
    {
        winsim::reset();
        run(0x100, kTavik);
        auto fault = winsim::failNext("CreateToolhelp32Snapshot", ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(lines(form, {"CreateToolhelp32Snapshot failed, error code = 8 (Not enough memory resources "
                               "are available to process this command.)"}),
                  kill(form, kTavik));
    }
}

TEST_F(KillProcessesTest, AFailedTerminationIsNeitherWaitedForNorSwept)
{
    for (Form form : kForms)
    {
        SCOPED_TRACE(form == Form::Direct ? "direct call" : "session action");
        winsim::reset();
        run(0x100, kTavik).failTerminate(ERROR_ACCESS_DENIED);
        addTray();
        DWORD before = GetTickCount();
        EXPECT_EQ(lines(form, {"TerminateProcess failed, error code = 5 (Access is denied.): process 256, "
                               "C:\\Prog\\Tavik.exe",
                               "ended 0 of 1 running processes of C:\\Prog\\Tavik.exe"}),
                  kill(form, kTavik));
        EXPECT_THAT(winsim::callStrings("TerminateProcess"), ElementsAre("TerminateProcess(process 256, 9)"));
        EXPECT_EQ(0u, winsim::callCount("WaitForSingleObject"));
        EXPECT_EQ(0u, winsim::callCount("Sleep"));
        EXPECT_EQ(0u, GetTickCount() - before);
        EXPECT_EQ(0u, winsim::callCount("FindWindowExA"));
        EXPECT_THAT(windows().sent, IsEmpty());
        EXPECT_TRUE(processes().find(0x100)->running);
    }
}

TEST_F(KillProcessesTest, TheLongestImagePathIsReadWholeAndComparedWhole)
{
    // 259 characters and the terminator fill the 260-character buffer exactly; one more does not fit
    // and that process is not examined.
    const std::string longest = "C:\\Prog\\" + std::string(247, 'L') + ".exe";
    const std::string tooLong = "C:\\Prog\\" + std::string(248, 'L') + ".exe";
    ASSERT_EQ(259u, longest.size());
    for (Form form : kForms)
    {
        SCOPED_TRACE(form == Form::Direct ? "direct call" : "session action");
        winsim::reset();
        run(0x100, longest);
        run(0x104, tooLong);
        run(0x108, longest.substr(0, 258) + "x"); // differs in the last character only
        EXPECT_EQ(lines(form, {"ended 1 process of " + longest}), kill(form, longest));
        EXPECT_THAT(terminatedPids(), ElementsAre(0x100u));
        EXPECT_THAT(winsim::callStrings("QueryFullProcessImageNameA"),
                    ElementsAre("QueryFullProcessImageNameA(process 256, 0x00000000, 260)",
                                "QueryFullProcessImageNameA(process 260, 0x00000000, 260)",
                                "QueryFullProcessImageNameA(process 264, 0x00000000, 260)"));
        EXPECT_EQ("GetLongPathNameA(" + longest + ", 260)", winsim::callStrings("GetLongPathNameA")[0]);
    }
    winsim::reset();
    run(0x104, tooLong);
    EXPECT_EQ(lines(Form::Direct, {"found no running process of " + tooLong}), kill(Form::Direct, tooLong));
    EXPECT_TRUE(processes().find(0x104)->running);

    // Both texts in blocks of exactly their size: a copy of one byte more reads past them, which the
    // sanitizer build reports.
    std::unique_ptr<char[]> image(new char[260]);
    std::unique_ptr<char[]> target(new char[260]);
    std::memcpy(image.get(), longest.c_str(), 260);
    std::memcpy(target.get(), longest.c_str(), 260);
    for (size_t i = 0; i < 259; ++i)
        target[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(target[i])));
    EXPECT_TRUE(velmora::ImagePathMatches(image.get(), target.get()));
    target[258] = 'x';
    EXPECT_FALSE(velmora::ImagePathMatches(image.get(), target.get()));
    // Texts that would not fit the comparison's own buffers match nothing.
    const std::string overlong = longest + "x";
    std::unique_ptr<char[]> both(new char[261]);
    std::memcpy(both.get(), overlong.c_str(), 261);
    EXPECT_FALSE(velmora::ImagePathMatches(both.get(), both.get()));
}
} // namespace
