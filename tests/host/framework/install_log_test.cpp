// The failure lines of the session actions in the installer's log, and of the direct calls in the
// debug output.
#include "sim_test.h"

#include "boundary/furnished_machine.h"
#include "firewall/firewall_exports.h"
#include "framework/install_log.h"
#include "product/due_date.h"
#include "product/installation_id.h"
#include "product/netupdate.h"
#include "product/versions_file.h"
#include "product/webupdate_config.h"
#include "services/account_picker.h"
#include "services/retry_dialogs.h"
#include "services/service_config.h"
#include "system/process_termination.h"
#include "system/registration.h"

#include <velmora.h>
#include <winsim/dialogs.h>
#include <winsim/firewall.h>
#include <winsim/msi.h>
#include <winsim/object_picker.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace boundary;
using Strings = std::vector<std::string>;
using Action = UINT(WINAPI*)(MSIHANDLE);
using InstallLogTest = SimTest;

// One session action together with the surroundings in which it succeeds. The tests below take a
// row as it is for the good run, then break one call or override a property for the failing run.
struct ActionCase
{
    const char* name;
    Action action;
    // It also selects the call that gets the fault: MsiGetPropertyA when set, MsiSetPropertyA when
    // null.
    const char* firstRead; // the property read first; nullptr: the action only writes
    // Laid over the common session properties, replacing those of the same name.
    std::map<std::string, std::string> properties = {};
    // Extra machine state for this action. It runs after the common furnishing and before the
    // session is opened; by default it does nothing.
    void (*setup)() = [] {};
};

// Builds the table anew on each call, so a caller may change a row without affecting another test.
// A new row must succeed as it stands: the first test expects result 0 and an empty log from it.
std::vector<ActionCase> SessionActions()
{
    const std::string dir = std::string(kInstallDir) + "\\";
    return {
        {"CheckIfOfficeAddinsAreInstalled", CheckIfOfficeAddinsAreInstalled, "INSTALL_DIR"},
        {"CheckIfTavikDirExists", CheckIfTavikDirExists, "INSTALL_DIR"},
        {"CheckIfTavikIsInstalled",
         CheckIfTavikIsInstalled,
         "CustomActionData",
         {{"CustomActionData", kProgram}}},
        {"CreateWebupdateCfg", CreateWebupdateCfg, "TAVIK_VERSION"},
        {"DeleteServiceExt", DeleteServiceExt, "CustomActionData"},
        {"GenerateTavikInstallationId", GenerateTavikInstallationId, nullptr},
        {"GetInstallIdFromVersionsIni", GetInstallIdFromVersionsIni, "INSTALL_DIR"},
        {"IsPreDueDateExt", IsPreDueDateExt, "CustomActionData", {{"CustomActionData", "99991231"}}},
        {"KillProcessesByPathExt",
         KillProcessesByPathExt,
         "CustomActionData",
         {{"CustomActionData", kProgram}}},
        {"PrepareNetupdate",
         PrepareNetupdate,
         "INSTALL_DIR",
         {},
         [] { winsim::fs().addFile("C:\\Netupdate\\setup.exe", "MZ"); }},
        {"QueryServiceConfigExt",
         QueryServiceConfigExt,
         "CustomActionData",
         {{"CustomActionData", std::string(kService) + ";SVC_ACCOUNT"}}},
        {"RegisterOfficeAddins",
         RegisterOfficeAddins,
         "CustomActionData",
         {{"CustomActionData", dir}},
         AddAddin},
        {"RepeatCustomActionKVConnectService",
         RepeatCustomActionKVConnectService,
         "CustomActionData",
         {{"CustomActionData", "START_SERVICE"}}},
        {"RepeatCustomActionTavikService",
         RepeatCustomActionTavikService,
         "CustomActionData",
         {{"CustomActionData", "CREATE_DIRS"}}},
        {"SelectUserAccountExt",
         SelectUserAccountExt,
         "CustomActionData",
         {{"CustomActionData", "SVC_ACCOUNT"}},
         [] { winsim::objectPicker().pick(winsim::lsa().account(L"TAVIK\\svc")); }},
        {"UnregisterOfficeAddins",
         UnregisterOfficeAddins,
         "CustomActionData",
         {{"CustomActionData", dir}},
         AddAddin},
        {"WindowsFirewallRemoveRuleExt",
         WindowsFirewallRemoveRuleExt,
         "CustomActionData",
         {{"CustomActionData", "Tavik"}},
         [] { winsim::firewall().addRule(L"Tavik"); }},
    };
}

