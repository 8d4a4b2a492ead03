// Hostile texts at every string argument of the direct-call exports, in every property a session
// action reads, and at every output buffer: the null pointer, the empty text, lengths around the
// library's buffers (256, 260, 1024) and a double-byte character split at each of them. Every case
// gives one of the export's defined results and leaves nothing behind; the texts lie in heap blocks
// of exactly their size so that the sanitized build reports any read or write past them.
#include "sim_test.h"

#include "boundary/furnished_machine.h"
#include "firewall/firewall_exports.h"
#include "framework/path_helpers.h"
#include "product/due_date.h"
#include "product/installation_id.h"
#include "product/netupdate.h"
#include "product/profile_config.h"
#include "product/versions_file.h"
#include "product/webupdate_config.h"
#include "services/account_picker.h"
#include "services/logon_right.h"
#include "services/retry_dialogs.h"
#include "services/service_config.h"
#include "services/service_control.h"
#include "system/file_lists.h"
#include "system/process_termination.h"
#include "system/registration.h"
#include "system/unelevated_launch.h"

#include <velmora.h>
#include <winsim/dialogs.h>
#include <winsim/object_picker.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace
{
using boundary::ExactText;
using boundary::HostileText;

using Args = std::vector<const char*>;

// One row per export. The test replaces one argument at a time with a hostile text and leaves the
// others at their defaults, so an export with six strings goes through the whole set of texts six
// times.
struct StringExport
{
    const char* name;
    // The length of this list is the number of passes, and call may index its arguments only up to
    // it. The entries must not be null, because the test builds a std::string from each one it
    // does not replace.
    std::vector<const char*> defaults; // one per string argument, in order
    // Returns long so that exports giving BOOL, an error code or nothing fit one table; a row for
    // a void export returns 0 itself.
    std::function<long(const Args&)> call;
    // When this is empty the test skips the check of the value, and the row still has to get
    // through the call and the leak check.
    std::set<long> results = {};           // the defined results; empty: any value (a Windows error code)
    // The index counts from 0, while the trace printed on a failure counts from 1: the key 3 of
    // CreateServiceExt shows up as argument 4. This check comes on top of the one against results.
    std::map<size_t, long> nullGives = {}; // argument index -> the result of the null pointer there
    // Belongs to one argument, so the file list of ProcessFileCopyList gets the list shapes while
    // its directory argument gets the plain texts alone.
    std::map<size_t, std::vector<std::string>> shapes = {}; // argument index -> texts it is put into
};

// Each shape holds one star next to a list separator: between two entries padded with spaces,
// before a closing |, and on either side of a >. This takes a hostile text into the splitting code
// and not just to the front of the argument.
const std::vector<std::string> kListShapes = {" C:\\One |*| C:\\Two ", "*|", "*>C:\\Copy\\",
                                              "C:\\Programme\\Tavik\\Tavik.exe>*"};

// Exactly 0 and 1: an export that returned some other nonzero value for success would fail its
// row.
constexpr std::initializer_list<long> kBool = {FALSE, TRUE};

// Casting const away is allowed here because the test passes its own heap copies, for the default
// arguments too, and no string literal reaches the export.
char* Mutable(const char* text)
{
    return const_cast<char*>(text);
}

// Plain and Ext forms of an export can have opposite senses, so expectations cannot be copied
// between them: a null list gives TRUE from ProcessDirectoryCreateList but 0 from
// ProcessDirectoryCreateListExt, and a null description gives FALSE from the plain form but 1 from
// the Ext form.
std::vector<StringExport> StringExports()
{
    using boundary::kInstallDir;
    using boundary::kProgram;
    using boundary::kService;
    // The rows are filled by position, so a later field can be given only after the ones before
    // it. CreateServiceExt therefore writes an empty results set to reach nullGives, and any row
    // with shapes states its nullGives first.
    return {
        {"RemoveTrailingSlash",
         {"C:\\Tavik\\"},
         [](const Args& a)
         {
             // The constant 0 always meets the expected set {0}; what this row tests is that the
             // edit in place stays inside the block.
             RemoveTrailingSlash(Mutable(a[0]));
             return 0L;
         },
         {0}},
        {"FileExists", {kProgram}, [](const Args& a) { return long(FileExists(a[0])); }, kBool, {{0, FALSE}}},
        {"DirectoryExists",
         {kInstallDir},
         [](const Args& a) { return long(DirectoryExists(a[0])); },
         kBool,
         {{0, FALSE}}},
        {"InitTavikInstallation",
         {kInstallDir},
         [](const Args& a) { return long(InitTavikInstallation(a[0], 1)); },
         {0, 1, 2, 3},
         {{0, 1}}},
        {"IsPreDueDate", {"20301231"}, [](const Args& a) { return long(IsPreDueDate(a[0])); }, kBool},
        {"ProcessDirectoryCreateList",
         {"C:\\New\\One|C:\\New\\Two"},
         [](const Args& a) { return long(ProcessDirectoryCreateList(a[0])); },
         kBool,
         {{0, TRUE}},
         {{0, kListShapes}}},
        {"ProcessDirectoryCreateListExt",
         {"C:\\New\\One|C:\\New\\Two"},
         [](const Args& a) { return long(ProcessDirectoryCreateListExt(a[0])); },
         {0, 1},
         {{0, 0}},
         {{0, kListShapes}}},
        {"ProcessFileCopyList",
         {"C:\\Programme\\Tavik\\Tavik.exe>C:\\Copy\\", "C:\\Copy"},
         [](const Args& a) { return long(ProcessFileCopyList(a[0], a[1])); },
         kBool,
         {{0, TRUE}},
         {{0, kListShapes}}},
        {"ProcessFileCopyListExt",
         {"C:\\Programme\\Tavik\\Tavik.exe", "C:\\Copy"},
         [](const Args& a) { return long(ProcessFileCopyListExt(a[0], a[1])); },
         {0, 1},
         {{0, 0}},
         {{0, kListShapes}}},
        {"KillProcessesByPath",
         {kProgram},
         [](const Args& a)
         {
             KillProcessesByPath(a[0], 1);
             return 0L;
         },
         {0}},
        {"RegSvrDll",
         {"C:\\Programme\\Tavik\\addin.dll"},
         [](const Args& a) { return long(RegSvrDll(a[0], 0, 0)); }},
        {"ShellExecNonElevated",
         {kProgram, "/x y"},
         [](const Args& a) { return long(ShellExecNonElevated(a[0], a[1])); },
         kBool,
         {{0, FALSE}}},
        {"QVTStartService", {kService}, [](const Args& a) { return long(QVTStartService(a[0])); }, kBool},
        {"QVTStopService", {kService}, [](const Args& a) { return long(QVTStopService(a[0])); }, kBool},
        {"ControlTavikService",
         {kService},
         [](const Args& a) { return long(ControlTavikService(a[0], 1)); },
         kBool},
        {"CreateServiceExt",
         {"NewSvc", "C:\\Programme\\Tavik\\new.exe", "New service", "RpcSs;Tcpip", "TAVIK\\svc", "pw"},
         [](const Args& a) { return long(CreateServiceExt(a[0], a[1], a[2], a[3], a[4], a[5])); },
         {},
         {{3, ERROR_SUCCESS},
          {4, ERROR_SUCCESS},
          {5, ERROR_SUCCESS}}, // no dependencies, no account, no password
         {{3, {"RpcSs;*;Tcpip", "*;"}}}},
        {"QVTQueryServiceConfig",
         {kService},
         [](const Args& a)
         {
             // The record has a heap block of its own, so a write past its last field leaves the
             // allocation. The contents are not looked at here;
             // ServiceConfigurationOfBoundaryLengths checks the terminators.
             auto config = std::make_unique<QVTServiceConfig>();
             return long(QVTQueryServiceConfig(a[0], config.get()));
         },
         kBool},
        {"QVTChangeServiceConfig",
         {kService, "C:\\Programme\\Tavik\\svc2.exe", "TAVIK\\svc", "pw", "Shown", "RpcSs"},
         [](const Args& a)
         {
             // Arguments 2 to 6 become the fields of the record in order, while the service name
             // is passed separately. A null field may give either BOOL here, whereas the Ext row
             // below pins it to 0.
             QVTServiceConfigChange change{a[1], a[2], a[3], a[4], a[5]};
             return long(QVTChangeServiceConfig(a[0], &change));
         },
         kBool},
        {"QVTChangeServiceConfigExt",
         {kService, "C:\\Programme\\Tavik\\svc2.exe", "TAVIK\\svc", "pw", "Shown", "RpcSs"},
         [](const Args& a) { return long(QVTChangeServiceConfigExt(a[0], a[1], a[2], a[3], a[4], a[5])); },
         {0, 1},
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}}, // a null item stays unchanged
        {"QVTChangeServiceDescription",
         {kService, "The Tavik service"},
         [](const Args& a) { return long(QVTChangeServiceDescription(a[0], a[1])); },
         kBool,
         {{1, FALSE}}},
        {"QVTChangeServiceDescriptionExt",
         {kService, "The Tavik service"},
         [](const Args& a) { return long(QVTChangeServiceDescriptionExt(a[0], a[1])); },
         {0, 1},
         {{1, 1}}},
        {"QVTSetServiceDelayedAutoStart",
         {kService},
         [](const Args& a) { return long(QVTSetServiceDelayedAutoStart(a[0])); },
         kBool},
        {"QVTDeleteService", {kService}, [](const Args& a) { return long(QVTDeleteService(a[0])); }, kBool},
        {"QVTSetUserServiceLogonRight",
         {"TAVIK\\svc"},
         [](const Args& a) { return long(QVTSetUserServiceLogonRight(a[0])); },
         {0, 1, 2}},
        {"QVTSetUserServiceLogonRightExt",
         {"TAVIK\\svc"},
         [](const Args& a) { return long(QVTSetUserServiceLogonRightExt(a[0])); },
         {0, 1}},
        {"WindowsFirewallAddApp",
         {kProgram, "Tavik"},
         [](const Args& a) { return long(WindowsFirewallAddApp(a[0], a[1])); },
         kBool},
        {"WindowsFirewallRemoveApp",
         {kProgram},
         [](const Args& a) { return long(WindowsFirewallRemoveApp(a[0])); },
         kBool},
        {"WindowsFirewallAddRule",
         {"Tavik", kProgram, "Tavik in", "4711"},
         [](const Args& a) { return long(WindowsFirewallAddRule(a[0], a[1], a[2], a[3])); },
         kBool,
         {{2, TRUE}, {3, TRUE}}}, // null description or ports: empty texts
        {"WindowsFirewallRemoveRule",
         {"Tavik"},
         [](const Args& a) { return long(WindowsFirewallRemoveRule(a[0])); },
         kBool},
    };
}

