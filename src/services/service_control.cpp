#include "services/service_control.h"

#include "framework/export_boundary.h"
#include "services/service_handles.h"

#include <algorithm>

namespace velmora
{
namespace
{
constexpr DWORD kMinPollPause = 1000;
constexpr DWORD kMaxPollPause = 10000;
constexpr DWORD kStartTimeoutFloor = 30000;
constexpr DWORD kStopTimeoutFloor = 120000;
constexpr DWORD kSettlePause = 250;

// Which of the two behaviours: the plain exports, or ControlTavikService.
enum class Variant
{
    Plain,
    Tavik
};

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status, const InstallLog& log, const char* name)
{
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                             sizeof status, &needed))
        return true;
    LogFailure(log, "QueryServiceStatusEx", GetLastError(), name);
    return false;
}

// The checkpoint and the time of the last sign of progress.
class ProgressTimer
{
  public:
    void restart(const SERVICE_STATUS_PROCESS& status)
    {
        checkPoint_ = status.dwCheckPoint;
        start_ = GetTickCount();
    }
    // A rising checkpoint restarts the timer; otherwise the wait has timed out when more than the
    // larger of the floor and the current hint has gone by (unsigned difference: the wrap is harmless).
    bool timedOut(const SERVICE_STATUS_PROCESS& status, DWORD floor)
    {
        if (status.dwCheckPoint > checkPoint_)
        {
            restart(status);
            return false;
        }
        return GetTickCount() - start_ > std::max(floor, status.dwWaitHint);
    }

  private:
    DWORD checkPoint_ = 0;
    DWORD start_ = 0;
};

enum class WaitEnd
{
    Target, // the state waited for
    Left,   // the pending state gave way to another one
    TimedOut,
    QueryFailed
};

struct WaitRule
{
    DWORD pending; // the wait runs while the state is this one; 0: until the target or a time-out
    DWORD target;
    DWORD floor;
    DWORD (*pause)(DWORD waitHint);
};

constexpr WaitRule kPendingStopWait = {SERVICE_STOP_PENDING, SERVICE_STOPPED, kStopTimeoutFloor,
                                       TenthOfHintPause};
constexpr WaitRule kStartWait = {SERVICE_START_PENDING, SERVICE_RUNNING, kStartTimeoutFloor,
                                 TenthOfHintPause};
constexpr WaitRule kStopWait = {0, SERVICE_STOPPED, kStopTimeoutFloor, StopWaitPause};

// One pass: pause, query, target test, progress rule, pending test.
WaitEnd Wait(SC_HANDLE service, const WaitRule& rule, SERVICE_STATUS_PROCESS& status, ProgressTimer& timer,
             const InstallLog& log, const char* name)
{
    for (;;)
    {
        Sleep(rule.pause(status.dwWaitHint));
        if (!QueryStatus(service, status, log, name)) return WaitEnd::QueryFailed;
        if (status.dwCurrentState == rule.target) return WaitEnd::Target;
        if (timer.timedOut(status, rule.floor)) return WaitEnd::TimedOut;
        if (rule.pending && status.dwCurrentState != rule.pending) return WaitEnd::Left;
    }
}

BOOL Succeeded(Variant variant)
{
    if (variant == Variant::Plain) Sleep(kSettlePause);
    return TRUE;
}

BOOL StartByName(const char* name, Variant variant, const InstallLog& log)
{
    ScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE, log);
    if (!manager) return FALSE;
    ScHandle service = OpenNamedService(manager, name, SERVICE_QUERY_STATUS | SERVICE_START, log);
    if (!service) return FALSE;
    SERVICE_STATUS_PROCESS status = {};
    if (!QueryStatus(service.get(), status, log, name)) return FALSE;

    switch (status.dwCurrentState)
    {
    case SERVICE_RUNNING:
        // Already running: the plain export has its result, the variant did not start it.
        return variant == Variant::Plain ? TRUE : FALSE;
    case SERVICE_STOPPED:
    case SERVICE_STOP_PENDING:
        break;
    default:
        LogLine(log, "Can't start service, Current state = %lu: %s", status.dwCurrentState, name);
        return FALSE;
    }

    ProgressTimer timer;
    timer.restart(status);
    if (status.dwCurrentState == SERVICE_STOP_PENDING)
    {
        WaitEnd end = Wait(service.get(), kPendingStopWait, status, timer, log, name);
        if (end == WaitEnd::QueryFailed) return FALSE;
        if (end == WaitEnd::TimedOut)
        {
            LogLine(log, "Service not stopped, Current state = %lu: %s", status.dwCurrentState, name);
            return FALSE;
        }
        // Stopped or anything else: the start request decides.
    }

    if (!StartServiceA(service.get(), 0, nullptr))
    {
        LogFailure(log, "StartService", GetLastError(), name);
        return FALSE;
    }
    if (!QueryStatus(service.get(), status, log, name)) return FALSE;
    timer.restart(status);
    if (status.dwCurrentState == SERVICE_START_PENDING &&
        Wait(service.get(), kStartWait, status, timer, log, name) == WaitEnd::QueryFailed)
        return FALSE;
    if (status.dwCurrentState == SERVICE_RUNNING) return Succeeded(variant);
    LogLine(log, "Service not started, Current state = %lu: %s", status.dwCurrentState, name);
    return FALSE;
}