// Starts from an empty simulation, so log lines, calls and files of an earlier run cannot leak
// into the next. The order matters: reset would wipe anything set up before it, and the properties
// must be complete when the session opens. Callers arm their faults after this returns, so that
// the action meets them and not the setup.
MSIHANDLE FurnishedSession(const ActionCase& c)
{
    winsim::reset();
    FurnishMachine();
    c.setup();
    auto properties = SessionProperties();
    for (const auto& [name, value] : c.properties)
        properties[name] = value;
    return winsim::installer().openSession(properties);
}

// The start of a log line for this action, for example "Velmora: IsPreDueDateExt: ".
std::string Prefix(const ActionCase& c)
{
    return std::string("Velmora: ") + c.name + ": ";
}

TEST_F(InstallLogTest, EverySessionActionLogsNothingOnSuccessAndItsFailedStepAndResultOtherwise)
{
    for (const ActionCase& c : SessionActions())
    {
        SCOPED_TRACE(c.name);
        MSIHANDLE session = FurnishedSession(c);
        EXPECT_EQ(0u, c.action(session)) << winsim::describe();
        // The one success line: what a kill did, since a wrong path ends nothing.
        Strings success;
        if (c.action == KillProcessesByPathExt)
            success.push_back(Prefix(c) + "found no running process of " + kProgram);
        EXPECT_EQ(success, winsim::installer().logLines(session));
        EXPECT_EQ(Strings{}, winsim::debugOutput());
        winsim::test::ExpectNoLeaks();

        session = FurnishedSession(c);
        std::string step = c.firstRead ? "MsiGetProperty" : "MsiSetProperty";
        std::string property = c.firstRead ? c.firstRead : "TAVIK_INSTALL_ID";
        auto fault =
            winsim::failNext(c.firstRead ? "MsiGetPropertyA" : "MsiSetPropertyA", ERROR_FUNCTION_FAILED);
        EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), c.action(session));
        const Strings expected = {
            Prefix(c) + step + " failed, error code = 1627 (Function failed during execution.): " + property,
            Prefix(c) + "result = 1627"};
        EXPECT_EQ(expected, winsim::installer().logLines(session));
        // Through information records whose template is the one field, and the field is the line.
        const auto& messages = winsim::installer().messages();
        ASSERT_EQ(expected.size(), messages.size());
        for (size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(static_cast<DWORD>(INSTALLMESSAGE_INFO), messages[i].type);
            EXPECT_EQ((Strings{"[1]", expected[i]}), messages[i].fields);
        }
        EXPECT_EQ(Strings{}, winsim::debugOutput());
        winsim::test::ExpectNoLeaks();
    }
}

TEST_F(InstallLogTest, ARecordThatCannotBeMadeChangesNoResultAndTheLineGoesToTheDebugOutput)
{
    for (const ActionCase& c : SessionActions())
    {
        SCOPED_TRACE(c.name);
        MSIHANDLE session = FurnishedSession(c);
        auto noRecord = winsim::failAlways("MsiCreateRecord", ERROR_NOT_ENOUGH_MEMORY);
        auto fault =
            winsim::failNext(c.firstRead ? "MsiGetPropertyA" : "MsiSetPropertyA", ERROR_FUNCTION_FAILED);
        EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), c.action(session));
        EXPECT_EQ(Strings{}, winsim::installer().logLines(session));
        ASSERT_EQ(2u, winsim::debugOutput().size());
        EXPECT_EQ(Prefix(c) + "result = 1627\n", winsim::debugOutput()[1]);
        winsim::test::ExpectNoLeaks();
    }
    // A message the installer refuses is no failure of the action either.
    winsim::reset();
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "NoSuchSvc"}});
    auto refused = winsim::failAlways("MsiProcessMessage", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(0u, DeleteServiceExt(session));
    EXPECT_EQ((Strings{"Velmora: DeleteServiceExt: OpenService failed, error code = 1060 (The specified "
                       "service does not exist as an installed service.): NoSuchSvc\n",
                       "Velmora: DeleteServiceExt: deleting the service failed: NoSuchSvc\n"}),
              winsim::debugOutput());
}

