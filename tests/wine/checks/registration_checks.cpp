// The registration tool on COM server DLLs built in the test tree, and the Office add-in actions
// through real installer sessions.
#include "../harness.h"

#include <string>

namespace
{
using RegSvrFn = int(WINAPI*)(const char*, int, int);
using SessionFn = UINT(WINAPI*)(MSIHANDLE);

// A copy of a fixture DLL under a name of the check's choosing.
std::string copyFixture(const char* fixture, const std::string& path)
{
    CopyFileA((harness::programDirectory() + "\\" + fixture).c_str(), path.c_str(), FALSE);
    return path;
}

// The exit code of the registration tool run directly on the DLL.
DWORD toolExitCode(const std::string& dll)
{
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    std::string line = std::string(windows) + "\\system32\\regsvr32.exe /s \"" + dll + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return 0xFFFFFFFF;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return code;
}
} // namespace

WINE_CHECK(Registration, RegisterAndUnregisterRunTheEntryPoints)
{
    auto regsvr = harness::exportOf<RegSvrFn>("RegSvrDll");
    if (!regsvr) return;
    std::string dir = harness::scratch("regsvr");
    std::string dll = copyFixture("comserver.dll", dir + "\\Server.dll");
    // Both flags name the one system folder of a 32-bit prefix.
    EXPECT_EQ(0, regsvr(dll.c_str(), 0, 0));
    EXPECT_TRUE(harness::fileExists(dll + ".registered"));
    EXPECT_FALSE(harness::fileExists(dll + ".unregistered"));
    EXPECT_EQ(0, regsvr(dll.c_str(), 1, 1));
    EXPECT_TRUE(harness::fileExists(dll + ".unregistered"));
}

WINE_CHECK(Registration, FailedRegistrationPassesTheToolsCodeOn)
{
    auto regsvr = harness::exportOf<RegSvrFn>("RegSvrDll");
    if (!regsvr) return;
    std::string dir = harness::scratch("regsvr-fail");
    std::string dll = copyFixture("comserver_failing.dll", dir + "\\Failing.dll");
    DWORD expected = toolExitCode(dll);
    EXPECT_TRUE(expected != 0 && expected != 0xFFFFFFFF);
    EXPECT_EQ(expected, regsvr(dll.c_str(), 0, 0));
    EXPECT_TRUE(harness::fileExists(dll + ".registered"));
    // A DLL that is not there: the tool itself reports that.
    EXPECT_TRUE(regsvr((dir + "\\Missing.dll").c_str(), 0, 0) != 0);
    // A quote in the path is refused before anything starts.
    EXPECT_EQ(10, regsvr((dll + "\" /u \"x").c_str(), 0, 0));
}

WINE_CHECK(Registration, OfficeAddinActionsThroughASession)
{
    auto registerAddins = harness::exportOf<SessionFn>("RegisterOfficeAddins");
    auto unregisterAddins = harness::exportOf<SessionFn>("UnregisterOfficeAddins");
    if (!registerAddins || !unregisterAddins) return;
    std::string dir = harness::scratch("addins");
    {
        harness::Session empty({{"CustomActionData", dir + "\\"}});
        EXPECT_EQ(2u, registerAddins(empty.handle()));
        EXPECT_EQ(2u, unregisterAddins(empty.handle()));
    }
    std::string addin = copyFixture("comserver.dll", dir + "\\TavikAddin32.dll");
    // Wine's prefix is 32-bit (IsWow64Process says no): the 64-bit add-in is never looked for,
    // so its absence changes nothing here; the simulation covers the 64-bit branches.
    harness::Session session({{"CustomActionData", dir + "\\"}});
    EXPECT_EQ(0u, registerAddins(session.handle()));
    EXPECT_TRUE(harness::fileExists(addin + ".registered"));
    harness::Session noSeparator({{"CustomActionData", dir}});
    EXPECT_EQ(0u, unregisterAddins(noSeparator.handle()));
    EXPECT_TRUE(harness::fileExists(addin + ".unregistered"));
    EXPECT_EQ(6u, registerAddins(0));
}
