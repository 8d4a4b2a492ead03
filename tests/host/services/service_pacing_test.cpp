// Setup time spent in the service waits: the virtual time that a start or stop takes is exactly the
// sum of the pauses that the waiting rules fix, for a service that is at once in its target state,
// one that passes three checkpoints, and one that times out.
#include "sim_test.h"

#include "services/service_control.h"

#include <cstdio>
#include <functional>
#include <numeric>
#include <winsim/services.h>

namespace
{
using winsim::StatusPhase;
using winsim::StatusScript;

constexpr char kName[] = "PacedSvc";

StatusPhase Once(DWORD state, DWORD checkPoint, DWORD waitHint) { return {state, checkPoint, waitHint, 0, 1}; }

StatusScript ThreeCheckpoints(DWORD pending, DWORD target, DWORD waitHint)
{
    return {Once(pending, 0, waitHint), Once(pending, 1, waitHint), Once(pending, 2, waitHint),
            Once(pending, 3, waitHint), {target}};
}

struct Case
{
    const char* what;
    std::function<void(winsim::Service&)> script;
    std::function<BOOL()> call;
    BOOL result;
    DWORD expectedMs; // the pauses the rules fix, added up by hand
};

using ServicePacingTest = SimTest;

TEST_F(ServicePacingTest, VirtualTimeEqualsTheFixedPauses)
{
    const Case cases[] = {
        // At once: only the pause after success, and none for the variant.
        {"start, running at the first report", [](winsim::Service& s) { s.stopped().whenStarted({{SERVICE_RUNNING}}); },
         [] { return QVTStartService(kName); }, TRUE, 250},
        {"variant start, running at the first report", [](winsim::Service& s) { s.stopped(); },
         [] { return ControlTavikService(kName, 1); }, TRUE, 0},
        {"stop, stopped in the request's status", [](winsim::Service& s) { s.running(); },
         [] { return QVTStopService(kName); }, TRUE, 250},
        {"variant stop, stopped in the request's status", [](winsim::Service& s) { s.running(); },
         [] { return ControlTavikService(kName, 0); }, TRUE, 0},
        // Three checkpoints: four passes of the wait.
        {"start, hint 20000, three checkpoints",
         [](winsim::Service& s) { s.stopped().whenStarted(ThreeCheckpoints(SERVICE_START_PENDING, SERVICE_RUNNING, 20000)); },
         [] { return QVTStartService(kName); }, TRUE, 4 * 2000 + 250},
        {"stop, hint 3000, three checkpoints",
         [](winsim::Service& s) { s.running().whenStopped(ThreeCheckpoints(SERVICE_STOP_PENDING, SERVICE_STOPPED, 3000)); },
         [] { return QVTStopService(kName); }, TRUE, 4 * 3000 + 250},
        // Time-outs: the first pass that finds more than the floor gone since the last advance.
        {"start, hint 0, never running",
         [](winsim::Service& s) { s.stopped().whenStarted({{SERVICE_START_PENDING, 0, 0}}); },
         [] { return QVTStartService(kName); }, FALSE, 31 * 1000},
        {"start, hint 250000, never running",
         [](winsim::Service& s) { s.stopped().whenStarted({{SERVICE_START_PENDING, 0, 250000}}); },
         [] { return QVTStartService(kName); }, FALSE, 26 * 10000},
        {"start behind a stop that never ends, hint 0",
         [](winsim::Service& s) { s.status({{SERVICE_STOP_PENDING, 0, 0}}); },
         [] { return QVTStartService(kName); }, FALSE, 121 * 1000},
        {"stop, hint 5000, never stopped",
         [](winsim::Service& s) { s.running().whenStopped({{SERVICE_STOP_PENDING, 0, 5000}}); },
         [] { return QVTStopService(kName); }, FALSE, 25 * 5000},
    };
    std::printf("| wait | result | virtual ms |\n|---|---|---:|\n");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        winsim::setTickCount(0xFFFF0000); // the tick count wraps during the longer waits
        c.script(winsim::services().add(kName));
        DWORD start = GetTickCount();
        EXPECT_EQ(c.result, c.call());
        DWORD spent = GetTickCount() - start;
        std::vector<DWORD> pauses = winsim::sleeps();
        EXPECT_EQ(c.expectedMs, spent);
        EXPECT_EQ(uint64_t{spent}, std::accumulate(pauses.begin(), pauses.end(), uint64_t{0}));
        std::printf("| %s | %s | %lu |\n", c.what, c.result ? "TRUE" : "FALSE", static_cast<unsigned long>(spent));
        winsim::test::ExpectNoLeaks();
    }
}
} // namespace