TEST_F(InstallLogTest, EachActionNamesItsFailedStepWithTheValueItWorkedOn)
{
    struct Case
    {
        const char* action; // a name of SessionActions()
        std::map<std::string, std::string> properties;
        const char* fault; // a call that fails, or nullptr
        UINT result;
        Strings lines;                     // without the prefix
        DWORD error = ERROR_ACCESS_DENIED; // the fault's error or HRESULT
    } cases[] = {
        {"CreateWebupdateCfg",
         {{"TAVIK_NETUPDATE_DIR", ""}},
         nullptr,
         ERROR_CANNOT_MAKE,
         {"TAVIK_NETUPDATE_DIR is empty", "result = 82"}},
        {"CreateWebupdateCfg",
         {{"TAVIK_NETUPDATE_DIR", "Q:\\Net"}},
         nullptr,
         ERROR_CANNOT_MAKE,
         {"CreateDirectory failed, error code = 3 (The system cannot find the path specified.): Q:\\Net",
          "result = 82"}},
        {"DeleteServiceExt",
         {{"CustomActionData", "NoSuchSvc"}},
         nullptr,
         0,
         {"OpenService failed, error code = 1060 (The specified service does not exist as an installed "
          "service.): NoSuchSvc",
          "deleting the service failed: NoSuchSvc"}},
        {"KillProcessesByPathExt",
         {},
         "CreateToolhelp32Snapshot",
         0,
         {"CreateToolhelp32Snapshot failed, error code = 5 (Access is denied.)"}},
        {"PrepareNetupdate",
         {{"INSTALL_DIR", "C:\\Data"}},
         nullptr,
         ERROR_FILE_NOT_FOUND,
         {"finding the versions file in the installation directory failed: C:\\Data", "result = 2"}},
        {"RegisterOfficeAddins",
         {{"CustomActionData", "C:\\Data"}},
         nullptr,
         ERROR_FILE_NOT_FOUND,
         {"add-in not found: C:\\Data\\TavikAddin32.dll", "result = 2"}},
        {"RepeatCustomActionTavikService",
         {{"DIRS_TO_CREATE", "C:\\New|Q:\\x"}, {"UILevel", "2"}},
         nullptr,
         ERROR_PATH_NOT_FOUND,
         {"CreateDirectory failed, error code = 3 (The system cannot find the path specified.): Q:\\x",
          "CREATE_DIRS attempt 1 failed, error code = 3 (The system cannot find the path specified.): "
          "DIRS_TO_CREATE \"C:\\New|Q:\\x\"",
          "no question asked: the installation has no user interface", "result = 3"}},
        {"SelectUserAccountExt",
         {},
         "DsRoleGetPrimaryDomainInformation",
         ERROR_ACCESS_DENIED,
         {"DsRoleGetPrimaryDomainInformation failed, error code = 5 (Access is denied.)", "result = 5"}},
        {"WindowsFirewallRemoveRuleExt",
         {},
         "CoCreateInstance",
         0,
         {"CoCreateInstance(NetFwPolicy2) failed, HRESULT = 0x80070005 (Access is denied.)",
          "removing the firewall rule failed: Tavik"},
         0x80070005},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.action) + " " + (c.lines.empty() ? "" : c.lines[0]));
        for (ActionCase a : SessionActions())
        {
            if (a.name != std::string(c.action)) continue;
            for (const auto& [name, value] : c.properties)
                a.properties[name] = value;
            MSIHANDLE session = FurnishedSession(a);
            std::optional<winsim::Fault> fault;
            if (c.fault) fault.emplace(winsim::failNext(c.fault, c.error));
            EXPECT_EQ(c.result, a.action(session));
            Strings expected;
            for (const std::string& line : c.lines)
                expected.push_back(Prefix(a) + line);
            EXPECT_EQ(expected, winsim::installer().logLines(session));
            fault.reset();
            winsim::test::ExpectNoLeaks();
        }
    }
}