// The session actions and the properties each reads.
struct SessionAction
{
    // Only a label for the trace. An action with several rows has the command it runs appended, so
    // that the rows can be told apart.
    const char* name;
    UINT(WINAPI* action)(MSIHANDLE);
    // Each property listed takes the hostile texts in turn. With an empty list, as for
    // GenerateTavikInstallationId, the property loop does nothing and the row is tried without a
    // session and once with ordinary properties.
    std::vector<const char*> reads;
    // Kept per row so that an error expected of one action still fails another:
    // ERROR_FILE_NOT_FOUND passes for PrepareNetupdate but not for CheckIfTavikDirExists.
    std::set<UINT> ownResults = {}; // Windows error codes the action passes on, beyond kSessionResults
    UINT withoutSession = ERROR_INVALID_HANDLE;
    // Applies to every property in reads, unlike the shapes of StringExport. In the COPY_FILES row
    // INSTALL_DIR is therefore fed the list shapes as well as FILES_TO_COPY.
    std::vector<std::string> shapes = {};         // texts the hostile value is also put into
    // Set before the hostile text, which wins if both name the same property. The retry rows use
    // it to choose the command in CustomActionData, so that the property this command needs is
    // read at all.
    std::map<std::string, std::string> with = {}; // further properties of this row
};

