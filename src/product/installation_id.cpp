#include "product/installation_id.h"

#include "framework/export_boundary.h"
#include "framework/property.h"
#include "framework/text.h"
#include "product/versions_file.h"

namespace velmora
{
bool FormatInstallationId(const char* computerName, const SYSTEMTIME& utc, char (&id)[kInstallIdSize])
{
    return Format(id, kInstallIdFormat, computerName, utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
                  utc.wSecond, utc.wMilliseconds);
}

void GenerateInstallationId(char (&id)[kInstallIdSize])
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    if (GetComputerNameA(name, &size))
    {
        // The lstrlenA call below relies on a terminator within the buffer.
        name[MAX_COMPUTERNAME_LENGTH] = '\0';
        CharUpperBuffA(name, lstrlenA(name));
    }
    else
        CopyText(name, kUnknownComputerName);

    SYSTEMTIME utc = {};
    GetSystemTime(&utc);
    // At most 15 + 1 + 8 + 1 + 9 characters (a year has at most 5 digits): always fits.
    FormatInstallationId(name, utc, id);
}
} // namespace velmora

using namespace velmora;

namespace
{
UINT PutNewInstallId(const InstallLog& log)
{
    char id[kInstallIdSize];
    GenerateInstallationId(id);
    // A failed write becomes the action's result, so it is logged here with the property's name
    // and again by RunSessionAction.
    return WriteProperty(log, kInstallIdProperty, id);
}
} // namespace

VELMORA_EXPORT UINT WINAPI GenerateTavikInstallationId(MSIHANDLE session)
{
    return RunSessionAction(session, "GenerateTavikInstallationId", PutNewInstallId);
}
