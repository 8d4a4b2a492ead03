// Running the registration tool on COM server DLLs, and the Office add-ins of the product.
#include "sim_test.h"

#include "system/registration.h"

#include <gmock/gmock.h>
#include <optional>
#include <shlobj.h>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/processes.h>
#include <winsim/shell_folders.h>
#include <winsim/system.h>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using winsim::processes;

// Shared set-up for tests that run the registration tool in a simulated Windows and then read the
// recorded launches. Tests that loop over cases call winsim::reset() and windowsOf() again in each
// round, so that files and launches of one case do not count in the next.
class RegistrationTest : public SimTest
{
  protected:
    // A Windows of the given bitness with its registration tools.
    void windowsOf(bool sixtyFourBit)
    {
        winsim::setWindows64(sixtyFourBit);
        winsim::fs().addFile("C:\\Windows\\System32\\regsvr32.exe", "MZ");
        // Only a 64-bit Windows gets the second tool. On 32-bit, System32 holds the one
        // regsvr32.exe, so both values of the folder flag must end there.
        if (sixtyFourBit) winsim::fs().addFile("C:\\Windows\\SysWOW64\\regsvr32.exe", "MZ");
    }

    // Copies the texts in start order, so one ElementsAre checks the number, the order and the
    // content of the launches.
    std::vector<std::string> commandLines() const
    {
        std::vector<std::string> out;
        for (const winsim::Launch& l : processes().launches)
            out.push_back(l.commandLine);
        return out;
    }
};

TEST_F(RegistrationTest, ToolAndCurrentDirectoryFollowTheSystemFolderFlag)
{
    struct Case
    {
        bool sixtyFourBit;
        int nativeFolder;
        int unregister;
        const char* csidl;
        const char* commandLine;
        const char* directory;
    };
    const Case cases[] = {
        {true, 0, 0, "0x00000029", "C:\\Windows\\SysWOW64\\regsvr32.exe /s \"C:\\Prog\\A.dll\"",
         "C:\\Windows\\SysWOW64\\"},
        {true, 1, 0, "0x00000025", "C:\\Windows\\System32\\regsvr32.exe /s \"C:\\Prog\\A.dll\"",
         "C:\\Windows\\System32\\"},
        {true, 0, 1, "0x00000029", "C:\\Windows\\SysWOW64\\regsvr32.exe /u /s \"C:\\Prog\\A.dll\"",
         "C:\\Windows\\SysWOW64\\"},
        {true, 5, 7, "0x00000025", "C:\\Windows\\System32\\regsvr32.exe /u /s \"C:\\Prog\\A.dll\"",
         "C:\\Windows\\System32\\"},
        {false, 0, 0, "0x00000029", "C:\\Windows\\System32\\regsvr32.exe /s \"C:\\Prog\\A.dll\"",
         "C:\\Windows\\System32\\"},
        {false, 1, 1, "0x00000025", "C:\\Windows\\System32\\regsvr32.exe /u /s \"C:\\Prog\\A.dll\"",
         "C:\\Windows\\System32\\"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        winsim::reset();
        windowsOf(c.sixtyFourBit);
        EXPECT_EQ(0, RegSvrDll("C:\\Prog\\A.dll", c.nativeFolder, c.unregister));
        EXPECT_THAT(winsim::callStrings("SHGetSpecialFolderPathA"),
                    ElementsAre(std::string("SHGetSpecialFolderPathA(0x00000000, ") + c.csidl + ", FALSE)"));
        ASSERT_EQ(1u, processes().launches.size());
        const winsim::Launch& l = processes().launches[0];
        EXPECT_EQ("CreateProcessA", l.fn);
        EXPECT_EQ(std::string(c.directory) + "regsvr32.exe", l.application) << "the tool by its full path";
        EXPECT_EQ(c.commandLine, l.commandLine);
        EXPECT_EQ(c.directory, l.currentDirectory);
        EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), l.flags);
        EXPECT_FALSE(l.inheritHandles || l.hasProcessAttributes || l.hasThreadAttributes || l.hasEnvironment);
        EXPECT_EQ(68u, l.cb);
        EXPECT_EQ(0x41u, l.startFlags);
        EXPECT_EQ(SW_HIDE, l.showWindow);
        EXPECT_TRUE(l.otherStartFieldsZero);
    }
}

