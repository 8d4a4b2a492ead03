// Start and stop with bounded waits, on the simulated service manager and the virtual clock.
#include "sim_test.h"

#include "services/traced_lines.h"

#include "services/service_control.h"

#include <winsim/services.h>

namespace
{
using winsim::StatusPhase;
using winsim::StatusScript;

// Every test opens the service by this name, and it appears in the expected call strings below, so
// a change here must be matched in those literals.
constexpr char kName[] = "TavikSvc";
// The handles must be closed in reverse order of opening. The comparison is on the whole list, so
// a missing, extra or swapped close fails the test.
const std::vector<std::string> kClosedServiceFirst = {"CloseServiceHandle(service TavikSvc)",
                                                      "CloseServiceHandle(manager)"};
// Expected when the manager was opened but OpenServiceA failed: there is no service handle, so a
// second close would be an error.
const std::vector<std::string> kClosedManagerOnly = {"CloseServiceHandle(manager)"};

// A status that answers one report.
StatusPhase Once(DWORD state, DWORD checkPoint = 0, DWORD waitHint = 0)
{
    // The final 1 limits the phase to one report, after which the script moves on to its next
    // phase. A phase written without that count, such as {SERVICE_RUNNING}, keeps answering
    // however often it is queried.
    return {state, checkPoint, waitHint, 0, 1};
}

// `count` reports in `state`, the checkpoint rising from 1 with each.
StatusScript Rising(DWORD state, int count, DWORD waitHint = 0)
{
    // The waits count only a higher checkpoint as progress, so a script built here keeps
    // restarting the time limit. Rising(state, 3) yields three single reports with checkpoints 1,
    // 2 and 3.
    StatusScript script;
    for (int i = 1; i <= count; ++i)
        script.push_back(Once(state, static_cast<DWORD>(i), waitHint));
    return script;
}

// Appends the phase in which the service settles. The script is taken by value, so the caller's
// copy stays as it was.
StatusScript Then(StatusScript script, StatusPhase last)
{
    script.push_back(last);
    return script;
}

std::vector<DWORD> Repeat(DWORD pause, size_t count)
{
    // The parentheses matter: they select the constructor that makes `count` copies of `pause`,
    // where braces would be read as a list of elements.
    return std::vector<DWORD>(count, pause);
}

// Builds an expected pause list from two parts, such as the wait's own pauses followed by the
// closing 250. `a` is a copy that is extended and returned.
std::vector<DWORD> Join(std::vector<DWORD> a, const std::vector<DWORD>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test begins with one registered service. Tests that run many cases call winsim::reset() and
// add the service again for each case, so that call counts, pauses and debug output cover one case
// at a time.
class ServiceControlTest : public SimTest
{
  protected:
    winsim::Service& service() { return winsim::services().at(kName); }
    void SetUp() override
    {
        SimTest::SetUp();
        winsim::services().add(kName);
    }
};

TEST_F(ServiceControlTest, StartAcceptsOnlyStoppedServicesAndKnowsWhenItIsAlreadyRunning)
{
    struct Case
    {
        DWORD state;
        BOOL plain, variant;
        bool requested; // a start request is sent
        std::vector<std::string> trace;
    } cases[] = {
        {SERVICE_RUNNING, TRUE, FALSE, false, {}},
        {SERVICE_STOPPED, TRUE, TRUE, true, {}},
        {SERVICE_START_PENDING, FALSE, FALSE, false, {"Can't start service, Current state = 2: TavikSvc\n"}},
        {SERVICE_CONTINUE_PENDING,
         FALSE,
         FALSE,
         false,
         {"Can't start service, Current state = 5: TavikSvc\n"}},
        {SERVICE_PAUSE_PENDING, FALSE, FALSE, false, {"Can't start service, Current state = 6: TavikSvc\n"}},
        {SERVICE_PAUSED, FALSE, FALSE, false, {"Can't start service, Current state = 7: TavikSvc\n"}},
    };
    for (const Case& c : cases)
    {
        for (bool variant : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << "state " << c.state << (variant ? " ControlTavikService" : ""));
            winsim::reset();
            winsim::services().add(kName).status({{c.state}});
            BOOL result = variant ? ControlTavikService(kName, 7) : QVTStartService(kName);
            EXPECT_EQ(variant ? c.variant : c.plain, result);
            EXPECT_EQ(c.requested ? 1u : 0u, winsim::callCount("StartServiceA"));
            // The only pause is the one after a start of our own, and only for the plain export.
            EXPECT_EQ(c.requested && !variant ? std::vector<DWORD>{250} : std::vector<DWORD>{},
                      winsim::sleeps());
            EXPECT_EQ((std::vector<std::string>{"OpenSCManagerA((null), (null), 0x00000004)"}),
                      winsim::callStrings("OpenSCManagerA"));
            EXPECT_EQ((std::vector<std::string>{"OpenServiceA(TavikSvc, 0x00000014)"}),
                      winsim::callStrings("OpenServiceA"));
            EXPECT_EQ(Traced(variant ? "ControlTavikService" : "QVTStartService", c.trace),
                      winsim::debugOutput());
            EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
            winsim::test::ExpectNoLeaks();
        }
    }
}

TEST_F(ServiceControlTest, StopSendsItsRequestAtOnceUnlessTheServiceIsStopped)
{
    struct Case
    {
        DWORD state;
        BOOL plain, variant;
        bool requested;
    } cases[] = {
        {SERVICE_STOPPED, TRUE, FALSE, false},
        {SERVICE_RUNNING, TRUE, TRUE, true},
        {SERVICE_PAUSED, TRUE, TRUE, true},
        // A starting service accepts no stop: the system refuses the request.
        {SERVICE_START_PENDING, FALSE, FALSE, true},
    };
    for (const Case& c : cases)
    {
        for (bool variant : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << "state " << c.state << (variant ? " ControlTavikService" : ""));
            winsim::reset();
            winsim::services().add(kName).status({{c.state}});
            BOOL result = variant ? ControlTavikService(kName, 0) : QVTStopService(kName);
            EXPECT_EQ(variant ? c.variant : c.plain, result);
            EXPECT_EQ(c.requested ? std::vector<std::string>{"ControlService(TavikSvc, 1)"}
                                  : std::vector<std::string>{},
                      winsim::callStrings("ControlService"));
            EXPECT_EQ(result && c.requested && !variant ? std::vector<DWORD>{250} : std::vector<DWORD>{},
                      winsim::sleeps());
            EXPECT_EQ((std::vector<std::string>{"OpenServiceA(TavikSvc, 0x00000024)"}),
                      winsim::callStrings("OpenServiceA"));
            EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
            winsim::test::ExpectNoLeaks();
        }
    }
    EXPECT_EQ(Traced("ControlTavikService", {"ControlService failed, error code = 1061 (The service cannot "
                                             "accept control messages at this time.): TavikSvc\n"}),
              winsim::debugOutput());
}

