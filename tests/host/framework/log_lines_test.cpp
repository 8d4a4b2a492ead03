// The exact lines that the session actions write for their failed steps: the verdict and the code
// come before the variable text, an error code only stands beside the call that returned it, and a
// step that stops an action writes a line.
#include "sim_test.h"

#include "boundary/furnished_machine.h"
#include "firewall/firewall_exports.h"
#include "framework/install_log.h"
#include "product/netupdate.h"
#include "product/webupdate_config.h"
#include "services/account_picker.h"
#include "services/retry_dialogs.h"
#include "services/service_config.h"
#include "system/registration.h"

#include <winsim/dialogs.h>
#include <winsim/firewall.h>
#include <winsim/msi.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace boundary;
using Strings = std::vector<std::string>;
using Action = UINT(WINAPI*)(MSIHANDLE);
using LogLinesTest = SimTest;

// One row of the table behind EachFailedStepHasItsExactLine. A row describes a single run of an
// action on a freshly furnished machine: what differs from that machine, what the action returns
// and everything it logs. The failure comes from the properties, from setup, from an injected
// fault, or from the furnished machine as it stands.
struct LineCase
{
    const char* label;
    const char* name; // the action's name, the lines' prefix
    Action action;
    std::map<std::string, std::string> properties; // over the furnished session's
    const char* fault;                             // a call that fails next, or nullptr
    // Passed to winsim::failNext together with fault and not read when fault is nullptr. HRESULT
    // rows cast their value because the HRESULT constants are signed and this field is a DWORD.
    DWORD error;                                   // its error or HRESULT
    UINT result;
    // Compared as a whole vector, so the order counts, and an extra or a missing line fails the
    // row just as a wrong text does.
    Strings lines; // without the prefix, before the cut
    // Runs after FurnishMachine, so a row can put its own files or rules over the furnished ones.
    // The default does nothing, which lets the test call it without checking for null.
    void (*setup)() = [] {};
};

// Ends in a separator, unlike kLongName, whose expected line shows the action putting the
// backslash before the DLL name itself.
const std::string kAddinDir = std::string(kInstallDir) + "\\";

// Setup for the rows that remove a firewall rule. The rule is there in each of them, so the logged
// failure comes from the injected fault and not from an empty rule list.
void AddRule()
{
    winsim::firewall().addRule(L"Tavik");
}

// The line as the log keeps it: at most kLogLineSize - 2 bytes (the texts here are single-byte).
std::string Cut(const std::string& line)
{
    // substr takes at most this many bytes, so a shorter line passes unchanged and the table can
    // hold full texts whatever their length. The cut counts bytes: a text with double-byte
    // characters could be split in the middle of one here.
    return line.substr(0, velmora::kLogLineSize - 2);
}

// A 503-byte copy entry inside the list's limits (251 + '>' + 251) whose source does not exist.
const std::string kLongSource = "C:\\Src\\" + std::string(244, 's');
// "C:\Dst\" is 7 characters, so with 244 more the path has 251 and is itself within the 259 that
// MAX_PATH leaves beside the terminator. The entry therefore gets as far as CopyFile instead of
// being rejected as too long.
const std::string kLongTarget = "C:\\Dst\\" + std::string(244, 't');
const std::string kLongCopyEntry = kLongSource + ">" + kLongTarget;
// One value that is wrong for several actions at once: it has no ';' for QueryServiceConfigExt,
// matches no step name, is longer than a path may be, and names no installed service.
const std::string kLongName = std::string(600, 'n');
// Two rows write their own version of this file to control ProfileCount, and the expected line for
// a count that is too large ends with this path.
const std::string kVersions = "C:\\Programme\\Tavik\\tavik_versions.ini";