TEST_F(InstallLogTest, AbortInstallationAndAnActionWithoutSessionLogTheirResult)
{
    MSIHANDLE session = winsim::installer().openSession();
    EXPECT_EQ(1u, AbortInstallation(session));
    EXPECT_EQ(Strings{}, winsim::installer().logLines(session)); // the session is not used
    // Handle 0 is refused before any property is read, as the call count below shows. There is no
    // session log to write to, so the result line goes to the debug output, still with the
    // action's name.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), DeleteServiceExt(0));
    EXPECT_EQ(Strings{"Velmora: DeleteServiceExt: result = 6\n"}, winsim::debugOutput());
    EXPECT_EQ(0u, winsim::callCount("MsiGetPropertyA"));
}

TEST_F(InstallLogTest, ServiceStepsNameTheCallTheErrorAndTheServiceWhileDirectCallsKeepTheirTrace)
{
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "NoSuchSvc;SVC_ACCOUNT"}});
    EXPECT_EQ(0u, QueryServiceConfigExt(session));
    EXPECT_EQ(
        (Strings{"Velmora: QueryServiceConfigExt: OpenService failed, error code = 1060 (The specified "
                 "service does not exist as an installed service.): NoSuchSvc",
                 "Velmora: QueryServiceConfigExt: querying the service failed, property SVC_ACCOUNT not "
                 "written: NoSuchSvc"}),
        winsim::installer().logLines(session));
    EXPECT_EQ(Strings{}, winsim::debugOutput());

    EXPECT_FALSE(QVTDeleteService("NoSuchSvc"));
    EXPECT_EQ(Strings{"Velmora: QVTDeleteService: OpenService failed, error code = 1060 (The specified "
                      "service does not exist as an installed service.): NoSuchSvc\n"},
              winsim::debugOutput());
    EXPECT_EQ(2u, winsim::installer().logLines(session).size());
}

TEST_F(InstallLogTest, RetryActionsLogEachFailedAttemptAndTheAnswer)
{
    struct Case
    {
        const char* level;
        std::vector<int> answers;
        UINT result;
        Strings lines;
    } cases[] = {
        {"2",
         {},
         ERROR_SERVICE_DOES_NOT_EXIST,
         {"attempt", "no question asked: the installation has no user interface"}},
        {"5",
         {IDYES, IDNO},
         ERROR_SERVICE_DOES_NOT_EXIST,
         {"attempt", "answer: Yes", "attempt 2", "answer: No"}},
        {"5",
         {0},
         ERROR_NOT_ENOUGH_MEMORY,
         {"attempt", "MessageBox (0) failed, error code = 8 (Not enough memory resources are available to "
                     "process this command.): taken as No"}},
    };
    const std::string prefix = "Velmora: RepeatCustomActionKVConnectService: ";
    const std::string open = prefix + "OpenService failed, error code = 1060 (The specified service does not "
                                      "exist as an installed service.): NoSuchSvc";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        winsim::reset();
        for (int answer : c.answers)
            winsim::dialogs().answer(answer);
        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "START_SERVICE"},
                                                             {"KVCONNECT_SERVICE_UNIQUENAME", "NoSuchSvc"},
                                                             {"UILevel", c.level}});
        EXPECT_EQ(c.result, RepeatCustomActionKVConnectService(session));
        Strings expected;
        for (const std::string& line : c.lines)
        {
            if (line.rfind("attempt", 0) == 0)
            {
                std::string number = line == "attempt" ? "1" : line.substr(8);
                expected.push_back(open);
                expected.push_back(
                    prefix + "START_SERVICE attempt " + number +
                    " failed, error code = 1060 (The specified service does not exist as an installed "
                    "service.): KVCONNECT_SERVICE_UNIQUENAME \"NoSuchSvc\"");
            }
            else
                expected.push_back(prefix + line);
        }
        expected.push_back(prefix + "result = " + std::to_string(c.result));
        EXPECT_EQ(expected, winsim::installer().logLines(session));
        winsim::test::ExpectNoLeaks();
    }
}

