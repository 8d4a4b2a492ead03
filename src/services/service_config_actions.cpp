// The session-action forms of the service query and deletion.
#include "framework/export_boundary.h"
#include "framework/property.h"
#include "services/service_config.h"
#include "services/service_text.h"

namespace velmora
{
namespace
{

// CustomActionData: a service name, ';', and the property that receives the account.
UINT ReportServiceAccount(const InstallLog& log)
{
    PropertyValue data;
    UINT result = ReadProperty(log, kCustomActionData, data);
    if (result != ERROR_SUCCESS) return result;
    const char* serviceName = nullptr;
    const char* propertyName = nullptr;
    if (!SplitServiceAndProperty(data.data(), serviceName, propertyName))
    {
        LogLine(log, "CustomActionData is no service name, ';' and property name: \"%s\"", data.c_str());
        return ERROR_SUCCESS;
    }
    QVTServiceConfig config;
    if (!QueryConfig(serviceName, config, log))
    {
        LogLine(log, "querying the service failed, property %s not written: %s", propertyName, serviceName);
        return ERROR_SUCCESS; // the property stays as it was
    }
    return WriteProperty(log, propertyName, config.accountName);
}

// CustomActionData: the service name. The deletion's outcome is not reported.
UINT DeleteNamedService(const InstallLog& log)
{
    PropertyValue data;
    UINT result = ReadProperty(log, kCustomActionData, data);
    if (result != ERROR_SUCCESS) return result;
    if (!DeleteByName(data.c_str(), log)) LogLine(log, "deleting the service failed: %s", data.c_str());
    return ERROR_SUCCESS;
}
} // namespace
} // namespace velmora

using namespace velmora;

VELMORA_EXPORT UINT WINAPI QueryServiceConfigExt(MSIHANDLE session)
{
    return RunSessionAction(session, "QueryServiceConfigExt", ReportServiceAccount);
}

VELMORA_EXPORT UINT WINAPI DeleteServiceExt(MSIHANDLE session)
{
    return RunSessionAction(session, "DeleteServiceExt", DeleteNamedService);
}
