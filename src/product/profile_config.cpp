#include "product/profile_config.h"

#include "framework/export_boundary.h"
#include "framework/install_log.h"
#include "framework/path_helpers.h"
#include "framework/text.h"
#include "product/installation_id.h"
#include "product/versions_file.h"

#include <shlobj.h>

#include <cstring>

namespace velmora
{
namespace
{
// The default profile's configuration file of an installation with a single profile.
// Each way out names the step that found nothing, with the value it worked on, in the wording of the
// network-update preparation.
bool FindDefaultProfileConfig(const char* installDir, char (&configFile)[MAX_PATH], const InstallLog& log)
{
    char directory[MAX_PATH];
    if (!CopyText(directory, installDir)) // too long to name a directory
    {
        LogLine(log, "finding the installation directory failed (too long): %s", installDir);
        return false;
    }
    RemoveOneTrailingSeparator(directory);
    if (!IsDirectoryPath(directory))
    {
        LogLine(log, "finding the installation directory failed: %s", directory);
        return false;
    }

    char versionsFile[MAX_PATH];
    if (!BuildVersionsFilePath(directory, versionsFile) || !IsFilePath(versionsFile))
    {
        LogLine(log, "finding the versions file in the installation directory failed: %s", directory);
        return false;
    }
    char id[kInstallIdSize];
    if (ReadSettingsText(versionsFile, kInstallIdKey, id) == 0)
    {
        LogLine(log, "reading the installation id failed: %s", versionsFile);
        return false;
    }
    // An id that is no plain name could lead the file's name out of its folder: it is no id.
    if (!IsPlainNamePart(id))
    {
        LogLine(log, "reading the installation id failed (no plain name): %s", versionsFile);
        return false;
    }
    // Several profiles: there is no single data directory to give.
    if (ReadProfileCount(versionsFile) > 0)
    {
        LogLine(log, "finding the default profile failed (several profiles): %s", versionsFile);
        return false;
    }

    char folder[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE))
    {
        LogFailure(log, "SHGetSpecialFolderPath(CSIDL_COMMON_APPDATA)", GetLastError());
        return false;
    }
    RemoveOneTrailingSeparator(folder);
    if (!Format(configFile, kDefaultProfileConfigFormat, folder, id, kDefaultProfileNamePart))
    {
        LogLine(log, "building the profile configuration path failed (too long): %s", folder);
        return false;
    }
    if (IsFilePath(configFile)) return true;
    LogLine(log, "finding the profile configuration failed: %s", configFile);
    return false;
}

BOOL DefaultProfileDataDir(const char* installDir, char* buffer, int size, const InstallLog& log)
{
    // A size that is not positive describes no buffer that could be written.
    if (!installDir || !buffer || size <= 0)
    {
        LogRejected(log, installDir ? "buffer" : "installation directory",
                    !installDir || !buffer ? "null pointer" : "size not positive");
        return FALSE;
    }
    char configFile[MAX_PATH];
    if (!FindDefaultProfileConfig(installDir, configFile, log)) return FALSE;

    DWORD copied = GetPrivateProfileStringA(kSettingsSection, kDataPathKey, "", buffer,
                                            static_cast<DWORD>(size), configFile);
    if (copied == 0)
    {
        LogLine(log, "reading DataPath failed: %s", configFile);
        return FALSE;
    }
    RemoveOneTrailingSeparator(buffer);
    if (!IsDirectoryPath(buffer))
    {
        LogLine(log, "finding the data directory failed: %s", buffer);
        return FALSE;
    }
    size_t length = std::strlen(buffer);
    if (length > 0 && !HasTrailingSeparator(buffer) && static_cast<long long>(length) + 2 <= size)
    {
        buffer[length] = '\\';
        buffer[length + 1] = '\0';
    }
    return TRUE;
}
} // namespace

int ReadProfileCount(const char* versionsFile)
{
    return static_cast<int>(GetPrivateProfileIntA(kSettingsSection, kProfileCountKey, 0, versionsFile));
}
} // namespace velmora

using namespace velmora;

VELMORA_EXPORT BOOL WINAPI GetTavikDefaultProfileDataDir(const char* installDir, char* buffer, int size)
{
    return GuardExport(FALSE, DefaultProfileDataDir, installDir, buffer, size,
                       DebugTrace("GetTavikDefaultProfileDataDir"));
}

VELMORA_EXPORT int WINAPI GetTavikDefaultProfileDataDirExt(const char* installDir, char* buffer, int size)
{
    return InvertedResult(GuardExport(FALSE, DefaultProfileDataDir, installDir, buffer, size,
                                      DebugTrace("GetTavikDefaultProfileDataDirExt")));
}
