// The simulated processes, libraries, windows, tokens, special folders and long paths: strict where
// Windows is strict, so that the product's tests can rely on them.
#include "sim_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winsim/files.h>
#include <winsim/processes.h>
#include <winsim/short_names.h>

namespace
{
using ::testing::ElementsAre;
using winsim::processes;
using ProcessesSimTest = SimTest;

// Process 0x104 is known to the simulation but not running, so the snapshot must skip it. The
// msiexec.exe entry was not added here; it is the calling process itself.
TEST_F(ProcessesSimTest, SnapshotListsRunningProcessesWithTheCallerAndEndsWithNoMoreFiles)
{
    processes().add(0x100, "C:\\A\\one.exe");
    processes().add(0x104, "C:\\B\\two.exe").running = false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    // A dwSize even one byte below the structure's size makes Process32First refuse, so callers
    // must set it before the first call.
    entry.dwSize = sizeof entry - 1;
    EXPECT_FALSE(Process32First(snapshot, &entry));
    entry.dwSize = sizeof entry;
    std::vector<std::string> seen;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        seen.push_back(std::to_string(entry.th32ProcessID) + " " + entry.szExeFile);
    // This reads the error of the Process32Next call that ended the loop, so no other API call may
    // come between. It tells a finished walk from a failed one.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    // Ids print in decimal: 0x100 is 256. The entry holds the bare file name, although the process
    // was added with its full path.
    EXPECT_THAT(seen, ElementsAre("256 one.exe", "3840 msiexec.exe"));
    EXPECT_TRUE(CloseHandle(snapshot));
}

// Access is settled when a handle is opened: one handle can query the process and another can end
// it, but neither can do the other's work.
TEST_F(ProcessesSimTest, ProcessHandlesCarryTheirAccess)
{
    processes().add(0x100, "C:\\A\\one.exe").deny(PROCESS_TERMINATE);
    // The marker value makes sure that the error read below was set by the failing call and is not
    // left over from an earlier one.
    SetLastError(0xdeadbeef);
    // One denied right refuses the whole request, even though the query right asked for along with
    // it is not denied.
    EXPECT_EQ(nullptr, OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, 0x100));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    // An id that no process has is an invalid parameter, not a denied access.
    EXPECT_EQ(nullptr, OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x999));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    processes().add(0x104, "C:\\A\\two.exe");
    HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x104);
    // The process itself denies nothing here; the call fails because this handle was opened
    // without PROCESS_TERMINATE.
    EXPECT_FALSE(TerminateProcess(query, 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    HANDLE terminate = OpenProcess(PROCESS_TERMINATE, FALSE, 0x104);
    EXPECT_TRUE(TerminateProcess(terminate, 9));
    // Waiting needs SYNCHRONIZE; with it the ended process is signalled.
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(terminate, 2000));
    HANDLE wait = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, 0x104);
    EXPECT_EQ(nullptr, wait); // an ended process can no longer be opened
    DWORD code = 0;
    // The query handle was opened before the process ended, so it still works and reads the 9 that
    // was passed to TerminateProcess.
    EXPECT_TRUE(GetExitCodeProcess(query, &code));
    EXPECT_EQ(9u, code);
    EXPECT_TRUE(CloseHandle(query));
    EXPECT_TRUE(CloseHandle(terminate));
}