TEST_F(RegistrationTest, SeparatorsAndFolderNamesOfOtherLayouts)
{
    // The trailing separator must not be doubled when the folder name is appended: the result is
    // D:\WINNT\sys, not D:\WINNT\\sys.
    winsim::sys().windowsDirectory = "D:\\WINNT\\";
    winsim::fs().addDrive('D').addFile("D:\\WINNT\\system.new\\regsvr32.exe", "MZ");
    winsim::fs().addFile("D:\\WINNT\\sys\\regsvr32.exe", "MZ");
    // The folder name loses its extension; one trailing separator of the folder is dropped.
    winsim::shellFolders().set(CSIDL_SYSTEMX86, "E:\\Elsewhere\\sys.new\\");
    winsim::shellFolders().set(CSIDL_SYSTEM, "E:\\Elsewhere\\sys");
    // Only the last part of the shell folder is used, and it is joined to the Windows directory.
    // Here "E:\Elsewhere\sys.new\" gives "sys.new", then "sys", then D:\WINNT\sys. The next call
    // starts from "sys" and reaches the same tool.
    EXPECT_EQ(0, RegSvrDll("C:\\A.dll", 0, 0));
    EXPECT_EQ(0, RegSvrDll("C:\\A.dll", 1, 0));
    EXPECT_THAT(commandLines(), ElementsAre("D:\\WINNT\\sys\\regsvr32.exe /s \"C:\\A.dll\"",
                                            "D:\\WINNT\\sys\\regsvr32.exe /s \"C:\\A.dll\""));
    EXPECT_EQ("D:\\WINNT\\sys\\", processes().launches[0].currentDirectory);
}

TEST_F(RegistrationTest, AWindowsDirectoryWithABlankStartsTheToolAndNothingElse)
{
    // With no application name Windows would try C:\Win.exe before C:\Win Dir\...: a program planted
    // there would run instead of the tool, with the installer's rights.
    winsim::setWindows64(true);
    winsim::sys().windowsDirectory = "C:\\Win Dir\\";
    winsim::shellFolders().set(CSIDL_SYSTEMX86, "C:\\Win Dir\\SysWOW64");
    winsim::shellFolders().set(CSIDL_SYSTEM, "C:\\Win Dir\\System32");
    winsim::fs().addFile("C:\\Win Dir\\SysWOW64\\regsvr32.exe", "MZ");
    winsim::fs().addFile("C:\\Win Dir\\System32\\regsvr32.exe", "MZ");
    winsim::fs().addFile("C:\\Win.exe", "MZ");

    EXPECT_EQ(0, RegSvrDll("C:\\Prog\\A.dll", 0, 0));
    EXPECT_EQ(0, RegSvrDll("C:\\Prog\\A.dll", 1, 1));
    ASSERT_EQ(2u, processes().launches.size());
    EXPECT_EQ("C:\\Win Dir\\SysWOW64\\regsvr32.exe", processes().launches[0].application);
    EXPECT_EQ("C:\\Win Dir\\SysWOW64\\regsvr32.exe /s \"C:\\Prog\\A.dll\"",
              processes().launches[0].commandLine);
    EXPECT_EQ("C:\\Win Dir\\System32\\regsvr32.exe", processes().launches[1].application);
    for (const winsim::Launch& l : processes().launches)
    {
        const winsim::SimProcess* started = processes().find(l.pid);
        ASSERT_NE(nullptr, started);
        EXPECT_EQ(l.application, started->image) << "the program that ran";
    }
}

TEST_F(RegistrationTest, ExitCodeIsPassedOnAfterAWaitWithoutTimeOut)
{
    windowsOf(false);
    // The exit code is tied to the DLL name in the command line. Good.dll has no entry and exits
    // with 0.
    processes().exitCodeFor("Broken.dll", 4);
    EXPECT_EQ(4, RegSvrDll("C:\\Prog\\Broken.dll", 0, 0));
    EXPECT_EQ(0, RegSvrDll("C:\\Prog\\Good.dll", 0, 0));
    // Keeps just the calls that follow a start, by dropping names that begin with one of three
    // prefixes; rfind(x, 0) == 0 means "starts with x". In the expected list 4294967295 is
    // INFINITE, so a slow DLL is waited for however long it takes.
    std::vector<std::string> tail;
    for (const std::string& call : winsim::callStrings())
        if (call.rfind("CreateProcessA", 0) != 0 && call.rfind("SHGet", 0) != 0 &&
            call.rfind("GetSystem", 0) != 0)
            tail.push_back(call);
    // The thread handle is closed at once; the process handle after its exit code is read.
    EXPECT_THAT(tail, ElementsAre("CloseHandle(0x00001004)", "WaitForSingleObject(process 8192, 4294967295)",
                                  "GetExitCodeProcess(process 8192)", "CloseHandle(0x00001000)",
                                  "CloseHandle(0x0000100C)", "WaitForSingleObject(process 8196, 4294967295)",
                                  "GetExitCodeProcess(process 8196)", "CloseHandle(0x00001008)"));
}

