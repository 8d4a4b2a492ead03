// The session-action forms of the service query and deletion.
#include "framework/property.h"
#include "services/service_config.h"
#include "services/service_text.h"

namespace velmora
{
namespace
{

// CustomActionData: a service name, ';', and the property that receives the account.
UINT ReportServiceAccount(MSIHANDLE session)
{
    PropertyValue data;
    UINT result = ReadProperty(session, kCustomActionData, data);
    if (result != ERROR_SUCCESS) return result;
    const char* serviceName = nullptr;
    const char* propertyName = nullptr;
    if (!SplitServiceAndProperty(data.data(), serviceName, propertyName)) return ERROR_SUCCESS;
    QVTServiceConfig config;
    if (!QVTQueryServiceConfig(serviceName, &config)) return ERROR_SUCCESS; // the property stays as it was
    return WriteProperty(session, propertyName, config.accountName);
}

// CustomActionData: the service name. The deletion's outcome is not reported.
UINT DeleteNamedService(MSIHANDLE session)
{
    PropertyValue data;
    UINT result = ReadProperty(session, kCustomActionData, data);
    if (result != ERROR_SUCCESS) return result;
    QVTDeleteService(data.c_str());
    return ERROR_SUCCESS;
}
} // namespace
} // namespace velmora

using namespace velmora;

VELMORA_EXPORT UINT WINAPI QueryServiceConfigExt(MSIHANDLE session)
{
    return RunSessionAction(session, [&] { return ReportServiceAccount(session); });
}

VELMORA_EXPORT UINT WINAPI DeleteServiceExt(MSIHANDLE session)
{
    return RunSessionAction(session, [&] { return DeleteNamedService(session); });
}
