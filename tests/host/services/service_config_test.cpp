// Creating, querying, changing, describing and deleting services on the simulated service manager.
#include "sim_test.h"

#include "services/traced_lines.h"

#include "services/service_config.h"

#include <winsim/files.h>
#include <winsim/lsa.h>
#include <winsim/msi.h>
#include <winsim/services.h>

#include <cstring>

namespace
{
using winsim::services;

// The expected call texts below spell this name out, as do ChangeCall and the two close lists, so
// a change here has to be made there too.
constexpr char kName[] = "TavikSvc";
// Handles are closed in the reverse order of opening: the service first, then the manager it was
// opened through. The comparisons are exact, so a handle closed twice or not at all also fails.
const std::vector<std::string> kClosedServiceFirst = {"CloseServiceHandle(service TavikSvc)",
                                                      "CloseServiceHandle(manager)"};
// The expected closes when the manager was opened but no service handle was obtained, as after a
// failed open or a refused creation.
const std::vector<std::string> kClosedManagerOnly = {"CloseServiceHandle(manager)"};

// Gives a test one registered service and a small set of accounts to start from. A test that calls
// winsim::reset() loses both and has to add the service again before it goes on.
class ServiceConfigTest : public SimTest
{
  protected:
    void SetUp() override
    {
        SimTest::SetUp();
        // The stored path is quoted and followed by an argument, so a query has something to
        // strip, and the account is none that the change tests send, so an unwanted change shows.
        services().add(kName).path("\"C:\\Program Files\\Tavik\\svc.exe\" -service").logon("CORP\\tavik");
        // The accounts the service manager knows: a local one for ".\svc" and two of the domain.
        winsim::lsa().addAccount(L"WS01", L"svc");
        // The user name svc exists on the computer and in the domain. A prefix is therefore needed
        // to tell the two apart, and the bare name is refused by the creation test.
        winsim::lsa().addAccount(L"CORP", L"svc");
        winsim::lsa().addAccount(L"CORP", L"tavik");
        // Another way to write CORP\svc. The change test sends this form and finds it stored as
        // sent, not translated.
        winsim::directory().translate("svc@corp.example", "CORP\\svc");
    }
    // Looks the service up by name on each call, so no reference from SetUp is kept past a reset
    // or a deletion.
    winsim::Service& service() { return services().at(kName); }
};

// Builds the recorded text of one change call. Callers write "(null)" for a value that is not
// sent; an empty string stands for an empty text that is sent, which leaves nothing between two
// commas. The order is that of the Windows function, with the dependencies ahead of the account
// and the display name last.
std::string ChangeCall(const std::string& path, const std::string& deps, const std::string& account,
                       const std::string& password, const std::string& display)
{
    // 0xFFFFFFFF is SERVICE_NO_CHANGE, here for service type, start type and error control. With
    // the null load order group and tag after the path, these stay as they were in any change.
    return "ChangeServiceConfigA(TavikSvc, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, " + path +
           ", (null), (null), " + deps + ", " + account + ", " + password + ", " + display + ")";
}

// --- creation ---

TEST_F(ServiceConfigTest, CreateServiceExtPassesItsArgumentsWithTheFixedValues)
{
    // The rows differ in what is left out. New1 gives everything; New2 has an empty dependency
    // text, which arrives as null just like the missing one of New3. An empty password is
    // different: New3 passes it on as an empty text, while the null of New2 stays null.
    struct Case
    {
        const char* name;
        const char* dependencies;
        const char* account;
        const char* password;
        // The fixed numbers are full access to the service, a process of its own, automatic start
        // and errors ignored at boot. In the dependency block each semicolon has become a NUL and
        // two NULs end the list: "RpcSs;Tcpip" gives RpcSs\0Tcpip\0\0.
        std::string call;
    } cases[] = {
        {"New1", "RpcSs;Tcpip", ".\\svc", "pw",
         "CreateServiceA(New1, Display New1, 0x000F01FF, 0x00000010, 0x00000002, 0x00000000, "
         "D:\\App\\svc.exe -run, "
         "(null), (null), RpcSs\\0Tcpip\\0\\0, .\\svc, pw)"},
        {"New2", "", nullptr, nullptr,
         "CreateServiceA(New2, Display New2, 0x000F01FF, 0x00000010, 0x00000002, 0x00000000, "
         "D:\\App\\svc.exe -run, "
         "(null), (null), (null), (null), (null))"},
        {"New3", nullptr, "LocalSystem", "",
         "CreateServiceA(New3, Display New3, 0x000F01FF, 0x00000010, 0x00000002, "
         "0x00000000, D:\\App\\svc.exe -run, (null), (null), (null), LocalSystem, )"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Calls of the row before would otherwise be part of the exact lists compared below.
        winsim::clearCalls();
        std::string display = std::string("Display ") + c.name;
        EXPECT_EQ(0u, CreateServiceExt(c.name, "D:\\App\\svc.exe -run", display.c_str(), c.dependencies,
                                       c.account, c.password));
        // The manager is opened with the right to create services and no other.
        EXPECT_EQ((std::vector<std::string>{"OpenSCManagerA((null), (null), 0x00000002)"}),
                  winsim::callStrings("OpenSCManagerA"));
        EXPECT_EQ(std::vector<std::string>{c.call}, winsim::callStrings("CreateServiceA"));
        // The creation hands back an open service handle that the function has no further use for;
        // it must be closed as well as the manager's.
        EXPECT_EQ((std::vector<std::string>{"CloseServiceHandle(service " + std::string(c.name) + ")",
                                            "CloseServiceHandle(manager)"}),
                  winsim::callStrings("CloseServiceHandle"));
        // No quotes are added to the program path.
        EXPECT_EQ("D:\\App\\svc.exe -run", services().at(c.name).binaryPath);
        EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), services().at(c.name).startType);
    }
    // The block is read back as two names, which shows that its separators and its end are where
    // the service manager expects them.
    EXPECT_EQ((std::vector<std::string>{"RpcSs", "Tcpip"}), services().at("New1").dependencies);
}

