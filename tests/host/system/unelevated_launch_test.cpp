// Starting a program with the desktop shell's token, and the fallback to the caller's own token.
#include "sim_test.h"

#include "system/unelevated_launch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <optional>
#include <winsim/files.h>
#include <winsim/processes.h>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using winsim::processes;

constexpr char kProgram[] = "C:\\Prog\\Tavik.exe";
// Shows up in decimal as 1792 in the expected call log.
constexpr DWORD kShellPid = 0x700;

// Sets up a desktop whose shell runs as SETUP\Anna, while the calling process runs as SETUP\Admin.
// The user recorded with a launch therefore tells whether the shell's token or the caller's own
// was used.
class UnelevatedLaunchTest : public SimTest
{
  protected:
    // Also called by hand after winsim::reset(), so it must build the whole desktop from nothing
    // each time.
    void SetUp() override
    {
        SimTest::SetUp();
        winsim::fs().addFile(kProgram, "MZ");
        processes().add(kShellPid, "C:\\Windows\\explorer.exe").user("SETUP\\Anna");
        // Window, process id and process form the chain that the launch follows: shell window, its
        // process, then that process's token. A break at one link leads to the fallback.
        shell = winsim::windows().add("Progman", nullptr, {}, "Program Manager");
        winsim::windows().find(shell)->pid = kShellPid;
        winsim::windows().shellWindow = shell;
    }

    // EXPECT does not stop a function that returns a value, so at(0) throws on an empty list
    // instead of reading past its end. The reference is valid only until the launch list changes.
    const winsim::Launch& onlyLaunch() const
    {
        EXPECT_EQ(1u, processes().launches.size());
        return processes().launches.at(0);
    }

    // Both ways of starting must pass the same startup data, so the shell-token test and the
    // fallback test share these checks.
    static void expectStartupRecord(const winsim::Launch& l)
    {
        EXPECT_EQ(68u, l.cb);
        EXPECT_EQ(0x41u, l.startFlags);
        EXPECT_EQ(SW_SHOWNORMAL, l.showWindow);
        EXPECT_TRUE(l.otherStartFieldsZero);
        EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), l.flags);
        EXPECT_EQ("(null)", l.application);
        EXPECT_FALSE(l.hasEnvironment || l.inheritHandles || l.hasProcessAttributes || l.hasThreadAttributes);
    }

    // Renewed by each SetUp(), because a reset drops the old window.
    HWND shell = nullptr;
};

