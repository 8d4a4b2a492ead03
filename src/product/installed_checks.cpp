// The setup's questions about installed files, answered in installer properties.
#include "framework/export_boundary.h"
#include "framework/file_version.h"
#include "framework/path_helpers.h"
#include "framework/property.h"
#include "framework/text.h"

namespace velmora
{
namespace
{
constexpr char kInstalledProductName[] = "TAVIK_INSTALLED_PRODUCT_NAME";
constexpr char kUnreadableProductName[] = "0";
constexpr int kProductNameBuffer = 256;

// Directory, one separator and the file name; false when that would not fit a path buffer.
bool JoinInstallDirFile(const char* directory, const char* fileName, char (&path)[MAX_PATH])
{
    char copy[MAX_PATH];
    if (!CopyText(copy, directory)) return false;
    RemoveOneTrailingSeparator(copy);
    return Format(path, "%s\\%s", copy, fileName);
}

// Writes "True" into `property` when the file `fileName` lies in "INSTALL_DIR", else "False".
UINT ReportInstallDirFile(const InstallLog& log, const char* fileName, const char* property)
{
    PropertyValue installDir;
    if (UINT result = ReadProperty(log, "INSTALL_DIR", installDir)) return result;
    // A path too long for Windows' path buffer names no file we could find.
    char path[MAX_PATH];
    bool present = JoinInstallDirFile(installDir.c_str(), fileName, path) && IsFilePath(path);
    return WriteProperty(log, property, present ? "True" : "False");
}

UINT ReportInstalledProductName(const InstallLog& log)
{
    PropertyValue programPath;
    if (UINT result = ReadProperty(log, kCustomActionData, programPath)) return result;
    // Zeroed: whatever the copy leaves, no stack byte reaches the property.
    char productName[kProductNameBuffer] = {};
    // An empty name tells the setup as little as none: both read as "0".
    bool readable = CopyFileProductName(log, programPath.c_str(), productName, kProductNameBuffer) &&
                    productName[0] != '\0';
    return WriteProperty(log, kInstalledProductName, readable ? productName : kUnreadableProductName);
}
} // namespace

} // namespace velmora

using namespace velmora;

VELMORA_EXPORT UINT WINAPI CheckIfTavikIsInstalled(MSIHANDLE session)
{
    return RunSessionAction(session, "CheckIfTavikIsInstalled", ReportInstalledProductName);
}

VELMORA_EXPORT UINT WINAPI CheckIfTavikDirExists(MSIHANDLE session)
{
    return RunSessionAction(session, "CheckIfTavikDirExists", ReportInstallDirFile, "Tavik.exe",
                            "TAVIK_DIR_EXISTS");
}

VELMORA_EXPORT UINT WINAPI CheckIfOfficeAddinsAreInstalled(MSIHANDLE session)
{
    return RunSessionAction(session, "CheckIfOfficeAddinsAreInstalled", ReportInstallDirFile,
                            "TavikAddin32.dll", "TAVIK_OFFICE_ADDINS_INSTALLED");
}
