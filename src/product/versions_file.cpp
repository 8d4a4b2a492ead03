#include "product/versions_file.h"

#include "framework/export_boundary.h"
#include "framework/path_helpers.h"
#include "framework/property.h"
#include "framework/text.h"
#include "product/installation_id.h"

#include <cstring>

namespace velmora
{
bool BuildVersionsFilePath(const char* directory, char (&path)[MAX_PATH])
{
    path[0] = '\0';
    if (!directory) return false;
    size_t length = std::strlen(directory);
    if (HasTrailingSeparator(directory)) --length;
    if (length + sizeof(kVersionsFileName) > MAX_PATH) return false;
    std::memcpy(path, directory, length);
    std::memcpy(path + length, kVersionsFileName, sizeof(kVersionsFileName));
    return true;
}

DWORD ReadSettingsText(const char* versionsFile, const char* key, char* buffer, DWORD size)
{
    return GetPrivateProfileStringA(kSettingsSection, key, "", buffer, size, versionsFile);
}

namespace
{
bool WriteSettings(const char* versionsFile, const char* key, const char* value)
{
    return WritePrivateProfileStringA(kSettingsSection, key, value, versionsFile) != FALSE;
}

bool WriteSettings(const char* versionsFile, const char* key, const char* value, const InstallLog& log)
{
    if (WriteSettings(versionsFile, key, value)) return true;
    LogFailure(log, "WritePrivateProfileString", GetLastError(), versionsFile);
    return false;
}

// A present file keeps its id, or has the id of the older key moved to the current one (`attributes`
// as read for the file). 0 when the file holds an id afterwards, 3 when a write failed or was refused,
// -1 when it holds none.
int KeepOrMoveInstallId(const char* versionsFile, DWORD attributes, const InstallLog& log)
{
    char id[kInstallIdSize];
    if (ReadSettingsText(versionsFile, kInstallIdKey, id) > 0) return 0;
    if (ReadSettingsText(versionsFile, kInstallNameKey, id) == 0) return -1;
    if (RefusedAsLink(log, versionsFile, attributes)) return 3;
    if (!WriteSettings(versionsFile, kInstallIdKey, id, log)) return 3;
    // Both keys stay when this fails; the next call finds the id and leaves the file alone.
    if (!WriteSettings(versionsFile, kInstallNameKey, nullptr, log)) return 3;
    return 0;
}

// Puts the id of INSTALL_DIR's versions file into TAVIK_INSTALL_ID; the file is only read.
UINT ReportStoredInstallId(const InstallLog& log)
{
    PropertyValue installDir;
    if (UINT read = ReadProperty(log, kInstallDirProperty, installDir)) return read;

    // Built before the separator goes: the builder removes it from its own copy.
    char versionsFile[MAX_PATH];
    bool fits = BuildVersionsFilePath(installDir.c_str(), versionsFile);
    RemoveOneTrailingSeparator(installDir.data());
    if (!IsDirectoryPath(installDir.c_str())) return ERROR_SUCCESS;
    // A directory too long for the file's path holds no file that we could read.
    if (!fits || !IsFilePath(versionsFile)) return ERROR_SUCCESS;

    char id[kInstallIdSize];
    if (ReadSettingsText(versionsFile, kInstallIdKey, id) == 0 &&
        ReadSettingsText(versionsFile, kInstallNameKey, id) == 0)
        return ERROR_SUCCESS;
    return WriteProperty(log, kInstallIdProperty, id);
}
} // namespace
} // namespace velmora

using namespace velmora;

namespace
{
int InitInstallation(const char* installDir, int enable, const InstallLog& log)
{
    if (enable == 0) return 1; // asked to do nothing
    if (!installDir)
    {
        LogRejected(log, "installation directory", "null pointer");
        return 1;
    }
    // A directory of MAX_PATH characters or more cannot be named to the system: it does not exist
    // for us, as for GetFileAttributesA.
    char directory[MAX_PATH];
    if (!CopyText(directory, installDir))
    {
        LogRejected(log, "installation directory", "too long", installDir);
        return 2;
    }
    RemoveOneTrailingSeparator(directory);
    if (!IsDirectoryPath(directory))
    {
        LogLine(log, "finding the installation directory failed: %s", installDir);
        return 2;
    }

    // An existing directory too long to hold the file's path (over 240 characters): the id cannot
    // be written, which is the failed write.
    char versionsFile[MAX_PATH];
    if (!BuildVersionsFilePath(installDir, versionsFile))
    {
        LogLine(log, "building the versions file path failed (too long): %s", installDir);
        return 3;
    }

    // Read once: whether the file is there, and whether it is a link or junction that a write would
    // follow (a dangling one too: its own attributes are there).
    DWORD attributes = GetFileAttributesA(versionsFile);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        int kept = KeepOrMoveInstallId(versionsFile, attributes, log);
        if (kept >= 0) return kept;
    }
    if (RefusedAsLink(log, versionsFile, attributes)) return 3;
    char id[kInstallIdSize];
    GenerateInstallationId(id);
    return WriteSettings(versionsFile, kInstallIdKey, id, log) ? 0 : 3;
}
} // namespace

VELMORA_EXPORT int WINAPI InitTavikInstallation(const char* installDir, int enable)
{
    return GuardExport(VELMORA_INIT_WRITE_FAILED, InitInstallation, installDir, enable,
                       DebugTrace("InitTavikInstallation"));
}

VELMORA_EXPORT UINT WINAPI GetInstallIdFromVersionsIni(MSIHANDLE session)
{
    return RunSessionAction(session, "GetInstallIdFromVersionsIni", ReportStoredInstallId);
}
