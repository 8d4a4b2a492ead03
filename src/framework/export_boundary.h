// The boundary every export crosses: its C name and stdcall convention, and the wrappers that hand an
// export's arguments to its worker so that no C++ exception leaves the DLL. An export is one line,
// `return Wrapper(..., Worker, arguments...);`; what it does is in the worker.
#pragma once

#include "framework/install_log.h"

#include <windows.h>

#include <msi.h>

#include <type_traits>
#include <utility>

// The published declarations: every definition of an export is checked against them.
#include <velmora.h>

// The module-definition file fixes the exported names; this gives them C linkage.
#define VELMORA_EXPORT extern "C"

namespace velmora
{

// The inverted twins: 0 when the plain export succeeded (any nonzero result), 1 when it failed.
inline int InvertedResult(int plainResult) { return plainResult ? 0 : 1; }

// Calls worker(args...) so that no C++ exception crosses the export boundary: an escaping exception
// becomes the export's failure result.
template <class R, class Worker, class... Args>
    requires std::is_invocable_v<Worker, Args...>
R GuardExport(R failure, Worker&& worker, Args&&... args) noexcept
{
    try
    {
        return std::forward<Worker>(worker)(std::forward<Args>(args)...);
    }
    catch (...)
    {
        return failure;
    }
}

// The same for a worker with no result: an escaping exception ends it quietly.
template <class Worker, class... Args>
    requires std::is_same_v<std::invoke_result_t<Worker, Args...>, void>
void GuardExport(Worker&& worker, Args&&... args) noexcept
{
    try
    {
        std::forward<Worker>(worker)(std::forward<Args>(args)...);
    }
    catch (...)
    {
    }
}

// Runs a session action's body: without a session it returns ERROR_INVALID_HANDLE at once, and an
// exception that escapes the body becomes ERROR_NOT_ENOUGH_MEMORY (the only one our code can raise
// is an allocation failure).
template <class Body> UINT RunSessionAction(MSIHANDLE session, Body&& body) noexcept
{
    if (session == 0) return ERROR_INVALID_HANDLE;
    try
    {
        return body();
    }
    catch (...)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// The session action `action`: worker(log, args...) with the action's log, and a result other than 0
// is logged.
template <class Worker, class... Args>
UINT RunSessionAction(MSIHANDLE session, const char* action, Worker&& worker, Args&&... args) noexcept
{
    const InstallLog log = {session, action};
    UINT result = RunSessionAction(session, [&]() -> UINT { return worker(log, args...); });
    if (result != ERROR_SUCCESS) LogLine(log, "result = %u", result);
    return result;
}

} // namespace velmora
