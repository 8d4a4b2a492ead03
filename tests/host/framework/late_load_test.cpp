// The system DLLs that are not KnownDLLs: loaded at first use from the system folder by full path,
// never by the search order; one that cannot be loaded, or lacks a function, fails the call that
// needed it with that call's failure result and last error, and leaves its line, without an exception.
#include "sim_test.h"

#include <velmora.h>

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/processes.h>
#include <winsim/remote_desktop.h>
#include <winsim/services.h>
#include <winsim/system.h>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using LateLoadTest = SimTest;

constexpr char kProgram[] = "C:\\Prog\\Tavik.exe";
constexpr char kProductProperty[] = "TAVIK_INSTALLED_PRODUCT_NAME";

void FurnishProgram()
{
    winsim::fs().addFile(kProgram).setVersionInfo(kProgram,
                                                  winsim::VersionInfo()
                                                      .translation(0x0407, 0x04b0)
                                                      .string(0x0407, 0x04b0, "ProductName", "TaVik Praxis"));
}

// Every library load, as "Fn(path, flags)".
std::vector<std::string> Loads()
{
    std::vector<std::string> out;
    for (const auto& load : winsim::processes().libraryLoads)
        out.push_back(load.fn + "(" + load.path + ", " + winsim::hex(load.flags) + ")");
    return out;
}

// No export is named: the hook cannot tell which one runs.
std::string LoadFailedLine(const char* dll, DWORD error)
{
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), error);
    return std::string(
               "Velmora: loading from the system folder failed, error code = 126 (The specified module "
               "could not be found.): ") +
           dll + "\n";
}

TEST_F(LateLoadTest, EachSystemDllIsLoadedOnceByFullPathFromTheSystemFolder)
{
    FurnishProgram();
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", kProgram}});
    EXPECT_EQ(ERROR_SUCCESS, CheckIfTavikIsInstalled(session));
    EXPECT_EQ("TaVik Praxis", winsim::installer().property(session, kProductProperty));
    char name[64] = {};
    EXPECT_TRUE(GetFileVersionProductName(kProgram, name, sizeof name));
    EXPECT_STREQ("TaVik Praxis", name);
    // LOAD_WITH_ALTERED_SEARCH_PATH: the DLL's own imports come from the system folder too.
    EXPECT_THAT(Loads(), ElementsAre("LoadLibraryExA(C:\\Windows\\system32\\msi.dll, 0x00000008)",
                                     "LoadLibraryExA(C:\\Windows\\system32\\version.dll, 0x00000008)"));
    EXPECT_THAT(winsim::debugOutput(), IsEmpty());
    EXPECT_THAT(winsim::installer().logLines(session), IsEmpty());
}

// The DLL's path must fit MAX_PATH with its terminator: with a Windows directory of 238 characters
// version.dll's is 259; one more, and the DLL is not loaded at all rather than from a cut path.
TEST_F(LateLoadTest, ASystemFolderTooLongForTheDllsPathLoadsNothing)
{
    for (size_t length : {238u, 239u})
    {
        SCOPED_TRACE(length);
        winsim::reset();
        FurnishProgram();
        winsim::sys().windowsDirectory = "C:\\" + std::string(length - 3, 'w');
        const std::string dll = winsim::sys().windowsDirectory + "\\system32\\version.dll";
        char name[64] = {};
        BOOL ok = GetFileVersionProductName(kProgram, name, sizeof name);
        DWORD error = GetLastError();
        if (length == 238)
        {
            EXPECT_TRUE(ok);
            EXPECT_EQ(259u, dll.size());
            EXPECT_THAT(Loads(), ElementsAre("LoadLibraryExA(" + dll + ", 0x00000008)"));
            EXPECT_THAT(winsim::debugOutput(), IsEmpty());
        }
        else
        {
            EXPECT_FALSE(ok);
            EXPECT_THAT(Loads(), IsEmpty());
            EXPECT_THAT(
                winsim::debugOutput(),
                ElementsAre(LoadFailedLine("version.dll", error),
                            "Velmora: GetFileVersionProductName: GetFileVersionInfoSize failed, error "
                            "code = 126 (The specified module could not be found.): C:\\Prog\\Tavik.exe\n"));
        }
    }
}

