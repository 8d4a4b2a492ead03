// Service start, stop, creation, configuration and removal on Wine's real service manager, with the
// tiny service program of the test tree.
// Wine's service manager differs from Windows in points that the host tests cover on the simulation
// instead: it rejects delayed automatic start, QueryServiceConfigA returns no dependencies,
// TranslateNameA always fails (so an account in user-principal form is not tried), and it stops a
// service whose dependents still run.
#include "../wine_helpers.h"

#include <winsvc.h>

#include <vector>

using wine::RemoveService;
using wine::ServiceState;
using wine::TestServiceProgram;

namespace
{
// The checks that create a service share this name, and each of them removes it first, so that a
// service left by an aborted run does not make the creation fail with ERROR_SERVICE_EXISTS.
constexpr char kService[] = "VelmoraWineSvc";
constexpr char kDependent[] = "VelmoraWineSvcDep";

// Opens the service with the smallest useful right and reports whether that worked. A manager that
// cannot be opened also gives false, so false alone does not prove that the service is absent.
// After the close only the handle's value is compared; it is not used again.
bool Exists(const char* name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

// Asks the manager itself to stop the service: true when it refuses because dependents run.
bool RefusesStopWithRunningDependents(const char* name)
{
    bool refused = false;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) return false;
    if (SC_HANDLE service = OpenServiceA(manager, name, SERVICE_STOP))
    {
        SERVICE_STATUS status;
        // This is a real stop request, not a query: when the manager does not refuse, the service
        // has been told to stop. The last error is read before the handles are closed, since
        // closing them may change it.
        refused = !ControlService(service, SERVICE_CONTROL_STOP, &status) &&
                  GetLastError() == ERROR_DEPENDENT_SERVICES_RUNNING;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return refused;
}

// Owned copies of the strings, because the Windows structures only point into buffers that
// ConfigOf frees on return. An empty member stands for a null pointer as well as for a service
// that could not be read.
struct RealConfig
{
    std::string binaryPath, account, displayName, description;
};

// Reads the stored configuration directly from the service manager, so that what the exports wrote
// is not judged by QVTQueryServiceConfig, which is itself under test.
RealConfig ConfigOf(const char* name)
{
    RealConfig result;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) return result;
    if (SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_CONFIG))
    {
        DWORD needed = 0;
        // The first call has no buffer and is expected to fail; it only delivers the size. If it
        // fails for another reason, needed stays 0 and the second call is skipped.
        QueryServiceConfigA(service, nullptr, 0, &needed);
        std::vector<char> buffer(needed + 1);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (needed && QueryServiceConfigA(service, config, needed, &needed))
        {
            result.binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : "";
            result.account = config->lpServiceStartName ? config->lpServiceStartName : "";
            result.displayName = config->lpDisplayName ? config->lpDisplayName : "";
        }
        // Cleared because the calls above left their size here; a size query that fails without
        // writing one must not pass for a description of that length.
        needed = 0;
        QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
        // The added structure size leaves room for a whole SERVICE_DESCRIPTIONA whatever size was
        // reported.
        std::vector<BYTE> more(needed + sizeof(SERVICE_DESCRIPTIONA));
        if (needed && QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, more.data(), needed, &needed))
        {
            auto* description = reinterpret_cast<SERVICE_DESCRIPTIONA*>(more.data());
            // The pointer is null for a service without a description.
            result.description = description->lpDescription ? description->lpDescription : "";
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return result;
}
} // namespace

