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

// Opens the local manager's active database; traces a failure.
ScHandle OpenManager(DWORD access, const InstallLog& log);
// Opens a service of an open manager; traces a failure.
ScHandle OpenNamedService(const ScHandle& manager, const char* name, DWORD access, const InstallLog& log);

} // namespace velmora
