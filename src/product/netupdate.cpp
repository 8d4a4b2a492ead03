#include "product/netupdate.h"

#include "framework/export_boundary.h"
#include "framework/path_helpers.h"
#include "framework/property.h"
#include "framework/text.h"
#include "framework/unique_any.h"
#include "product/profile_config.h"
#include "product/versions_file.h"
#include "product/webupdate_config.h"

#include <shlobj.h>
#include <wtsapi32.h>

#include <cstring>

namespace velmora
{
namespace
{
constexpr char kProgressProperty[] = "NETUPDEBUG";
constexpr char kDefaultProfileDisplayName[] = "Standardprofil";
constexpr char kProfileConfigFormat[] = "%s\\tavik_%s_%s.ini";
constexpr char kWorkstationConfigFormat[] = "%s\\tavik_%s_%s_%s.ini";
constexpr char kAnyWorkstation[] = "%CN%";
constexpr char kSummaryFormat[] = "8_FinishedPrep_FailedProfiles: %d of %d.";
constexpr char kSingleProfileSummaryFormat[] = "8_FinishedPrep_FailedProfiles: %d of 1.";
constexpr size_t kNetupdateInstallIdSize = 128;
constexpr size_t kComputerNameSize = 256;
constexpr size_t kSectionNameSize = 16;
// "Profile%d" fits its 16 characters for numbers of up to eight digits.
constexpr int kMaxProfileCount = 99999999;

void FreeWtsMemory(char* p)
{
    WTSFreeMemory(p);
}
using WtsText = UniqueAny<char*, FreeWtsMemory>;

// The last error of a failed call; a call that failed without one must not read as success.
DWORD LastErrorOr(DWORD fallback)
{
    DWORD error = GetLastError();
    return error ? error : fallback;
}

// Appends a backslash when the text lacks a trailing separator and has room for it.
void AppendSeparator(char (&path)[MAX_PATH])
{
    velmora::AppendSeparator(path, static_cast<int>(sizeof path));
}

// Everything the per-profile step shares.
struct Netupdate
{
    InstallLog log;
    const char* setupProgram;  // "AI_SETUPEXEPATH"
    const char* version;       // "TAVIK_VERSION"
    const char* setupFileName; // "INSTALL_FILENAME"
    char installId[kNetupdateInstallIdSize];
    char configDir[MAX_PATH];
    char computerName[kComputerNameSize];
    bool perWorkstation;
    bool workstationFileNamed; // the name can be part of a file name: its own file is looked for