TEST_F(ServiceControlTest, StartWaitPausesATenthOfTheHintBetweenOneAndTenSeconds)
{
    struct Case
    {
        // The pause is hint / 10 in whole milliseconds, held between 1000 and 10000. Thus 9999
        // gives 999 and is raised to 1000, 10019 gives 1001, and 250000 gives 25000 and is cut to
        // 10000. The largest DWORD checks that the hint is handled as unsigned.
        DWORD hint, pause;
    } cases[] = {{0, 1000},     {9999, 1000},    {10000, 1000},   {10019, 1001},
                 {55555, 5555}, {100000, 10000}, {250000, 10000}, {0xFFFFFFFF, 10000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hint);
        winsim::reset();
        winsim::services().add(kName).whenStarted(
            Then(Rising(SERVICE_START_PENDING, 3, c.hint), {SERVICE_RUNNING}));
        EXPECT_TRUE(QVTStartService(kName));
        // The first pending status comes with the query after the request; two passes see the others.
        EXPECT_EQ((std::vector<DWORD>{c.pause, c.pause, c.pause, 250}), winsim::sleeps());
        EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
    }
}

TEST_F(ServiceControlTest, StopWaitPausesTheFullHintUpToTenSeconds)
{
    struct Case
    {
        // Here the hint is neither divided nor raised to a minimum: 700 pauses 700 ms and 0 pauses
        // 0 ms. Only the upper bound of 10000 is shared with the start wait.
        DWORD hint, pause;
    } cases[] = {{0, 0}, {700, 700}, {10000, 10000}, {600000, 10000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hint);
        winsim::reset();
        winsim::services().add(kName).running().whenStopped(
            Then(Rising(SERVICE_STOP_PENDING, 3, c.hint), {SERVICE_STOPPED}));
        EXPECT_TRUE(QVTStopService(kName));
        // The stop request's own reply drives the first pause.
        EXPECT_EQ((std::vector<DWORD>{c.pause, c.pause, c.pause, 250}), winsim::sleeps());
        // One query is the check at entry and is subtracted. ControlService already delivers the
        // first pending status, so the remaining three queries see checkpoints 2 and 3 and then
        // the stopped state.
        EXPECT_EQ(3u, winsim::callCount("QueryServiceStatusEx") - 1);
    }
}