// The retry actions: a failed step asks, and the answer is No; the result is then the last error.
bool AsksOnFailure(UINT(WINAPI* action)(MSIHANDLE))
{
    // Compares the function and not the row's name, so all rows of the two actions match, whatever
    // command they run. An action that is not listed here gets no queued answer and is held to the
    // ordinary result sets.
    return action == RepeatCustomActionKVConnectService || action == RepeatCustomActionTavikService;
}

// Holds the same four texts as kListShapes but is a separate list, so a new shape has to be added
// to both to reach the exports and the session actions.
const std::vector<std::string> kSessionListShapes = {" C:\\One |*| C:\\Two ", "*|", "*>C:\\Copy\\",
                                                     "C:\\Programme\\Tavik\\Tavik.exe>*"};

// Each retry action first has a row with hostile texts in CustomActionData itself, then one row
// per command with that command fixed and the hostile texts in the property it works on.
std::vector<SessionAction> SessionActions()
{
    // Filled by position as well: the command rows repeat the default ERROR_INVALID_HANDLE and
    // give empty sets merely to reach the last field.
    return {
        {"AbortInstallation", AbortInstallation, {}, {}, 1}, // uses no session, fails every time
        {"GenerateTavikInstallationId", GenerateTavikInstallationId, {}},
        {"GetInstallIdFromVersionsIni", GetInstallIdFromVersionsIni, {"INSTALL_DIR"}},
        {"CheckIfTavikIsInstalled", CheckIfTavikIsInstalled, {"CustomActionData"}},
        {"CheckIfTavikDirExists", CheckIfTavikDirExists, {"INSTALL_DIR"}},
        {"CheckIfOfficeAddinsAreInstalled", CheckIfOfficeAddinsAreInstalled, {"INSTALL_DIR"}},
        {"IsPreDueDateExt", IsPreDueDateExt, {"CustomActionData"}},
        {"CreateWebupdateCfg",
         CreateWebupdateCfg,
         {"TAVIK_VERSION", "INSTALL_FILENAME", "TAVIK_NETUPDATE_DIR"},
         {ERROR_CANNOT_MAKE, ERROR_FILENAME_EXCED_RANGE}},
        {"PrepareNetupdate",
         PrepareNetupdate,
         {"INSTALL_DIR", "AI_SETUPEXEPATH", "TAVIK_VERSION", "INSTALL_FILENAME"},
         {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE}},
        {"KillProcessesByPathExt", KillProcessesByPathExt, {"CustomActionData"}},
        {"RegisterOfficeAddins",
         RegisterOfficeAddins,
         {"CustomActionData"},
         {ERROR_FILE_NOT_FOUND, ERROR_FILENAME_EXCED_RANGE}},
        {"UnregisterOfficeAddins",
         UnregisterOfficeAddins,
         {"CustomActionData"},
         {ERROR_FILE_NOT_FOUND, ERROR_FILENAME_EXCED_RANGE}},
        {"QueryServiceConfigExt",
         QueryServiceConfigExt,
         {"CustomActionData"},
         {},
         ERROR_INVALID_HANDLE,
         {"TavikSvc;*", "*;SVC_OUT", "*;"}},
        {"DeleteServiceExt", DeleteServiceExt, {"CustomActionData"}},
        {"SelectUserAccountExt", SelectUserAccountExt, {"CustomActionData"}},
        {"WindowsFirewallRemoveRuleExt", WindowsFirewallRemoveRuleExt, {"CustomActionData"}},
        {"RepeatCustomActionKVConnectService", RepeatCustomActionKVConnectService, {"CustomActionData"}},
        {"RepeatCustomActionKVConnectService START_SERVICE",
         RepeatCustomActionKVConnectService,
         {"KVCONNECT_SERVICE_UNIQUENAME"},
         {},
         ERROR_INVALID_HANDLE,
         {},
         {{"CustomActionData", "START_SERVICE"}}},
        {"RepeatCustomActionKVConnectService STOP_SERVICE",
         RepeatCustomActionKVConnectService,
         {"KVCONNECT_SERVICE_UNIQUENAME"},
         {},
         ERROR_INVALID_HANDLE,
         {},
         {{"CustomActionData", "STOP_SERVICE"}}},
        {"RepeatCustomActionTavikService", RepeatCustomActionTavikService, {"CustomActionData"}},
        {"RepeatCustomActionTavikService CREATE_DIRS",
         RepeatCustomActionTavikService,
         {"DIRS_TO_CREATE"},
         {},
         ERROR_INVALID_HANDLE,
         kSessionListShapes,
         {{"CustomActionData", "CREATE_DIRS"}}},
        {"RepeatCustomActionTavikService COPY_FILES",
         RepeatCustomActionTavikService,
         {"FILES_TO_COPY", "INSTALL_DIR"},
         {},
         ERROR_INVALID_HANDLE,
         kSessionListShapes,
         {{"CustomActionData", "COPY_FILES"}}},
        {"RepeatCustomActionTavikService START_SERVICE",
         RepeatCustomActionTavikService,
         {"TAVIKSVC_SERVICE_UNIQUENAME"},
         {},
         ERROR_INVALID_HANDLE,
         {},
         {{"CustomActionData", "START_SERVICE"}}},
        {"RepeatCustomActionTavikService STOP_SERVICE",
         RepeatCustomActionTavikService,
         {"TAVIKSVC_SERVICE_UNIQUENAME"},
         {},
         ERROR_INVALID_HANDLE,
         {},
         {{"CustomActionData", "STOP_SERVICE"}}},
    };
}

