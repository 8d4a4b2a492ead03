#include "services/service_handles.h"

namespace velmora
{

ScHandle OpenManager(DWORD access, const InstallLog& log)
{
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, access));
    if (!manager) LogFailure(log, "OpenSCManager", GetLastError());
    return manager;
}

ScHandle OpenNamedService(const ScHandle& manager, const char* name, DWORD access, const InstallLog& log)
{
    ScHandle service(OpenServiceA(manager.get(), name, access));
    if (!service) LogFailure(log, "OpenService", GetLastError(), name);
    return service;
}

} // namespace velmora