// A loaded library counts as a leak until it is freed, and its functions are looked up by exact
// name.
TEST_F(ProcessesSimTest, LibrariesHandOutTheirFunctionsAndLeakWhenNotFreed)
{
    EXPECT_EQ(nullptr, LoadLibraryA("nosuch.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    // The module is found without its extension and in another letter case; the entry below names
    // the same module as kernel32.dll.
    HMODULE kernel32 = LoadLibraryA("KERNEL32");
    ASSERT_NE(nullptr, kernel32);
    EXPECT_NE(nullptr, GetProcAddress(kernel32, "QueryFullProcessImageNameA"));
    // Function names, unlike module names, are case-sensitive.
    EXPECT_EQ(nullptr, GetProcAddress(kernel32, "queryfullprocessimagenamea"));
    // The lookup consults this set on each call, so a function can be taken away from a library
    // that is already loaded.
    processes().missingFunctions.insert("kernel32.dll!QueryFullProcessImageNameA");
    EXPECT_EQ(nullptr, GetProcAddress(kernel32, "QueryFullProcessImageNameA"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    // The macro catches the failure that ExpectNoLeaks raises and passes only if its message
    // contains "(module)". The leak is thus proven without failing this test.
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "(module)");
    EXPECT_TRUE(FreeLibrary(kernel32));
    // The library was loaded once, so the first FreeLibrary used up the only reference and a
    // second one must fail.
    EXPECT_FALSE(FreeLibrary(kernel32));
}

// A started program stays active until someone waits for it; the wait ends it with the code
// scripted for its command line.
TEST_F(ProcessesSimTest, StartedProgramsEndWithTheirScriptedCodeWhenWaitedFor)
{
    winsim::fs().addFile("C:\\Windows\\System32\\regsvr32.exe", "MZ");
    // The script is matched against the command line without regard to case: "bad.dll" applies to
    // the argument C:\BAD.DLL.
    processes().exitCodeFor("bad.dll", 5);
    // CreateProcessA takes a writable command line, hence an array and not a string literal.
    char line[] = "C:\\Windows\\System32\\regsvr32.exe /s \"C:\\BAD.DLL\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // The program exists, so only the missing working directory can make this call fail.
    EXPECT_FALSE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, "C:\\Nowhere", &startup,
                                &started));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DIRECTORY), GetLastError());
    ASSERT_TRUE(
        CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);
    // Even an INFINITE wait returns, because waiting is what lets the simulated program finish.
    // Code that never waits would keep reading STILL_ACTIVE.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started.hProcess, INFINITE));
    EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
    EXPECT_EQ(5u, code);
    // The caller owns both the thread and the process handle. Closing only the process handle
    // would leave the thread as a leak.
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "(kernel.thread)");
    EXPECT_TRUE(CloseHandle(started.hThread));
    EXPECT_TRUE(CloseHandle(started.hProcess));

    // The quotes delimit the program's path. This test adds no C:\Prog folder, so the error is
    // about the path and not about the file.
    char missing[] = "\"C:\\Prog\\none.exe\" /x";
    EXPECT_FALSE(
        CreateProcessA(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

// A token handle allows only what it was opened for, and adjusting a privilege that the account
// does not hold succeeds with a warning in the last error.
TEST_F(ProcessesSimTest, TokensNeedTheirAccessAndPrivilegesMustBeHeld)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    // The LUID starts as zero and is filled in here, so this lookup must come before the structure
    // is used to adjust the token.
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid));
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    HANDLE copy = nullptr;
    // Duplicating needs TOKEN_DUPLICATE, which this query-only handle lacks.
    EXPECT_FALSE(DuplicateTokenEx(token, TOKEN_QUERY, nullptr, SecurityImpersonation, TokenPrimary, &copy));
    EXPECT_TRUE(CloseHandle(token));

    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    winsim::tokens().of("SETUP\\Admin").held.erase("SeDebugPrivilege");
    // The call returns TRUE although nothing was enabled. Only the last error tells, so a caller
    // that checks just the return value would miss it.
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED), GetLastError());
    EXPECT_EQ(0u, winsim::tokens().of("SETUP\\Admin").enabled.count("SeDebugPrivilege"));
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &privileges.Privileges[0].Luid));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE), GetLastError());
    EXPECT_TRUE(CloseHandle(token));
}

TEST_F(ProcessesSimTest, BitnessDecidesThe32BitSystemFolderAndLongPathsExpandShortNames)
{
    char path[MAX_PATH];
    // This must precede the folder lookup: it makes the caller a 32-bit process on 64-bit Windows,
    // which the SysWOW64 path and the IsWow64Process answer both depend on.
    winsim::setWindows64(true);
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEMX86, FALSE));
    EXPECT_STREQ("C:\\Windows\\SysWOW64", path);
    EXPECT_TRUE(winsim::fs().isDirectory(path));
    BOOL wow64 = FALSE;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64);

    winsim::fs().addFile("C:\\Program Files\\Tavik\\Tavik.exe");
    // The first argument is the path with the short component, the second the long name of that
    // component alone.
    winsim::shortNames().add("C:\\PROGRA~1", "Program Files");
    char buffer[MAX_PATH] = "c:\\progra~1\\Tavik\\TAVIK.EXE";
    // The long path has 32 characters, so 32 bytes leave no room for the terminator and the call
    // returns the 33 it needs. On success it returns 32, without the terminator. Input and output
    // share one buffer, which the function must allow.
    EXPECT_EQ(33u, GetLongPathNameA(buffer, buffer, 32));
    EXPECT_STREQ("c:\\progra~1\\Tavik\\TAVIK.EXE", buffer); // too small: nothing written
    EXPECT_EQ(32u, GetLongPathNameA(buffer, buffer, MAX_PATH));
    // Only the short component is replaced. The drive letter and TAVIK.EXE keep the case they were
    // passed in, although the file was added as Tavik.exe.
    EXPECT_STREQ("c:\\Program Files\\Tavik\\TAVIK.EXE", buffer);
    EXPECT_EQ(0u, GetLongPathNameA("C:\\PROGRA~1\\None.exe", buffer, MAX_PATH));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}
} // namespace