TEST_F(InstallLogTest, ValuesReachTheLogUnformattedAndALongLineIsCutOnACharacterBoundary)
{
    // The installer formats the field too: brackets and braces of a value must still arrive as text.
    const std::string name = "[ProductName] [1] {x} [\\[] {[ProductName]}";
    MSIHANDLE session =
        winsim::installer().openSession({{"CustomActionData", name}, {"ProductName", "Tavik"}});
    EXPECT_EQ(0u, DeleteServiceExt(session));
    EXPECT_EQ("Velmora: DeleteServiceExt: deleting the service failed: " + name,
              winsim::installer().logLines(session).back());
    // A trail byte 0x5B is no bracket (code page 932: 0x81 0x5B is the long vowel mark).
    winsim::setCodePage(932);
    const std::string mark = "a\x81\x5B[b]";
    session = winsim::installer().openSession({{"CustomActionData", mark}});
    DeleteServiceExt(session);
    EXPECT_EQ("Velmora: DeleteServiceExt: deleting the service failed: " + mark,
              winsim::installer().logLines(session).back());

    // A double-byte character that would straddle the end of the line is left out whole.
    const std::string head = "Velmora: DeleteServiceExt: deleting the service failed: ";
    for (size_t odd : {0, 1})
    {
        SCOPED_TRACE(odd);
        std::string value = std::string(odd, 'a');
        while (value.size() < 1000)
            value += "\x82\xA0";
        session = winsim::installer().openSession({{"CustomActionData", value}});
        DeleteServiceExt(session);
        std::string line = winsim::installer().logLines(session).back();
        size_t room = velmora::kLogLineSize - 2; // the terminator, and the debug output's line end
        size_t kept = room - head.size();
        if ((kept - odd) % 2) --kept; // the lead byte that lost its trail byte is gone
        EXPECT_EQ(head + value.substr(0, kept), line);
    }
}

// The record's field as sent: every bracket and brace as its escape, a trail byte never.
std::string Escaped(const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (IsDBCSLeadByte(static_cast<BYTE>(line[i])) && i + 1 < line.size())
            out += line.substr(i++, 2);
        else if (std::string("[]{}").find(line[i]) != std::string::npos)
            out += std::string("[\\") + line[i] + "]";
        else
            out += line[i];
    }
    return out;
}

TEST_F(InstallLogTest, TheRecordFieldEscapesEachBracketAndBraceButNoTrailByte)
{
    MSIHANDLE session = winsim::installer().openSession({{"ProductName", "Tavik"}});
    velmora::LogLine({session, "X"}, "%s", "[ProductName] {[ProductName]} ]x[ {y} [1]");
    winsim::setCodePage(932);
    // 0x81 0x5B, 0x81 0x5D, 0x81 0x7B, 0x81 0x7D: double-byte characters whose trail byte is [ ] { }.
    velmora::LogLine({session, "X"}, "%s", "a\x81\x5B[b]\x81\x5D{c}\x81\x7B\x81\x7D");
    const auto& messages = winsim::installer().messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ((Strings{"[1]", "Velmora: X: [\\[]ProductName[\\]] [\\{][\\[]ProductName[\\]][\\}] [\\]]x[\\[] "
                              "[\\{]y[\\}] [\\[]1[\\]]"}),
              messages[0].fields);
    EXPECT_EQ((Strings{"[1]", "Velmora: X: a\x81\x5B[\\[]b[\\]]\x81\x5D[\\{]c[\\}]\x81\x7B\x81\x7D"}),
              messages[1].fields);
    EXPECT_EQ((Strings{"Velmora: X: [ProductName] {[ProductName]} ]x[ {y} [1]",
                       "Velmora: X: a\x81\x5B[b]\x81\x5D{c}\x81\x7B\x81\x7D"}),
              winsim::installer().logLines(session));
}

