// Every direct call that fails leaves its line in the debug output, named for the export that was
// called: the first failed Windows call or refused argument, with the system's text and the value. An
// answer that the export exists to give (no such file, a date that has come, a cancelled dialog) is no
// failure and leaves none.
#include "sim_test.h"

#include "boundary/furnished_machine.h"

#include <velmora.h>

#include <winsim/dialogs.h>
#include <winsim/firewall.h>
#include <winsim/object_picker.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace boundary;
using Strings = std::vector<std::string>;
using DirectCallLinesTest = SimTest;

struct LineCase
{
    const char* exportName;
    const char* label;
    std::function<void()> setup; // faults and machine state before the call
    std::function<long()> call;
    long result;
    Strings lines; // after "Velmora: <export>: ", without the line end
};

constexpr char kMissing[] = "NoSuchSvc";
const std::string kNoService =
    "OpenService failed, error code = 1060 (The specified service does not exist as an "
    "installed service.): NoSuchSvc";
const std::string kMta = "CoInitializeEx failed, HRESULT = 0x80010106";

void Nothing() {}

void JoinMultithreadedApartment()
{
    winsim::com().joinApartment(winsim::Apartment::MultiThreaded);
}

// The fault of the running case; the loop ends it after the call.
std::optional<winsim::Fault>& HeldFault()
{
    static std::optional<winsim::Fault> fault;
    return fault;
}

std::function<void()> Fail(const char* fn, DWORD error)
{
    return [fn, error] { HeldFault().emplace(winsim::failNext(fn, error)); };
}

