#include "services/service_handles.h"

#include "framework/text.h"

namespace velmora
{

void TraceFailure(const char* format, DWORD value)
{
    DWORD error = GetLastError();
    char line[128];
    if (FormatBounded(line, sizeof line, format, static_cast<unsigned long>(value))) OutputDebugStringA(line);
    SetLastError(error);
}

ScHandle OpenManager(DWORD access)
{
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, access));
    if (!manager) TraceLastError("OpenSCManager failed, error code = %lu\n");
    return manager;
}

ScHandle OpenNamedService(const ScHandle& manager, const char* name, DWORD access)
{
    ScHandle service(OpenServiceA(manager.get(), name, access));
    if (!service) TraceLastError("OpenService failed, error code = %lu\n");
    return service;
}

} // namespace velmora