TEST_F(ServiceConfigTest, CreateServiceExtReturnsTheErrorOfTheFailedStep)
{
    // Service names are compared without regard to case, so tavikSVC collides with the fixture's
    // TavikSvc. The trace line further down keeps the spelling of the caller.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_EXISTS),
              CreateServiceExt("tavikSVC", "D:\\x.exe", "Other", nullptr, nullptr, nullptr));
    EXPECT_EQ(kClosedManagerOnly, winsim::callStrings("CloseServiceHandle"));

    // An account the service manager does not know, or a bare user name: its error, and no service.
    for (const char* account : {"CORP\\nobody", ".\\tavik", "svc"})
    {
        SCOPED_TRACE(account);
        winsim::clearCalls();
        // CORP\nobody is not registered, .\tavik would have to be an account of the computer but
        // exists only in the domain, and svc lacks a prefix although two accounts bear that user
        // name.
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SERVICE_ACCOUNT),
                  CreateServiceExt("New", "D:\\x.exe", "New", nullptr, account, "pw"));
        EXPECT_EQ(kClosedManagerOnly, winsim::callStrings("CloseServiceHandle"));
        EXPECT_FALSE(services().exists("New"));
    }

    winsim::clearCalls();
    {
        auto fault = winsim::failNext("OpenSCManagerA", ERROR_ACCESS_DENIED);
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
                  CreateServiceExt("New", "D:\\x.exe", "New", nullptr, nullptr, nullptr));
    }
    // Without a manager handle there is nothing to create with and nothing to close.
    EXPECT_EQ(0u, winsim::callCount("CreateServiceA"));
    EXPECT_EQ(0u, winsim::callCount("CloseServiceHandle"));

    // The dependency block cannot be had: nothing is created.
    winsim::clearCalls();
    {
        // The dependencies "a;b" make the function allocate a block. By then the manager is
        // already open, so this way out has to close it, as the check below expects.
        auto fault = winsim::failNext("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY),
                  CreateServiceExt("New", "D:\\x.exe", "New", "a;b", nullptr, nullptr));
    }
    EXPECT_EQ(0u, winsim::callCount("CreateServiceA"));
    EXPECT_EQ(kClosedManagerOnly, winsim::callStrings("CloseServiceHandle"));
    EXPECT_FALSE(services().exists("New"));
    const std::string badAccount =
        "CreateService failed, error code = 1057 (The account name is invalid or does "
        "not exist, or the password is invalid for the account name specified.): New\n";
    // clearCalls() empties the call list but not the debug output, so the lines of the whole test
    // are compared here in order: the name in use, three refused accounts, the manager, the
    // allocation. A failed allocation is traced as "Unknown error", since the trace has no call
    // name for it. The manager's line carries no service name.
    EXPECT_EQ(
        Traced("CreateServiceExt", {"CreateService failed, error code = 1073 (The specified service already "
                                    "exists.): tavikSVC\n",
                                    badAccount, badAccount, badAccount,
                                    "OpenSCManager failed, error code = 5 (Access is denied.)\n",
                                    "Unknown error, error code = 8 (Not enough memory resources are "
                                    "available to process this command.): New\n"}),
        winsim::debugOutput());
}

// --- query ---

TEST_F(ServiceConfigTest, QueryReadsPathAccountAndActivity)
{
    winsim::directory().translate("tavik@corp.example", "CORP\\tavik");
    // Longer than the 128 bytes of the account field. The last row expects the first 127
    // characters, which leaves one byte for the terminating NUL.
    std::string longAccount(140, 'u');
    struct Case
    {
        std::string commandLine, account;
        DWORD state;
        // A quoted program is taken from between its quotes. An unquoted command line is cut at
        // the first blank, even inside a file name: "D:\App.Data\my svc.exe" gives
        // "D:\App.Data\my".
        const char* path;
        std::string accountName;
        bool translated; // TranslateNameA was asked
        // Only a stopped service counts as inactive. Paused and both pending states give 1, the
        // same as running.
        DWORD isActive;
    } cases[] = {
        {"\"C:\\Program Files\\Tavik\\svc.exe\" -service", "LocalSystem", SERVICE_STOPPED,
         "C:\\Program Files\\Tavik\\svc.exe", "LocalSystem", false, 0},
        {"D:\\App\\svc.exe -run", "localSYSTEM", SERVICE_RUNNING, "D:\\App\\svc.exe", "localSYSTEM", false,
         1},
        {"D:\\App.Data\\my svc.exe", "NT AUTHORITY\\LocalService", SERVICE_PAUSED, "D:\\App.Data\\my",
         "NT AUTHORITY\\LocalService", false, 1},
        {"D:\\App\\svc.exe", ".\\tavik", SERVICE_START_PENDING, "D:\\App\\svc.exe", ".\\tavik", false, 1},
        {"D:\\App\\svc.exe", "tavik@corp.example", SERVICE_STOP_PENDING, "D:\\App\\svc.exe", "CORP\\tavik",
         true, 1},
        {"D:\\App\\svc.exe", "ann@corp.example", SERVICE_STOPPED, "D:\\App\\svc.exe", "ann@corp.example",
         true, 0},
        {"D:\\App\\svc.exe", longAccount, SERVICE_STOPPED, "D:\\App\\svc.exe", longAccount.substr(0, 127),
         true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.account);
        winsim::clearCalls();
        service().path(c.commandLine).logon(c.account).status({{c.state}});
        QVTServiceConfig config;
        // Filled with a byte that is not zero, so a field that the query leaves unwritten or
        // unterminated is noticed.
        std::memset(&config, 'x', sizeof config);
        ASSERT_TRUE(QVTQueryServiceConfig(kName, &config));
        EXPECT_STREQ(c.path, config.programPath);
        EXPECT_EQ(c.accountName, config.accountName);
        EXPECT_EQ(c.isActive, config.isActive);
        EXPECT_EQ(c.translated ? std::vector<std::string>{"TranslateNameA(" + c.account + ", 8, 2, 128)"}
                               : std::vector<std::string>{},
                  winsim::callStrings("TranslateNameA"));
    }
}