TEST_F(RegistrationTest, TenWhenTheToolCannotRunOrReport)
{
    struct Case
    {
        const char* what;
        const char* dll;
        const char* failing; // a call that fails, or nullptr
        bool started;
    };
    const std::string overlong = "C:\\" + std::string(1000, 'd') + ".dll"; // the command line exceeds 1024
    const Case cases[] = {
        {"tool cannot be started", "C:\\A.dll", "CreateProcessA", false},
        {"exit code cannot be read", "C:\\A.dll", "GetExitCodeProcess", true},
        {"no Windows directory", "C:\\A.dll", "GetSystemWindowsDirectoryA", false},
        {"no system folder", "C:\\A.dll", "SHGetSpecialFolderPathA", false},
        {"quote in the path", "C:\\A.dll\" /i:evil \"x.dll", nullptr, false},
        {"command line too long", overlong.c_str(), nullptr, false},
        {"no path", nullptr, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        windowsOf(true);
        std::optional<winsim::Fault> fault;
        if (c.failing) fault.emplace(winsim::failNext(c.failing, ERROR_ACCESS_DENIED));
        EXPECT_EQ(10, RegSvrDll(c.dll, 0, 0));
        EXPECT_EQ(c.started ? 1u : 0u, processes().launches.size());
        // Not even an attempt to start the tool, unless starting it is what fails.
        bool attempted = c.started || (c.failing && std::string(c.failing) == "CreateProcessA");
        EXPECT_EQ(attempted ? 1u : 0u, winsim::callCount("CreateProcessA"));
        EXPECT_THAT(winsim::leaks(), IsEmpty());
    }
    // The longest command line that fits its 1024 characters still runs.
    winsim::reset();
    windowsOf(true);
    const size_t fixed = std::string("C:\\Windows\\SysWOW64\\regsvr32.exe /s \"\"").size();
    const std::string longest = "C:\\" + std::string(1023 - fixed - 3, 'd');
    EXPECT_EQ(0, RegSvrDll(longest.c_str(), 0, 0));
    ASSERT_EQ(1u, processes().launches.size());
    EXPECT_EQ(1023u, processes().launches[0].commandLine.size());
    EXPECT_EQ(10, RegSvrDll((longest + "d").c_str(), 0, 0));
    EXPECT_EQ(1u, winsim::callCount("CreateProcessA"));
}

// The tool's path must fit MAX_PATH with its terminator: a Windows directory of 237 characters leaves
// it 259; a longer one starts nothing, and one that leaves no room for its separator, or does not fit
// itself, is named as the cause.
TEST_F(RegistrationTest, AWindowsDirectoryTooLongForTheToolsPathStartsNothing)
{
    struct Case
    {
        size_t length; // of the Windows directory, without a trailing separator
        std::vector<std::string> debugOutput;
    };
    const std::string tooLong =
        "Velmora: RegSvrDll: finding the registration tool failed (Windows directory too long)\n";
    const Case cases[] = {
        {237, {}},
        {238, {"Velmora: RegSvrDll: DLL path rejected (too long): C:\\A.dll\n"}},
        {259, {tooLong}},
        {260, {tooLong}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        winsim::reset();
        const std::string windows = "C:\\" + std::string(c.length - 3, 'w');
        winsim::sys().windowsDirectory = windows;
        winsim::shellFolders().set(CSIDL_SYSTEMX86, "C:\\Windows\\System32");
        const std::string tool = windows + "\\System32\\regsvr32.exe";
        winsim::fs().addFile(tool, "MZ");
        EXPECT_EQ(c.debugOutput.empty() ? 0 : 10, RegSvrDll("C:\\A.dll", 0, 0));
        EXPECT_EQ(c.debugOutput, winsim::debugOutput());
        if (c.debugOutput.empty())
        {
            ASSERT_EQ(1u, processes().launches.size());
            EXPECT_EQ(259u, processes().launches[0].application.size());
            EXPECT_EQ(tool, processes().launches[0].application);
        }
        else
            EXPECT_EQ(0u, winsim::callCount("CreateProcessA")) << "not even tried";
    }
}

TEST_F(RegistrationTest, NoToolDirectoryWithoutAFolderName)
{
    // Each of these leaves no folder name: a bare drive, a lone separator, and a name that
    // consists of nothing but its extension. Going on would look for the tool in the wrong
    // directory.
    for (const char* folder : {"C:\\", "\\", "C:\\Windows\\.hidden"})
    {
        SCOPED_TRACE(folder);
        winsim::reset();
        windowsOf(false);
        winsim::shellFolders().set(CSIDL_SYSTEMX86, folder);
        EXPECT_EQ(10, RegSvrDll("C:\\A.dll", 0, 0));
        EXPECT_THAT(processes().launches, IsEmpty());
        // An empty launch list could also come from a start that failed, so the call count is
        // checked too.
        EXPECT_EQ(0u, winsim::callCount("CreateProcessA")) << "not even tried";
    }
}

// Adds an installer session, since the add-in functions take an MSI handle and read their
// directory from its CustomActionData property.
class OfficeAddinsTest : public RegistrationTest
{
  protected:
    MSIHANDLE session(const std::string& directory)
    {
        return winsim::installer().openSession({{"CustomActionData", directory}});
    }
};

// Unregistering keeps the same order as registering, and the first failure ends the run. With exit
// codes 3 and 0, the 64-bit add-in is not started and the result is 3.
TEST_F(OfficeAddinsTest, BothDirectionsHandleThe32BitAddinFirst)
{
    struct Case
    {
        const char* what;
        bool sixtyFourBit;
        bool addin32;
        bool addin64;
        DWORD exit32;
        DWORD exit64;
        // Either 0, the exit code of the failing tool, or 2 (ERROR_FILE_NOT_FOUND) for a missing
        // add-in.
        UINT result;
        std::vector<std::string> tools; // the started tool of each add-in, in order
    };
    const std::string wow = "C:\\Windows\\SysWOW64\\regsvr32.exe";
    const std::string native = "C:\\Windows\\System32\\regsvr32.exe";
    // On 64-bit Windows each add-in needs the tool of its own bitness: SysWOW64 for the 32-bit
    // one, System32 for the 64-bit one. When the second add-in fails or is missing, the first
    // stays done, as no further launch follows to undo it.
    const Case cases[] = {
        {"32-bit Windows", false, true, true, 0, 0, 0, {native + "|TavikAddin32"}},
        {"32-bit Windows, no 32-bit add-in", false, false, true, 0, 0, 2, {}},
        {"64-bit Windows, both add-ins",
         true,
         true,
         true,
         0,
         0,
         0,
         {wow + "|TavikAddin32", native + "|TavikAddin64"}},
        {"64-bit Windows, only the 32-bit add-in", true, true, false, 0, 0, 2, {wow + "|TavikAddin32"}},
        {"64-bit Windows, no 32-bit add-in", true, false, true, 0, 0, 2, {}},
        {"32-bit add-in fails", true, true, true, 3, 0, 3, {wow + "|TavikAddin32"}},
        {"64-bit add-in fails", true, true, true, 0, 5, 5, {wow + "|TavikAddin32", native + "|TavikAddin64"}},
    };
    for (int unregister : {0, 1})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (unregister ? ", unregister" : ", register"));
            winsim::reset();
            windowsOf(c.sixtyFourBit);
            if (c.addin32) winsim::fs().addFile("C:\\Prog\\TavikAddin32.dll", "MZ");
            if (c.addin64) winsim::fs().addFile("C:\\Prog\\TavikAddin64.dll", "MZ");
            processes().exitCodeFor("TavikAddin32.dll", c.exit32).exitCodeFor("TavikAddin64.dll", c.exit64);
            MSIHANDLE s = session("C:\\Prog\\");
            EXPECT_EQ(c.result, unregister ? UnregisterOfficeAddins(s) : RegisterOfficeAddins(s));
            std::vector<std::string> tools;
            for (const winsim::Launch& l : processes().launches)
            {
                // The first quote opens the DLL argument, because the tool path has none.
                std::string dll = l.commandLine.substr(l.commandLine.find('"'));
                EXPECT_EQ(std::string(unregister ? " /u /s " : " /s ") + dll,
                          l.commandLine.substr(l.commandLine.find(' ')));
                // In the quoted text the quote takes index 0 and "C:\Prog\" indexes 1 to 8. The
                // name therefore starts at 9, and "TavikAddin32" is 12 long.
                tools.push_back(l.commandLine.substr(0, l.commandLine.find(' ')) + "|" + dll.substr(9, 12));
            }
            EXPECT_EQ(c.tools, tools);
            // The bitness of Windows is asked only after the 32-bit add-in went through.
            EXPECT_EQ(c.addin32 && c.exit32 == 0 ? 1u : 0u, winsim::callCount("IsWow64Process"));
            if (!c.sixtyFourBit)
            {
                EXPECT_EQ(1u, winsim::callCount("GetFileAttributesA")); // no look for the 64-bit one
            }
        }
}

