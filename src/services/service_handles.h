// Service Control Manager handles and the failure trace shared by the service exports.
#pragma once

#include "framework/install_log.h"
#include "framework/unique_any.h"

#include <windows.h>
#include <winsvc.h>

namespace velmora
{

// Closing keeps the thread's last error: a caller that reports a failed step after our clean-up
// must still see the error of that step.
inline void CloseScHandle(SC_HANDLE handle)
{
    DWORD error = GetLastError();
    CloseServiceHandle(handle);
    SetLastError(error);
}

// Declare the manager before the service: the service handle is then closed first on every path.
using ScHandle = UniqueAny<SC_HANDLE, CloseScHandle>;

// One line of failure trace (`format` takes one %lu): the installer's log of a session action, the
// debug output of a direct call. Keeps the thread's last error. Never pass a password.
inline void TraceFailure(const InstallLog& log, const char* format, DWORD value)
{
    LogLine(log, format, static_cast<unsigned long>(value));
}

// The trace line of a failed Windows call, with the thread's last error.
inline void TraceLastError(const InstallLog& log, const char* format)
{
    TraceFailure(log, format, GetLastError());
}

// Opens the local manager's active database; traces a failure.
ScHandle OpenManager(DWORD access, const InstallLog& log);
// Opens a service of an open manager; traces a failure.
ScHandle OpenNamedService(const ScHandle& manager, const char* name, DWORD access, const InstallLog& log);

} // namespace velmora
