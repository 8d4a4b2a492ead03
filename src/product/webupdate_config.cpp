#include "product/webupdate_config.h"

#include "framework/export_boundary.h"
#include "framework/path_helpers.h"
#include "framework/property.h"
#include "framework/text.h"
#include "system/file_lists.h"

namespace velmora
{
namespace
{
constexpr char kSetupSection[] = "zrk_setup";
constexpr char kVersionsSection[] = "Versions";
constexpr char kSetupDisplayName[] = "QVT Tavik Setup";

DWORD WriteValue(const char* section, const char* key, const char* value, const char* file)
{
    if (WritePrivateProfileStringA(section, key, value, file)) return ERROR_SUCCESS;
    // A failed write must not read as success, even when the system left no code.
    DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

UINT CreateConfigInNetupdateDir(const InstallLog& log, const char* directory, const char* setupFileName,
                                const char* version)
{
    // No directory at all would put the file at the root of the current drive.
    if (!*directory)
    {
        LogLine(log, "TAVIK_NETUPDATE_DIR is empty");
        return ERROR_CANNOT_MAKE;
    }
    char file[MAX_PATH];
    // The value as read: a trailing separator gives a doubled one, which the system reads as one.
    if (!Format(file, "%s\\%s", directory, kWebupdateConfigName))
    {
        LogLine(log, "path of %s too long: %s", kWebupdateConfigName, directory);
        return kPathTooLong;
    }

    char existing[MAX_PATH];
    CopyText(existing, directory); // fits: it is shorter than the file's path
    RemoveOneTrailingSeparator(existing);
    if (!IsDirectoryPath(existing) && !CreateDirectoryList(directory, log)) return ERROR_CANNOT_MAKE;
    // A link or junction in the file's place would take the write elsewhere: the file cannot be made.
    if (RefusedAsLink(log, file)) return ERROR_CANNOT_MAKE;
    DWORD error = WriteWebupdateConfig(file, setupFileName, version);
    if (error) LogFailure(log, "WritePrivateProfileString", error, file);
    return error;
}
} // namespace

DWORD WriteWebupdateConfig(const char* configFile, const char* setupFileName, const char* version)
{
    if (DWORD error = WriteValue(kSetupSection, "Name", kSetupDisplayName, configFile)) return error;
    if (DWORD error = WriteValue(kSetupSection, "Path", setupFileName, configFile)) return error;
    return WriteValue(kVersionsSection, kSetupSection, version, configFile);
}
} // namespace velmora

using namespace velmora;

namespace
{
UINT CreateConfigFromProperties(const InstallLog& log)
{
    PropertyValue version, setupFileName, directory;
    if (UINT result = ReadProperty(log, kVersionProperty, version)) return result;
    if (UINT result = ReadProperty(log, kInstallFileNameProperty, setupFileName)) return result;
    if (UINT result = ReadProperty(log, "TAVIK_NETUPDATE_DIR", directory)) return result;
    return CreateConfigInNetupdateDir(log, directory.c_str(), setupFileName.c_str(), version.c_str());
}
} // namespace

VELMORA_EXPORT UINT WINAPI CreateWebupdateCfg(MSIHANDLE session)
{
    return RunSessionAction(session, "CreateWebupdateCfg", CreateConfigFromProperties);
}