TEST_F(OfficeAddinsTest, DirectoryWithOrWithoutSeparatorAndTheResultsOfTheFrame)
{
    windowsOf(false);
    winsim::fs().addFile("C:\\Prog\\TavikAddin32.dll", "MZ");
    for (const char* dir : {"C:\\Prog", "C:\\Prog\\", "C:\\Prog/"})
    {
        SCOPED_TRACE(dir);
        // Clears the call log but keeps the files, so the next check sees one lookup per spelling
        // of the directory.
        winsim::clearCalls();
        EXPECT_EQ(0u, RegisterOfficeAddins(session(dir)));
        EXPECT_THAT(winsim::callStrings("GetFileAttributesA"),
                    ElementsAre("GetFileAttributesA(C:\\Prog\\TavikAddin32.dll)"));
    }
    // An add-in path that is a directory is no file.
    winsim::fs().addDirectory("D:\\Dir\\TavikAddin32.dll");
    EXPECT_EQ(2u, RegisterOfficeAddins(session("D:\\Dir")));

    // A zero handle gives an installer error code in both directions, not the 10 of a tool that
    // cannot run.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), RegisterOfficeAddins(0));
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), UnregisterOfficeAddins(0));
    // A property that cannot be read ends the action with the error of that call.
    auto fault = winsim::failNext("MsiGetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), UnregisterOfficeAddins(session("C:\\Prog")));
}