TEST_F(ServiceConfigTest, QueryAsksForTheSizeThenForTheConfiguration)
{
    QVTServiceConfig config;
    ASSERT_TRUE(QVTQueryServiceConfig(kName, &config));
    // The structure takes 36 bytes, nine members of 4 bytes in a 32-bit build. Its texts follow,
    // each with its NUL: the command line with 41 characters, the empty load order group, the
    // empty dependencies, CORP\tavik with 10 and the display name TavikSvc with 8. A change to the
    // fixture's path or account changes this sum.
    DWORD needed = 36 + 42 + 1 + 1 + 11 + 9;
    // The first query passes no buffer and only learns the size; the second fills a block of
    // exactly that size. The access 5 combines reading the configuration (1) with reading the
    // status (4), as one handle serves both. The block is freed before the handles are closed.
    EXPECT_EQ((std::vector<std::string>{
                  "OpenSCManagerA((null), (null), 0x00000004)", "OpenServiceA(TavikSvc, 0x00000005)",
                  "QueryServiceConfigA(TavikSvc, (null), 0)",
                  "LocalAlloc(0x00000000, " + std::to_string(needed) + ")",
                  "QueryServiceConfigA(TavikSvc, buffer, " + std::to_string(needed) + ")",
                  "QueryServiceStatusEx(TavikSvc, 0, 36)", "LocalFree()",
                  "CloseServiceHandle(service TavikSvc)", "CloseServiceHandle(manager)"}),
              winsim::callStrings());
    EXPECT_STREQ("C:\\Program Files\\Tavik\\svc.exe", config.programPath);
    EXPECT_STREQ("CORP\\tavik", config.accountName);
}