TEST_F(ServiceControlTest, WaitsTimeOutOnlyWhenMoreThanTheLimitHasPassedWithoutProgress)
{
    // Passes until the time-out: the first pass to find strictly more than the limit ends the wait.
    struct Case
    {
        const char* what;
        StatusScript entry, onStart, onStop;
        bool start;
        std::vector<DWORD> sleeps;
        std::string trace;
    } cases[] = {
        {"start wait, hint 0: floor 30000",
         {{SERVICE_STOPPED}},
         {{SERVICE_START_PENDING, 1, 0}},
         {},
         true,
         Repeat(1000, 31),
         "Service not started, Current state = 2: TavikSvc\n"},
        {"start wait, a checkpoint that falls back is no progress",
         {{SERVICE_STOPPED}},
         {Once(SERVICE_START_PENDING, 5, 0), {SERVICE_START_PENDING, 3, 0}},
         {},
         true,
         Repeat(1000, 31),
         "Service not started, Current state = 2: TavikSvc\n"},
        {"start wait, hint 250000: the hint is the limit",
         {{SERVICE_STOPPED}},
         {{SERVICE_START_PENDING, 1, 250000}},
         {},
         true,
         Repeat(10000, 26),
         "Service not started, Current state = 2: TavikSvc\n"},
        {"start wait, hint 31000",
         {{SERVICE_STOPPED}},
         {{SERVICE_START_PENDING, 1, 31000}},
         {},
         true,
         Repeat(3100, 11),
         "Service not started, Current state = 2: TavikSvc\n"},
        {"stop wait, hint 1000: floor 120000",
         {{SERVICE_RUNNING}},
         {},
         {{SERVICE_STOP_PENDING, 1, 1000}},
         false,
         Repeat(1000, 121),
         "Service not stopped, Current state = 3: TavikSvc\n"},
        {"stop wait, hint 600000, pauses bounded",
         {{SERVICE_RUNNING}},
         {},
         {{SERVICE_STOP_PENDING, 1, 600000}},
         false,
         Repeat(10000, 61),
         "Service not stopped, Current state = 3: TavikSvc\n"},
        {"pending stop before a stop: floor 120000",
         {{SERVICE_STOP_PENDING, 1, 0}},
         {},
         {},
         false,
         Repeat(1000, 121),
         "Service not stopped, Current state = 3: TavikSvc\n"},
        {"pending stop before a start: floor 120000",
         {{SERVICE_STOP_PENDING, 1, 0}},
         {},
         {},
         true,
         Repeat(1000, 121),
         "Service not stopped, Current state = 3: TavikSvc\n"},
    };
    for (const Case& c : cases)
    {
        for (DWORD startTick : {0u, 0xFFFFFFFFu - 20000})
        {
            SCOPED_TRACE(testing::Message() << c.what << ", clock at " << startTick);
            winsim::reset();
            winsim::setTickCount(startTick);
            winsim::services().add(kName).status(c.entry).whenStarted(c.onStart).whenStopped(c.onStop);
            EXPECT_FALSE(c.start ? QVTStartService(kName) : QVTStopService(kName));
            EXPECT_EQ(c.sleeps, winsim::sleeps());
            EXPECT_EQ(Traced(c.start ? "QVTStartService" : "QVTStopService", {c.trace}),
                      winsim::debugOutput());
            EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
            winsim::test::ExpectNoLeaks();
        }
    }
    // A pending stop that times out sends no request.
    EXPECT_EQ(0u, winsim::callCount("StartServiceA"));
}

TEST_F(ServiceControlTest, AStopWaitWithoutHintPollsUntilTheLimit)
{
    // With hint 0 the pauses are 0 ms and don't move the virtual clock, so the queries have to. At
    // 100 ms each, 1200 passes make exactly 120000 and pass 1201 is the first beyond the limit.
    winsim::services().queryCostMs = 100;
    service().running().whenStopped({{SERVICE_STOP_PENDING, 1, 0}});
    EXPECT_FALSE(QVTStopService(kName));
    EXPECT_EQ(Repeat(0, 1201), winsim::sleeps());
    // The extra one is the query at entry, made before the stop request.
    EXPECT_EQ(1u + 1201u, winsim::callCount("QueryServiceStatusEx"));
}

