// Terminating every running copy of a program, and the notification-area sweep.
#include "sim_test.h"

#include "system/process_termination.h"

#include <gmock/gmock.h>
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

// Serves both as the image of running processes and as the target, so most tests start from an
// exact match.
constexpr char kTavik[] = "C:\\Prog\\Tavik.exe";

// Sets up processes and notification-area windows for KillProcessesByPath and reads back what was
// terminated. SimTest empties the machine before each test; tests that loop over cases have to
// reset it themselves.
class KillProcessesTest : public SimTest
{
  protected:
    // A running process whose image file exists, as it does for every real process.
    winsim::SimProcess& run(DWORD pid, const std::string& image)
    {
        // The path of a running image goes through GetLongPathNameA, which fails for a file that
        // does not exist.
        winsim::fs().addFile(image, "MZ");
        return processes().add(pid, image);
    }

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

    // The visible toolbar and the overflow toolbar, each in its chain of windows.
    struct Tray
    {
        HWND visible = nullptr;
        HWND overflow = nullptr;
    };
    // Builds both window chains. The default sizes give different numbers of sweep points at a
    // step of 5: 12 by 8 has x 0, 5, 10 and y 0, 5, so 6 points, while 6 by 3 has x 0, 5 and y 0,
    // so 2. The counts thus tell which toolbar was swept.
    Tray addTray(RECT visibleClient = {0, 0, 12, 8}, RECT overflowClient = {0, 0, 6, 3})
    {
        Tray tray;
        HWND shellTray = windows().add("Shell_TrayWnd");
        HWND notify = windows().add("TrayNotifyWnd", shellTray);
        // A second child of the taskbar, outside the chain, so the notification window has to be
        // found by its class.
        windows().add("ReBarWindow32", shellTray);
        HWND pager = windows().add("SysPager", notify);
        tray.visible = windows().add("ToolbarWindow32", pager, visibleClient);
        // The overflow window is a top-level window of its own and can be found even when the
        // taskbar chain is broken.
        HWND overflow = windows().add("NotifyIconOverflowWindow");
        tray.overflow = windows().add("ToolbarWindow32", overflow, overflowClient);
        return tray;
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

// Fails the three preparations one by one. In each case no process is opened and only what was
// already obtained is released.
TEST_F(KillProcessesTest, NoProcessIsExaminedWithoutTheImageQuery)
{
    run(0x100, kTavik);
    {
        SCOPED_TRACE("function missing");
        // The library was loaded before the lookup failed, so it still has to be freed once.
        processes().missingFunctions.insert("kernel32.dll!QueryFullProcessImageNameA");
        KillProcessesByPath(kTavik, 1);
        EXPECT_EQ(0u, winsim::callCount("CreateToolhelp32Snapshot"));
        EXPECT_EQ(0u, winsim::callCount("OpenProcess"));
        EXPECT_EQ(1u, winsim::callCount("FreeLibrary"));
        // The following blocks need the lookup to work again, or they would stop here and not at
        // their own fault.
        processes().missingFunctions.clear();
    }
    {
        SCOPED_TRACE("library cannot be loaded");
        winsim::clearCalls();
        auto fault = winsim::failNext("LoadLibraryA", ERROR_MOD_NOT_FOUND);
        KillProcessesByPath(kTavik, 1);
        // The complete log is a single call: with no library there is nothing to free and no
        // snapshot to take.
        EXPECT_THAT(winsim::callNames(), ElementsAre("LoadLibraryA"));
    }
    {
        SCOPED_TRACE("no snapshot");
        winsim::clearCalls();
        auto fault = winsim::failNext("CreateToolhelp32Snapshot", ERROR_NOT_ENOUGH_MEMORY);
        KillProcessesByPath(kTavik, 1);
        EXPECT_EQ(0u, winsim::callCount("Process32First"));
        EXPECT_EQ(1u, winsim::callCount("FreeLibrary"));
        // A failed snapshot gives no handle to close, but the library loaded before it is freed.
        EXPECT_EQ(0u, winsim::callCount("CloseHandle"));
    }
    EXPECT_THAT(terminatedPids(), IsEmpty());
    // No fault is active any more and the process is still running, so it is the null target alone
    // that keeps it alive.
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

// The action takes its target from the CustomActionData property of the session. Only a failure to
// read it becomes the return value; whether a process was found or terminated does not show in the
// result.
TEST_F(KillProcessesTest, SessionActionTerminatesWithTheSweepAndReportsOnlyTheRead)
{
    // With no session the property cannot be read, and the error of that read is returned
    // unchanged.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), KillProcessesByPathExt(0));

    run(0x100, kTavik);
    Tray tray = addTray();
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", kTavik}});
    {
        // The session is valid and a matching process is running, so only the failed read stops
        // the action, before it loads the library.
        auto fault = winsim::failNext("MsiGetPropertyA", ERROR_INVALID_HANDLE);
        EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), KillProcessesByPathExt(session));
        EXPECT_EQ(0u, winsim::callCount("LoadLibraryA"));
    }
    // The fault ended with its block, so the same session can now be read and the action runs
    // through.
    EXPECT_EQ(0u, KillProcessesByPathExt(session));
    EXPECT_THAT(terminatedPids(), ElementsAre(0x100u));
    // The action has no parameter for the sweep, yet all 6 points arrive: it always asks for the
    // clean-up.
    EXPECT_EQ(6u, windows().sentTo(tray.visible).size());

    // A target that matches no process still counts as success.
    MSIHANDLE nothing = winsim::installer().openSession({{"CustomActionData", "C:\\Prog\\None.exe"}});
    EXPECT_EQ(0u, KillProcessesByPathExt(nothing));
    // A property that was not set reads as an empty text without an error, so this too returns 0.
    EXPECT_EQ(0u, KillProcessesByPathExt(winsim::installer().openSession()));
}
} // namespace