// Builds the rows afresh as values. The strings and maps belong to the rows, while label, name and
// fault point to literals. A row with a nonzero result ends with a "result = N" line; the rows
// that return 0 have none, although their step failed. The result need not be the code in the line
// above it: in the "webupdate folder" row CreateDirectory fails with 5 and the action returns 82.
// The last row changes nothing, as the furnished machine already has no C:\Netupdate\setup.exe.
std::vector<LineCase> Cases()
{
    // 3 + 250 = 253 characters, which is a valid directory path until something is appended.
    // "\webupdate.cfg" adds 14 and gives 267, over the 259 that fit. The installation directory
    // row adds 10 more 'd's, so that its 263 characters are too long even without a file name.
    const std::string longDir = "C:\\" + std::string(250, 'd');
    // Expected where a row sets UILevel to 2, the Windows Installer level without any user
    // interface. A repeatable step then stops after attempt 1 instead of asking whether to try
    // again.
    const std::string noUi = "no question asked: the installation has no user interface";
    // In the CREATE_DIRS and COPY_FILES rows a bad entry does not end the list: the later entries
    // are still worked on, and an entry refused without a call is logged with its position counted
    // from 1. One line for the attempt follows and quotes the whole property. Its code is the
    // thread's last error, which may stem from another entry: Q:\nodrive\x fails with 3, yet the
    // attempt reports 2. When no error is left, as with the single blank entry, the result is
    // 1603.
    return {
        // The lines asserted nowhere before.
        {"web-update path too long",
         "CreateWebupdateCfg",
         CreateWebupdateCfg,
         {{"TAVIK_NETUPDATE_DIR", longDir}},
         nullptr,
         0,
         ERROR_FILENAME_EXCED_RANGE,
         {"path of webupdate.cfg too long: " + longDir, "result = 206"}},
        {"is no service name",
         "QueryServiceConfigExt",
         QueryServiceConfigExt,
         {{"CustomActionData", "TavikSvc"}},
         nullptr,
         0,
         0,
         {"CustomActionData is no service name, ';' and property name: \"TavikSvc\""}},
        {"is no service name, long",
         "QueryServiceConfigExt",
         QueryServiceConfigExt,
         {{"CustomActionData", kLongName}},
         nullptr,
         0,
         0,
         {"CustomActionData is no service name, ';' and property name: \"" + kLongName + "\""}},
        {"CoInitializeEx",
         "WindowsFirewallRemoveRuleExt",
         WindowsFirewallRemoveRuleExt,
         {{"CustomActionData", "Tavik"}},
         "CoInitializeEx",
         static_cast<DWORD>(E_OUTOFMEMORY),
         0,
         {"CoInitializeEx failed, HRESULT = 0x8007000E (Not enough memory resources are available to "
          "complete this operation.)",
          "removing the firewall rule failed: Tavik"},
         AddRule},
        {"get_Rules, long rule name",
         "WindowsFirewallRemoveRuleExt",
         WindowsFirewallRemoveRuleExt,
         {{"CustomActionData", kLongName}},
         "INetFwPolicy2::get_Rules",
         static_cast<DWORD>(E_ACCESSDENIED),
         0,
         {"INetFwPolicy2.get_Rules failed, HRESULT = 0x80070005 (Access is denied.)",
          "removing the firewall rule failed: " + kLongName},
         AddRule},
        {"rule name conversion",
         "WindowsFirewallRemoveRuleExt",
         WindowsFirewallRemoveRuleExt,
         {{"CustomActionData", "Tavik"}},
         "SysAllocString",
         0,
         0,
         {"converting the rule name to a wide text failed", "removing the firewall rule failed: Tavik"},
         AddRule},
        {"object picker",
         "SelectUserAccountExt",
         SelectUserAccountExt,
         {{"CustomActionData", "SVC_ACCOUNT"}},
         "IDsObjectPicker::InvokeDialog",
         static_cast<DWORD>(E_FAIL),
         0,
         {"object picker failed, HRESULT = 0x80004005 (Unspecified error)"}},
        {"names no step",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", "START"}},
         nullptr,
         0,
         ERROR_INVALID_FUNCTION,
         {"CustomActionData names no step: \"START\"", "result = 1"}},
        {"names no step, long",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", kLongName}},
         nullptr,
         0,
         ERROR_INVALID_FUNCTION,
         {"CustomActionData names no step: \"" + kLongName + "\"", "result = 1"}},
        {"IsWow64Process",
         "RegisterOfficeAddins",
         RegisterOfficeAddins,
         {{"CustomActionData", kAddinDir}},
         "IsWow64Process",
         ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         {"IsWow64Process failed, error code = 5 (Access is denied.)", "result = 5"},
         AddAddin},
        {"add-in path too long",
         "RegisterOfficeAddins",
         RegisterOfficeAddins,
         {{"CustomActionData", kLongName}},
         nullptr,
         0,
         ERROR_FILENAME_EXCED_RANGE,
         {"add-in path too long: " + kLongName + "\\TavikAddin32.dll", "result = 206"}},
        {"copy entry of 503 bytes",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", "COPY_FILES"}, {"FILES_TO_COPY", kLongCopyEntry}, {"UILevel", "2"}},
         nullptr,
         0,
         ERROR_PATH_NOT_FOUND,
         {"CopyFile failed, error code = 3 (The system cannot find the path specified.): " + kLongCopyEntry,
          "COPY_FILES attempt 1 failed, error code = 3 (The system cannot find the path specified.): "
          "FILES_TO_COPY \"" +
              kLongCopyEntry + "\"",
          noUi, "result = 3"}},
        {"deleting a service, long name",
         "DeleteServiceExt",
         DeleteServiceExt,
         {{"CustomActionData", kLongName}},
         nullptr,
         0,
         0,
         {"OpenService failed, error code = 1060 (The specified service does not exist as an installed "
          "service.): " +
              kLongName,
          "deleting the service failed: " + kLongName}},

        // Entries that no call failed for say why, with no code; the others the code of their call.
        {"directory list with a blank entry",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", "CREATE_DIRS"},
          {"DIRS_TO_CREATE", "Q:\\nodrive\\x|   |C:\\ok"},
          {"UILevel", "2"}},
         nullptr,
         0,
         ERROR_FILE_NOT_FOUND, // the last error: C:\ok's attribute read before it was created
         {"CreateDirectory failed, error code = 3 (The system cannot find the path specified.): "
          "Q:\\nodrive\\x",
          "directory entry 2 rejected (blank)",
          "CREATE_DIRS attempt 1 failed, error code = 2 (The system cannot find the file specified.): "
          "DIRS_TO_CREATE \"Q:\\nodrive\\x|   |C:\\ok\"",
          noUi, "result = 2"}},
        {"directory entries refused",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", "CREATE_DIRS"},
          {"DIRS_TO_CREATE", "NewDir|" + std::string(260, 'x')},
          {"UILevel", "2"}},
         nullptr,
         0,
         ERROR_FILE_NOT_FOUND, // GetFileAttributesA's, on NewDir: the thread's last error
         {"directory entry 1 rejected (relative, and its first directory does not exist): NewDir",
          "directory entry 2 rejected (too long): " + std::string(260, 'x'),
          "CREATE_DIRS attempt 1 failed, error code = 2 (The system cannot find the file specified.): "
          "DIRS_TO_CREATE \"NewDir|" +
              std::string(260, 'x') + "\"",
          noUi, "result = 2"}},
        {"a step that left no error",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", "CREATE_DIRS"}, {"DIRS_TO_CREATE", "   "}, {"UILevel", "2"}},
         nullptr,
         0,
         ERROR_INSTALL_FAILURE,
         {"directory entry 1 rejected (blank)",
          "CREATE_DIRS attempt 1 failed without an error code (the step's last Windows call succeeded): "
          "giving up "
          "returns 1603 (DIRS_TO_CREATE \"   \")",
          noUi, "result = 1603"}},
        {"copy entries refused",
         "RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         {{"CustomActionData", "COPY_FILES"},
          {"FILES_TO_COPY", "C:\\s\\a.txt>|C:\\s\\a.txt>b.txt|" + std::string(1024, 'e') +
                                "|C:\\s\\a.txt>C:\\" + std::string(260, 't') + "|" + std::string(260, 's') +
                                ">C:\\t\\|C:\\s\\a.txt"},
          {"INSTALL_DIR", "C:\\" + std::string(253, 'i')},
          {"UILevel", "2"}},
         nullptr,
         0,
         ERROR_INSTALL_FAILURE,
         {"copy entry 1 rejected (no usable target directory): C:\\s\\a.txt>",
          "copy entry 2 rejected (no usable target directory): C:\\s\\a.txt>b.txt",
          "copy entry 3 rejected (too long): " + std::string(1024, 'e'),
          "copy entry 4 rejected (target too long): C:\\s\\a.txt>C:\\" + std::string(260, 't'),
          "copy entry 5 rejected (source too long): " + std::string(260, 's') + ">C:\\t\\",
          "copy entry 6 rejected (no usable target directory): C:\\s\\a.txt",
          "COPY_FILES attempt 1 failed without an error code (the step's last Windows call succeeded): "
          "giving up "
          "returns 1603 (FILES_TO_COPY \"C:\\s\\a.txt>|C:\\s\\a.txt>b.txt|" +
              std::string(1024, 'e') + "|C:\\s\\a.txt>C:\\" + std::string(260, 't') + "|" +
              std::string(260, 's') + ">C:\\t\\|C:\\s\\a.txt\")",
          noUi, "result = 1603"}},

        // Every step that stops the network-update preparation, or one of its profiles, has its line.
        {"installation directory too long",
         "PrepareNetupdate",
         PrepareNetupdate,
         {{"INSTALL_DIR", longDir + std::string(10, 'd')}},
         nullptr,
         0,
         ERROR_PATH_NOT_FOUND,
         {"finding the installation directory failed (too long): " + longDir + std::string(10, 'd'),
          "result = 3"}},
        {"common application data",
         "PrepareNetupdate",
         PrepareNetupdate,
         {},
         "SHGetSpecialFolderPathA",
         ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         {"SHGetSpecialFolderPath(CSIDL_COMMON_APPDATA) failed, error code = 5 (Access is denied.)",
          "result = 5"}},
        {"too many profiles",
         "PrepareNetupdate",
         PrepareNetupdate,
         {},
         nullptr,
         0,
         ERROR_BAD_CONFIGURATION,
         {"reading ProfileCount failed (more than 99999999): " + kVersions, "result = 1610"},
         [] {
             // 100000000 is one more than the 99999999 that the expected line names as the limit,
             // so this row tests the boundary itself. InstallId stays valid to make the count the
             // value that stops the action.
             winsim::fs().addFile(kVersions, "[Settings]\r\nInstallId=WS01_1\r\nProfileCount=100000000\r\n");
         }},
        {"configuration path too long, a profile without a name before the last",
         "PrepareNetupdate",
         PrepareNetupdate,
         {},
         nullptr,
         0,
         ERROR_FILENAME_EXCED_RANGE,
         {"reading the profile's Name failed: Profile1",
          "building the profile configuration path failed (too long): " + std::string(230, 'p'),
          "result = 206"},
         []
         {
             // ProfileCount is 2 but only [Profile2] exists. Profile1 therefore logs its missing
             // Name without ending the action, and the result comes from Profile2. Built like the
             // DefaultProfile path in the row further down, its configuration path would have 50
             // characters before the name, 230 for the name and 4 for ".ini", 284 in all.
             winsim::fs().addFile(kVersions,
                                  "[Settings]\r\nInstallId=WS01_1\r\nProfileCount=2\r\n[Profile2]\r\nName=" +
                                      std::string(230, 'p') + "\r\n");
         }},
        {"setup file name",
         "PrepareNetupdate",
         PrepareNetupdate,
         {{"INSTALL_FILENAME", "..\\Tavik.msi"}},
         nullptr,
         0,
         ERROR_INVALID_NAME,
         {"taking INSTALL_FILENAME failed (no plain file name): ..\\Tavik.msi", "result = 123"}},
        {"data directory too long for the webupdate folder",
         "PrepareNetupdate",
         PrepareNetupdate,
         {},
         nullptr,
         0,
         ERROR_FILENAME_EXCED_RANGE,
         {"building the webupdate folder path failed (too long): C:\\" + std::string(250, 'd'),
          "result = 206"},
         []
         {
             // The directory exists, so its length is the reason for the failure and not its
             // absence. It has 253 characters, and "\webupdate" brings the path to 263.
             winsim::fs().addDirectory("C:\\" + std::string(250, 'd'));
             // The name carries the InstallId WS01_1 and the profile DefaultProfile; a file under
             // another name would leave the furnished data directory C:\Data in use. DataPath has
             // to repeat exactly the directory added above.
             winsim::fs().addFile("C:\\ProgramData\\QVT Systems\\ZRK TaVik\\tavik_WS01_1_DefaultProfile.ini",
                                  "[Settings]\r\nDataPath=C:\\" + std::string(250, 'd') + "\r\n");
         }},
        {"webupdate folder",
         "PrepareNetupdate",
         PrepareNetupdate,
         {},
         "CreateDirectoryA",
         ERROR_ACCESS_DENIED,
         ERROR_CANNOT_MAKE,
         {"CreateDirectory failed, error code = 5 (Access is denied.): C:\\Data\\webupdate", "result = 82"}},
        {"copy of the setup program",
         "PrepareNetupdate",
         PrepareNetupdate,
         {},
         nullptr,
         0,
         ERROR_FILE_NOT_FOUND,
         {"CopyFile failed, error code = 2 (The system cannot find the file specified.): "
          "C:\\Netupdate\\setup.exe > C:\\Data\\webupdate\\Tavik.msi",
          "result = 2"}},
    };
}