// A DLL that does not load (or a function it lacks): each call of the export fails the same way, the
// load is tried once and only by full path, and the line names the failed step with the loader's error.
TEST_F(LateLoadTest, AMissingDllOrFunctionFailsTheCallThatNeedsItWithItsLine)
{
    struct Outcome
    {
        long long result;
        DWORD lastError;
    };
    struct Case
    {
        const char* title;
        const char* missingDll;                    // will not load
        std::vector<std::string> missingFunctions; // "dll!name" that GetProcAddress does not find
        std::function<Outcome(MSIHANDLE)> call;
        long long result;
        DWORD lastError; // 0: not asserted (a session action's result is its error)
        std::vector<std::string> installerLog;
        std::vector<std::string> debugOutput; // the line of the load's hook first, when there is one
        std::function<void()> furnish = {};   // more of the machine than the program and the service
    };
    auto productName = [](MSIHANDLE) -> Outcome
    {
        char name[64] = "untouched";
        BOOL ok = GetFileVersionProductName(kProgram, name, sizeof name);
        DWORD error = GetLastError();
        EXPECT_STREQ("untouched", name);
        return {ok, error};
    };
    auto installedCheck = [](MSIHANDLE session) -> Outcome { return {CheckIfTavikIsInstalled(session), 0}; };
    auto serviceConfig = [](MSIHANDLE) -> Outcome
    {
        QVTServiceConfig config = {};
        BOOL ok = QVTQueryServiceConfig("TavikSvc", &config);
        // Untranslated, the account is shown as it was given.
        EXPECT_STREQ("ann@corp.example", config.accountName);
        return {ok, 0};
    };
    auto accountPick = [](MSIHANDLE) -> Outcome
    {
        char account[64] = "untouched";
        BOOL ok = QVTSelectUserAccount(nullptr, account, sizeof account);
        EXPECT_STREQ("untouched", account);
        return {ok, 0};
    };
    auto netupdate = [](MSIHANDLE session) -> Outcome
    {
        for (const auto& [name, value] :
             std::map<std::string, std::string>{{"INSTALL_DIR", "C:\\Prog\\"},
                                                {"AI_SETUPEXEPATH", "C:\\Setup\\TavikSetup.exe"},
                                                {"TAVIK_VERSION", "5.2.1"},
                                                {"INSTALL_FILENAME", "TavikSetup_5.2.1.exe"}})
            winsim::installer().setProperty(session, name, value);
        return {PrepareNetupdate(session), 0};
    };
    // An installation ready for the network update, run in a remote desktop session.
    auto furnishNetupdate = []
    {
        const std::string id = "WS01_20240305_070809012";
        const std::string configDir = "C:\\ProgramData\\QVT Systems\\ZRK TaVik\\";
        winsim::fs()
            .addFile("C:\\Setup\\TavikSetup.exe", "setup 5.2.1")
            .addFile("C:\\Prog\\tavik_versions.ini", "[Settings]\r\nInstallId=" + id + "\r\n")
            .addDirectory(configDir)
            .addFile(configDir + "tavik_" + id + "_DefaultProfile.ini", "[Settings]\r\nDataPath=D:\\Data\r\n")
            .addDirectory("D:\\Data");
        winsim::remoteDesktop().remoteSession = true;
        winsim::remoteDesktop().clientName = "ws07";
    };
    const std::string kSessionPrefix = "Velmora: CheckIfTavikIsInstalled: ";
    const std::string kNoVersionDllLine =
        kSessionPrefix + "GetFileVersionInfoSize failed, error code = 126 (The specified module could not be "
                         "found.): C:\\Prog\\Tavik.exe\n";
    const std::string kNoFunction = "error code = 127 (The specified procedure could not be found.)";
    const Case cases[] = {
        {"msi.dll: the session action fails, its line goes to the debug output",
         "msi.dll",
         {},
         installedCheck,
         ERROR_MOD_NOT_FOUND,
         0,
         {},
         {LoadFailedLine("msi.dll", ERROR_MOD_NOT_FOUND),
          kSessionPrefix + "MsiGetProperty failed, error code = 126 (The specified module could not be "
                           "found.): CustomActionData\n",
          kSessionPrefix + "result = 126\n"}},
        {"version.dll: the direct call fails with 126",
         "version.dll",
         {},
         productName,
         FALSE,
         ERROR_MOD_NOT_FOUND,
         {},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND),
          "Velmora: GetFileVersionProductName: GetFileVersionInfoSize failed, error code = 126 (The "
          "specified module could not be found.): C:\\Prog\\Tavik.exe\n"}},
        {"version.dll: the session action writes no name and logs the step",
         "version.dll",
         {},
         installedCheck,
         ERROR_SUCCESS,
         0,
         {kSessionPrefix + "GetFileVersionInfoSize failed, error code = 126 (The specified module could not "
                           "be found.): C:\\Prog\\Tavik.exe"},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND)}},
        {"secur32.dll: the account name stays untranslated",
         "secur32.dll",
         {},
         serviceConfig,
         TRUE,
         0,
         {},
         {LoadFailedLine("secur32.dll", ERROR_MOD_NOT_FOUND),
          "Velmora: QVTQueryServiceConfig: TranslateName failed, error code = 126 (The specified module "
          "could not be found.): ann@corp.example\n"}},
        {"version.dll without GetFileVersionInfoSizeA: 127",
         nullptr,
         {"version.dll!GetFileVersionInfoSizeA"},
         productName,
         FALSE,
         ERROR_PROC_NOT_FOUND,
         {},
         {"Velmora: GetFileVersionProductName: GetFileVersionInfoSize failed, error code = 127 (The "
          "specified procedure could not be found.): C:\\Prog\\Tavik.exe\n"}},
        // The installer log's own calls: a line that cannot reach the log goes to the debug output.
        {"msi.dll without MsiCreateRecord: the session's line goes to the debug output",
         "version.dll",
         {"msi.dll!MsiCreateRecord"},
         installedCheck,
         ERROR_SUCCESS,
         0,
         {},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND), kNoVersionDllLine}},
        {"msi.dll without MsiRecordSetStringA: the session's line goes to the debug output",
         "version.dll",
         {"msi.dll!MsiRecordSetStringA"},
         installedCheck,
         ERROR_SUCCESS,
         0,
         {},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND), kNoVersionDllLine}},
        {"msi.dll without MsiProcessMessage: the session's line goes to the debug output",
         "version.dll",
         {"msi.dll!MsiProcessMessage"},
         installedCheck,
         ERROR_SUCCESS,
         0,
         {},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND), kNoVersionDllLine}},
        {"msi.dll without MsiSetPropertyA: the action fails with 127",
         nullptr,
         {"msi.dll!MsiSetPropertyA"},
         installedCheck,
         ERROR_PROC_NOT_FOUND,
         0,
         {kSessionPrefix + "MsiSetProperty failed, " + kNoFunction + ": " + kProductProperty,
          kSessionPrefix + "result = 127"},
         {}},
        {"version.dll without GetFileVersionInfoA: 127",
         nullptr,
         {"version.dll!GetFileVersionInfoA"},
         productName,
         FALSE,
         ERROR_PROC_NOT_FOUND,
         {},
         {"Velmora: GetFileVersionProductName: GetFileVersionInfo failed, " + kNoFunction +
          ": C:\\Prog\\Tavik.exe\n"}},
        {"version.dll without VerQueryValueA: 127",
         nullptr,
         {"version.dll!VerQueryValueA"},
         productName,
         FALSE,
         ERROR_PROC_NOT_FOUND,
         {},
         {"Velmora: GetFileVersionProductName: VerQueryValue(\\VarFileInfo\\Translation) failed, " +
          kNoFunction + ": C:\\Prog\\Tavik.exe\n"}},
        {"netapi32.dll without DsRoleGetPrimaryDomainInformation: no dialog, no account",
         nullptr,
         {"netapi32.dll!DsRoleGetPrimaryDomainInformation"},
         accountPick,
         FALSE,
         0,
         {},
         {"Velmora: QVTSelectUserAccount: DsRoleGetPrimaryDomainInformation failed, " + kNoFunction + "\n"}},
        {"wtsapi32.dll without WTSQuerySessionInformationA: the local computer's name instead",
         nullptr,
         {"wtsapi32.dll!WTSQuerySessionInformationA"},
         netupdate,
         ERROR_SUCCESS,
         0,
         {"Velmora: PrepareNetupdate: WTSQuerySessionInformation(WTSClientName) failed, " + kNoFunction},
         {},
         furnishNetupdate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        winsim::reset();
        FurnishProgram();
        winsim::services().add("TavikSvc").path("C:\\App\\svc.exe").logon("ann@corp.example");
        if (c.missingDll) winsim::processes().missingLibraries.insert(c.missingDll);
        for (const std::string& function : c.missingFunctions)
            winsim::processes().missingFunctions.insert(function);
        if (c.furnish) c.furnish();
        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", kProgram}});
        std::vector<std::string> firstLoads;
        for (int call = 1; call <= 2; ++call)
        {
            SCOPED_TRACE(call);
            Outcome outcome = c.call(session);
            EXPECT_EQ(c.result, outcome.result);
            if (c.lastError)
            {
                EXPECT_EQ(c.lastError, outcome.lastError);
            }
            if (call == 1) firstLoads = Loads();
        }
        // Once, by full path: no load by a bare name (the search order), no second try.
        EXPECT_EQ(firstLoads, Loads());
        for (const std::string& load : Loads())
            EXPECT_THAT(load, ::testing::StartsWith("LoadLibraryExA(C:\\Windows\\system32\\"));
        // The second call's lines repeat the first's, without the load's.
        std::vector<std::string> debug = c.debugOutput;
        for (const std::string& line : c.debugOutput)
            if (line.rfind("Velmora: loading ", 0) != 0) debug.push_back(line);
        EXPECT_EQ(debug, winsim::debugOutput());
        std::vector<std::string> installerLog = c.installerLog;
        installerLog.insert(installerLog.end(), c.installerLog.begin(), c.installerLog.end());
        EXPECT_EQ(installerLog, winsim::installer().logLines(session));
        winsim::test::ExpectNoLeaks();
    }
}
} // namespace