TEST_F(ServiceConfigTest, AFailedQueryLeavesTheRecordClearedAndEverythingReleased)
{
    // The rows follow the order of the calls, so each one leaves more to release than the rows for
    // the manager and the open. The configuration is queried twice: ERROR_INSUFFICIENT_BUFFER is
    // the expected answer to the first query but a failure when the second one gives it.
    struct Case
    {
        const char* fn;
        int call;
        DWORD error;
        std::vector<std::string> closes;
        std::string trace;
    } cases[] = {
        {"OpenSCManagerA",
         1,
         ERROR_ACCESS_DENIED,
         {},
         "OpenSCManager failed, error code = 5 (Access is denied.)\n"},
        {"OpenServiceA", 1, ERROR_SERVICE_DOES_NOT_EXIST, kClosedManagerOnly,
         "OpenService failed, error code = 1060 (The specified service does not exist as an installed "
         "service.): TavikSvc\n"},
        // The size query must answer ERROR_INSUFFICIENT_BUFFER; anything else is a failure.
        {"QueryServiceConfigA", 1, ERROR_ACCESS_DENIED, kClosedServiceFirst,
         "QueryServiceConfig failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"LocalAlloc", 1, ERROR_NOT_ENOUGH_MEMORY, kClosedServiceFirst,
         "Unknown error, error code = 8 (Not enough memory resources are available to process this "
         "command.): TavikSvc\n"},
        {"QueryServiceConfigA", 2, ERROR_INSUFFICIENT_BUFFER, kClosedServiceFirst,
         "QueryServiceConfig failed, error code = 122 (The data area passed to a system call is too small.): "
         "TavikSvc\n"},
        {"QueryServiceStatusEx", 1, ERROR_ACCESS_DENIED, kClosedServiceFirst,
         "QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fn << " #" << c.call);
        winsim::reset();
        // The reset removed the fixture's service. It is running here, so the 0 expected for
        // isActive cannot simply be its real state.
        services().add(kName).running();
        auto fault = winsim::failCall(c.fn, c.call, c.error);
        QVTServiceConfig config;
        std::memset(&config, 'x', sizeof config);
        EXPECT_FALSE(QVTQueryServiceConfig(kName, &config));
        // The record is empty even when only the status query fails, at a point where the
        // configuration has already been read. A caller never sees a half-filled record.
        EXPECT_STREQ("", config.programPath);
        EXPECT_STREQ("", config.accountName);
        EXPECT_EQ(0u, config.isActive);
        EXPECT_EQ(c.closes, winsim::callStrings("CloseServiceHandle"));
        EXPECT_EQ(Traced("QVTQueryServiceConfig", {c.trace}), winsim::debugOutput());
        // From the second configuration query on, the local block is held as well; a way out that
        // forgets it shows up here.
        winsim::test::ExpectNoLeaks();
    }
    winsim::clearCalls();
    // A missing record is refused before the manager is opened, so no call at all is recorded.
    EXPECT_FALSE(QVTQueryServiceConfig(kName, nullptr));
    EXPECT_TRUE(winsim::calls().empty());
}

// --- change ---

TEST_F(ServiceConfigTest, ChangeQuotesAPathThatHasNoQuotes)
{
    // The longest path that can still be quoted: 257 characters, two quotes and the NUL fill the
    // 260 bytes of the buffer exactly.
    std::string fits = "D:\\" + std::string(254, 'p'); // 257 characters
    struct Case
    {
        // A path without any quote is quoted as a whole, arguments included, as none of these
        // programs exists in the simulated file system. One quote anywhere, even only in the
        // arguments, leaves the text as it is. Empty and null both mean that the path is not
        // changed.
        const char* path;
        std::string sent;
    } cases[] = {
        {"D:\\App\\svc.exe", "\"D:\\App\\svc.exe\""},
        {"D:\\Program Files\\App\\svc.exe -run", "\"D:\\Program Files\\App\\svc.exe -run\""},
        {"\"D:\\Program Files\\App\\svc.exe\" -run", "\"D:\\Program Files\\App\\svc.exe\" -run"},
        {"D:\\App\\svc.exe -name \"x y\"", "D:\\App\\svc.exe -name \"x y\""},
        {"", "(null)"},
        {nullptr, "(null)"},
        {fits.c_str(), "\"" + fits + "\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(winsim::text(c.path));
        winsim::clearCalls();
        // The members are path, account, password, display name and dependencies, in this order.
        // They are all plain texts, so a swapped pair would compile without a word.
        QVTServiceConfigChange change = {c.path, nullptr, nullptr, nullptr, nullptr};
        EXPECT_TRUE(QVTChangeServiceConfig(kName, &change));
        EXPECT_EQ(std::vector<std::string>{ChangeCall(c.sent, "(null)", "(null)", "(null)", "(null)")},
                  winsim::callStrings("ChangeServiceConfigA"));
        EXPECT_EQ((std::vector<std::string>{"OpenSCManagerA((null), (null), 0x00000004)"}),
                  winsim::callStrings("OpenSCManagerA"));
        // The service is opened with the right to change its configuration and nothing more.
        EXPECT_EQ((std::vector<std::string>{"OpenServiceA(TavikSvc, 0x00000002)"}),
                  winsim::callStrings("OpenServiceA"));
        EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
    }
    // The last row's path was stored in full, without a character cut off at the edge. The two
    // rows before it sent null.
    EXPECT_EQ("\"" + fits + "\"", service().binaryPath);
}

// The record of a creation where only name and path are given. The tests that use it pass the name
// as display name too, so it appears twice.
std::string CreateCall(const std::string& name, const std::string& path)
{
    return "CreateServiceA(" + name + ", " + name + ", 0x000F01FF, 0x00000010, 0x00000002, 0x00000000, " +
           path + ", (null), (null), (null), (null), (null))";
}

// An unquoted path whose blank-cut prefix with a blank names the program: the service manager would
// try C:\Program.exe first, so that prefix is stored quoted, by the creation and by both changes.
TEST_F(ServiceConfigTest, AnUnquotedProgramWithBlanksIsStoredWithThatProgramQuoted)
{
    // Whether a prefix names a program depends on these files. The file "C:\Data Dir\App" is
    // itself a prefix of "C:\Data Dir\App Name\svc.exe -run" that ends at a blank; the expected
    // quotes go around the longer one, so the search may not settle for the shorter.
    winsim::fs()
        .addFile("C:\\Program.exe") // planted: no path may reach it
        .addFile("C:\\Program Files\\App\\svc.exe")
        .addFile("D:\\App\\svc.exe")
        .addFile("C:\\Data Dir\\App")
        .addFile("C:\\Data Dir\\App Name\\svc.exe");
    const std::string app = "C:\\Program Files\\App\\svc.exe";
    // The folder has 17 characters and ".exe -run" has 9, so 231 letters bring the text to 257.
    // With two quotes and the NUL that is 260 bytes, the most a change can hold.
    std::string edge = "C:\\Program Files\\" + std::string(257 - 17 - 9, 'p') + ".exe -run"; // 257 characters
    // Cuts the five characters of " -run", which leaves the path of the program alone.
    std::string edgeProgram = edge.substr(0, edge.size() - 5);
    winsim::fs().addFile(edgeProgram);
    struct Case
    {
        // Both columns agree when an existing program with a blank in its path is found: only the
        // program is quoted and the arguments stay outside. Otherwise the creation stores the text
        // unchanged, while a change quotes the whole of it unless it already holds a quote.
        std::string path, created, changed;
    } cases[] = {
        {"D:\\App\\svc.exe", "D:\\App\\svc.exe", "\"D:\\App\\svc.exe\""},
        // The program's path holds no blank: the system finds it at the first blank already.
        {"D:\\App\\svc.exe -run", "D:\\App\\svc.exe -run", "\"D:\\App\\svc.exe -run\""},
        {"\"" + app + "\" -run", "\"" + app + "\" -run", "\"" + app + "\" -run"},
        {app + " -run", "\"" + app + "\" -run", "\"" + app + "\" -run"},
        {app, "\"" + app + "\"", "\"" + app + "\""},
        {"C:\\Data Dir\\App Name\\svc.exe -run", "\"C:\\Data Dir\\App Name\\svc.exe\" -run",
         "\"C:\\Data Dir\\App Name\\svc.exe\" -run"},
        // Nothing exists: as before.
        {"C:\\Program Files\\Gone\\svc.exe -run", "C:\\Program Files\\Gone\\svc.exe -run",
         "\"C:\\Program Files\\Gone\\svc.exe -run\""},
        // A quote in the arguments only.
        {app + " -name \"x y\"", "\"" + app + "\" -name \"x y\"", "\"" + app + "\" -name \"x y\""},
        {"C:\\Program Files\\Gone\\svc.exe -name \"x\"", "C:\\Program Files\\Gone\\svc.exe -name \"x\"",
         "C:\\Program Files\\Gone\\svc.exe -name \"x\""},
        {edge, "\"" + edgeProgram + "\" -run", "\"" + edgeProgram + "\" -run"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        winsim::clearCalls();
        // A fresh name for each row, because a second creation under the same name would be
        // refused.
        std::string name = "New" + std::to_string(++n);
        EXPECT_EQ(0u,
                  CreateServiceExt(name.c_str(), c.path.c_str(), name.c_str(), nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{CreateCall(name, c.created)},
                  winsim::callStrings("CreateServiceA"));
        EXPECT_EQ(c.created, services().at(name).binaryPath);

        QVTServiceConfigChange change = {c.path.c_str(), nullptr, nullptr, nullptr, nullptr};
        EXPECT_TRUE(QVTChangeServiceConfig(kName, &change));
        EXPECT_EQ(0, QVTChangeServiceConfigExt(kName, c.path.c_str(), nullptr, nullptr, nullptr, nullptr));
        std::string changed = ChangeCall(c.changed, "(null)", "(null)", "(null)", "(null)");
        // Both forms of the change must send the same text, hence the same call twice.
        EXPECT_EQ((std::vector<std::string>{changed, changed}), winsim::callStrings("ChangeServiceConfigA"));
        EXPECT_EQ(c.changed, service().binaryPath);
    }
}

// One character more: the change cannot quote it in its 260 bytes and changes nothing, as for any
// path it cannot quote; the creation, which never had that limit, stores it quoted.
TEST_F(ServiceConfigTest, AProgramPathOneCharacterPastTheEdgeIsQuotedOnlyByTheCreation)
{
    // 232 letters this time, for 258 characters. Two quotes and the NUL would need 261 bytes.
    std::string path = "C:\\Program Files\\" + std::string(258 - 17 - 9, 'p') + ".exe -run"; // 258
    std::string program = path.substr(0, path.size() - 5);
    winsim::fs().addFile(program);
    // The second text ends in a quoted argument. Its quotes do not exempt it: the program in front
    // still needs its own, and these no longer fit.
    for (const char* arguments : {"", " \"x\""})
    {
        std::string changed = path + arguments;
        SCOPED_TRACE(changed);
        winsim::clearCalls();
        EXPECT_EQ(1, QVTChangeServiceConfigExt(kName, changed.c_str(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, winsim::callCount("ChangeServiceConfigA"));
        EXPECT_EQ("Velmora: QVTChangeServiceConfigExt: ChangeServiceConfig not called: the program path is too "
                  "long to quote\n",
                  winsim::debugOutput().back());
    }
    // One line for each of the two refused changes.
    EXPECT_EQ(2u, winsim::debugOutput().size());
    EXPECT_EQ("\"C:\\Program Files\\Tavik\\svc.exe\" -service", service().binaryPath);

    EXPECT_EQ(0u, CreateServiceExt("New", path.c_str(), "New", nullptr, nullptr, nullptr));
    // The quotes enclose the 253 characters of the program; " -run" follows them.
    EXPECT_EQ("\"" + program + "\" -run", services().at("New").binaryPath);
    // The quoted copy cannot be had: nothing is created.
    winsim::clearCalls();
    // No dependencies are passed, so the allocation that fails is the one for the quoted copy of
    // the path.
    auto fault = winsim::failNext("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY),
              CreateServiceExt("New2", path.c_str(), "New2", nullptr, nullptr, nullptr));
    EXPECT_FALSE(services().exists("New2"));
    EXPECT_EQ(kClosedManagerOnly, winsim::callStrings("CloseServiceHandle"));
    EXPECT_EQ("Velmora: CreateServiceExt: Unknown error, error code = 8 (Not enough memory resources are "
              "available to process this command.): New2\n",
              winsim::debugOutput().back());
}

TEST_F(ServiceConfigTest, APathTooLongToQuoteChangesNothing)
{
    // With two quotes and the NUL this takes 261 bytes, one more than there is room for.
    std::string tooLong = "D:\\" + std::string(255, 'p'); // 258 characters
    // Account, password and display name would be valid by themselves. They are given to show that
    // a path that cannot be quoted stops the whole change, not just its own part.
    QVTServiceConfigChange change = {tooLong.c_str(), ".\\svc", "pw", "New Name", nullptr};
    EXPECT_FALSE(QVTChangeServiceConfig(kName, &change));
    EXPECT_EQ(0u, winsim::callCount("ChangeServiceConfigA"));
    EXPECT_EQ("CORP\\tavik", service().account);
    // The refusal comes after both handles were opened, so both have to be closed on this way out
    // too.
    EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
    // No call was made: no error code of any call stands in the line.
    EXPECT_EQ(Traced("QVTChangeServiceConfig",
                     {"ChangeServiceConfig not called: the program path is too long to quote\n"}),
              winsim::debugOutput());
}

TEST_F(ServiceConfigTest, ChangeSendsAccountPasswordDisplayNameAndDependenciesOnlyWhenGiven)
{
    struct Case
    {
        const char *account, *password, *display, *dependencies;
        // Empty and null account, display name and dependencies all arrive as null, which means no
        // change. The password with an account is the exception: empty is sent as empty. In the
        // last row "a;;b" becomes a, NUL, NUL: the empty name between the semicolons ends the
        // list, and b is lost.
        const char *sentAccount, *sentPassword, *sentDisplay, *sentDependencies;
    } cases[] = {
        // Without an account the password is never sent.
        {"", "secret", nullptr, nullptr, "(null)", "(null)", "(null)", "(null)"},
        {nullptr, "secret", "", "", "(null)", "(null)", "(null)", "(null)"},
        {"CORP\\svc", nullptr, "Tavik", "RpcSs", "CORP\\svc", "(null)", "Tavik", "RpcSs\\0\\0"},
        {"CORP\\svc", "", nullptr, "a;b", "CORP\\svc", "", "(null)", "a\\0b\\0\\0"},
        {"svc@corp.example", "pw", nullptr, "a;;b", "svc@corp.example", "pw", "(null)", "a\\0\\0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << winsim::text(c.account) << " / " << winsim::text(c.password));
        winsim::clearCalls();
        QVTServiceConfigChange change = {nullptr, c.account, c.password, c.display, c.dependencies};
        EXPECT_TRUE(QVTChangeServiceConfig(kName, &change));
        EXPECT_EQ(std::vector<std::string>{ChangeCall("(null)", c.sentDependencies, c.sentAccount,
                                                      c.sentPassword, c.sentDisplay)},
                  winsim::callStrings("ChangeServiceConfigA"));
    }
    EXPECT_EQ("svc@corp.example", service().account);
    EXPECT_EQ("pw", service().password.value_or("unset"));
    // Set by the third row and still there after two rows that sent no display name. The account,
    // password and dependencies are those of the last row.
    EXPECT_EQ("Tavik", service().displayName);
    EXPECT_EQ(std::vector<std::string>{"a"}, service().dependencies);
}

TEST_F(ServiceConfigTest, ChangeExtTakesItsOwnArgumentOrderAndInvertsTheResult)
{
    // Display name and dependencies come after the password here, whereas CreateServiceExt takes
    // them before the account. The result is 0 for success and 1 for failure, the reverse of
    // QVTChangeServiceConfig.
    EXPECT_EQ(0, QVTChangeServiceConfigExt(kName, "D:\\svc.exe", "CORP\\svc", "pw", "Display", "a;b"));
    EXPECT_EQ(
        std::vector<std::string>{ChangeCall("\"D:\\svc.exe\"", "a\\0b\\0\\0", "CORP\\svc", "pw", "Display")},
        winsim::callStrings("ChangeServiceConfigA"));
    EXPECT_EQ(1, QVTChangeServiceConfigExt("Missing", "D:\\svc.exe", nullptr, nullptr, nullptr, nullptr));
    // An account the service manager does not know is refused: 1, and nothing changes.
    EXPECT_EQ(1,
              QVTChangeServiceConfigExt(kName, "D:\\other.exe", "CORP\\nobody", "S3cret!", nullptr, nullptr));
    // Path and account travel in one call, so the refused account keeps the new path from being
    // stored as well.
    EXPECT_EQ("CORP\\svc", service().account);
    EXPECT_EQ("\"D:\\svc.exe\"", service().binaryPath);
}

// The kit's declarations rest on this: with an account, null keeps the stored password and an empty
// text sets an empty one, in both forms of the change.
TEST_F(ServiceConfigTest, ANullPasswordKeepsTheStoredOneAndAnEmptyTextEmptiesIt)
{
    struct Case
    {
        bool ext;
        const char* password;
        const char* sent;
        const char* stored;
    } cases[] = {
        {false, nullptr, "(null)", "old"},
        {false, "", "", ""},
        {true, nullptr, "(null)", "old"},
        {true, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.ext ? "Ext " : "") << winsim::text(c.password));
        // Set again for each row, since a row with an empty password overwrites it.
        service().password = "old";
        winsim::clearCalls();
        QVTServiceConfigChange change = {nullptr, ".\\svc", c.password, nullptr, nullptr};
        if (c.ext)
            EXPECT_EQ(0, QVTChangeServiceConfigExt(kName, nullptr, ".\\svc", c.password, nullptr, nullptr));
        else
            EXPECT_TRUE(QVTChangeServiceConfig(kName, &change));
        EXPECT_EQ(std::vector<std::string>{ChangeCall("(null)", "(null)", ".\\svc", c.sent, "(null)")},
                  winsim::callStrings("ChangeServiceConfigA"));
        EXPECT_EQ(".\\svc", service().account);
        // The stored password is optional; "unset" tells a service without one from a service with
        // an empty one.
        EXPECT_EQ(c.stored, service().password.value_or("unset"));
    }
}

TEST_F(ServiceConfigTest, AFailedChangeIsTracedWithoutThePassword)
{
    struct Case
    {
        const char* fn;
        DWORD error;
        std::vector<std::string> closes;
        std::string trace;
    } cases[] = {
        {"OpenSCManagerA",
         ERROR_ACCESS_DENIED,
         {},
         "OpenSCManager failed, error code = 5 (Access is denied.)\n"},
        {"OpenServiceA", ERROR_ACCESS_DENIED, kClosedManagerOnly,
         "OpenService failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, kClosedServiceFirst,
         "Unknown error, error code = 8 (Not enough memory resources are available to process this "
         "command.): TavikSvc\n"},
        {"ChangeServiceConfigA", ERROR_INVALID_SERVICE_ACCOUNT, kClosedServiceFirst,
         "ChangeServiceConfig failed, error code = 1057 (The account name is invalid or does not exist, or "
         "the password is invalid for the account name specified.): TavikSvc\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fn);
        // Removes the fixture's service and the debug output of the row before, so that the single
        // trace line can be compared exactly.
        winsim::reset();
        services().add(kName);
        auto fault = winsim::failNext(c.fn, c.error);
        // The dependencies are there for the HeapAlloc row: without them and without a path this
        // change would have no block to allocate.
        QVTServiceConfigChange change = {nullptr, "CORP\\svc", "S3cret!", nullptr, "RpcSs"};
        EXPECT_FALSE(QVTChangeServiceConfig(kName, &change));
        EXPECT_EQ(c.closes, winsim::callStrings("CloseServiceHandle"));
        // The whole output is compared, so a line that contained the password would fail the test.
        EXPECT_EQ(Traced("QVTChangeServiceConfig", {c.trace}), winsim::debugOutput());
        winsim::test::ExpectNoLeaks();
    }
    winsim::clearCalls();
    EXPECT_FALSE(QVTChangeServiceConfig(kName, nullptr));
    EXPECT_TRUE(winsim::calls().empty());
}

// --- description, delayed start, deletion ---

TEST_F(ServiceConfigTest, DescriptionIsSetAsGivenAndNullChangesNothing)
{
    EXPECT_TRUE(QVTChangeServiceDescription(kName, "Tavik background service"));
    EXPECT_EQ("Tavik background service", service().description);
    // An empty description is a value of its own and clears the stored text, unlike null, which is
    // refused below.
    EXPECT_EQ(0, QVTChangeServiceDescriptionExt(kName, ""));
    EXPECT_EQ("", service().description);
    // The 1 is the information level for the description, SERVICE_CONFIG_DESCRIPTION.
    EXPECT_EQ((std::vector<std::string>{"ChangeServiceConfig2A(TavikSvc, 1, Tavik background service)",
                                        "ChangeServiceConfig2A(TavikSvc, 1, )"}),
              winsim::callStrings("ChangeServiceConfig2A"));
    EXPECT_EQ((std::vector<std::string>{"OpenServiceA(TavikSvc, 0x00000002)",
                                        "OpenServiceA(TavikSvc, 0x00000002)"}),
              winsim::callStrings("OpenServiceA"));

    winsim::clearCalls();
    EXPECT_FALSE(QVTChangeServiceDescription(kName, nullptr));
    EXPECT_EQ(1, QVTChangeServiceDescriptionExt(kName, nullptr));
    // Null is refused before the manager is opened. It is still traced, as the debug lines at the
    // end of the test show.
    EXPECT_TRUE(winsim::calls().empty());

    auto fault = winsim::failNext("ChangeServiceConfig2A", ERROR_ACCESS_DENIED);
    EXPECT_EQ(1, QVTChangeServiceDescriptionExt(kName, "x"));
    EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
    // Each line bears the name of the function that was called, also when the Ext form fails. The
    // two successful changes left no line.
    EXPECT_EQ((std::vector<std::string>{
                  "Velmora: QVTChangeServiceDescription: description rejected (null pointer): TavikSvc\n",
                  "Velmora: QVTChangeServiceDescriptionExt: description rejected (null pointer): TavikSvc\n",
                  "Velmora: QVTChangeServiceDescriptionExt: ChangeServiceConfig2 "
                  "(SERVICE_CONFIG_DESCRIPTION) failed, error code = 5 (Access is denied.): TavikSvc\n"}),
              winsim::debugOutput());
}

TEST_F(ServiceConfigTest, DelayedAutoStartIsSwitchedOn)
{
    EXPECT_TRUE(QVTSetServiceDelayedAutoStart(kName));
    EXPECT_TRUE(service().delayedAutoStart);
    // Level 3 is the delayed start setting and 1 switches it on. The start type itself is not
    // touched by this function.
    EXPECT_EQ((std::vector<std::string>{
                  "OpenSCManagerA((null), (null), 0x00000004)", "OpenServiceA(TavikSvc, 0x00000002)",
                  "ChangeServiceConfig2A(TavikSvc, 3, 1)", "CloseServiceHandle(service TavikSvc)",
                  "CloseServiceHandle(manager)"}),
              winsim::callStrings());

    auto fault = winsim::failNext("ChangeServiceConfig2A", ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(QVTSetServiceDelayedAutoStart(kName));
    // Compared before the call for the missing service, which would add a line of its own.
    EXPECT_EQ(Traced("QVTSetServiceDelayedAutoStart",
                     {"ChangeServiceConfig2 (SERVICE_DELAYED_AUTO_START_INFO) failed, error code = 87 (The "
                      "parameter is incorrect.): TavikSvc\n"}),
              winsim::debugOutput());
    EXPECT_FALSE(QVTSetServiceDelayedAutoStart("Missing"));
}

TEST_F(ServiceConfigTest, DeleteAsksTheSystemToDeleteTheService)
{
    EXPECT_TRUE(QVTDeleteService(kName));
    // 0x00010000 is the standard DELETE right, the only one that the service is opened with.
    EXPECT_EQ(
        (std::vector<std::string>{"OpenSCManagerA((null), (null), 0x00000004)",
                                  "OpenServiceA(TavikSvc, 0x00010000)", "DeleteService(TavikSvc)",
                                  "CloseServiceHandle(service TavikSvc)", "CloseServiceHandle(manager)"}),
        winsim::callStrings());
    EXPECT_FALSE(services().exists(kName));
    // The service is gone, so this attempt already fails when opening it and never gets to
    // DeleteService.
    EXPECT_FALSE(QVTDeleteService(kName));
    EXPECT_EQ(Traced("QVTDeleteService", {"OpenService failed, error code = 1060 (The specified service does "
                                          "not exist as an installed service.): TavikSvc\n"}),
              winsim::debugOutput());

    // A running service is only marked: the second request is refused.
    services().add(kName).running();
    // Marking counts as success, although the service stays registered until it can be removed.
    EXPECT_TRUE(QVTDeleteService(kName));
    EXPECT_FALSE(QVTDeleteService(kName));
    EXPECT_EQ("Velmora: QVTDeleteService: DeleteService failed, error code = 1072 (The specified service has "
              "been marked for deletion.): TavikSvc\n",
              winsim::debugOutput().back());
}

// --- session actions ---

TEST_F(ServiceConfigTest, QueryServiceConfigExtWritesTheAccountIntoTheNamedProperty)
{
    struct Case
    {
        // The text is split at its first semicolon: "TavikSvc;A;B" names the service TavikSvc and
        // the property "A;B". Without a semicolon, or with nothing after it, there is no property
        // to write and the service manager is not asked.
        const char* data;
        bool queried;
        const char* property; // the property expected to change, or nullptr
        const char* value;
    } cases[] = {
        {"TavikSvc;SVC_ACCOUNT", true, "SVC_ACCOUNT", "CORP\\tavik"},
        {"TavikSvc;A;B", true, "A;B", "CORP\\tavik"},
        {"TavikSvc", false, nullptr, nullptr},
        {"TavikSvc;", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        // An empty service name is queried, fails, and the property stays as it was.
        {";SVC_ACCOUNT", true, nullptr, nullptr},
        {"Missing;SVC_ACCOUNT", true, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        winsim::clearCalls();
        MSIHANDLE session =
            winsim::installer().openSession({{"CustomActionData", c.data}, {"SVC_ACCOUNT", "before"}});
        // Bad data and a service that cannot be queried still give 0, so the installation goes on.
        // The property is then the only sign of the outcome.
        EXPECT_EQ(0u, QueryServiceConfigExt(session));
        EXPECT_EQ(c.queried ? 1u : 0u, winsim::callCount("OpenSCManagerA"));
        if (c.property)
            EXPECT_EQ((std::vector<std::string>{"MsiSetPropertyA(" + std::string(c.property) + ", " +
                                                c.value + ")"}),
                      winsim::callStrings("MsiSetPropertyA"));
        else
            EXPECT_EQ(0u, winsim::callCount("MsiSetPropertyA"));
        // In the "A;B" row another property is written, so SVC_ACCOUNT must keep its first value
        // there too.
        EXPECT_EQ(c.property && !std::strcmp(c.property, "SVC_ACCOUNT") ? c.value : "before",
                  winsim::installer().property(session, "SVC_ACCOUNT"));
    }
}

TEST_F(ServiceConfigTest, QueryServiceConfigExtReportsOnlyTheReadAndTheWrite)
{
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), QueryServiceConfigExt(0));
    EXPECT_TRUE(winsim::calls().empty());
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "TavikSvc;SVC_ACCOUNT"}});
    {
        auto fault = winsim::failNext("MsiGetPropertyA", ERROR_INVALID_HANDLE);
        EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), QueryServiceConfigExt(session));
        // The read comes first; when it fails, the service manager is not contacted.
        EXPECT_EQ(0u, winsim::callCount("OpenSCManagerA"));
    }
    // Here the query has succeeded and only the write fails. Its error is returned, as the account
    // would otherwise be missing without notice.
    auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), QueryServiceConfigExt(session));
}

TEST_F(ServiceConfigTest, DeleteServiceExtReturnsOnlyTheResultOfItsRead)
{
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", kName}});
    EXPECT_EQ(0u, DeleteServiceExt(session));
    EXPECT_FALSE(services().exists(kName));
    // The service no longer exists and the deletion fails, yet the result is 0 again: a service
    // that is already gone does not stop an uninstallation.
    EXPECT_EQ(0u, DeleteServiceExt(session));
    EXPECT_EQ(2u, winsim::callCount("OpenServiceA"));
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), DeleteServiceExt(0));
    auto fault = winsim::failNext("MsiGetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), DeleteServiceExt(session));
    // Still the two attempts from above. Neither the call without a session nor the one with the
    // failed read got as far as the service.
    EXPECT_EQ(2u, winsim::callCount("OpenServiceA"));
}
TEST_F(ServiceConfigTest, MissingNamesGiveTheFailureResult)
{
    QVTServiceConfig config;
    EXPECT_FALSE(QVTQueryServiceConfig(nullptr, &config));
    EXPECT_EQ(1, QVTChangeServiceConfigExt(nullptr, "C:\\x.exe", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(QVTChangeServiceDescription(nullptr, "text"));
    EXPECT_FALSE(QVTSetServiceDelayedAutoStart(nullptr));
    EXPECT_FALSE(QVTDeleteService(nullptr));
    // The creation returns an error code rather than a yes or no, and a missing name gives a
    // different one than a missing path.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ADDRESS),
              CreateServiceExt(nullptr, "C:\\x.exe", "Unnamed", nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
              CreateServiceExt("NoPath", nullptr, "No Path", nullptr, nullptr, nullptr));
    // Only the fixture's service is left, so neither failed creation has registered anything and
    // the failed deletion has removed nothing.
    EXPECT_EQ(1u, services().all().size());
}
} // namespace