// Runs each row on its own machine and compares the return value and the complete log. The order
// of the steps matters: reset, furnish, the row's setup, the session with the row's properties,
// and the fault last, directly before the action.
TEST_F(LogLinesTest, EachFailedStepHasItsExactLine)
{
    // The vector returned by Cases() lives until the loop ends, so the reference to the row stays
    // valid.
    for (const LineCase& c : Cases())
    {
        SCOPED_TRACE(c.label);
        // The rows share one test and the fixture's SetUp runs once for all of them, so files,
        // rules and log lines of the previous row have to be dropped here.
        winsim::reset();
        FurnishMachine();
        c.setup();
        auto properties = SessionProperties();
        for (const auto& [name, value] : c.properties)
            properties[name] = value;
        // Opened once the properties are complete, with the row's values already replacing the
        // furnished ones of the same name.
        MSIHANDLE session = winsim::installer().openSession(properties);
        // An optional, because only some rows inject a failure while the object has to outlive the
        // if statement and stay alive during the action. It is armed after the furnishing and the
        // opening of the session, so neither of them can use up the failure meant for the action.
        std::optional<winsim::Fault> fault;
        if (c.fault) fault.emplace(winsim::failNext(c.fault, c.error));
        EXPECT_EQ(c.result, c.action(session)) << winsim::describe();
        Strings expected;
        for (const std::string& line : c.lines)
            expected.push_back(Cut(std::string("Velmora: ") + c.name + ": " + line));
        EXPECT_EQ(expected, winsim::installer().logLines(session));
        // Ends the fault before the leak check; left to the end of the loop body it would still
        // exist while the check runs.
        fault.reset();
        // Checked for each row inside the trace, so a leak is reported under the label of the row
        // that caused it.
        winsim::test::ExpectNoLeaks();
    }
}

