// The registration tool on COM server DLLs built in the test tree, and the Office add-in actions
// through real installer sessions, in the 32-bit prefix and under WOW64 in the 64-bit one (where the
// 64-bit add-in goes to the 64-bit tool and lands in the 64-bit registry view).
#include "../wine_helpers.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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

// The lines that the fixture COM servers in `dir` appended to registrations.log, one per entry point
// run: "register|unregister BITS<TAB>the tool's command line<TAB>its current directory".
std::vector<std::string> registrations(const std::string& dir)
{
    std::istringstream text(harness::readFile(dir + "\\registrations.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A folder of the Windows directory ("System32", "SysWOW64").
std::string windowsFolder(const char* folder)
{
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\" + folder;
}

// The log line of a tool started in the system folder `folder` as RegSvrDll starts it; Windows
// folder names are compared without regard to case.
std::string toolLine(const char* what, int bits, const char* folder, const std::string& options,
                     const std::string& dll)
{
    std::string directory = windowsFolder(folder);
    return std::string(what) + " " + std::to_string(bits) + "\t" + directory + "\\regsvr32.exe " + options +
           " \"" + dll + "\"\t" + directory;
}

void expectLine(const std::vector<std::string>& lines, size_t index, const std::string& expected)
{
    std::string actual = index < lines.size() ? lines[index] : "(none)";
    OK(lstrcmpiA(expected.c_str(), actual.c_str()) == 0,
       "line %u: expected \"%s\"\n          got      \"%s\"", unsigned(index), expected.c_str(),
       actual.c_str());
}

// The start of a log line: what ran, in which bitness.
std::string entryOf(const std::vector<std::string>& lines, size_t index)
{
    return index < lines.size() ? lines[index].substr(0, lines[index].find('\t')) : "(none)";
}

// The current directory that the entry point of the line `index` ran in.
std::string directoryOf(const std::vector<std::string>& lines, size_t index)
{
    return index < lines.size() ? lines[index].substr(lines[index].rfind('\t') + 1) : "(none)";
}

// The fixtures' marker value for the DLL file `name` in one registry view (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY): the bitness of the code that registered it, or 0 when there is none.
DWORD marker(const char* name, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\VelmoraAddinMarker", 0, KEY_QUERY_VALUE | view, &key))
        return 0;
    DWORD bits = 0, size = sizeof bits;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&bits), &size)) bits = 0;
    RegCloseKey(key);
    return bits;
}

// No marker from an earlier run of the prefix in either view.
void clearMarkers()
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &key)) continue;
        RegDeleteKeyA(key, "VelmoraAddinMarker");
        RegCloseKey(key);
    }
}

// An add-in directory with the 32-bit add-in and, when `fixture64` is given, the 64-bit one.
std::string addinDirectory(const char* name, const char* fixture32, const char* fixture64)
{
    std::string dir = harness::scratch(name);
    copyFixture(fixture32, dir + "\\TavikAddin32.dll");
    if (fixture64) copyFixture(fixture64, dir + "\\TavikAddin64.dll");
    return dir;
}
} // namespace

WINE_CHECK(Registration, RegisterAndUnregisterRunTheEntryPoints)
{
    auto regsvr = harness::exportOf<RegSvrFn>("RegSvrDll");
    if (!regsvr) return;
    std::string dir = harness::scratch("regsvr");
    std::string dll = copyFixture("comserver.dll", dir + "\\Server.dll");
    // Either flag reaches a 32-bit tool for this 32-bit DLL, on either bitness.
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
    // Only the 32-bit add-in: on 32-bit Windows the 64-bit one is never looked for; under WOW64 its
    // absence is reported (2) after the 32-bit one was handled.
    UINT expected = wine::RunsUnderWow64() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    harness::Session session({{"CustomActionData", dir + "\\"}});
    EXPECT_EQ(expected, registerAddins(session.handle()));
    EXPECT_TRUE(harness::fileExists(addin + ".registered"));
    harness::Session noSeparator({{"CustomActionData", dir}});
    EXPECT_EQ(expected, unregisterAddins(noSeparator.handle()));
    EXPECT_TRUE(harness::fileExists(addin + ".unregistered"));
    EXPECT_EQ(6u, registerAddins(0));
}

WINE_CHECK(Registration, EachSystemFolderFlagStartsItsTool)
{
    auto regsvr = harness::exportOf<RegSvrFn>("RegSvrDll");
    if (!regsvr) return;
    std::string dir = harness::scratch("regsvr-tools");
    std::string dll = copyFixture("comserver.dll", dir + "\\Server.dll");
    // Under WOW64 flag 0 names the 32-bit system folder and flag 1 the native one, whose tool the
    // file-system redirection turns into the 32-bit tool again for this 32-bit DLL; on 32-bit
    // Windows both name System32. The tool runs in its own folder.
    const char* folder0 = wine::RunsUnderWow64() ? "SysWOW64" : "System32";
    EXPECT_EQ(0, regsvr(dll.c_str(), 0, 0));
    EXPECT_EQ(0, regsvr(dll.c_str(), 1, 0));
    EXPECT_EQ(0, regsvr(dll.c_str(), 0, 1));
    EXPECT_EQ(0, regsvr(dll.c_str(), 1, 1));
    auto lines = registrations(dir);
    EXPECT_EQ(4u, lines.size());
    expectLine(lines, 0, toolLine("register", 32, folder0, "/s", dll));
    expectLine(lines, 1, toolLine("register", 32, "System32", "/s", dll));
    expectLine(lines, 2, toolLine("unregister", 32, folder0, "/u /s", dll));
    expectLine(lines, 3, toolLine("unregister", 32, "System32", "/u /s", dll));
}

