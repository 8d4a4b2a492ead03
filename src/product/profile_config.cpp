#include "product/profile_config.h"

#include "framework/path_helpers.h"
#include "framework/results.h"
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
bool FindDefaultProfileConfig(const char* installDir, char (&configFile)[MAX_PATH])
{
    char directory[MAX_PATH];
    if (!CopyText(directory, installDir)) return false; // too long to name a directory
    RemoveOneTrailingSeparator(directory);
    if (!IsDirectoryPath(directory)) return false;

    char versionsFile[MAX_PATH];
    if (!BuildVersionsFilePath(directory, versionsFile) || !FileExists(versionsFile)) return false;
    char id[kInstallIdSize];
    // An id that is no plain name could lead the file's name out of its folder: it is no id.
    if (ReadSettingsText(versionsFile, kInstallIdKey, id) == 0 || !IsPlainNamePart(id)) return false;
    // Several profiles: there is no single data directory to give.
    if (ReadProfileCount(versionsFile) > 0) return false;

    char folder[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE)) return false;
    RemoveOneTrailingSeparator(folder);
    if (!Format(configFile, kDefaultProfileConfigFormat, folder, id, kDefaultProfileNamePart)) return false;
    return FileExists(configFile) != FALSE;
}

BOOL DefaultProfileDataDir(const char* installDir, char* buffer, int size)
{
    // A size that is not positive describes no buffer that could be written.
    if (!installDir || !buffer || size <= 0) return FALSE;
    char configFile[MAX_PATH];
    if (!FindDefaultProfileConfig(installDir, configFile)) return FALSE;

    DWORD copied = GetPrivateProfileStringA(kSettingsSection, kDataPathKey, "", buffer,
                                            static_cast<DWORD>(size), configFile);
    if (copied == 0) return FALSE;
    RemoveOneTrailingSeparator(buffer);
    if (!IsDirectoryPath(buffer)) return FALSE;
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
    return GuardExport(FALSE, [&] { return DefaultProfileDataDir(installDir, buffer, size); });
}

VELMORA_EXPORT int WINAPI GetTavikDefaultProfileDataDirExt(const char* installDir, char* buffer, int size)
{
    return InvertedResult(GetTavikDefaultProfileDataDir(installDir, buffer, size));
}