// What a session action may return: success, a failed installation, or the error of a property call.
const std::set<UINT> kSessionResults = {ERROR_SUCCESS,           ERROR_INSTALL_FAILURE, ERROR_INVALID_HANDLE,
                                        ERROR_NOT_ENOUGH_MEMORY, ERROR_MORE_DATA,       ERROR_FUNCTION_FAILED,
                                        ERROR_INVALID_PARAMETER};

// One test runs many cases in a loop, so the fixture's own setup is not enough to separate them.
// Fresh() and Settle() bracket each case instead, and they keep nothing in the fixture.
class BoundaryTest : public SimTest
{
  protected:
    // A fresh furnished machine in the text's code page.
    static void Fresh(const HostileText& text)
    {
        // The code page is set last, on the machine that is already furnished, and before the case
        // converts or passes any text. It decides which bytes begin a double-byte character, and
        // Widened() depends on it too.
        winsim::reset();
        boundary::FurnishMachine();
        winsim::setCodePage(text.codePage);
    }
    // Ends one case: nothing may be left over.
    static void Settle()
    {
        // The check comes first, while the machine still shows what the case left; the reset then
        // clears it for the next one.
        winsim::test::ExpectNoLeaks();
        winsim::reset();
    }
};

TEST_F(BoundaryTest, EveryStringArgumentOfTheDirectCallExports)
{
    // An argument without shapes passes an empty list, so it gets only the texts that
    // HostileTextsIn() supplies by itself.
    for (const StringExport& e : StringExports())
        for (size_t arg = 0; arg < e.defaults.size(); ++arg)
            for (const HostileText& text : boundary::HostileTextsIn(
                     e.shapes.count(arg) ? e.shapes.at(arg) : std::vector<std::string>{}))
            {
                SCOPED_TRACE(std::string(e.name) + " argument " + std::to_string(arg + 1) + ": " +
                             text.label);
                // A new machine for every text is needed because many of these calls change it:
                // once QVTDeleteService has succeeded, the next text would run on a machine
                // without the service.
                Fresh(text);
                // Keeps the blocks alive until the call has returned, since args holds bare
                // pointers into them.
                std::vector<ExactText> owned;
                // An empty optional stands for the null pointer and is distinct from an optional
                // holding the empty text. Defaults are copied into blocks of exact size too, so an
                // overrun of a neighbouring argument is also caught.
                for (size_t i = 0; i < e.defaults.size(); ++i)
                    owned.emplace_back(i == arg ? text.value : std::optional<std::string>(e.defaults[i]));
                Args args;
                // A second loop, because owned may move its elements while it grows; pointers are
                // taken only once it is complete.
                for (const ExactText& t : owned)
                    args.push_back(t.get());
                long result = e.call(args);
                if (!e.results.empty())
                {
                    EXPECT_TRUE(e.results.count(result)) << "result " << result;
                }
                // Only the null text has a fixed outcome, and only where the row names one; for
                // the other texts any defined result will do.
                if (!text.value && e.nullGives.count(arg))
                {
                    EXPECT_EQ(e.nullGives.at(arg), result);
                }
                Settle();
            }
}