TEST_F(ServiceControlTest, ARisingCheckpointIsWaitedForPastTheFloor)
{
    for (DWORD startTick : {0u, 0xFFFFFFFFu - 20000})
    {
        SCOPED_TRACE(startTick);
        winsim::reset();
        winsim::setTickCount(startTick);
        // 60 s of progress, then a checkpoint that stands still for exactly the floor before running.
        StatusScript script = Rising(SERVICE_START_PENDING, 60);
        // Thirty more reports repeat checkpoint 60, so no progress is seen for 30000 ms, which is
        // not yet more than the limit. The next pass comes at 31000 ms but finds the service
        // running, and that state decides the result.
        script.push_back({SERVICE_START_PENDING, 60, 0, 0, 30});
        script.push_back({SERVICE_RUNNING});
        winsim::services().add(kName).whenStarted(script);
        EXPECT_TRUE(QVTStartService(kName));
        // The query after the request sees checkpoint 1 without a pause. Then 59 pauses lead to
        // checkpoint 60, 30 cover the standstill and one leads to the running state; 250 is the
        // pause after success.
        EXPECT_EQ(Join(Repeat(1000, 59 + 30 + 1), {250}), winsim::sleeps());
    }
}

TEST_F(ServiceControlTest, StartWaitEndsWhenTheServiceGivesUp)
{
    service().whenStarted(
        {Once(SERVICE_START_PENDING, 1, 0), Once(SERVICE_START_PENDING, 2, 0), {SERVICE_STOPPED}});
    EXPECT_FALSE(QVTStartService(kName));
    EXPECT_EQ((std::vector<DWORD>{1000, 1000}), winsim::sleeps());
    EXPECT_EQ(Traced("QVTStartService", {"Service not started, Current state = 1: TavikSvc\n"}),
              winsim::debugOutput());
}

// The hint of 20000 gives pauses of 2000. The entry query sees checkpoint 5, the first pass
// checkpoint 6 and the second the final state, which explains the two pauses in every row.
TEST_F(ServiceControlTest, APendingStopAtEntryIsWaitedOut)
{
    struct Case
    {
        const char* what;
        bool start, variant;
        StatusPhase after; // the state the pending stop ends in
        BOOL result;
        std::vector<DWORD> sleeps;
        size_t requests;
    } cases[] = {
        {"start after the stop", true, false, {SERVICE_STOPPED}, TRUE, {2000, 2000, 250}, 1},
        {"variant start after the stop", true, true, {SERVICE_STOPPED}, TRUE, {2000, 2000}, 1},
        {"someone else restarted it: our start fails",
         true,
         false,
         {SERVICE_RUNNING},
         FALSE,
         {2000, 2000},
         1},
        {"the stop completes: stopped", false, false, {SERVICE_STOPPED}, TRUE, {2000, 2000, 250}, 0},
        {"the variant did not stop it", false, true, {SERVICE_STOPPED}, FALSE, {2000, 2000}, 0},
        {"restarted meanwhile: our stop follows",
         false,
         false,
         {SERVICE_RUNNING},
         TRUE,
         {2000, 2000, 250},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        winsim::services().add(kName).status(
            {Once(SERVICE_STOP_PENDING, 5, 20000), Once(SERVICE_STOP_PENDING, 6, 20000), c.after});
        BOOL result = c.start ? (c.variant ? ControlTavikService(kName, 1) : QVTStartService(kName))
                              : (c.variant ? ControlTavikService(kName, 0) : QVTStopService(kName));
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.sleeps, winsim::sleeps());
        // Only the request that matches the direction is counted. Zero for a completed stop shows
        // that no needless ControlService call is made.
        EXPECT_EQ(c.requests, winsim::callCount(c.start ? "StartServiceA" : "ControlService"));
        EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
        winsim::test::ExpectNoLeaks();
    }
}

TEST_F(ServiceControlTest, AFailedQueryWhileAPendingStopIsWaitedOutSendsNoRequest)
{
    for (bool start : {true, false})
        for (bool variant : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (start ? "start" : "stop") << (variant ? " (variant)" : ""));
            winsim::reset();
            winsim::services().add(kName).status({Once(SERVICE_STOP_PENDING, 5, 20000), {SERVICE_STOPPED}});
            auto fault = winsim::failCall("QueryServiceStatusEx", 2, ERROR_ACCESS_DENIED);
            BOOL result = start ? (variant ? ControlTavikService(kName, 1) : QVTStartService(kName))
                                : (variant ? ControlTavikService(kName, 0) : QVTStopService(kName));
            EXPECT_FALSE(result);
            EXPECT_EQ(0u, winsim::callCount("StartServiceA"));
            EXPECT_EQ(0u, winsim::callCount("ControlService"));
            EXPECT_EQ(std::vector<DWORD>{2000}, winsim::sleeps());
            EXPECT_EQ(Traced(start ? (variant ? "ControlTavikService" : "QVTStartService")
                                   : (variant ? "ControlTavikService" : "QVTStopService"),
                             {"QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"}),
                      winsim::debugOutput());
            EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
            winsim::test::ExpectNoLeaks();
        }
}