WINE_CHECK(Registration, OfficeAddinsOneAfterTheOtherInTheirRegistryViews)
{
    auto registerAddins = harness::exportOf<SessionFn>("RegisterOfficeAddins");
    auto unregisterAddins = harness::exportOf<SessionFn>("UnregisterOfficeAddins");
    if (!registerAddins || !unregisterAddins) return;
    clearMarkers();
    std::string dir = addinDirectory("addins-both", "comserver.dll", "comserver64.dll");
    bool wow64 = wine::RunsUnderWow64();
    harness::Session session({{"CustomActionData", dir}});
    EXPECT_EQ(0u, registerAddins(session.handle()));
    auto lines = registrations(dir);
    expectLine(lines, 0,
               toolLine("register", 32, wow64 ? "SysWOW64" : "System32", "/s", dir + "\\TavikAddin32.dll"));
    // The 32-bit tool, started from the native folder, hands the 64-bit DLL on to the 64-bit tool
    // with a command line of its own.
    EXPECT_TEXT(wow64 ? "register 64" : "(none)", entryOf(lines, 1));
    // It runs in the current directory of the tool that RegSvrDll started: the native system folder.
    if (wow64) EXPECT_TRUE(lstrcmpiA(windowsFolder("System32").c_str(), directoryOf(lines, 1).c_str()) == 0);
    EXPECT_EQ(wow64 ? 2u : 1u, lines.size());
    // Each add-in's registration lands in the registry view of its bitness; on 32-bit Windows there
    // is only the one view.
    EXPECT_EQ(32u, marker("TavikAddin32.dll", KEY_WOW64_32KEY));
    EXPECT_EQ(wow64 ? 0u : 32u, marker("TavikAddin32.dll", KEY_WOW64_64KEY));
    EXPECT_EQ(wow64 ? 64u : 0u, marker("TavikAddin64.dll", KEY_WOW64_64KEY));
    EXPECT_EQ(0u, marker("TavikAddin64.dll", KEY_WOW64_32KEY));

    EXPECT_EQ(0u, unregisterAddins(session.handle()));
    lines = registrations(dir);
    EXPECT_EQ(wow64 ? 4u : 2u, lines.size());
    EXPECT_TEXT("unregister 32", entryOf(lines, wow64 ? 2 : 1));
    EXPECT_TEXT(wow64 ? "unregister 64" : "(none)", entryOf(lines, 3));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    {
        EXPECT_EQ(0u, marker("TavikAddin32.dll", view));
        EXPECT_EQ(0u, marker("TavikAddin64.dll", view));
    }
}

WINE_CHECK(Registration, FailingAddinsStopTheActionWithTheToolsCode)
{
    auto registerAddins = harness::exportOf<SessionFn>("RegisterOfficeAddins");
    auto unregisterAddins = harness::exportOf<SessionFn>("UnregisterOfficeAddins");
    if (!registerAddins || !unregisterAddins) return;
    bool wow64 = wine::RunsUnderWow64();
    struct Case
    {
        const char* name;
        const char* fixture32;
        const char* fixture64;
        bool unregister;
        // The add-in whose tool code the action returns (0: none fails), and the entries that ran.
        int failing;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        // A failing 32-bit add-in ends the action before the 64-bit one is touched.
        {"addins-fail32", "comserver_failing.dll", "comserver64.dll", false, 32, {"register 32"}},
        {"addins-fail32-u", "comserver_failing.dll", "comserver64.dll", true, 32, {"unregister 32"}},
        // A failing 64-bit add-in: the 64-bit tool's code reaches the caller (on 32-bit Windows the
        // 64-bit add-in is never looked for).
        {"addins-fail64", "comserver.dll", "comserver64_failing.dll", false, wow64 ? 64 : 0,
         wow64 ? std::vector<std::string>{"register 32", "register 64"}
               : std::vector<std::string>{"register 32"}},
        {"addins-fail64-u", "comserver.dll", "comserver64_failing.dll", true, wow64 ? 64 : 0,
         wow64 ? std::vector<std::string>{"unregister 32", "unregister 64"}
               : std::vector<std::string>{"unregister 32"}},
    };
    for (const Case& c : cases)
    {
        std::printf("  case %s\n", c.name);
        std::string dir = addinDirectory(c.name, c.fixture32, c.fixture64);
        // What the tool alone reports for the failing add-in, as the tool of the native folder.
        DWORD expected = 0;
        if (c.failing)
        {
            expected = toolExitCode(dir + (c.failing == 32 ? "\\TavikAddin32.dll" : "\\TavikAddin64.dll"));
            EXPECT_TRUE(expected != 0 && expected != 0xFFFFFFFF);
            DeleteFileA((dir + "\\registrations.log").c_str());
        }
        harness::Session session({{"CustomActionData", dir}});
        EXPECT_EQ(expected, (c.unregister ? unregisterAddins : registerAddins)(session.handle()));
        auto lines = registrations(dir);
        EXPECT_EQ(c.entries.size(), lines.size());
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_TEXT(c.entries[i], entryOf(lines, i));
    }
}