// The rows of the string table always pass a real record, so the null record pointer is tried
// here.
TEST_F(BoundaryTest, NullRecordsOfTheServiceExports)
{
    EXPECT_FALSE(QVTQueryServiceConfig(boundary::kService, nullptr));
    EXPECT_FALSE(QVTChangeServiceConfig(boundary::kService, nullptr));
}

TEST_F(BoundaryTest, EveryPropertyASessionActionReads)
{
    for (const SessionAction& a : SessionActions())
    {
        SCOPED_TRACE(a.name);
        // Handle 0 is no session. This runs once per row ahead of the property loop, so rows that
        // read no property are covered as well, and no dialog answer is queued for it.
        EXPECT_EQ(a.withoutSession, a.action(0)) << "no session";
        for (const char* property : a.reads)
            for (const HostileText& text : boundary::HostileTextsIn(a.shapes))
            {
                SCOPED_TRACE(std::string(property) + ": " + text.label);
                Fresh(text);
                auto properties = boundary::SessionProperties();
                // The fixed properties go in before the hostile one, over a new copy of the
                // ordinary set for each case.
                for (const auto& [name, value] : a.with)
                    properties[name] = value;
                // A property cannot hold a null pointer, so the null text becomes an absent
                // property, while the empty text is a property set to nothing.
                if (text.value)
                    properties[property] = *text.value;
                else
                    properties.erase(property); // a property the setup never set
                MSIHANDLE session = winsim::installer().openSession(properties);
                // Queued before the call because the dialog comes up inside it. No ends the
                // retrying; the opposite answer would ask for another attempt.
                if (AsksOnFailure(a.action)) winsim::dialogs().answer(IDNO);
                UINT result = a.action(session);
                // A dialog means that the step failed, and then the result is whatever error came
                // last. It cannot be listed in advance, so this branch asks only for a nonzero
                // result and the other one checks the sets.
                if (AsksOnFailure(a.action) && !winsim::dialogs().shown.empty())
                {
                    // Exactly one dialog: after a No the action must not ask again.
                    EXPECT_EQ(1u, winsim::dialogs().shown.size());
                    EXPECT_NE(static_cast<UINT>(ERROR_SUCCESS), result) << "a failed step reported as done";
                }
                else
                {
                    // A retry action that ended without a dialog may also give
                    // ERROR_INVALID_FUNCTION, which neither set contains for the other actions.
                    EXPECT_TRUE(kSessionResults.count(result) || a.ownResults.count(result) ||
                                (AsksOnFailure(a.action) && result == ERROR_INVALID_FUNCTION))
                        << "result " << result;
                }
                winsim::dialogs().answers.clear(); // a step that succeeded asked nothing
                Settle();
            }
    }
}

// A row that names a property the action never reads would feed its hostile texts to nobody.
TEST_F(BoundaryTest, EachRowNamesPropertiesItsActionReads)
{
    // Works in one direction only: a listed property that is not read fails, but a property the
    // action reads and the row omits goes unreported. A new property read by an action must be
    // added to its row by hand.
    for (const SessionAction& a : SessionActions())
    {
        SCOPED_TRACE(a.name);
        // Fresh() takes only the code page from the text, so the label and the value are just
        // fillers here.
        Fresh({"", std::string()});
        auto properties = boundary::SessionProperties();
        for (const auto& [name, value] : a.with)
            properties[name] = value;
        // All properties keep their ordinary values, so that the action is not stopped early by a
        // bad one before it gets to the later reads.
        MSIHANDLE session = winsim::installer().openSession(properties);
        if (AsksOnFailure(a.action)) winsim::dialogs().answer(IDNO);
        a.action(session);
        // A set, because the same property may be fetched in more than one call, for instance once
        // for its length and once for its text.
        std::set<std::string> read;
        for (const winsim::Call& call : winsim::calls("MsiGetPropertyA"))
            read.insert(call.args.at(0));
        for (const char* property : a.reads)
            EXPECT_TRUE(read.count(property)) << property << " is not read";
        winsim::dialogs().answers.clear();
        Settle();
    }
}

// The exports that write into a caller's buffer, each with an exactly-sized heap block of every
// boundary size (and 0 and 1), fed a hostile text where they take one.
struct BufferExport
{
    const char* name;
    std::function<BOOL(const char* text, char* buffer, int size)> call;
    bool takesText; // false: only the buffer size varies
    const char* defaultText;
    // What the call gives for a text (nullopt: the null pointer) and a buffer size: nullopt for
    // FALSE, else TRUE and the buffer's text.
    std::function<std::optional<std::string>(const std::optional<std::string>& text, int size)> gives;
    bool untouchedOnFalse = false; // a FALSE result leaves the buffer as it was
};

