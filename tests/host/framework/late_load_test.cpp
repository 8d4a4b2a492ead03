// The system DLLs that are not KnownDLLs: loaded at first use from the system folder by full path,
// never by the search order; one that cannot be loaded, or lacks a function, fails the call that
// needed it with that call's failure result and last error, and leaves its line, without an exception.
#include "sim_test.h"

#include <velmora.h>

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/processes.h>
#include <winsim/services.h>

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
        const char* missingDll;      // will not load
        const char* missingFunction; // "dll!name" that GetProcAddress does not find
        std::function<Outcome(MSIHANDLE)> call;
        long long result;
        DWORD lastError; // 0: not asserted (a session action's result is its error)
        std::vector<std::string> installerLog;
        std::vector<std::string> debugOutput; // the line of the load's hook first, when there is one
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
    const std::string kSessionPrefix = "Velmora: CheckIfTavikIsInstalled: ";
    const Case cases[] = {
        {"msi.dll: the session action fails, its line goes to the debug output",
         "msi.dll",
         nullptr,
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
         nullptr,
         productName,
         FALSE,
         ERROR_MOD_NOT_FOUND,
         {},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND),
          "Velmora: GetFileVersionProductName: GetFileVersionInfoSize failed, error code = 126 (The "
          "specified module could not be found.): C:\\Prog\\Tavik.exe\n"}},
        {"version.dll: the session action writes no name and logs the step",
         "version.dll",
         nullptr,
         installedCheck,
         ERROR_SUCCESS,
         0,
         {kSessionPrefix + "GetFileVersionInfoSize failed, error code = 126 (The specified module could not "
                           "be found.): C:\\Prog\\Tavik.exe"},
         {LoadFailedLine("version.dll", ERROR_MOD_NOT_FOUND)}},
        {"secur32.dll: the account name stays untranslated",
         "secur32.dll",
         nullptr,
         serviceConfig,
         TRUE,
         0,
         {},
         {LoadFailedLine("secur32.dll", ERROR_MOD_NOT_FOUND),
          "Velmora: QVTQueryServiceConfig: TranslateName failed, error code = 126 (The specified module "
          "could not be found.): ann@corp.example\n"}},
        {"version.dll without GetFileVersionInfoSizeA: 127",
         nullptr,
         "version.dll!GetFileVersionInfoSizeA",
         productName,
         FALSE,
         ERROR_PROC_NOT_FOUND,
         {},
         {"Velmora: GetFileVersionProductName: GetFileVersionInfoSize failed, error code = 127 (The "
          "specified procedure could not be found.): C:\\Prog\\Tavik.exe\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        winsim::reset();
        FurnishProgram();
        winsim::services().add("TavikSvc").path("C:\\App\\svc.exe").logon("ann@corp.example");
        if (c.missingDll) winsim::processes().missingLibraries.insert(c.missingDll);
        if (c.missingFunction) winsim::processes().missingFunctions.insert(c.missingFunction);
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
