// The simulated Service Control Manager: access, the manager's errors, status scripts, configuration.
#include "sim_test.h"

#include <gtest/gtest-spi.h>

#include <winsim/lsa.h>
#include <winsim/services.h>

#define SECURITY_WIN32
#include <security.h>

#include <cstring>

namespace
{
using ServicesSimTest = SimTest;
using winsim::services;

// Holds the manager handle and at most one service handle, and closes both at the end of the test,
// the service first. Without it each test would have to close its handles by hand to avoid being
// reported for leaks.
struct Scm
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = nullptr;
    // Closes the previous service handle first, so a handle returned earlier is invalid after the
    // next call. If opening fails, the member becomes null and the destructor has nothing to
    // close.
    SC_HANDLE open(const char* name, DWORD access)
    {
        if (service) CloseServiceHandle(service);
        return service = OpenServiceA(manager, name, access);
    }
    ~Scm()
    {
        if (service) CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
};

// Needs a handle with SERVICE_QUERY_STATUS. A failed query fails the test but does not stop it,
// and returns a zeroed status. Every call also counts as a query for a status script, so an extra
// call can move the script on.
SERVICE_STATUS_PROCESS Query(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                     sizeof status, &needed));
    return status;
}

// Each handle is tried with operations outside its access, then the start-only handle with the one
// operation it does allow.
TEST_F(ServicesSimTest, HandlesAllowOnlyTheAccessTheyWereOpenedWith)
{
    services().add("Svc");
    Scm scm;
    // Service names ignore case: "svc" opens the service added as "Svc".
    ASSERT_TRUE(scm.open("svc", SERVICE_QUERY_STATUS));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(StartServiceA(scm.service, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    SERVICE_STATUS status;
    EXPECT_FALSE(ControlService(scm.service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(DeleteService(scm.service));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    // This replaces the query handle by one that can only start, so the status query that worked
    // in principle before is now the one refused.
    ASSERT_TRUE(scm.open("Svc", SERVICE_START));
    SERVICE_STATUS_PROCESS process;
    DWORD needed;
    EXPECT_FALSE(QueryServiceStatusEx(scm.service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&process),
                                      sizeof process, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    // Arguments counted that are not there.
    for (DWORD count : {1u, 0xFFFFFFFFu})
    {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(StartServiceA(scm.service, count, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    }
    // Success here also shows that the refused calls above did not start the service; otherwise
    // this would report that it is already running.
    EXPECT_TRUE(StartServiceA(scm.service, 0, nullptr));
    // A manager handle is no service handle.
    EXPECT_FALSE(StartServiceA(scm.manager, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

// These errors come from the state of the services, with handles that have the needed access,
// except for the last case, where the manager itself cannot be opened.
TEST_F(ServicesSimTest, TheManagerReportsItsOwnErrors)
{
    services().add("Base").running();
    // The dependency is written in another case than the service's name and must still be matched
    // to it.
    services().add("Child").running().dependsOn({"BASE"});
    Scm scm;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, OpenServiceA(scm.manager, "Missing", SERVICE_QUERY_STATUS));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());

    SERVICE_STATUS status;
    ASSERT_TRUE(scm.open("Base", SERVICE_START | SERVICE_STOP));
    EXPECT_FALSE(StartServiceA(scm.service, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING), GetLastError());
    // Stopping is refused while a running service depends on this one, and Base stays running: the
    // later stop request succeeds.
    EXPECT_FALSE(ControlService(scm.service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING), GetLastError());

    // Sets the state directly, without a control request, to take away the only running dependent.
    services().at("Child").stopped();
    EXPECT_TRUE(ControlService(scm.service, SERVICE_CONTROL_STOP, &status));
    // No stop script was given, so the service reaches SERVICE_STOPPED within the request itself.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);
    EXPECT_FALSE(ControlService(scm.service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE), GetLastError());

    // "base" collides with "Base", since the names differ only in case.
    EXPECT_EQ(nullptr, CreateServiceA(scm.manager, "base", nullptr, SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                                      "C:\\x.exe", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_EXISTS), GetLastError());

    // The denial applies when a manager is opened; the handle that scm already holds is not what
    // is tested here.
    services().deniedManagerAccess = SC_MANAGER_CREATE_SERVICE;
    EXPECT_EQ(nullptr, OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

// A script step can last for a number of queries or for a span of virtual time, and the last step
// stays for good.
TEST_F(ServicesSimTest, StatusScriptsFollowQueriesAndTheVirtualClock)
{
    // The fields are state, checkpoint, wait hint, duration in milliseconds and number of queries.
    // The first step answers two queries, the second lasts 5000 ms, and SERVICE_RUNNING follows.
    services().add("Svc").whenStarted(
        {{SERVICE_START_PENDING, 1, 3000, 0, 2}, {SERVICE_START_PENDING, 2, 3000, 5000}, {SERVICE_RUNNING}});
    Scm scm;
    ASSERT_TRUE(scm.open("Svc", SERVICE_START | SERVICE_QUERY_STATUS));
    ASSERT_TRUE(StartServiceA(scm.service, 0, nullptr));
    // Traced through the script: queries one and two use up the first step and the third enters
    // the second. After 4999 ms that step still holds; one more millisecond completes the 5000 and
    // the service runs. The last row shows that it stays so.
    struct Expect
    {
        DWORD sleepBefore, state, checkPoint, waitHint;
    } expected[] = {{0, SERVICE_START_PENDING, 1, 3000}, {0, SERVICE_START_PENDING, 1, 3000},
                    {0, SERVICE_START_PENDING, 2, 3000}, {4999, SERVICE_START_PENDING, 2, 3000},
                    {1, SERVICE_RUNNING, 0, 0},          {100000, SERVICE_RUNNING, 0, 0}};
    for (const Expect& e : expected)
    {
        SCOPED_TRACE(GetTickCount());
        // Sleep moves the virtual clock, so the 100000 ms row costs no real time. It must come
        // before the query, which reads the state at the new time.
        Sleep(e.sleepBefore);
        SERVICE_STATUS_PROCESS status = Query(scm.service);
        EXPECT_EQ(e.state, status.dwCurrentState);
        EXPECT_EQ(e.checkPoint, status.dwCheckPoint);
        EXPECT_EQ(e.waitHint, status.dwWaitHint);
    }
}

// The status returned by the stop request is itself one answer of the script.
TEST_F(ServicesSimTest, TheStopRequestReturnsTheFirstStatusOfTheStopScript)
{
    // The pending step is good for one answer. ControlService takes it, so the first separate
    // query already finds the service stopped.
    services().add("Svc").running().whenStopped({{SERVICE_STOP_PENDING, 4, 700, 0, 1}, {SERVICE_STOPPED}});
    Scm scm;
    ASSERT_TRUE(scm.open("Svc", SERVICE_STOP | SERVICE_QUERY_STATUS));
    SERVICE_STATUS status = {};
    ASSERT_TRUE(ControlService(scm.service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOP_PENDING), status.dwCurrentState);
    EXPECT_EQ(4u, status.dwCheckPoint);
    EXPECT_EQ(700u, status.dwWaitHint);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), Query(scm.service).dwCurrentState);
}

// The usual two calls: one without a buffer to learn the size, one with a buffer of exactly that
// size.
TEST_F(ServicesSimTest, QueryServiceConfigTellsTheSizeFirstAndFillsTheBufferSecond)
{
    services()
        .add("Svc")
        .path("\"C:\\A B\\svc.exe\" -x")
        .logon("user@corp.example")
        .dependsOn({"Dep1", "Dep2"});
    Scm scm;
    ASSERT_TRUE(scm.open("Svc", SERVICE_QUERY_CONFIG));
    DWORD needed = 0;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(QueryServiceConfigA(scm.service, nullptr, 0, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // 36-byte record, then path, group, dependency block, account and display name.
    EXPECT_EQ(36u + 20 + 1 + 11 + 18 + 4, needed);
    // The string pointers in the record point into this buffer, so it must outlive every use of
    // config.
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    // One byte too few must be refused. The variable is passed as the size and also receives the
    // needed size, which leaves the value in needed untouched for the next call.
    DWORD smaller = needed - 1;
    EXPECT_FALSE(QueryServiceConfigA(scm.service, config, smaller, &smaller));
    ASSERT_TRUE(QueryServiceConfigA(scm.service, config, needed, &needed));
    EXPECT_STREQ("\"C:\\A B\\svc.exe\" -x", config->lpBinaryPathName);
    EXPECT_STREQ("user@corp.example", config->lpServiceStartName);
    // The literal has ten written bytes and its own terminator, so comparing 11 bytes also checks
    // the null that closes the list.
    EXPECT_EQ(0, std::memcmp("Dep1\0Dep2\0", config->lpDependencies, 11));
    // No display name was set, so the service name serves as one.
    EXPECT_STREQ("Svc", config->lpDisplayName);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), config->dwStartType);
}

// Every account form is tried both for a new service and for an existing one, and both must agree
// on whether it is accepted.
TEST_F(ServicesSimTest, AccountsTheManagerDoesNotKnowAreRefused)
{
    winsim::lsa().addAccount(L"WS01", L"svc"); // an account of this computer
    winsim::lsa().addAccount(L"CORP", L"Jo");
    winsim::directory().translate("jo@corp.example", "CORP\\Jo");
    services().add("Existing").logon("CORP\\Jo");
    // A null or empty account is acceptable: for creation it means the default account, for a
    // change it is no reason to refuse.
    struct Case
    {
        const char* account;
        bool accepted;
    } cases[] = {
        {nullptr, true},
        {"", true},
        {"LocalSystem", true},
        {"localsystem", true},
        {"NT AUTHORITY\\LocalService", true},
        {"nt authority\\NetworkService", true},
        {".\\svc", true},
        {"ws01\\SVC", true},
        {"corp\\jo", true},
        {"jo@corp.example", true},
        {"svc", false},   // a bare user name is no account form
        {".\\jo", false}, // no account of this computer
        {"CORP\\nobody", false},
        {"OTHER\\svc", false},
        {"ann@corp.example", false},
        {"NT AUTHORITY\\Nobody", false},
        {"LocalSystem\\", false},
    };
    Scm scm;
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(winsim::text(c.account));
        // A fresh name for each round, New1, New2 and so on, keeps an earlier accepted service
        // from causing a name collision.
        std::string name = "New" + std::to_string(++n);
        SetLastError(0xdeadbeef);
        SC_HANDLE created =
            CreateServiceA(scm.manager, name.c_str(), nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\new.exe", nullptr, nullptr,
                           nullptr, c.account, nullptr);
        EXPECT_EQ(c.accepted, created != nullptr);
        // A refused creation must leave no entry behind, not just return null.
        EXPECT_EQ(c.accepted, services().exists(name));
        if (created)
            CloseServiceHandle(created);
        else
            EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SERVICE_ACCOUNT), GetLastError());

        // The same account for a service that exists: a refused one changes nothing.
        services().at("Existing").logon("CORP\\Jo").path("C:\\old.exe");
        SetLastError(0xdeadbeef);
        // The path is changed in the same call as the account, so a refused account can show that
        // the path was not changed either. Opening the service again closes the handle of the
        // previous round.
        BOOL changed = ChangeServiceConfigA(scm.open("Existing", SERVICE_CHANGE_CONFIG), SERVICE_NO_CHANGE,
                                            SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, "C:\\changed.exe", nullptr,
                                            nullptr, nullptr, c.account, "pw", nullptr);
        EXPECT_EQ(c.accepted, changed != FALSE);
        if (!changed)
        {
            EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SERVICE_ACCOUNT), GetLastError());
            EXPECT_EQ("CORP\\Jo", services().at("Existing").account);
            EXPECT_EQ("C:\\old.exe", services().at("Existing").binaryPath);
        }
    }
}

// Follows one service from creation through changes to deletion and compares the simulated record
// after each step.
TEST_F(ServicesSimTest, ChangesCreationAndDeletionReachTheDatabase)
{
    Scm scm;
    SC_HANDLE created = CreateServiceA(scm.manager, "New", "New Service", SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                                       "C:\\new.exe", nullptr, nullptr, "A\0B\0\0", nullptr, nullptr);
    ASSERT_TRUE(created);
    // This is a reference into the simulated database, so later changes show through it. It must
    // not be used once the service is gone, which is why the final checks ask by name.
    winsim::Service& s = services().at("NEW");
    // The dependency argument is a list of null-terminated strings closed by an extra null:
    // "A\0B\0\0" gives A and B.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), s.dependencies);
    EXPECT_EQ("LocalSystem", s.account);
    // No password was passed, which is kept apart from an empty one.
    EXPECT_FALSE(s.password);
    // The account has to be known before the change below, which would otherwise be refused.
    winsim::lsa().addAccount(L"WS01", L"svc");
    // SERVICE_NO_CHANGE and null keep what is there, so the display name survives. The dependency
    // list is replaced as a whole: C alone remains of A, B and C.
    EXPECT_TRUE(ChangeServiceConfigA(created, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                     nullptr, nullptr, nullptr, "C\0\0", ".\\svc", "", nullptr));
    EXPECT_EQ(std::vector<std::string>{"C"}, s.dependencies);
    EXPECT_EQ(".\\svc", s.account);
    // The fallback text makes an absent password differ from the empty one that was just set.
    EXPECT_EQ("", s.password.value_or("unset"));
    EXPECT_EQ("New Service", s.displayName);
    SERVICE_DESCRIPTIONA description = {const_cast<char*>("Does things")};
    EXPECT_TRUE(ChangeServiceConfig2A(created, SERVICE_CONFIG_DESCRIPTION, &description));
    SERVICE_DELAYED_AUTO_START_INFO delayed = {TRUE};
    EXPECT_TRUE(ChangeServiceConfig2A(created, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed));
    EXPECT_EQ("Does things", s.description);
    EXPECT_TRUE(s.delayedAutoStart);
    // The record shows numbers in hex, null pointers as (null) and the nulls inside the dependency
    // list as \0, so the whole list can be compared.
    EXPECT_EQ(
        (std::vector<std::string>{"CreateServiceA(New, New Service, 0x000F01FF, 0x00000010, 0x00000002, "
                                  "0x00000000, C:\\new.exe, (null), (null), A\\0B\\0\\0, (null), (null))"}),
        winsim::callStrings("CreateServiceA"));

    // Deletion marks the service; it goes with its last handle.
    EXPECT_TRUE(DeleteService(created));
    // The open handle keeps the service in existence, so a second deletion reports the mark
    // instead of a missing service.
    EXPECT_FALSE(DeleteService(created));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    EXPECT_TRUE(services().exists("New"));
    EXPECT_TRUE(CloseServiceHandle(created));
    // Closing the last handle is what removes the marked service.
    EXPECT_FALSE(services().exists("New"));
}

// A name is translated only if the test has entered it; the lookup ignores case.
TEST_F(ServicesSimTest, TranslateNameKnowsOnlyItsTable)
{
    winsim::directory().translate("jo@corp.example", "CORP\\jo");
    // "CORP\jo" is seven characters, so with its terminator it fits these 8 bytes exactly.
    char name[8];
    ULONG size = sizeof name;
    ASSERT_TRUE(TranslateNameA("JO@corp.example", NameUserPrincipal, NameSamCompatible, name, &size));
    EXPECT_STREQ("CORP\\jo", name);
    EXPECT_EQ(8u, size);
    // One byte less leaves no room for the terminator, and the call must fail.
    size = 7;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(TranslateNameA("jo@corp.example", NameUserPrincipal, NameSamCompatible, name, &size));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // The size is both input and output, so it has to be set again before the next call.
    size = sizeof name;
    EXPECT_FALSE(TranslateNameA("ann@corp.example", NameUserPrincipal, NameSamCompatible, name, &size));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NONE_MAPPED), GetLastError());
}

// Leaves a service and a manager handle open on purpose and checks that both kinds are reported.
TEST_F(ServicesSimTest, ServiceHandlesLeftOpenAreLeaks)
{
    services().add("Svc");
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    SC_HANDLE service = OpenServiceA(manager, "Svc", SERVICE_QUERY_STATUS);
    // The macro accepts exactly one failure, so both leaks must arrive in a single message; each
    // check looks for its own part of it.
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "(sc.service)");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "(sc.manager)");
    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_TRUE(CloseServiceHandle(manager));
    // The calls are recorded in order and tell the kind of handle, with the name for a service.
    EXPECT_EQ((std::vector<std::string>{"CloseServiceHandle(service Svc)", "CloseServiceHandle(manager)"}),
              winsim::callStrings("CloseServiceHandle"));
}
} // namespace