TEST_F(ServiceControlTest, AStopRefusedForRunningDependentsFails)
{
    service().running();
    winsim::services().add("Dependent").running().dependsOn({kName});
    EXPECT_FALSE(QVTStopService(kName));
    EXPECT_EQ(1u, winsim::callCount("ControlService"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), service().current().state);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), winsim::services().at("Dependent").current().state);
    EXPECT_EQ(
        Traced("QVTStopService", {"ControlService failed, error code = 1051 (A stop control has been sent to "
                                  "a service that other running services are dependent on.): TavikSvc\n"}),
        winsim::debugOutput());
    EXPECT_EQ(kClosedServiceFirst, winsim::callStrings("CloseServiceHandle"));
}

TEST_F(ServiceControlTest, EveryFailedCallEndsWithFalseAndTheHandlesClosedServiceFirst)
{
    struct Case
    {
        const char* fn;
        int call;
        bool start;
        std::vector<std::string> closes;
        std::string trace;
    } cases[] = {
        {"OpenSCManagerA", 1, true, {}, "OpenSCManager failed, error code = 5 (Access is denied.)\n"},
        {"OpenServiceA", 1, true, kClosedManagerOnly,
         "OpenService failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"QueryServiceStatusEx", 1, true, kClosedServiceFirst,
         "QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"StartServiceA", 1, true, kClosedServiceFirst,
         "StartService failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"QueryServiceStatusEx", 2, true, kClosedServiceFirst,
         "QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"QueryServiceStatusEx", 3, true, kClosedServiceFirst,
         "QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"OpenSCManagerA", 1, false, {}, "OpenSCManager failed, error code = 5 (Access is denied.)\n"},
        {"OpenServiceA", 1, false, kClosedManagerOnly,
         "OpenService failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"QueryServiceStatusEx", 1, false, kClosedServiceFirst,
         "QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"ControlService", 1, false, kClosedServiceFirst,
         "ControlService failed, error code = 5 (Access is denied.): TavikSvc\n"},
        {"QueryServiceStatusEx", 2, false, kClosedServiceFirst,
         "QueryServiceStatusEx failed, error code = 5 (Access is denied.): TavikSvc\n"},
    };
    for (const Case& c : cases)
    {
        for (bool variant : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (c.start ? "start: " : "stop: ") << c.fn << " #" << c.call
                                            << (variant ? " ControlTavikService" : ""));
            winsim::reset();
            winsim::Service& s = winsim::services().add(kName);
            if (c.start)
                s.whenStarted({Once(SERVICE_START_PENDING, 1, 0), {SERVICE_RUNNING}});
            else
                s.running().whenStopped({Once(SERVICE_STOP_PENDING, 1, 0), {SERVICE_STOPPED}});
            auto fault = winsim::failCall(c.fn, c.call, ERROR_ACCESS_DENIED);
            BOOL result = c.start ? (variant ? ControlTavikService(kName, 1) : QVTStartService(kName))
                                  : (variant ? ControlTavikService(kName, 0) : QVTStopService(kName));
            EXPECT_FALSE(result);
            EXPECT_EQ(c.closes, winsim::callStrings("CloseServiceHandle"));
            EXPECT_EQ(
                Traced(variant ? "ControlTavikService" : (c.start ? "QVTStartService" : "QVTStopService"),
                       {c.trace}),
                winsim::debugOutput());
            // The error of the failed step is still the thread's last error after the clean-up.
            EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
            winsim::test::ExpectNoLeaks();
        }
    }
}

TEST_F(ServiceControlTest, AnUnknownServiceFails)
{
    // Presets a value that no step here produces, so the check after the first call proves that
    // the failed open set the error.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(QVTStartService("NoSuchService"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
    EXPECT_FALSE(QVTStopService("NoSuchService"));
    // A null name takes the same path as an unknown one: the manager is opened, opening the
    // service fails and the manager is closed.
    EXPECT_FALSE(ControlTavikService(nullptr, 1));
    EXPECT_EQ(0u, winsim::callCount("QueryServiceStatusEx"));
    // One close for each of the three calls, for the manager handle, since no service handle was
    // obtained.
    EXPECT_EQ(3u, winsim::callCount("CloseServiceHandle"));
}
} // namespace