TEST_F(UnelevatedLaunchTest, CommandLineQuotesThePathAndAppendsTheParameters)
{
    struct Case
    {
        const char* parameters;
        const char* commandLine;
        const char* bufferSize; // the narrow buffer: exactly the text and its terminator
    };
    // Null and empty parameters add no trailing space. The path has 17 characters, so quotes and
    // terminator make 20, and " /x y" adds 5 to give 25.
    const Case cases[] = {
        {"/x y", "\"C:\\Prog\\Tavik.exe\" /x y", "25"},
        {nullptr, "\"C:\\Prog\\Tavik.exe\"", "20"},
        {"", "\"C:\\Prog\\Tavik.exe\"", "20"},
        {"\"quoted arg\" -v", "\"C:\\Prog\\Tavik.exe\" \"quoted arg\" -v", "36"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        // Both the call log and the launches are cleared, so that index 0 below means the first
        // one of this case.
        winsim::clearCalls();
        processes().launches.clear();
        EXPECT_TRUE(ShellExecNonElevated(kProgram, c.parameters));
        const winsim::Launch& l = onlyLaunch();
        EXPECT_EQ(c.commandLine, l.commandLine);
        EXPECT_EQ("CreateProcessWithTokenW", l.fn);
        // The order of the allocations is part of the check: narrow text first, then the wide
        // copy. For "/x y" these are 25 bytes and 25 * 2 = 50 bytes.
        EXPECT_EQ("HeapAlloc(0x00000000, " + std::string(c.bufferSize) + ")",
                  winsim::callStrings("HeapAlloc").at(0));
        // The wide copy holds the same characters and its terminator.
        EXPECT_EQ("HeapAlloc(0x00000000, " +
                      std::to_string((std::strlen(c.commandLine) + 1) * sizeof(WCHAR)) + ")",
                  winsim::callStrings("HeapAlloc").at(1));
    }
    // Ties the hand-written 25 in the table to the real length: 24 characters and the terminator.
    EXPECT_EQ(24u, std::strlen("\"C:\\Prog\\Tavik.exe\" /x y"));
}

TEST_F(UnelevatedLaunchTest, StartsWithACopyOfTheShellsTokenAndClosesEverything)
{
    EXPECT_TRUE(ShellExecNonElevated(kProgram, "/x y"));
    const winsim::Launch& l = onlyLaunch();
    EXPECT_EQ("SETUP\\Anna", l.tokenUser);
    EXPECT_EQ(0u, l.logonFlags);
    EXPECT_EQ("(null)", l.currentDirectory);
    expectStartupRecord(l);
    EXPECT_TRUE(processes().find(l.pid)->running); // not waited for
    // The privilege is still enabled on the caller's own token after the function has returned.
    EXPECT_EQ(1u, winsim::tokens().of("SETUP\\Admin").enabled.count("SeIncreaseQuotaPrivilege"));

    // Heap calls are left out, so the list below shows just the order of the system calls.
    std::vector<std::string> calls;
    for (const std::string& call : winsim::callStrings())
        if (call.rfind("Heap", 0) != 0) calls.push_back(call);
    // The access masks are narrow: 0x20 only adjusts privileges, 0x400 only queries the process,
    // and 0x02 only duplicates the token. The copy is made as a primary token (the last 1), which
    // CreateProcessWithTokenW requires. Handles are closed in reverse order of opening.
    EXPECT_THAT(
        calls,
        ElementsAre(
            "OpenProcessToken(current process, 0x00000020)",
            "LookupPrivilegeValueA((null), SeIncreaseQuotaPrivilege)",
            "AdjustTokenPrivileges(token of SETUP\\Admin, FALSE, 1, SeIncreaseQuotaPrivilege=0x00000002, "
            "0, (null), (null))",
            "GetShellWindow()", "GetWindowThreadProcessId(Progman)", "OpenProcess(0x00000400, FALSE, 1792)",
            "OpenProcessToken(process 1792, 0x00000002)",
            "DuplicateTokenEx(token of SETUP\\Anna, 0x0000018B, (null), 2, 1)", "LoadLibraryW(advapi32.dll)",
            "GetProcAddress(advapi32.dll, CreateProcessWithTokenW)",
            "CreateProcessWithTokenW(token of SETUP\\Anna, 0x00000000, (null), \"C:\\Prog\\Tavik.exe\" "
            "/x y, 0x00000020, (null))",
            // the new thread and process, then the library, then copy, shell token, shell
            // process and own token
            "CloseHandle(0x00001018)", "CloseHandle(0x00001014)", "FreeLibrary(advapi32.dll)",
            "CloseHandle(0x0000100C)", "CloseHandle(0x00001008)", "CloseHandle(0x00001004)",
            "CloseHandle(0x00001000)"));
}

TEST_F(UnelevatedLaunchTest, EveryFailureOfTheShellTokenPathFallsBackToTheOwnToken)
{
    struct Case
    {
        const char* what;
        const char* failing; // the call made to fail
        int nth;             // which of its calls
        // Changes the simulated system where a failing call alone cannot describe the case.
        std::function<void()> arrange;
    };
    // The rows follow the order of the steps. The shell's token is denied through its process,
    // because the first OpenProcessToken call is for the caller's own token and its failure starts
    // nothing. The lambda for the window without process captures this, not the handle, since
    // SetUp() assigns a new one in each round.
    const Case cases[] = {
        {"privilege lookup refused", "LookupPrivilegeValueA", 1, {}},
        {"privilege adjustment refused", "AdjustTokenPrivileges", 1, {}},
        {"no shell window", nullptr, 0, [] { winsim::windows().shellWindow = nullptr; }},
        {"shell window without process", nullptr, 0, [this] { winsim::windows().find(shell)->pid = 0; }},
        {"shell process not opened", "OpenProcess", 1, {}},
        {"shell process refuses its token", nullptr, 0,
         [] { processes().find(kShellPid)->tokenOpenDenied = true; }},
        {"duplication refused", "DuplicateTokenEx", 1, {}},
        {"advapi32 not loaded", "LoadLibraryW", 1, {}},
        {"function missing", nullptr, 0,
         [] { processes().missingFunctions.insert("advapi32.dll!CreateProcessWithTokenW"); }},
        {"start with the token refused", "CreateProcessWithTokenW", 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        SetUp();
        // Must come after SetUp(), which would otherwise put the shell window and its process back
        // in order.
        if (c.arrange) c.arrange();
        std::optional<winsim::Fault> fault;
        if (c.failing) fault.emplace(winsim::failCall(c.failing, c.nth, ERROR_ACCESS_DENIED));
        // The caller gets TRUE for the fallback too, so only the launch record shows which token
        // was used.
        EXPECT_TRUE(ShellExecNonElevated(kProgram, "/x y"));
        const winsim::Launch& l = onlyLaunch();
        EXPECT_EQ("CreateProcessW", l.fn);
        EXPECT_EQ("SETUP\\Admin", l.tokenUser);
        EXPECT_EQ("\"C:\\Prog\\Tavik.exe\" /x y", l.commandLine);
        EXPECT_EQ("(null)", l.currentDirectory);
        expectStartupRecord(l);
        // A library that was loaded is released before the fallback starts.
        std::vector<std::string> names = winsim::callNames();
        // Compares the releases before the start with all releases. They are equal only if none
        // comes later; in rows that fail before the library is loaded, both are 0.
        auto start = std::find(names.begin(), names.end(), "CreateProcessW");
        EXPECT_EQ(winsim::callCount("FreeLibrary"),
                  static_cast<size_t>(std::count(names.begin(), start, "FreeLibrary")));
        EXPECT_THAT(winsim::leaks(), IsEmpty());
    }
}

TEST_F(UnelevatedLaunchTest, APrivilegeTheTokenLacksDoesNotStopTheShellTokenPath)
{
    // For a privilege that is not held, AdjustTokenPrivileges still succeeds and merely sets
    // ERROR_NOT_ALL_ASSIGNED. That must not count as the refused adjustment of the fallback test.
    winsim::tokens().of("SETUP\\Admin").held.erase("SeIncreaseQuotaPrivilege");
    EXPECT_TRUE(ShellExecNonElevated(kProgram, nullptr));
    EXPECT_EQ("CreateProcessWithTokenW", onlyLaunch().fn);
}

TEST_F(UnelevatedLaunchTest, WithoutTheOwnTokenNothingStarts)
{
    auto fault = winsim::failNext("OpenProcessToken", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ShellExecNonElevated(kProgram, "/x y"));
    EXPECT_THAT(processes().launches, IsEmpty());
    std::vector<std::string> calls;
    for (const std::string& name : winsim::callNames())
        if (name.rfind("Heap", 0) != 0) calls.push_back(name);
    // Nothing but the failed call, and the system's text for the failure's line.
    EXPECT_THAT(calls, ElementsAre("OpenProcessToken", "FormatMessageA"));
    EXPECT_EQ(
        std::vector<std::string>{
            std::string("Velmora: ShellExecNonElevated: starting the program failed, error code "
                        "= 5 (Access is denied.): ") +
            kProgram + "\n"},
        winsim::debugOutput());
}

TEST_F(UnelevatedLaunchTest, NoPathOrAMissingProgramStartsNothing)
{
    EXPECT_FALSE(ShellExecNonElevated(nullptr, "/x"));
    EXPECT_FALSE(ShellExecNonElevated("", "/x"));
    // The path is checked before everything else, so not even a buffer is allocated.
    EXPECT_THAT(winsim::callNames(), IsEmpty());

    // Both ways of starting fail for a program that is not there.
    EXPECT_FALSE(ShellExecNonElevated("C:\\Prog\\Missing.exe", nullptr));
    // One attempt each shows that the fallback is tried once and not repeated.
    EXPECT_EQ(1u, winsim::callCount("CreateProcessWithTokenW"));
    EXPECT_EQ(1u, winsim::callCount("CreateProcessW"));
    EXPECT_THAT(processes().launches, IsEmpty());
}

TEST_F(UnelevatedLaunchTest, LaunchResultNamesTheWayOfStartingAndPassesTheDirectory)
{
    winsim::fs().addDirectory("C:\\Work");
    // A writable array, because CreateProcessW may change the command line it is given, and a
    // literal must not be written to.
    WCHAR line[] = L"\"C:\\Prog\\Tavik.exe\"";
    EXPECT_EQ(velmora::kStartedWithShellToken, velmora::LaunchWithShellToken(line, L"C:\\Work"));
    // Stays null for the rest of the test. The last call therefore goes straight to
    // CreateProcessW, and making that fail is enough to get kNotStarted.
    winsim::windows().shellWindow = nullptr;
    EXPECT_EQ(velmora::kStartedWithOwnToken, velmora::LaunchWithShellToken(line, L"C:\\Work"));
    ASSERT_EQ(2u, processes().launches.size());
    EXPECT_EQ("C:\\Work", processes().launches[0].currentDirectory);
    EXPECT_EQ("C:\\Work", processes().launches[1].currentDirectory);
    auto fault = winsim::failNext("CreateProcessW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(velmora::kNotStarted, velmora::LaunchWithShellToken(line, nullptr));
}
} // namespace

TEST_F(UnelevatedLaunchTest, AQuoteInTheProgramPathIsRefusedAndNothingStarts)
{
    // Each would end the quoted path early and start another program with the rest as its arguments.
    const struct
    {
        UINT codePage;
        const char* program;
    } cases[] = {
        {1252, "C:\\Prog\\Tavik.exe\" \"C:\\Evil.exe"},
        {1252, "\"C:\\Prog\\Tavik.exe\""},
        {1252, "C:\\Prog\\Tavik.exe\""},
        // No code page has a quote as a trail byte: after a lead byte it is still one.
        {932, "C:\\Prog\\\x81\"Tavik.exe"},
    };
    winsim::fs().addFile("C:\\Evil.exe", "MZ");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        winsim::setCodePage(c.codePage);
        winsim::clearCalls();
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(ShellExecNonElevated(c.program, "/x"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
        EXPECT_THAT(winsim::callNames(), IsEmpty());
        EXPECT_THAT(processes().launches, IsEmpty());
    }
}