// The text when it fits with its terminator, otherwise FALSE.
std::optional<std::string> IfItFits(const std::string& text, int size)
{
    return size > 0 && text.size() < static_cast<size_t>(size) ? std::optional<std::string>(text)
                                                               : std::nullopt;
}

// The default profile's data directory "C:\Data" of the furnished machine, read from the default
// installation directory only: its trailing backslash where there is room.
std::optional<std::string> DataDirectory(const std::optional<std::string>& installDir, int size)
{
    if (installDir != std::string(boundary::kInstallDir) || size < 8) return std::nullopt;
    return size >= 9 ? "C:\\Data\\" : "C:\\Data";
}

std::vector<BufferExport> BufferExports()
{
    return {
        {"GetWindowsSystemDirectory",
         [](const char*, char* b, int n) { return GetWindowsSystemDirectory(b, n); }, false, nullptr,
         [](const std::optional<std::string>&, int n) { return IfItFits("C:\\Windows", n); }},
        {"GetFileVersionProductName",
         [](const char* t, char* b, int n) { return GetFileVersionProductName(t, b, n); }, true,
         boundary::kProgram,
         [](const std::optional<std::string>& t, int n)
         { return t == std::string(boundary::kProgram) ? IfItFits("Tavik", n) : std::nullopt; },
         true},
        {"GetTavikDefaultProfileDataDir",
         [](const char* t, char* b, int n) { return GetTavikDefaultProfileDataDir(t, b, n); }, true,
         boundary::kInstallDir, DataDirectory},
        {"GetTavikDefaultProfileDataDirExt",
         [](const char* t, char* b, int n) { return BOOL(GetTavikDefaultProfileDataDirExt(t, b, n) == 0); },
         true, boundary::kInstallDir, DataDirectory},
        // A name that does not fit is no result.
        {"QVTSelectUserAccount",
         [](const char*, char* b, int n) { return QVTSelectUserAccount(nullptr, b, n); }, false, nullptr,
         [](const std::optional<std::string>&, int n) { return IfItFits("TAVIK\\svc", n); }},
    };
}

// Sizes of 0 and below come with a block of no bytes at all: nothing may be written to it.
std::vector<int> BufferSizes()
{
    // Size 1 has room for the terminator alone and size 2 for one byte of text. The boundary
    // lengths that follow are also the lengths of the hostile texts, so a text of 256 bytes meets
    // a buffer of 256, one byte short of the 257 it needs.
    std::vector<int> sizes{INT_MIN, -1, 0, 1, 2};
    for (size_t length : boundary::kBoundaryLengths)
        sizes.push_back(static_cast<int>(length));
    return sizes;
}

TEST_F(BoundaryTest, EveryOutputBufferOfEverySize)
{
    // The sizes around each export's own text too ("Tavik", "C:\Data", "TAVIK\svc", "C:\Windows").
    std::vector<int> sizes = BufferSizes();
    for (int size = 5; size <= 12; ++size)
        sizes.push_back(size);
    for (const BufferExport& e : BufferExports())
    {
        std::vector<HostileText> texts{{"default", std::string(e.defaultText ? e.defaultText : "")}};
        if (e.takesText)
            for (const HostileText& text : boundary::HostileTexts())
                texts.push_back(text);
        for (const HostileText& text : texts)
            for (int size : sizes)
            {
                SCOPED_TRACE(std::string(e.name) + ": " + text.label + ", buffer of " + std::to_string(size));
                Fresh(text);
                winsim::objectPicker().pick(winsim::lsa().account(L"TAVIK\\svc"));
                winsim::fs().setVersionInfo(boundary::kProgram,
                                            winsim::VersionInfo()
                                                .translation(0x0407, 0x04B0)
                                                .string(0x0407, 0x04B0, "ProductName", "Tavik"));
                ExactText input(text.value);
                auto buffer = std::make_unique<char[]>(std::max(size, 0));
                std::fill(buffer.get(), buffer.get() + std::max(size, 0), '#');
                BOOL result = e.call(input.get(), buffer.get(), size);
                EXPECT_TRUE(result == FALSE || result == TRUE) << "result " << result;
                std::optional<std::string> gives = e.gives(text.value, size);
                EXPECT_EQ(gives.has_value(), result == TRUE);
                if (result && gives)
                {
                    EXPECT_EQ(*gives, buffer.get());
                }
                if (!result && e.untouchedOnFalse)
                {
                    EXPECT_EQ(std::string(std::max(size, 0), '#'),
                              std::string(buffer.get(), std::max(size, 0)));
                }
                if (e.takesText && !text.value)
                {
                    EXPECT_FALSE(result) << "a null text gives the failure result";
                }
                if (result)
                {
                    ASSERT_GT(size, 0) << "success with no buffer to hold the text";
                    EXPECT_LT(std::strlen(buffer.get()), static_cast<size_t>(size))
                        << "no terminator in the buffer";
                }
                Settle();
            }
        SCOPED_TRACE(std::string(e.name) + ": null buffer");
        Fresh({"", std::nullopt});
        EXPECT_FALSE(e.call(e.defaultText, nullptr, 260));
        Settle();
    }
}