std::vector<LineCase> Cases()
{
    static char buffer[MAX_PATH];
    static QVTServiceConfig config;
    static const QVTServiceConfigChange change = {nullptr, nullptr, nullptr, "New name", nullptr};
    const auto set = [](const char* text) { return [text] { std::strcpy(buffer, text); }; };
    const std::string longPath = "C:\\" + std::string(300, 'p');
    static std::string longDir;
    longDir = longPath;
    return {
        {"AppendTrailingSlash",
         "null buffer",
         Nothing,
         []
         {
             AppendTrailingSlash(nullptr, 10);
             return 0L;
         },
         0,
         {"buffer rejected (null pointer)"}},
        {"AppendTrailingSlash",
         "no room",
         set("C:\\a"),
         []
         {
             AppendTrailingSlash(buffer, 5);
             return 0L;
         },
         0,
         {"buffer rejected (no room for the separator): C:\\a"}},
        {"RemoveTrailingSlash",
         "null buffer",
         Nothing,
         []
         {
             RemoveTrailingSlash(nullptr);
             return 0L;
         },
         0,
         {"buffer rejected (null pointer)"}},
        {"FileExists",
         "null path",
         Nothing,
         [] { return long(FileExists(nullptr)); },
         FALSE,
         {"path rejected (null pointer)"}},
        {"FileExists",
         "no such file: the answer",
         Nothing,
         [] { return long(FileExists("C:\\none.txt")); },
         FALSE,
         {}},
        {"FileExists",
         "attributes denied",
         Fail("GetFileAttributesA", ERROR_ACCESS_DENIED),
         [] { return long(FileExists(kProgram)); },
         FALSE,
         {"GetFileAttributes failed, error code = 5 (Access is denied.): C:\\Programme\\Tavik\\Tavik.exe"}},
        {"DirectoryExists",
         "null path",
         Nothing,
         [] { return long(DirectoryExists(nullptr)); },
         FALSE,
         {"path rejected (null pointer)"}},
        {"DirectoryExists",
         "too long",
         Nothing,
         [] { return long(DirectoryExists(longDir.c_str())); },
         FALSE,
         {"path rejected (too long): " + longPath}},
        {"DirectoryExists",
         "no such directory: the answer",
         Nothing,
         [] { return long(DirectoryExists("Q:\\NoDrive")); },
         FALSE,
         {}},
        {"DirectoryExists",
         "attributes denied",
         Fail("GetFileAttributesA", ERROR_ACCESS_DENIED),
         [] { return long(DirectoryExists("C:\\Data\\")); },
         FALSE,
         {"GetFileAttributes failed, error code = 5 (Access is denied.): C:\\Data"}},
        {"GetWindowsSystemDirectory",
         "null buffer",
         Nothing,
         [] { return long(GetWindowsSystemDirectory(nullptr, 10)); },
         FALSE,
         {"buffer rejected (null pointer)"}},
        {"GetWindowsSystemDirectory",
         "size 0",
         Nothing,
         [] { return long(GetWindowsSystemDirectory(buffer, 0)); },
         FALSE,
         {"buffer rejected (size not positive)"}},
        {"GetWindowsSystemDirectory",
         "too small",
         Nothing,
         [] { return long(GetWindowsSystemDirectory(buffer, 4)); },
         FALSE,
         {"buffer rejected (too small for the Windows directory)"}},
        {"GetWindowsSystemDirectory",
         "call fails",
         Fail("GetSystemWindowsDirectoryA", ERROR_ACCESS_DENIED),
         [] { return long(GetWindowsSystemDirectory(buffer, MAX_PATH)); },
         FALSE,
         {"GetSystemWindowsDirectory failed, error code = 5 (Access is denied.)"}},
        {"GetFileVersionProductName",
         "null path",
         Nothing,
         [] { return long(GetFileVersionProductName(nullptr, buffer, MAX_PATH)); },
         FALSE,
         {"file path rejected (null pointer)"}},
        {"GetFileVersionProductName",
         "no version resource: the answer",
         Nothing,
         [] { return long(GetFileVersionProductName(kProgram, buffer, MAX_PATH)); },
         FALSE,
         {}},
        {"GetFileVersionProductName",
         "size denied",
         Fail("GetFileVersionInfoSizeA", ERROR_ACCESS_DENIED),
         [] { return long(GetFileVersionProductName(kProgram, buffer, MAX_PATH)); },
         FALSE,
         {"GetFileVersionInfoSize failed, error code = 5 (Access is denied.): "
          "C:\\Programme\\Tavik\\Tavik.exe"}},
        {"QVTStartService",
         "no such service",
         Nothing,
         [] { return long(QVTStartService(kMissing)); },
         FALSE,
         {kNoService}},
        {"QVTStopService",
         "no such service",
         Nothing,
         [] { return long(QVTStopService(kMissing)); },
         FALSE,
         {kNoService}},
        {"ControlTavikService",
         "no such service",
         Nothing,
         [] { return long(ControlTavikService(kMissing, 1)); },
         FALSE,
         {kNoService}},
        {"ControlTavikService",
         "already running: the answer",
         [] { winsim::services().at(kService).running(); },
         [] { return long(ControlTavikService(kService, 1)); },
         FALSE,
         {}},
        {"CreateServiceExt",
         "exists",
         Nothing,
         [] { return long(CreateServiceExt(kService, "C:\\x.exe", "X", nullptr, nullptr, nullptr)); },
         ERROR_SERVICE_EXISTS,
         {"CreateService failed, error code = 1073 (The specified service already exists.): TavikSvc"}},
        {"CreateServiceExt",
         "bad name",
         Nothing,
         [] { return long(CreateServiceExt("a\\b", "C:\\x.exe", "X", nullptr, nullptr, nullptr)); },
         ERROR_INVALID_NAME,
         {"CreateService failed, error code = 123 (The filename, directory name, or volume label syntax is "
          "incorrect.): a\\b"}},
        {"CreateServiceExt",
         "manager denied",
         Fail("OpenSCManagerA", ERROR_ACCESS_DENIED),
         [] { return long(CreateServiceExt("New", "C:\\x.exe", "X", nullptr, nullptr, nullptr)); },
         ERROR_ACCESS_DENIED,
         {"OpenSCManager failed, error code = 5 (Access is denied.)"}},
        {"QVTQueryServiceConfig",
         "null record",
         Nothing,
         [] { return long(QVTQueryServiceConfig(kService, nullptr)); },
         FALSE,
         {"configuration record rejected (null pointer): TavikSvc"}},
        {"QVTQueryServiceConfig",
         "no such service",
         Nothing,
         [] { return long(QVTQueryServiceConfig(kMissing, &config)); },
         FALSE,
         {kNoService}},
        {"QVTChangeServiceConfig",
         "null record",
         Nothing,
         [] { return long(QVTChangeServiceConfig(kService, nullptr)); },
         FALSE,
         {"change record rejected (null pointer): TavikSvc"}},
        {"QVTChangeServiceConfig",
         "no such service",
         Nothing,
         [] { return long(QVTChangeServiceConfig(kMissing, &change)); },
         FALSE,
         {kNoService}},
        {"QVTChangeServiceConfigExt",
         "no such service",
         Nothing,
         [] { return long(QVTChangeServiceConfigExt(kMissing, nullptr, nullptr, nullptr, "X", nullptr)); },
         1,
         {kNoService}},
        {"QVTChangeServiceDescription",
         "null description",
         Nothing,
         [] { return long(QVTChangeServiceDescription(kService, nullptr)); },
         FALSE,
         {"description rejected (null pointer): TavikSvc"}},
        {"QVTChangeServiceDescriptionExt",
         "no such service",
         Nothing,
         [] { return long(QVTChangeServiceDescriptionExt(kMissing, "x")); },
         1,
         {kNoService}},
        {"QVTSetServiceDelayedAutoStart",
         "no such service",
         Nothing,
         [] { return long(QVTSetServiceDelayedAutoStart(kMissing)); },
         FALSE,
         {kNoService}},
        {"QVTDeleteService",
         "no such service",
         Nothing,
         [] { return long(QVTDeleteService(kMissing)); },
         FALSE,
         {kNoService}},
        {"QVTSetUserServiceLogonRight",
         "null account",
         Nothing,
         [] { return long(QVTSetUserServiceLogonRight(nullptr)); },
         0,
         {"account name rejected (null pointer)"}},
        {"QVTSetUserServiceLogonRight",
         "unknown account",
         Nothing,
         [] { return long(QVTSetUserServiceLogonRight("TAVIK\\nobody")); },
         0,
         {"LookupAccountName failed, error code = 1332 (No mapping between account names and security IDs "
          "was "
          "done.): TAVIK\\nobody"}},
        {"QVTSetUserServiceLogonRightExt",
         "unknown account",
         Nothing,
         [] { return long(QVTSetUserServiceLogonRightExt("TAVIK\\nobody")); },
         1,
         {"LookupAccountName failed, error code = 1332 (No mapping between account names and security IDs "
          "was "
          "done.): TAVIK\\nobody"}},
        {"QVTSelectUserAccount",
         "picker fails",
         []
         {
             winsim::objectPicker().invokeResult = E_FAIL;
             winsim::dialogs().answer(IDOK);
         },
         [] { return long(QVTSelectUserAccount(nullptr, buffer, MAX_PATH)); },
         FALSE,
         {"object picker failed, HRESULT = 0x80004005 (Unspecified error)"}},
        {"QVTSelectUserAccount",
         "cancelled: the answer",
         [] { winsim::objectPicker().invokeResult = S_FALSE; },
         [] { return long(QVTSelectUserAccount(nullptr, buffer, MAX_PATH)); },
         FALSE,
         {}},
        {"WindowsFirewallAddApp",
         "multithreaded apartment",
         JoinMultithreadedApartment,
         [] { return long(WindowsFirewallAddApp(kProgram, "Tavik")); },
         FALSE,
         {kMta}},
        {"WindowsFirewallRemoveApp",
         "multithreaded apartment",
         JoinMultithreadedApartment,
         [] { return long(WindowsFirewallRemoveApp(kProgram)); },
         FALSE,
         {kMta}},
        {"WindowsFirewallAddRule",
         "multithreaded apartment",
         JoinMultithreadedApartment,
         [] { return long(WindowsFirewallAddRule("Tavik", kProgram, "d", "80")); },
         FALSE,
         {kMta}},
        {"WindowsFirewallAddRule",
         "rules denied",
         Fail("INetFwPolicy2::get_Rules", E_ACCESSDENIED),
         [] { return long(WindowsFirewallAddRule("Tavik", kProgram, "d", "80")); },
         FALSE,
         {"INetFwPolicy2.get_Rules failed, HRESULT = 0x80070005 (Access is denied.)"}},
        {"WindowsFirewallRemoveRule",
         "multithreaded apartment",
         JoinMultithreadedApartment,
         [] { return long(WindowsFirewallRemoveRule("Tavik")); },
         FALSE,
         {kMta}},
        {"ProcessDirectoryCreateList",
         "no such drive",
         Nothing,
         [] { return long(ProcessDirectoryCreateList("Q:\\x")); },
         FALSE,
         {"CreateDirectory failed, error code = 3 (The system cannot find the path specified.): Q:\\x"}},
        {"ProcessDirectoryCreateListExt",
         "no such drive",
         Nothing,
         [] { return long(ProcessDirectoryCreateListExt("Q:\\x")); },
         1,
         {"CreateDirectory failed, error code = 3 (The system cannot find the path specified.): Q:\\x"}},
        {"ProcessFileCopyList",
         "no such source",
         Nothing,
         [] { return long(ProcessFileCopyList("C:\\none.txt>C:\\Data\\", nullptr)); },
         FALSE,
         {"CopyFile failed, error code = 2 (The system cannot find the file specified.): "
          "C:\\none.txt>C:\\Data\\"}},
        {"ProcessFileCopyListExt",
         "no such source",
         Nothing,
         [] { return long(ProcessFileCopyListExt("C:\\none.txt>C:\\Data\\", nullptr)); },
         1,
         {"CopyFile failed, error code = 2 (The system cannot find the file specified.): "
          "C:\\none.txt>C:\\Data\\"}},
        {"KillProcessesByPath",
         "null path",
         Nothing,
         []
         {
             KillProcessesByPath(nullptr, 1);
             return 0L;
         },
         0,
         {"program path rejected (null pointer)"}},
        {"RegSvrDll",
         "null path",
         Nothing,
         [] { return long(RegSvrDll(nullptr, 0, 0)); },
         10,
         {"DLL path rejected (null pointer)"}},
        {"RegSvrDll",
         "quote in the path",
         Nothing,
         [] { return long(RegSvrDll("C:\\a\" /u", 0, 0)); },
         10,
         {"DLL path rejected (holds a double quote): C:\\a\" /u"}},
        {"RegSvrDll",
         "tool not started",
         Fail("CreateProcessA", ERROR_FILE_NOT_FOUND),
         [] { return long(RegSvrDll("C:\\a.dll", 0, 0)); },
         10,
         {"CreateProcess failed, error code = 2 (The system cannot find the file specified.): "
          "C:\\Windows\\System32\\regsvr32.exe"}},
        {"ShellExecNonElevated",
         "null program",
         Nothing,
         [] { return long(ShellExecNonElevated(nullptr, "/x")); },
         FALSE,
         {"program path rejected (null pointer)"}},
        {"ShellExecNonElevated",
         "no own token",
         Fail("OpenProcessToken", ERROR_ACCESS_DENIED),
         [] { return long(ShellExecNonElevated(kProgram, nullptr)); },
         FALSE,
         {"starting the program failed, error code = 5 (Access is denied.): "
          "C:\\Programme\\Tavik\\Tavik.exe"}},
        {"InitTavikInstallation",
         "null directory",
         Nothing,
         [] { return long(InitTavikInstallation(nullptr, 1)); },
         1,
         {"installation directory rejected (null pointer)"}},
        {"InitTavikInstallation",
         "switched off: the answer",
         Nothing,
         [] { return long(InitTavikInstallation(kInstallDir, 0)); },
         1,
         {}},
        {"InitTavikInstallation",
         "no such directory",
         Nothing,
         [] { return long(InitTavikInstallation("Q:\\NoDrive", 1)); },
         2,
         {"finding the installation directory failed: Q:\\NoDrive"}},
        {"InitTavikInstallation",
         "write fails",
         Fail("WritePrivateProfileStringA", ERROR_ACCESS_DENIED),
         [] { return long(InitTavikInstallation("C:\\Data", 1)); },
         3,
         {"WritePrivateProfileString failed, error code = 5 (Access is denied.): "
          "C:\\Data\\tavik_versions.ini"}},
        {"GetTavikDefaultProfileDataDir",
         "null directory",
         Nothing,
         [] { return long(GetTavikDefaultProfileDataDir(nullptr, buffer, MAX_PATH)); },
         FALSE,
         {"installation directory rejected (null pointer)"}},
        {"GetTavikDefaultProfileDataDir",
         "no such directory",
         Nothing,
         [] { return long(GetTavikDefaultProfileDataDir("Q:\\NoDrive", buffer, MAX_PATH)); },
         FALSE,
         {"finding the installation directory failed: Q:\\NoDrive"}},
        {"GetTavikDefaultProfileDataDirExt",
         "no versions file",
         Nothing,
         [] { return long(GetTavikDefaultProfileDataDirExt("C:\\Data", buffer, MAX_PATH)); },
         1,
         {"finding the versions file in the installation directory failed: C:\\Data"}},
        {"IsPreDueDate",
         "no date",
         Nothing,
         [] { return long(IsPreDueDate("2024")); },
         FALSE,
         {"due date rejected (no date YYYYMMDD): 2024"}},
        {"IsPreDueDate",
         "a date that has come: the answer",
         Nothing,
         [] { return long(IsPreDueDate("20000101")); },
         FALSE,
         {}},
    };
}

TEST_F(DirectCallLinesTest, EveryFailureOfEveryDirectCallHasItsExactLine)
{
    std::set<std::string> covered;
    for (const LineCase& c : Cases())
    {
        SCOPED_TRACE(testing::Message() << c.exportName << ": " << c.label);
        winsim::reset();
        FurnishMachine();
        c.setup();
        EXPECT_EQ(c.result, c.call());
        HeldFault().reset();
        Strings expected;
        for (const std::string& line : c.lines)
            expected.push_back(std::string("Velmora: ") + c.exportName + ": " + line + "\n");
        EXPECT_EQ(expected, winsim::debugOutput());
        winsim::test::ExpectNoLeaks();
        covered.insert(c.exportName);
    }
    // Every direct call of the export table has its failures here.
    EXPECT_EQ(35u, covered.size());
}
} // namespace