// Takes one service through its whole life. The steps build on each other: each expected result
// depends on the state that the previous call left.
WINE_CHECK(Services, CreateStartStopAndDelete)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto start = EXPORT_OF(QVTStartService);
    auto stop = EXPORT_OF(QVTStopService);
    auto control = EXPORT_OF(ControlTavikService);
    auto query = EXPORT_OF(QVTQueryServiceConfig);
    auto remove = EXPORT_OF(QVTDeleteService);
    if (!create || !start || !stop || !control || !query || !remove) return;
    RemoveService(kService);

    std::string program = TestServiceProgram();
    std::string commandLine = "\"" + program + "\" -service";
    EXPECT_EQ(0, create(kService, commandLine.c_str(), "Velmora Wine Service", "", nullptr, nullptr));
    // The display name differs on purpose, so the clash can only come from the service name. The
    // export returns the Windows error code itself, with 0 for success.
    EXPECT_EQ(ERROR_SERVICE_EXISTS,
              create(kService, commandLine.c_str(), "Other Name", nullptr, nullptr, nullptr));
    // No quotes are added or removed at creation.
    EXPECT_TEXT(commandLine, ConfigOf(kService).binaryPath);

    QVTServiceConfig config;
    EXPECT_TRUE(query(kService, &config));
    // The query gives the bare program: from the stored "...exe" -service both the quotes and the
    // argument are gone.
    EXPECT_TEXT(program, config.programPath);
    EXPECT_TEXT("LocalSystem", config.accountName);
    EXPECT_EQ(0, config.isActive);

    // Started through its rising start-pending checkpoints.
    EXPECT_TRUE(start(kService));
    // The state is asked for as soon as the export returns, so a start that came back while the
    // service was still pending could show up here.
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(kService));
    EXPECT_TRUE(query(kService, &config));
    EXPECT_EQ(1, config.isActive);
    EXPECT_TRUE(start(kService));       // already running
    // ControlTavikService starts with 1 and stops with 0. Unlike QVTStartService and
    // QVTStopService, it returns false when the service is already in the wanted state.
    EXPECT_FALSE(control(kService, 1)); // not started by this call

    EXPECT_TRUE(stop(kService));
    EXPECT_EQ(SERVICE_STOPPED, ServiceState(kService));
    EXPECT_TRUE(stop(kService));
    EXPECT_FALSE(control(kService, 0));

    // Now each call has a change of state to make, so the same two requests that failed above
    // succeed.
    EXPECT_TRUE(control(kService, 1));
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(kService));
    EXPECT_TRUE(control(kService, 0));
    EXPECT_EQ(SERVICE_STOPPED, ServiceState(kService));

    EXPECT_FALSE(start("VelmoraNoSuchService"));
    EXPECT_FALSE(stop("VelmoraNoSuchService"));

    EXPECT_TRUE(remove(kService));
    EXPECT_FALSE(Exists(kService));
    // A second removal fails here, whereas the session action DeleteServiceExt returns 0 for a
    // service that is already gone.
    EXPECT_FALSE(remove(kService));
}

WINE_CHECK(Services, StopIsRefusedWhileADependentRuns)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto start = EXPORT_OF(QVTStartService);
    auto stop = EXPORT_OF(QVTStopService);
    if (!create || !start || !stop) return;
    // The dependent goes first, here and in each cleanup below, because it names the other service
    // as its dependency.
    RemoveService(kDependent);
    RemoveService(kService);
    std::string program = TestServiceProgram();
    EXPECT_EQ(0, create(kService, program.c_str(), "Velmora Wine Service", nullptr, nullptr, nullptr));
    // The fourth argument names the service that the new one depends on.
    EXPECT_EQ(0, create(kDependent, program.c_str(), "Velmora Wine Dependent", kService, nullptr, nullptr));
    EXPECT_TRUE(start(kService));
    EXPECT_TRUE(start(kDependent));
    // Asked only once both services run, since a dependent that is stopped does not block the
    // stop. A false answer may mean that the service has just been stopped, so the rest of the
    // check could no longer rely on its state.
    if (!RefusesStopWithRunningDependents(kService))
    {
        RemoveService(kDependent);
        RemoveService(kService);
        // Wine's service manager stops a service whose dependents still run; the simulation covers the
        // refusal.
        harness::skip("Wine stops a service while its dependents run");
        return;
    }
    EXPECT_FALSE(stop(kService));
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(kService));
    // With the dependent stopped first, the stop that was refused above goes through.
    EXPECT_TRUE(stop(kDependent));
    EXPECT_TRUE(stop(kService));
    RemoveService(kDependent);
    RemoveService(kService);
}