TEST_F(InstallLogTest, TheLongestLinesKeepTheirLengthAndTheirCharacters)
{
    const size_t room = velmora::kLogLineSize - 2; // the terminator, and the debug output's line end
    // All brackets: every byte of the line becomes four in the record.
    MSIHANDLE session = winsim::installer().openSession();
    const std::string prefix = "Velmora: DeleteServiceExt: ";
    velmora::LogLine({session, "DeleteServiceExt"}, "%s", std::string(600, '[').c_str());
    std::string line = prefix + std::string(room - prefix.size(), '[');
    ASSERT_EQ(1u, winsim::installer().messages().size());
    EXPECT_EQ((Strings{"[1]", Escaped(line)}), winsim::installer().messages()[0].fields);
    EXPECT_EQ(Strings{line}, winsim::installer().logLines(session));

    // The same through a session action's own line about the value.
    winsim::reset();
    session = winsim::installer().openSession({{"CustomActionData", std::string(600, '[')}});
    EXPECT_EQ(0u, DeleteServiceExt(session));
    line = winsim::installer().logLines(session).back();
    EXPECT_EQ(room, line.size());
    EXPECT_EQ(0u, line.rfind(prefix, 0)) << line;
    EXPECT_EQ(std::string(400, '['), line.substr(line.size() - 400));
    EXPECT_EQ(Escaped(line), winsim::installer().messages().back().fields.at(1));

    // A cut among double-byte characters whose trail byte is a bracket: on a lead byte (that
    // character goes) and on a trail byte (the line is full).
    const std::string head = "Velmora: X: ";
    for (size_t odd : {0, 1})
    {
        SCOPED_TRACE(odd);
        winsim::reset();
        winsim::setCodePage(932);
        session = winsim::installer().openSession();
        std::string value(odd, 'a');
        while (value.size() < 600)
            value += "\x81\x5B";
        velmora::LogLine({session, "X"}, "%s", value.c_str());
        // 498 bytes of the value fit: after an odd 'a' the last of them is a lead byte.
        ASSERT_EQ(498u, room - head.size());
        size_t kept = odd ? 497 : 498;
        std::string expected = head + value.substr(0, kept);
        EXPECT_EQ("\x81\x5B", expected.substr(expected.size() - 2));
        EXPECT_EQ(Strings{expected}, winsim::installer().logLines(session));
        ASSERT_EQ(1u, winsim::installer().messages().size());
        EXPECT_EQ((Strings{"[1]", expected}), winsim::installer().messages()[0].fields);
    }
}

TEST_F(InstallLogTest, ControlCharactersAreWrittenAsEscapesInTheLogAndTheDebugOutput)
{
    struct Case
    {
        UINT codePage;
        const char* value;
        const char* written;
    } cases[] = {
        // A value that would end the line and start one that reads as the library's own.
        {1252, "C:\\Data\r\nVelmora: X: done", "C:\\Data\\x0D\\x0AVelmora: X: done"},
        {1252, "a\tb\x01\x1F\x7F\x80\xFF", "a\\x09b\\x01\\x1F\\x7F\x80\xFF"},
        // Double-byte characters stay whole, their trail bytes '\' and '[' among them.
        {932, "\x83\x5C\n\x81\x5B\r\x83\x41\t", "\x83\x5C\\x0A\x81\x5B\\x0D\x83\x41\\x09"},
        // No trail byte is a control character: the lead byte before one is no character either.
        {932, "\x83\n\x83", "\\x83\\x0A\\x83"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        winsim::reset();
        winsim::setCodePage(c.codePage);
        MSIHANDLE session = winsim::installer().openSession();
        velmora::LogLine({session, "X"}, "value %s", c.value);
        velmora::LogLine(velmora::DebugTrace("Y"), "value %s", c.value);
        const std::string line = std::string("value ") + c.written;
        EXPECT_EQ(Strings{"Velmora: X: " + line}, winsim::installer().logLines(session));
        ASSERT_EQ(1u, winsim::installer().messages().size());
        EXPECT_EQ((Strings{"[1]", Escaped("Velmora: X: " + line)}), winsim::installer().messages()[0].fields);
        EXPECT_EQ(Strings{"Velmora: Y: " + line + "\n"}, winsim::debugOutput());
    }

    // The escapes count toward the line's length, and the cut never splits one.
    const size_t room = velmora::kLogLineSize - 2;
    for (std::string head : {"Velmora: X: ", "Velmora: X: a"})
    {
        SCOPED_TRACE(head);
        winsim::reset();
        MSIHANDLE session = winsim::installer().openSession();
        velmora::LogLine({session, "X"}, "%s%s", head.substr(12).c_str(), std::string(600, '\n').c_str());
        std::string expected = head;
        while (expected.size() + 4 <= room)
            expected += "\\x0A";
        EXPECT_EQ(Strings{expected}, winsim::installer().logLines(session));
    }
}

TEST_F(InstallLogTest, TheLineKeepsTheLastError)
{
    MSIHANDLE session = winsim::installer().openSession();
    SetLastError(0xdeadbeef);
    velmora::LogLine({session, "X"}, "step %d", 1);
    EXPECT_EQ(0xdeadbeefu, GetLastError());
    velmora::LogLine(velmora::DebugTrace("Y"), "plain %s", "line");
    EXPECT_EQ(0xdeadbeefu, GetLastError());
    // The system's text is looked up (and fails for an unknown code) without touching it either.
    velmora::LogFailure(velmora::DebugTrace("Y"), "Step", 0x1234, "v");
    EXPECT_EQ(0xdeadbeefu, GetLastError());
    EXPECT_EQ(Strings{"Velmora: X: step 1"}, winsim::installer().logLines(session));
    EXPECT_EQ((Strings{"Velmora: Y: plain line\n", "Velmora: Y: Step failed, error code = 4660: v\n"}),
              winsim::debugOutput());
}
} // namespace

