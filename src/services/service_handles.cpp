/*
 * Opens the local service manager and then a service in it; a caller learns of a failure only from
 * the empty handle, the error code going to the log.
 */
#include "services/service_handles.h"

namespace velmora
{

ScHandle OpenManager(DWORD access, const InstallLog& log)
{
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, access));
    if (!manager) TraceLastError(log, "OpenSCManager failed, error code = %lu");
    return manager;
}

ScHandle OpenNamedService(const ScHandle& manager, const char* name, DWORD access, const InstallLog& log)
{
    ScHandle service(OpenServiceA(manager.get(), name, access));
    if (!service) TraceLastError(log, "OpenService failed, error code = %lu");
    return service;
}

} // namespace velmora