BOOL StopByName(const char* name, Variant variant, const InstallLog& log)
{
    ScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE, log);
    if (!manager) return FALSE;
    ScHandle service = OpenNamedService(manager, name, SERVICE_QUERY_STATUS | SERVICE_STOP, log);
    if (!service) return FALSE;
    SERVICE_STATUS_PROCESS status = {};
    if (!QueryStatus(service.get(), status, log, name)) return FALSE;

    // Already stopped: the plain export has its result, the variant did not stop it.
    if (status.dwCurrentState == SERVICE_STOPPED) return variant == Variant::Plain ? TRUE : FALSE;

    ProgressTimer timer;
    timer.restart(status);
    if (status.dwCurrentState == SERVICE_STOP_PENDING)
    {
        switch (Wait(service.get(), kPendingStopWait, status, timer, log, name))
        {
        case WaitEnd::QueryFailed:
            return FALSE;
        case WaitEnd::TimedOut:
            LogLine(log, "Service not stopped, Current state = %lu: %s", status.dwCurrentState, name);
            return FALSE;
        case WaitEnd::Target:
            // Someone else's stop completed: a stop for the plain export, none of ours for the variant.
            return variant == Variant::Plain ? Succeeded(variant) : FALSE;
        case WaitEnd::Left:
            break;
        }
    }

    // Dependent services are not stopped first: the system refuses, and so do we.
    SERVICE_STATUS reply = {};
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &reply))
    {
        LogFailure(log, "ControlService", GetLastError(), name);
        return FALSE;
    }
    // The reply is the first seven fields of the process status; the first pass works on it.
    status.dwServiceType = reply.dwServiceType;
    status.dwCurrentState = reply.dwCurrentState;
    status.dwControlsAccepted = reply.dwControlsAccepted;
    status.dwWin32ExitCode = reply.dwWin32ExitCode;
    status.dwServiceSpecificExitCode = reply.dwServiceSpecificExitCode;
    status.dwCheckPoint = reply.dwCheckPoint;
    status.dwWaitHint = reply.dwWaitHint;
    timer.restart(status);
    if (status.dwCurrentState == SERVICE_STOPPED) return Succeeded(variant);

    switch (Wait(service.get(), kStopWait, status, timer, log, name))
    {
    case WaitEnd::Target:
        return Succeeded(variant);
    case WaitEnd::TimedOut:
        LogLine(log, "Service not stopped, Current state = %lu: %s", status.dwCurrentState, name);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL ControlByFlag(const char* name, int start, const InstallLog& log)
{
    return start ? StartByName(name, Variant::Tavik, log) : StopByName(name, Variant::Tavik, log);
}

} // namespace

BOOL StartServiceByName(const char* name, const InstallLog& log)
{
    return StartByName(name, Variant::Plain, log);
}

BOOL StopServiceByName(const char* name, const InstallLog& log)
{
    return StopByName(name, Variant::Plain, log);
}

DWORD TenthOfHintPause(DWORD waitHint)
{
    return std::clamp(waitHint / 10, kMinPollPause, kMaxPollPause);
}

DWORD StopWaitPause(DWORD waitHint)
{
    return std::min(waitHint, kMaxPollPause);
}

} // namespace velmora

using namespace velmora;

VELMORA_EXPORT BOOL WINAPI QVTStartService(const char* serviceName)
{
    return GuardExport<BOOL>(FALSE, StartServiceByName, serviceName, DebugTrace("QVTStartService"));
}

VELMORA_EXPORT BOOL WINAPI QVTStopService(const char* serviceName)
{
    return GuardExport<BOOL>(FALSE, StopServiceByName, serviceName, DebugTrace("QVTStopService"));
}

VELMORA_EXPORT BOOL WINAPI ControlTavikService(const char* serviceName, int start)
{
    return GuardExport<BOOL>(FALSE, ControlByFlag, serviceName, start, DebugTrace("ControlTavikService"));
}