namespace
{
TEST_F(InstallLogTest, TheMeaningStandsBeforeTheValueAndTheValueIsCutFirst)
{
    const std::string head =
        "Velmora: X: OpenService failed, error code = 1060 (The specified service does not "
        "exist as an installed service.): ";
    // A double-byte value too long for the line: the code and its text stay whole, the value loses its end,
    // never half a character.
    winsim::setCodePage(932);
    MSIHANDLE session = winsim::installer().openSession();
    std::string value = "a";
    while (value.size() < 600)
        value += "\x81\x5B";
    velmora::LogFailure({session, "X"}, "OpenService", ERROR_SERVICE_DOES_NOT_EXIST, value.c_str());
    ASSERT_EQ(1u, winsim::installer().logLines(session).size());
    const std::string line = winsim::installer().logLines(session)[0];
    ASSERT_EQ(head, line.substr(0, head.size()));
    size_t kept = (velmora::kLogLineSize - 2 - head.size() - 1) / 2 * 2 + 1; // 'a' and whole characters
    EXPECT_EQ(head + value.substr(0, kept), line);

    // No text for the code, or none to be had: no parentheses; an HRESULT gets its text as a code does.
    winsim::reset();
    {
        auto fault = winsim::failNext("FormatMessageA", ERROR_NOT_ENOUGH_MEMORY);
        velmora::LogFailure(velmora::DebugTrace("X"), "OpenService", ERROR_SERVICE_DOES_NOT_EXIST, "S");
    }
    velmora::LogFailure(velmora::DebugTrace("X"), "Step", 0x4711);
    velmora::LogHresult(velmora::DebugTrace("X"), "INetFwRules.Remove", E_ACCESSDENIED, "Rule");
    velmora::LogCodedLine(velmora::DebugTrace("X"), "Unknown error", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(
        (Strings{"Velmora: X: OpenService failed, error code = 1060: S\n",
                 "Velmora: X: Step failed, error code = 18193\n",
                 "Velmora: X: INetFwRules.Remove failed, HRESULT = 0x80070005 (Access is denied.): Rule\n",
                 "Velmora: X: Unknown error, error code = 8 (Not enough memory resources are available to "
                 "process this command.)\n"}),
        winsim::debugOutput());
    // The system's own text, in the user's language, without inserts.
    EXPECT_EQ("FormatMessageA(0x00001200, 0x00000008, 0x00000000, 256)",
              winsim::callStrings("FormatMessageA").back());
}
} // namespace