// The last character of a text, double-byte characters whole.
std::string LastCharacterOf(const std::string& text)
{
    size_t i = 0, last = 0;
    while (i < text.size())
    {
        last = i;
        i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return text.substr(last);
}

bool EndsInSeparator(const std::string& text)
{
    return !text.empty() && (LastCharacterOf(text) == "\\" || LastCharacterOf(text) == "/");
}

// The boundary texts, and texts ending in each kind of separator, in two of them, and in a
// double-byte character whose trail byte is a backslash.
std::vector<HostileText> TrailingTexts()
{
    std::vector<HostileText> texts = boundary::HostileTexts();
    for (size_t length : boundary::kBoundaryLengths)
    {
        std::string path = boundary::PathText(length - 1);
        texts.push_back({"slash at " + std::to_string(length), path + "/"});
        texts.push_back({"two separators at " + std::to_string(length), path + "\\\\"});
        texts.push_back({"cp932 trail byte 0x5C at " + std::to_string(length), path + "\x83\x5C", 932});
    }
    return texts;
}

// AppendTrailingSlash works in the caller's buffer: a text filling it exactly, and the same text in
// a block with one byte to spare.
TEST_F(BoundaryTest, AppendTrailingSlashAtEveryBoundary)
{
    SetLastError(0xdeadbeef);
    AppendTrailingSlash(nullptr, 260);
    EXPECT_EQ(0xdeadbeefu, GetLastError());
    EXPECT_TRUE(winsim::calls().empty());
    for (const HostileText& text : TrailingTexts())
        for (size_t spare : {0, 1})
        {
            if (!text.value) continue;
            SCOPED_TRACE(text.label + ", spare " + std::to_string(spare));
            Fresh(text);
            std::vector<char> buffer(text.value->size() + 1 + spare, '\0');
            std::copy(text.value->begin(), text.value->end(), buffer.begin());
            AppendTrailingSlash(buffer.data(), static_cast<int>(buffer.size()));
            EXPECT_LT(std::strlen(buffer.data()), buffer.size());
            // One backslash where there is room for it and the text has no separator at its end.
            bool appended = spare && !text.value->empty() && !EndsInSeparator(*text.value);
            EXPECT_EQ(*text.value + (appended ? "\\" : ""), buffer.data());
            Settle();
        }
}

// RemoveTrailingSlash takes one separator off the end and changes nothing else.
TEST_F(BoundaryTest, RemoveTrailingSlashAtEveryBoundary)
{
    RemoveTrailingSlash(nullptr);
    for (const HostileText& text : TrailingTexts())
    {
        if (!text.value) continue;
        SCOPED_TRACE(text.label);
        Fresh(text);
        ExactText buffer(text.value);
        RemoveTrailingSlash(buffer.data());
        std::string expected = *text.value;
        if (EndsInSeparator(expected)) expected.pop_back();
        EXPECT_EQ(expected, buffer.get());
        Settle();
    }
}

// System-provided texts of boundary lengths: a service's program path and logon account, copied into
// the fixed fields of the exported record and into a property.
TEST_F(BoundaryTest, ServiceConfigurationOfBoundaryLengths)
{
    for (const HostileText& text : boundary::HostileTexts())
        for (bool account : {false, true})
        {
            if (!text.value || text.value->empty()) continue;
            SCOPED_TRACE(std::string(account ? "account " : "program path ") + text.label);
            Fresh(text);
            // The reference points into the machine that Fresh() has just built, so it must be
            // taken after that call and is not to be used after Settle().
            winsim::Service& s = winsim::services().at(boundary::kService);
            if (account)
                s.logon(*text.value);
            else
                s.path(*text.value);
            auto config = std::make_unique<QVTServiceConfig>();
            BOOL result = QVTQueryServiceConfig(boundary::kService, config.get());
            // Either result is accepted for a value that may not fit its field; the fields are
            // examined only on success.
            EXPECT_TRUE(result == FALSE || result == TRUE);
            if (result)
            {
                // strnlen stops at the end of the field and then returns its full size, so a
                // missing terminator fails the comparison instead of letting the search run on
                // into the next field.
                EXPECT_LT(strnlen(config->programPath, sizeof config->programPath),
                          sizeof config->programPath);
                EXPECT_LT(strnlen(config->accountName, sizeof config->accountName),
                          sizeof config->accountName);
            }
            // Sends the same service through the session action, which has to cope with the long
            // value without the caller's record.
            MSIHANDLE session = winsim::installer().openSession(
                {{"CustomActionData", std::string(boundary::kService) + ";SVC_OUT"}});
            EXPECT_TRUE(kSessionResults.count(QueryServiceConfigExt(session)));
            Settle();
        }
}

// Texts the system hands over, of boundary lengths (double-byte ones split at the boundary too),
// into exactly-sized buffers of every size: the picked account's name, a file's product name and the
// default profile's data directory.
// What the Part fixes for one text and buffer size: nothing (a longer text than the Part speaks
// of), FALSE, or TRUE with the buffer's text.
struct Fixed
{
    bool fixed = false;
    std::optional<std::string> text; // nullopt: FALSE
};
const Fixed kOpen = {};
Fixed Gives(std::optional<std::string> text)
{
    return {true, std::move(text)};
}

struct SystemText
{
    const char* name;
    std::function<void(const std::string& text)> place;
    std::function<BOOL(char* buffer, int size)> call;
    std::function<Fixed(const HostileText& text, int size)> gives;
    bool untouchedOnFalse = false;
};

bool Plain(const HostileText& text)
{
    return text.codePage == 1252;
}

// Uses the code page set by Fresh(), so it has to be called after that. If the conversion fails,
// the length is 0, the string starts with one character and loses it again, and the result is
// empty.
std::wstring Widened(const std::string& text)
{
    // Passing -1 makes the count include the terminator: \"svc\" gives 4, and the resize at the
    // end brings the string back to 3.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::vector<SystemText> SystemTexts()
{
    return {
        {"QVTSelectUserAccount",
         [](const std::string& text)
         {
             winsim::lsa().addAccount(L"TAVIK", Widened(text.substr(3))); // picked before each call
         },
         [](char* b, int n) { return QVTSelectUserAccount(nullptr, b, n); },
         [](const HostileText& t, int n)
         {
             // The name's 256-character buffer holds at most 255; "TAVIK\" goes before it.
             if (!Plain(t)) return kOpen;
             std::string name = t.value->substr(3);
             return Gives(name.size() > 255 ? std::nullopt : IfItFits("TAVIK\\" + name, n));
         }},
        {"GetFileVersionProductName",
         [](const std::string& text)
         {
             winsim::fs().setVersionInfo(boundary::kProgram,
                                         winsim::VersionInfo()
                                             .translation(0x0407, 0x04B0)
                                             .string(0x0407, 0x04B0, "ProductName", text));
         },
         [](char* b, int n) { return GetFileVersionProductName(boundary::kProgram, b, n); },
         [](const HostileText& t, int n)
         {
             // The reported length counts the terminator; a lone lead byte at the end is no character.
             bool lone = !Plain(t) && t.value->back() == '\x82';
             return lone ? kOpen : Gives(IfItFits(*t.value, n));
         },
         true},
        {"GetTavikDefaultProfileDataDir",
         [](const std::string& text)
         {
             winsim::fs().addDirectory(text);
             winsim::fs().addFile("C:\\ProgramData\\QVT Systems\\ZRK TaVik\\tavik_WS01_1_DefaultProfile.ini",
                                  "[Settings]\r\nDataPath=" + text + "\r\n");
         },
         [](char* b, int n) { return GetTavikDefaultProfileDataDir(boundary::kInstallDir, b, n); },
         [](const HostileText& t, int n)
         {
             // A value read whole names the directory: one trailing separator off, a backslash on
             // where there is room. A cut value, or a path longer than a path buffer, is left open.
             const std::string& dir = *t.value;
             if (!Plain(t) || dir.size() > 259 || n < static_cast<int>(dir.size()) + 1) return kOpen;
             std::string text = dir.back() == '\\' ? dir.substr(0, dir.size() - 1) : dir;
             if (text.size() + 2 <= static_cast<size_t>(n)) text += '\\';
             return Gives(text);
         }},
    };
}

TEST_F(BoundaryTest, SystemTextsOfBoundaryLengthsIntoEveryBuffer)
{
    for (const SystemText& s : SystemTexts())
        for (const HostileText& text : boundary::HostileTexts())
        {
            if (!text.value || text.value->size() < 4) continue;
            SCOPED_TRACE(std::string(s.name) + ": " + text.label);
            // The calls only read: one machine serves every buffer size.
            Fresh(text);
            s.place(*text.value);
            for (int size : BufferSizes())
            {
                SCOPED_TRACE("buffer of " + std::to_string(size));
                auto buffer = std::make_unique<char[]>(std::max(size, 0));
                std::fill(buffer.get(), buffer.get() + std::max(size, 0), '#');
                if (s.name == std::string("QVTSelectUserAccount"))
                    winsim::objectPicker().pick(
                        winsim::lsa().account(L"TAVIK\\" + Widened(text.value->substr(3))));
                BOOL result = s.call(buffer.get(), size);
                EXPECT_TRUE(result == FALSE || result == TRUE) << "result " << result;
                Fixed gives = s.gives(text, size);
                if (gives.fixed)
                {
                    EXPECT_EQ(gives.text.has_value(), result == TRUE);
                    if (result && gives.text)
                    {
                        EXPECT_EQ(*gives.text, buffer.get());
                    }
                    if (!result && s.untouchedOnFalse)
                    {
                        EXPECT_EQ(std::string(std::max(size, 0), '#'),
                                  std::string(buffer.get(), std::max(size, 0)));
                    }
                }
                if (result)
                {
                    ASSERT_GT(size, 0) << "success with no buffer to hold the text";
                    EXPECT_LT(std::strlen(buffer.get()), static_cast<size_t>(size));
                }
            }
            Settle();
        }
}
} // namespace