WINE_CHECK(Services, ChangeDescribeAndDelayedStart)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto change = EXPORT_OF(QVTChangeServiceConfig);
    auto changeExt = EXPORT_OF(QVTChangeServiceConfigExt);
    auto describe = EXPORT_OF(QVTChangeServiceDescription);
    auto describeExt = EXPORT_OF(QVTChangeServiceDescriptionExt);
    auto delayed = EXPORT_OF(QVTSetServiceDelayedAutoStart);
    auto query = EXPORT_OF(QVTQueryServiceConfig);
    auto start = EXPORT_OF(QVTStartService);
    auto stop = EXPORT_OF(QVTStopService);
    if (!create || !change || !changeExt || !describe || !describeExt || !delayed || !query || !start ||
        !stop)
        return;
    RemoveService(kService);
    EXPECT_EQ(
        0, create(kService, TestServiceProgram().c_str(), "Velmora Wine Service", nullptr, nullptr, nullptr));

    // An unquoted path is stored quoted; an empty account with a password changes neither.
    std::string program = TestServiceProgram();
    QVTServiceConfigChange request = {program.c_str(), "", "secret", "Velmora Renamed", nullptr};
    EXPECT_TRUE(change(kService, &request));
    // One reading serves the three comparisons below, so they describe the same stored state.
    RealConfig real = ConfigOf(kService);
    EXPECT_TEXT("\"" + program + "\"", real.binaryPath);
    EXPECT_TEXT("Velmora Renamed", real.displayName);
    EXPECT_TEXT("LocalSystem", real.account);
    // The quoted path still starts the service.
    EXPECT_TRUE(start(kService));
    EXPECT_TRUE(stop(kService));

    std::string withArguments = "\"" + program + "\" -again";
    // The Ext form returns 0 for success and 1 for failure, the reverse of QVTChangeServiceConfig.
    // A path that already has its quotes is stored as given, arguments included.
    EXPECT_EQ(0, changeExt(kService, withArguments.c_str(), nullptr, nullptr, "", ""));
    EXPECT_TEXT(withArguments, ConfigOf(kService).binaryPath);
    QVTServiceConfig config;
    EXPECT_TRUE(query(kService, &config));
    EXPECT_TEXT(program, config.programPath);
    // 3 + 255 = 258 characters, or 260 with the pair of quotes that an unquoted path gets. The
    // refusal must leave the previous path in place, which the reading after it confirms.
    std::string tooLong = "C:\\" + std::string(255, 'p');
    EXPECT_EQ(1, changeExt(kService, tooLong.c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_TEXT(withArguments, ConfigOf(kService).binaryPath);
    EXPECT_EQ(1, changeExt("VelmoraNoSuchService", "C:\\x.exe", nullptr, nullptr, nullptr, nullptr));

    EXPECT_TRUE(describe(kService, "Velmora test service"));
    EXPECT_TEXT("Velmora test service", ConfigOf(kService).description);
    EXPECT_EQ(0, describeExt(kService, "Second text"));
    EXPECT_TEXT("Second text", ConfigOf(kService).description);
    EXPECT_FALSE(describe(kService, nullptr));

    // A value that no call here is expected to set, so the ERROR_INVALID_PARAMETER compared below
    // must come from this call and not from an earlier one.
    SetLastError(0xdeadbeef);
    if (!delayed(kService))
    {
        // Wine's service manager does not know SERVICE_CONFIG_DELAYED_AUTO_START_INFO and refuses it
        // with ERROR_INVALID_PARAMETER, which the export leaves as its last error; the simulation
        // covers the switch itself.
        EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
        // Only after the last error was compared, because the cleanup makes Windows calls of its
        // own that may overwrite it.
        RemoveService(kService);
        harness::skip("Wine rejects SERVICE_CONFIG_DELAYED_AUTO_START_INFO");
        return;
    }
    RemoveService(kService);
}

WINE_CHECK(Services, SessionActionsQueryAndDelete)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto queryExt = EXPORT_OF(QueryServiceConfigExt);
    auto deleteExt = EXPORT_OF(DeleteServiceExt);
    if (!create || !queryExt || !deleteExt) return;
    RemoveService(kService);
    EXPECT_EQ(
        0, create(kService, TestServiceProgram().c_str(), "Velmora Wine Service", nullptr, nullptr, nullptr));

    {
        // The query action takes "service;PROPERTY" and writes the service's account into the
        // named property. The starting value "x" makes the write visible.
        harness::Session session(
            {{"CustomActionData", std::string(kService) + ";SVC_ACCOUNT"}, {"SVC_ACCOUNT", "x"}});
        if (!session.ok()) return;
        EXPECT_EQ(0, queryExt(session.handle()));
        EXPECT_TEXT("LocalSystem", session.get("SVC_ACCOUNT"));
        // The new value shows that neither of the next two calls writes: one names an unknown
        // service, the other gives no property name. Both still return 0, so the property is the
        // only sign of what happened.
        session.set("SVC_ACCOUNT", "before");
        session.set("CustomActionData", "VelmoraNoSuchService;SVC_ACCOUNT");
        EXPECT_EQ(0, queryExt(session.handle()));
        session.set("CustomActionData", kService);
        EXPECT_EQ(0, queryExt(session.handle()));
        EXPECT_TEXT("before", session.get("SVC_ACCOUNT"));
    }
    {
        // The delete action takes the whole CustomActionData as the service name, without a
        // property part.
        harness::Session session({{"CustomActionData", std::string(kService)}});
        if (!session.ok()) return;
        EXPECT_EQ(0, deleteExt(session.handle()));
        EXPECT_FALSE(Exists(kService));
        EXPECT_EQ(0, deleteExt(session.handle())); // no longer there: still 0
    }
    EXPECT_EQ(ERROR_INVALID_HANDLE, queryExt(0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, deleteExt(0));
}

WINE_CHECK(Services, MissingNamesFailWithoutCrashing)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto start = EXPORT_OF(QVTStartService);
    auto stop = EXPORT_OF(QVTStopService);
    auto query = EXPORT_OF(QVTQueryServiceConfig);
    auto changeExt = EXPORT_OF(QVTChangeServiceConfigExt);
    auto describe = EXPORT_OF(QVTChangeServiceDescription);
    auto remove = EXPORT_OF(QVTDeleteService);
    if (!create || !start || !stop || !query || !changeExt || !describe || !remove) return;
    QVTServiceConfig config;
    EXPECT_FALSE(start(nullptr));
    EXPECT_FALSE(stop(nullptr));
    EXPECT_FALSE(query(nullptr, &config));
    EXPECT_FALSE(query(kService, nullptr));
    EXPECT_EQ(1, changeExt(nullptr, "C:\\x.exe", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(describe(nullptr, "text"));
    EXPECT_FALSE(remove(nullptr));
    // Creation reports failure as a nonzero code; which code is left open here.
    EXPECT_TRUE(create(nullptr, "C:\\x.exe", "Velmora Unnamed", nullptr, nullptr, nullptr) != 0);
    EXPECT_TRUE(create("VelmoraNoPath", nullptr, "Velmora No Path", nullptr, nullptr, nullptr) != 0);
    // The refused creation must not leave a service entry behind.
    EXPECT_FALSE(Exists("VelmoraNoPath"));
}

namespace
{
// What the planted program left: the command line it was started with, or "(not run)".
std::string PlantedRun(const std::string& marker)
{
    // The command line goes into the text so that a failed comparison shows how the planted
    // program was started.
    return harness::fileExists(marker) ? "ran as: " + harness::readFile(marker) : "(not run)";
}
} // namespace

// A service program under a folder with blanks, given unquoted: the service manager would try
// C:\Program.exe first, which any program may have planted there. The stored path quotes the real
// program, and it is that one which runs, after the creation and after a change whose arguments hold
// a quote.
WINE_CHECK(ServicePaths, APlantedProgramIsNotRunForAnUnquotedPath)
{
    auto create = EXPORT_OF(CreateServiceExt);
    auto changeExt = EXPORT_OF(QVTChangeServiceConfigExt);
    auto start = EXPORT_OF(QVTStartService);
    auto stop = EXPORT_OF(QVTStopService);
    if (!create || !changeExt || !start || !stop) return;
    const std::string folder = "C:\\Program Files\\Velmora Probe";
    const std::string program = folder + "\\svc.exe";
    // The path cut at its first blank, "C:\Program", with ".exe" added.
    const std::string planted = "C:\\Program.exe";
    const std::string marker = planted + ".ran";
    RemoveService(kService);
    // A marker from an earlier run would look as if the planted program had run in this one.
    DeleteFileA(marker.c_str());
    CreateDirectoryA(folder.c_str(), nullptr);
    PRECONDITION(CopyFileA(TestServiceProgram().c_str(), program.c_str(), FALSE));
    // Without this copy "(not run)" would hold whatever path was stored, and the check would prove
    // nothing.
    PRECONDITION(CopyFileA((harness::programDirectory() + "\\planted.exe").c_str(), planted.c_str(), FALSE));

    EXPECT_EQ(0, create(kService, program.c_str(), "Velmora Path Probe", nullptr, nullptr, nullptr));
    // Creation does add quotes to this path, which has blanks and none of its own; the command
    // line in CreateStartStopAndDelete came with its quotes and was stored unchanged.
    EXPECT_TEXT("\"" + program + "\"", ConfigOf(kService).binaryPath);
    EXPECT_TRUE(start(kService));
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(kService));
    EXPECT_TEXT("(not run)", PlantedRun(marker));
    // The service has to be stopped before the second round: a start of a running service also
    // returns true, and the changed path would never be tried.
    stop(kService);
    DeleteFileA(marker.c_str());

    // The quotes must go around the program alone, although blanks occur both inside its path and
    // before the argument: ...\svc.exe -name "x" becomes "...\svc.exe" -name "x".
    std::string withArguments = program + " -name \"x\"";
    EXPECT_EQ(0, changeExt(kService, withArguments.c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_TEXT("\"" + program + "\" -name \"x\"", ConfigOf(kService).binaryPath);
    EXPECT_TRUE(start(kService));
    EXPECT_EQ(SERVICE_RUNNING, ServiceState(kService));
    EXPECT_TEXT("(not run)", PlantedRun(marker));

    // Nothing planted stays for the other checks.
    RemoveService(kService);
    DeleteFileA(marker.c_str());
    DeleteFileA(planted.c_str());
    // The file goes before its folder, because RemoveDirectoryA removes only an empty one.
    DeleteFileA(program.c_str());
    RemoveDirectoryA(folder.c_str());
    EXPECT_FALSE(harness::fileExists(planted));
}
