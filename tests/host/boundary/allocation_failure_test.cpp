// Every export with its first allocation failing: the export's failure result, nothing left over, no
// exception out of it. The allocation is found by running the export once on a furnished machine; the
// library's own allocations go through the simulated allocators, and its one C++ allocation is a
// nothrow new, which this binary can make fail too.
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
#include <winsim/firewall.h>
#include <winsim/object_picker.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <set>

namespace
{
// The nothrow new of this binary: counts its calls and fails the one that is armed.
int g_nothrowNews = 0;
// Arming only works when g_nothrowNews is set back to 0 at the same time, because the number is
// compared with the running count. The test disarms it again straight after the call, so that
// allocations of the test itself are not hit.
int g_failNothrowNew = 0; // 1-based call number to fail; 0: none
} // namespace

// Memory from here comes from the ordinary operator new, so the ordinary operator delete can
// release it. The function is noexcept, so a failure has to come out as a null pointer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // While armed, the count goes up inside this condition; the next line counts only when nothing
    // is armed, so a call is counted once either way. Armed with 1 and a count of 0, the first
    // call makes the count 1 and gets null, and the second makes it 2 and is served.
    if (g_failNothrowNew && ++g_nothrowNews == g_failNothrowNew) return nullptr;
    if (!g_failNothrowNew) ++g_nothrowNews;
    try
    {
        // This is the throwing form. Calling the nothrow form here would recurse into this
        // function, and an exception that got past the catch would end the process.
        return ::operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace
{
using namespace boundary;

// The names must be spelled as the simulation records them, because they are compared with the
// call log and then handed to failNext. An allocator missing here goes unnoticed, and its export
// looks as if it allocated nothing.
const std::set<std::string> kAllocators = {"HeapAlloc",        "HeapReAlloc",    "LocalAlloc",
                                           "GlobalAlloc",      "CoTaskMemAlloc", "SysAllocString",
                                           "SysAllocStringLen"};

// Opens a session with the furnished properties; a name in extra replaces the furnished value or
// is added. The rows call it inside their lambdas, so that the handle belongs to the machine set
// up for that run and not to one already reset.
MSIHANDLE Session(std::map<std::string, std::string> extra = {})
{
    auto properties = SessionProperties();
    for (auto& [name, value] : extra)
        properties[name] = value;
    return winsim::installer().openSession(properties);
}

// The rows fill this by position and leave out trailing members, so a new member belongs at the
// end and needs a default.
struct ExportCase
{
    const char* name;
    std::function<long()> call; // on the furnished machine
    long failure;               // the export's failure result
    // Checked in both directions: a row with true whose export allocates nothing fails, and so
    // does a row with false whose export allocates. With false, the first-allocation test makes no
    // failing run and does not look at the failure result.
    bool allocates = true;      // false: the export allocates nothing on this path
    // Runs after the machine is furnished, once for each run, because every run starts from a
    // reset. The default is an empty lambda rather than an empty function, since calling an empty
    // std::function throws.
    std::function<void()> setup = [] {};
    // Read only by the nothrow new test, which falls back to the failure member when this is
    // unset.
    std::optional<long> laterFailure = {}; // the result when an allocation after the property read fails
};

// Shared by the rows and not cleared between them. A row whose export reads the buffer has to fill
// it first.
char g_buffer[260];

// The casts to long bring the BOOL, UINT and int results into one type. The exports without a
// result return a constant 0, so for them the rows check only for exceptions, leftovers and
// whether anything was allocated.
std::vector<ExportCase> Exports()
{
    return {
        {"AbortInstallation", [] { return long(AbortInstallation(Session())); }, 1, false},
        {"AppendTrailingSlash",
         []
         {
             // Copied in on every call, because the export edits the text in place and a row is
             // run more than once.
             std::strcpy(g_buffer, "C:\\Tavik");
             AppendTrailingSlash(g_buffer, 260);
             return 0L;
         },
         0, false},
        {"DirectoryExists", [] { return long(DirectoryExists(kInstallDir)); }, FALSE, false},
        {"FileExists", [] { return long(FileExists(kProgram)); }, FALSE, false},
        {"GetFileVersionProductName", [] { return long(GetFileVersionProductName(kProgram, g_buffer, 260)); },
         FALSE, true,
         []
         {
             // The translation entry and the string use the same language and code page pair, so
             // that a lookup by the listed translation finds the product name.
             winsim::fs().setVersionInfo(kProgram, winsim::VersionInfo()
                                                       .translation(0x0407, 0x04B0)
                                                       .string(0x0407, 0x04B0, "ProductName", "Tavik"));
         }},
        {"GetWindowsSystemDirectory", [] { return long(GetWindowsSystemDirectory(g_buffer, 260)); }, FALSE,
         false},
        {"RemoveTrailingSlash",
         []
         {
             std::strcpy(g_buffer, "C:\\Tavik\\");
             RemoveTrailingSlash(g_buffer);
             return 0L;
         },
         0, false},
        {"GenerateTavikInstallationId", [] { return long(GenerateTavikInstallationId(Session())); },
         ERROR_NOT_ENOUGH_MEMORY, false},
        {"GetInstallIdFromVersionsIni", [] { return long(GetInstallIdFromVersionsIni(Session())); },
         ERROR_NOT_ENOUGH_MEMORY},
        {"InitTavikInstallation", [] { return long(InitTavikInstallation(kInstallDir, 1)); }, 3, false},
        {"ProcessDirectoryCreateList",
         [] { return long(ProcessDirectoryCreateList("C:\\New\\One;C:\\New\\Two")); }, FALSE, false},
        {"ProcessDirectoryCreateListExt",
         [] { return long(ProcessDirectoryCreateListExt("C:\\New\\One;C:\\New\\Two")); }, 1, false},
        {"ProcessFileCopyList",
         [] { return long(ProcessFileCopyList("C:\\Programme\\Tavik\\Tavik.exe>C:\\Copy\\", "C:\\Copy")); },
         FALSE, false},
        {"ProcessFileCopyListExt",
         [] { return long(ProcessFileCopyListExt("C:\\Programme\\Tavik\\Tavik.exe", "C:\\Copy")); }, 1,
         false},
        {"ControlTavikService", [] { return long(ControlTavikService(kService, 1)); }, FALSE, false},
        {"QVTStartService", [] { return long(QVTStartService(kService)); }, FALSE, false},
        {"QVTStopService", [] { return long(QVTStopService(kService)); }, FALSE, false,
         [] { winsim::services().at(kService).running(); }},
        {"CreateServiceExt",
         [] {
             return long(CreateServiceExt("NewSvc", "C:\\new.exe", "New", "RpcSs;Tcpip", "TAVIK\\svc", "pw"));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"DeleteServiceExt", [] { return long(DeleteServiceExt(Session())); }, ERROR_NOT_ENOUGH_MEMORY},
        {"QueryServiceConfigExt",
         [] {
             // The action data is the service name, a ';' and the name of a property.
             return long(
                 QueryServiceConfigExt(Session({{"CustomActionData", std::string(kService) + ";SVC_OUT"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"QVTChangeServiceConfig",
         []
         {
             QVTServiceConfigChange change{"C:\\svc2.exe", "TAVIK\\svc", "pw", "Shown", "RpcSs;Tcpip"};
             return long(QVTChangeServiceConfig(kService, &change));
         },
         FALSE},
        {"QVTChangeServiceConfigExt",
         []
         {
             return long(QVTChangeServiceConfigExt(kService, "C:\\svc2.exe", "TAVIK\\svc", "pw", "Shown",
                                                   "RpcSs;Tcpip"));
         },
         1},
        {"QVTChangeServiceDescription", [] { return long(QVTChangeServiceDescription(kService, "Tavik")); },
         FALSE, false},
        {"QVTChangeServiceDescriptionExt",
         [] { return long(QVTChangeServiceDescriptionExt(kService, "Tavik")); }, 1, false},
        {"QVTDeleteService", [] { return long(QVTDeleteService(kService)); }, FALSE, false},
        {"QVTQueryServiceConfig",
         []
         {
             QVTServiceConfig config{};
             return long(QVTQueryServiceConfig(kService, &config));
         },
         FALSE},
        {"QVTSetServiceDelayedAutoStart", [] { return long(QVTSetServiceDelayedAutoStart(kService)); }, FALSE,
         false},
        {"CheckIfOfficeAddinsAreInstalled", [] { return long(CheckIfOfficeAddinsAreInstalled(Session())); },
         ERROR_NOT_ENOUGH_MEMORY},
        {"CheckIfTavikDirExists", [] { return long(CheckIfTavikDirExists(Session())); },
         ERROR_NOT_ENOUGH_MEMORY},
        {"CheckIfTavikIsInstalled",
         [] {
             return long(CheckIfTavikIsInstalled(Session({{"CustomActionData", kProgram}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"IsPreDueDate", [] { return long(IsPreDueDate("20301231")); }, FALSE, false},
        {"IsPreDueDateExt",
         [] {
             return long(IsPreDueDateExt(Session({{"CustomActionData", "20301231"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"GetTavikDefaultProfileDataDir",
         [] { return long(GetTavikDefaultProfileDataDir(kInstallDir, g_buffer, 260)); }, FALSE, false},
        {"GetTavikDefaultProfileDataDirExt",
         [] { return long(GetTavikDefaultProfileDataDirExt(kInstallDir, g_buffer, 260)); }, 1, false},
        {"CreateWebupdateCfg", [] { return long(CreateWebupdateCfg(Session())); }, ERROR_NOT_ENOUGH_MEMORY},
        {"PrepareNetupdate", [] { return long(PrepareNetupdate(Session())); }, ERROR_NOT_ENOUGH_MEMORY},
        {"KillProcessesByPath",
         []
         {
             KillProcessesByPath(kProgram, 1);
             return 0L;
         },
         0, false},
        {"KillProcessesByPathExt",
         [] {
             return long(KillProcessesByPathExt(Session({{"CustomActionData", kProgram}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"RegSvrDll", [] { return long(RegSvrDll("C:\\Programme\\Tavik\\addin.dll", 0, 0)); }, 10, false},
        {"RegisterOfficeAddins",
         [] {
             return long(
                 RegisterOfficeAddins(Session({{"CustomActionData", std::string(kInstallDir) + "\\"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"UnregisterOfficeAddins",
         [] {
             return long(
                 UnregisterOfficeAddins(Session({{"CustomActionData", std::string(kInstallDir) + "\\"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"ShellExecNonElevated", [] { return long(ShellExecNonElevated(kProgram, "/x y")); }, FALSE},
        {"QVTSetUserServiceLogonRight", [] { return long(QVTSetUserServiceLogonRight("TAVIK\\svc")); }, 0},
        {"QVTSetUserServiceLogonRightExt", [] { return long(QVTSetUserServiceLogonRightExt("TAVIK\\svc")); },
         1},
        {"QVTSelectUserAccount", [] { return long(QVTSelectUserAccount(nullptr, g_buffer, 260)); }, FALSE,
         false, [] { winsim::objectPicker().pick(winsim::lsa().account(L"TAVIK\\svc")); }},
        {"SelectUserAccountExt",
         [] {
             // The action data names a property here, not an account; the account comes from the
             // pick queued in the setup.
             return long(SelectUserAccountExt(Session({{"CustomActionData", "SVC_ACCOUNT"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY, true,
         [] { winsim::objectPicker().pick(winsim::lsa().account(L"TAVIK\\svc")); }},
        {"WindowsFirewallAddApp", [] { return long(WindowsFirewallAddApp(kProgram, "Tavik")); }, FALSE},
        {"WindowsFirewallAddRule",
         [] { return long(WindowsFirewallAddRule("Tavik", kProgram, "Tavik in", "4711")); }, FALSE},
        {"WindowsFirewallRemoveApp", [] { return long(WindowsFirewallRemoveApp(kProgram)); }, FALSE, true,
         [] { winsim::firewall().addApplication(L"C:\\Programme\\Tavik\\Tavik.exe", L"Tavik"); }},
        {"WindowsFirewallRemoveRule", [] { return long(WindowsFirewallRemoveRule("Tavik")); }, FALSE, true,
         [] { winsim::firewall().addRule(L"Tavik"); }},
        {"RepeatCustomActionKVConnectService",
         [] {
             return long(
                 RepeatCustomActionKVConnectService(Session({{"CustomActionData", "START_SERVICE"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"RepeatCustomActionTavikService",
         [] {
             // The data must be exactly one of the action's keywords. CREATE_DIRS is known to this
             // action but not to the KV-Connect one above, which takes only START_SERVICE and
             // STOP_SERVICE.
             return long(RepeatCustomActionTavikService(Session({{"CustomActionData", "CREATE_DIRS"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"WindowsFirewallRemoveRuleExt",
         [] {
             // The one row with a laterFailure: a failure to read the property is reported, while
             // one during the removal still ends in ERROR_SUCCESS. The rule is added in the setup
             // so that there is something to remove.
             return long(WindowsFirewallRemoveRuleExt(Session({{"CustomActionData", "Tavik"}})));
         },
         ERROR_NOT_ENOUGH_MEMORY, true, [] { winsim::firewall().addRule(L"Tavik"); },
         ERROR_SUCCESS}, // what the removal did is not reported
    };
}

class AllocationFailureTest : public SimTest
{
  protected:
    // The order matters: a setup works on the furnished machine. The QVTStopService row, for
    // example, looks its service up with at() and needs it to be there already.
    static void Fresh(const ExportCase& e)
    {
        winsim::reset();
        FurnishMachine();
        e.setup();
    }
    // Leftovers are looked for before the reset, which would otherwise clear away the state being
    // checked.
    static void Settle()
    {
        winsim::test::ExpectNoLeaks();
        winsim::reset();
    }
    // The first simulated allocator the export calls, or empty.
    static std::string FirstAllocation(const ExportCase& e)
    {
        Fresh(e);
        // The result is ignored, as this run only serves to fill the call log.
        e.call();
        std::string first;
        for (const winsim::Call& call : winsim::calls())
            if (kAllocators.count(call.fn))
            {
                // Copied out of the log, because Settle resets the machine before the name is
                // returned.
                first = call.fn;
                break;
            }
        Settle();
        return first;
    }
};

// The table names every export of the library, no more and no fewer.
TEST_F(AllocationFailureTest, TableNamesEveryExport)
{
    // The source path is the way to the .def file:
    // /x/tests/host/boundary/allocation_failure_test.cpp leads to /x/src/framework/Velmora.def. If
    // the folder part is not found, rfind gives npos, the whole path is kept and the open fails.
    std::string here = __FILE__; // absolute in this build: the tree lies above tests/host/boundary
    std::ifstream def(here.substr(0, here.rfind("tests/host/boundary/")) + "src/framework/Velmora.def");
    // Stops here if the file did not open; otherwise every row would be reported as an unknown
    // export.
    ASSERT_TRUE(def.good());
    std::set<std::string> exported;
    // What remains of the file is taken line by line as a whole, so an ordinal, an indent or a
    // trailing blank would become part of the name. The rfind at position 0 asks whether the line
    // begins with LIBRARY.
    for (std::string line; std::getline(def, line);)
        if (!line.empty() && line[0] != ';' && line != "EXPORTS" && line.rfind("LIBRARY", 0) != 0)
            exported.insert(line); // ';' starts a comment
    std::set<std::string> listed;
    // A set swallows duplicates silently, so the result of the insert is checked to catch a name
    // listed twice.
    for (const ExportCase& e : Exports())
        EXPECT_TRUE(listed.insert(e.name).second) << e.name << " listed twice";
    EXPECT_EQ(exported, listed);
}

// Each row is run twice on equally furnished machines: once to learn which allocator is called
// first, then with the next call of that allocator failing. As it was the first of them all to be
// called, its next call is the export's first allocation.
TEST_F(AllocationFailureTest, FirstAllocationFailingGivesTheFailureResult)
{
    for (const ExportCase& e : Exports())
    {
        SCOPED_TRACE(e.name);
        std::string first = FirstAllocation(e);
        EXPECT_EQ(e.allocates, !first.empty()) << "first allocation: " << first;
        if (first.empty()) continue;
        SCOPED_TRACE("failing " + first);
        Fresh(e);
        // Armed after Fresh, so that setting up the machine cannot use up the failure meant for
        // the export.
        auto fault = winsim::failNext(first, ERROR_NOT_ENOUGH_MEMORY);
        // No row has -1 as its failure result, so an export that throws also fails the comparison
        // below.
        long result = -1;
        EXPECT_NO_THROW(result = e.call());
        EXPECT_EQ(e.failure, result);
        // The leftover check matters most here, as it covers the path on which the export gives up
        // early.
        Settle();
    }
}

// The library's memory comes from the system's allocators, whose failures the tests above inject: no
// export makes a C++ allocation of its own (the firewall's strings are owned alone, with no shared
// count). An export that ever makes one must give its failure result when it fails.
TEST_F(AllocationFailureTest, FailedNothrowNewGivesTheFailureResult)
{
    // A tool that replaces the allocator itself (valgrind) takes this binary's nothrow new away.
    g_nothrowNews = 0;
    ::operator delete(::operator new(1, std::nothrow));
    // The probe above should have counted 1. With a count of 0 no export could be caught, and the
    // test would pass without having checked anything.
    if (!g_nothrowNews) GTEST_SKIP() << "the nothrow new of this binary is not in force";
    std::vector<std::string> users;
    for (const ExportCase& e : Exports())
    {
        SCOPED_TRACE(e.name);
        Fresh(e);
        // Cleared after Fresh, so that allocations made while furnishing the machine are not put
        // down to the export.
        g_nothrowNews = 0;
        e.call();
        // Read before Settle, whose own work could add to the count.
        int made = g_nothrowNews;
        Settle();
        if (!made) continue;
        users.push_back(e.name);
        Fresh(e);
        g_nothrowNews = 0;
        // With the count back at 0, this fails the first nothrow new of the export; later ones
        // succeed.
        g_failNothrowNew = 1;
        long result = -1;
        EXPECT_NO_THROW(result = e.call());
        // Disarmed before the checks: if the export did not reach its allocation this time, the
        // failure would still be pending and would hit the next nothrow new in the binary.
        g_failNothrowNew = 0;
        EXPECT_EQ(e.laterFailure.value_or(e.failure), result);
        Settle();
    }
    // The list is expected to be empty, so an export that starts to use nothrow new is named here
    // even if it handles the failure correctly. This expectation then has to be changed along with
    // it.
    EXPECT_EQ(std::vector<std::string>{}, users);
}
} // namespace