TEST_F(OfficeAddinsTest, Wow64QueryFailureIsReturnedWithTheFirstAddinDone)
{
    windowsOf(true);
    // The 64-bit add-in exists as well, so the single launch below can only come from the failed
    // query and not from a missing file.
    winsim::fs().addFile("C:\\Prog\\TavikAddin32.dll", "MZ").addFile("C:\\Prog\\TavikAddin64.dll", "MZ");
    auto fault = winsim::failNext("IsWow64Process", ERROR_INVALID_PARAMETER);
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_PARAMETER), RegisterOfficeAddins(session("C:\\Prog")));
    EXPECT_EQ(1u, processes().launches.size());
}

TEST_F(OfficeAddinsTest, AddinPathsThatDoNotFitFailWithoutAnyStart)
{
    windowsOf(true);
    // "\TavikAddin32.dll" has 17 characters: a directory of 242 gives the longest path that fits.
    const std::string fits = "C:\\" + std::string(239, 'p');
    // 242 + 17 = 259 characters plus the terminator fill MAX_PATH (260). The result 2 means that
    // the path was built and looked up, but no file is there.
    EXPECT_EQ(2u, RegisterOfficeAddins(session(fits)));
    EXPECT_EQ(1u, winsim::callCount("GetFileAttributesA"));
    winsim::clearCalls();
    // One character more gives 260 without room for the terminator. The error comes before the
    // lookup, so a shortened path is never tested or registered.
    EXPECT_EQ(static_cast<UINT>(ERROR_FILENAME_EXCED_RANGE), RegisterOfficeAddins(session(fits + "p")));
    EXPECT_EQ(0u, winsim::callCount("GetFileAttributesA"));
    EXPECT_THAT(processes().launches, IsEmpty());
}
} // namespace