// Tests the cut against literal text and a computed size, without Cut. The prefix, verdict and
// code of this line take 119 bytes, so with the 503-byte entry it would be 622 bytes long uncut.
TEST_F(LogLinesTest, ACutLineKeepsItsVerdictAndCode)
{
    // The 503-byte entry: the line is cut, the verdict and the error code are before the cut.
    MSIHANDLE session = winsim::installer().openSession(
        {{"CustomActionData", "COPY_FILES"}, {"FILES_TO_COPY", kLongCopyEntry}, {"UILevel", "2"}});
    // The cast matches the UINT that the action returns, because the Windows error constants are
    // signed.
    EXPECT_EQ(static_cast<UINT>(ERROR_PATH_NOT_FOUND), RepeatCustomActionTavikService(session));
    const Strings lines = winsim::installer().logLines(session);
    // An ASSERT, since the checks below index lines[0] and must not run on an empty list.
    ASSERT_FALSE(lines.empty());
    // Equality proves both that the line was cut and that it was filled up to the limit.
    EXPECT_EQ(velmora::kLogLineSize - 2, lines[0].size());
    // Searching backwards from position 0 can only match at the start, so a result of 0 means that
    // the line begins with this text. The text runs a little way into the source path, which shows
    // that the variable part follows the code directly.
    EXPECT_EQ(0u, lines[0].rfind("Velmora: RepeatCustomActionTavikService: CopyFile failed, error code = 3 "
                                 "(The system cannot find the path specified.): C:\\Src\\sss",
                                 0))
        << lines[0];
}
} // namespace