    void Report(const char* value) const { WriteProperty(log, kProgressProperty, value); }
    // Logs a step that failed without a failed Windows call, and the value it worked on; returns
    // `result`, the step's own code. The verdict comes first: a cut line still says what failed.
    UINT Fail(const char* step, const char* value, UINT result, const char* reason = nullptr) const
    {
        if (reason)
            LogLine(log, "%s failed (%s): %s", step, reason, value);
        else
            LogLine(log, "%s failed: %s", step, value);
        return result;
    }
    // Logs a failed Windows call with its error and the path it worked on; returns `result`.
    UINT CallFailed(const char* call, DWORD error, const char* path, UINT result) const
    {
        LogFailure(log, call, error, path);
        return result;
    }
};

// The remote client's name when the process runs in a remote desktop session, else the local
// computer's name in upper case, else "LOCAL".
void SettleComputerName(char (&name)[kComputerNameSize], const InstallLog& log)
{
    if (GetSystemMetrics(SM_REMOTESESSION))
    {
        WtsText client;
        DWORD bytes = 0;
        if (!WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientName,
                                         client.put(), &bytes))
            LogFailure(log, "WTSQuerySessionInformation(WTSClientName)", GetLastError());
        else if (client && *client.get() && CopyText(name, client.get()))
            return;
    }
    DWORD size = kComputerNameSize;
    if (GetComputerNameA(name, &size))
    {
        name[kComputerNameSize - 1] = '\0';
        CharUpperBuffA(name, static_cast<DWORD>(lstrlenA(name)));
    }
    else
        CopyText(name, "LOCAL");
}

// "CfgStorageDir", or the common application-data folder's product subfolder; 0, or the result
// that ends the action.
UINT SettleConfigDirectory(const Netupdate& run, const char* versionsFile, char (&dir)[MAX_PATH])
{
    ReadSettingsText(versionsFile, kCfgStorageDirKey, dir);
    if (*dir)
    {
        AppendSeparator(dir);
        return ERROR_SUCCESS;
    }
    if (!SHGetSpecialFolderPathA(nullptr, dir, CSIDL_COMMON_APPDATA, FALSE))
    {
        LogFailure(run.log, "SHGetSpecialFolderPath(CSIDL_COMMON_APPDATA)", GetLastError());
        return LastErrorOr(ERROR_FUNCTION_FAILED); // the line keeps the last error
    }
    AppendSeparator(dir);
    size_t length = std::strlen(dir);
    if (length + sizeof(kProfileConfigFolder) > sizeof dir)
        return run.Fail("building the configuration directory", dir, kPathTooLong, "too long");
    std::memcpy(dir + length, kProfileConfigFolder, sizeof(kProfileConfigFolder));
    return ERROR_SUCCESS;
}

// The profile's configuration file; per workstation the own file, when present, else the one for
// every workstation. 0, or kPathTooLong.
UINT BuildProfileConfigPath(const Netupdate& run, const char* namePart, char (&path)[MAX_PATH])
{
    if (!run.perWorkstation)
        return Format(path, kProfileConfigFormat, run.configDir, run.installId, namePart) ? ERROR_SUCCESS
                                                                                          : kPathTooLong;
    // A name too long for the path cannot be a file of this workstation's.
    if (run.workstationFileNamed &&
        Format(path, kWorkstationConfigFormat, run.configDir, run.installId, namePart, run.computerName) &&
        IsFilePath(path))
        return ERROR_SUCCESS;
    return Format(path, kWorkstationConfigFormat, run.configDir, run.installId, namePart, kAnyWorkstation)
               ? ERROR_SUCCESS
               : kPathTooLong;
}

UINT PrepareProfile(const Netupdate& run, const char* displayName, const char* namePart)
{
    char configFile[MAX_PATH];
    if (UINT result = BuildProfileConfigPath(run, namePart, configFile))
        return run.Fail("building the profile configuration path", displayName, result, "too long");
    run.Report("4_ConfigPathBuilt");
    run.Report(configFile);
    if (!IsFilePath(configFile))
        return run.Fail("finding the profile configuration", configFile, ERROR_FILE_NOT_FOUND);
    run.Report("4_ConfigExists");
    run.Report("5_DataDirRead");

    char dataDir[MAX_PATH];
    if (GetPrivateProfileStringA(kSettingsSection, kDataPathKey, "", dataDir, sizeof dataDir, configFile) ==
        0)
        return run.Fail("reading DataPath", configFile, ERROR_PATH_NOT_FOUND);
    RemoveOneTrailingSeparator(dataDir);
    if (!IsDirectoryPath(dataDir))
        return run.Fail("finding the data directory", dataDir, ERROR_PATH_NOT_FOUND);
    run.Report("5_DataDirExists");
    run.Report("6_CreateWebUpdateConfigFile");

    // The copy goes into the "webupdate" folder and nowhere else: a name that could lead out of it
    // (a separator, a drive, "." or "..") is refused before anything is created.
    if (!IsPlainFileName(run.setupFileName))
        return run.Fail("taking INSTALL_FILENAME", run.setupFileName, ERROR_INVALID_NAME,
                        "no plain file name");

    // Every path is settled before anything is created, so one that does not fit leaves no trace.
    char folder[MAX_PATH], webupdateConfig[MAX_PATH], setupCopy[MAX_PATH];
    if (!Format(folder, "%s\\webupdate", dataDir))
        return run.Fail("building the webupdate folder path", dataDir, kPathTooLong, "too long");
    char folderWithSeparator[MAX_PATH];
    CopyText(folderWithSeparator, folder);
    AppendSeparator(folderWithSeparator);
    if (!Format(webupdateConfig, "%s%s", folderWithSeparator, kWebupdateConfigName) ||
        !Format(setupCopy, "%s%s", folderWithSeparator, run.setupFileName))
        return run.Fail("building the paths in the webupdate folder", folder, kPathTooLong, "too long");

    // The data directory is the user's: the folder and both files must be what they name, not a link
    // or junction that leads the elevated writes elsewhere. Each refusal is a file that cannot be made.
    DWORD folderAttributes;
    switch (CreateDirectoryTree(folder, &folderAttributes))
    {
    case DirectoryOutcome::Exists:
        break;
    case DirectoryOutcome::CallFailed:
        return run.CallFailed("CreateDirectory", GetLastError(), folder, ERROR_CANNOT_MAKE);
    default: // a relative data directory whose first directory has gone in the meantime
        return run.Fail("creating the webupdate folder", folder, ERROR_CANNOT_MAKE);
    }
    if (RefusedAsLink(run.log, folder, folderAttributes) || RefusedAsLink(run.log, webupdateConfig))
        return ERROR_CANNOT_MAKE;
    if (DWORD error = WriteWebupdateConfig(webupdateConfig, run.setupFileName, run.version))
        return run.CallFailed("WritePrivateProfileString", error, webupdateConfig, error);
    run.Report("6_WebUpdateConfigFileCreated");
    run.Report("7_CopyInstaller");
    run.Report(run.setupProgram);

    if (RefusedAsLink(run.log, setupCopy)) return ERROR_CANNOT_MAKE;
    if (!CopyFileA(run.setupProgram, setupCopy, FALSE))
    {
        char copy[2 * MAX_PATH + 4];
        FormatBounded(copy, sizeof copy, "%s > %s", run.setupProgram, setupCopy); // fits: two paths
        LogFailure(run.log, "CopyFile", GetLastError(), copy);
        return LastErrorOr(ERROR_FUNCTION_FAILED); // the line keeps the last error
    }
    run.Report("7_Done_Profile");
    run.Report(displayName);
    return ERROR_SUCCESS;
}

// The profiles of the versions file, one after the other; the result of the last one that ran.
UINT PrepareProfiles(const Netupdate& run, const char* versionsFile, int profileCount)
{
    char summary[256];
    UINT last = ERROR_SUCCESS;
    if (profileCount <= 0)
    {
        run.Report("4_ProfileCountEqZero");
        last = PrepareProfile(run, kDefaultProfileDisplayName, kDefaultProfileNamePart);
        int failed = last != ERROR_SUCCESS ? 1 : 0;
        if (profileCount == 0)
            Format(summary, kSingleProfileSummaryFormat, failed);
        else
            Format(summary, kSummaryFormat, failed, profileCount);
    }
    else
    {
        run.Report("4_ProfileCountLarger0");
        int failed = 0;
        for (int n = 1; n <= profileCount; ++n)
        {
            char section[kSectionNameSize];
            char name[kProfileNameSize];
            Format(section, kProfileSectionFormat, n); // fits: the count has at most eight digits
            if (GetPrivateProfileStringA(section, kProfileNameKey, "", name, sizeof name, versionsFile) == 0)
            {
                run.Fail("reading the profile's Name", section, ERROR_SUCCESS);
                ++failed; // a profile without a name counts, but does not change the result
                continue;
            }
            char namePart[kProfileNameSize];
            BuildProfileNamePart(name, namePart);
            run.Report("4_ProfileNameBuilt");
            last = PrepareProfile(run, name, namePart);
            if (last != ERROR_SUCCESS) ++failed;
        }
        Format(summary, kSummaryFormat, failed, profileCount);
    }
    run.Report(summary);
    return last;
}

UINT Prepare(const InstallLog& log)
{
    Netupdate run = {};
    run.log = log;
    run.Report("PrepareStarted");
    PropertyValue installDir, setupProgram, version, setupFileName;
    if (UINT result = ReadProperty(log, kInstallDirProperty, installDir)) return result;
    if (UINT result = ReadProperty(log, "AI_SETUPEXEPATH", setupProgram)) return result;
    if (UINT result = ReadProperty(log, kVersionProperty, version)) return result;
    if (UINT result = ReadProperty(log, kInstallFileNameProperty, setupFileName)) return result;
    run.setupProgram = setupProgram.c_str();
    run.version = version.c_str();
    run.setupFileName = setupFileName.c_str();
    run.Report("0_PropertiesRead");

    char directory[MAX_PATH];
    if (!CopyText(directory, installDir.c_str())) // too long to be one
        return run.Fail("finding the installation directory", installDir.c_str(), ERROR_PATH_NOT_FOUND,
                        "too long");
    RemoveOneTrailingSeparator(directory);
    if (!IsDirectoryPath(directory))
        return run.Fail("finding the installation directory", directory, ERROR_PATH_NOT_FOUND);
    run.Report("1_Validated");

    char versionsFile[MAX_PATH];
    if (!BuildVersionsFilePath(directory, versionsFile) || !IsFilePath(versionsFile))
        return run.Fail("finding the versions file in the installation directory", directory,
                        ERROR_FILE_NOT_FOUND);
    if (ReadSettingsText(versionsFile, kInstallIdKey, run.installId) == 0)
        return run.Fail("reading the installation id", versionsFile, ERROR_BAD_CONFIGURATION);
    // The id is part of the configuration files' names: one that could lead them out of their folder
    // is no id.
    if (!IsPlainNamePart(run.installId))
        return run.Fail("reading the installation id", versionsFile, ERROR_BAD_CONFIGURATION,
                        "no plain name");
    int profileCount = ReadProfileCount(versionsFile);
    run.perWorkstation = GetPrivateProfileIntA(kSettingsSection, kSaveAppCfgPerWsKey, 0, versionsFile) != 0;
    if (UINT result = SettleConfigDirectory(run, versionsFile, run.configDir)) return result;
    // More profiles than section names can number is no installation we could prepare.
    if (profileCount > kMaxProfileCount)
        return run.Fail("reading ProfileCount", versionsFile, ERROR_BAD_CONFIGURATION, "more than 99999999");
    run.Report("2_iniRead");

    SettleComputerName(run.computerName, run.log);
    // The remote desktop client reports its name itself: one like "..\x" or "a:b" must not lead the
    // configuration file out of its folder or onto a stream.
    run.workstationFileNamed = IsPlainNamePart(run.computerName);
    if (run.perWorkstation && !run.workstationFileNamed)
        LogLine(run.log, "workstation's own configuration files not used: its name is no plain file name");
    run.Report("3_GotLocalComputerName");
    run.Report(run.computerName);
    run.Report("4_IfCountStart");
    return PrepareProfiles(run, versionsFile, profileCount);
}
} // namespace
} // namespace velmora

using namespace velmora;

VELMORA_EXPORT UINT WINAPI PrepareNetupdate(MSIHANDLE session)
{
    return RunSessionAction(session, "PrepareNetupdate", Prepare);
}
