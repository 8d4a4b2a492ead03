// The product-state exports on Wine's real clock, file system, INI functions, special folders and
// installer sessions: due date, installed-state checks, default profile's data directory, web-update
// configuration file and network-update preparation.
#include "../wine_helpers.h"

#include <shlobj.h>

#include <ctime>

using wine::IniValue;

namespace
{
using DueDateFn = BOOL(WINAPI*)(const char*);
using SessionFn = UINT(WINAPI*)(MSIHANDLE);
using DataDirFn = BOOL(WINAPI*)(const char*, char*, int);
using DataDirExtFn = int(WINAPI*)(const char*, char*, int);

// The local date `days` from now, as YYYYMMDD.
std::string LocalDate(int days)
{
    // Negative values go back in time. Adding whole 86400-second days moves the calendar date by
    // exactly `days` as long as the zone has no summer time.
    __time64_t t = _time64(nullptr) + static_cast<__time64_t>(days) * 86400;
    struct tm* local = _localtime64(&t);
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 3 become the year 2025 and month 4.
    return wine::DateText(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
}

// The buffer starts zeroed, so a failed lookup gives an empty string instead of stray bytes. FALSE
// asks for the path without creating the folder.
std::string CommonAppData()
{
    char folder[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    return folder;
}

// The name becomes part of a workstation's own profile file name, so it has to match what the
// export under test builds. "LOCAL" stands in when the system gives no name.
std::string UpperComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return "LOCAL";
    CharUpperA(name);
    return name;
}

// An installation id of this run, so that profile files of earlier runs never match.
std::string RunId(const char* what)
{
    // The id ends up in file names in the common data folder, which outlives a run. Process id and
    // tick count keep runs apart, e.g. "WINEP_312_90500" for "P".
    return std::string("WINE") + what + "_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(GetTickCount());
}
} // namespace

// Wine's server runs with TZ=UTC0 here, a zone without summer time; the rule that a day starts at
// 01:00 on the clock in summer is tested on the simulation.
WINE_CHECK(ProductState, DueDateAgainstTheRealClock)
{
    auto isPreDueDate = harness::exportOf<DueDateFn>("IsPreDueDate");
    auto isPreDueDateExt = harness::exportOf<SessionFn>("IsPreDueDateExt");
    if (!isPreDueDate || !isPreDueDateExt) return;
    EXPECT_TRUE(isPreDueDate(LocalDate(1).c_str()));
    // The due date itself no longer counts as before it: tomorrow gives TRUE, today already FALSE.
    EXPECT_FALSE(isPreDueDate(LocalDate(0).c_str()));
    EXPECT_FALSE(isPreDueDate(LocalDate(-1).c_str()));
    // The 64-bit conversion: past 2038, and up to the end of the year 3000.
    EXPECT_TRUE(isPreDueDate("20400101"));
    EXPECT_TRUE(isPreDueDate("30001231"));
    EXPECT_FALSE(isPreDueDate("30010102"));
    // In order: seven digits, nine digits, eight characters with dashes (so the length alone
    // cannot refuse it), month 0, day 0, a year before 1970, and no text.
    for (const char* bad : {"2025041", "202504011", "2025-4-1", "20250001", "20250400", "19600101", ""})
        EXPECT_FALSE(isPreDueDate(bad));
    EXPECT_FALSE(isPreDueDate(nullptr));

    // The session form returns 0 for either outcome and tells them apart by the property, which
    // becomes "True" for a date still ahead.
    harness::Session future({{"CustomActionData", LocalDate(2)}});
    EXPECT_EQ(0, isPreDueDateExt(future.handle()));
    EXPECT_TEXT("True", future.get("TAVIK_SHOW_DUEDATE_DLG"));
    // The property is filled beforehand to show that a past date leaves it untouched; an empty
    // property could not tell "not written" from "cleared".
    harness::Session past({{"CustomActionData", LocalDate(-3)}, {"TAVIK_SHOW_DUEDATE_DLG", "Earlier"}});
    EXPECT_EQ(0, isPreDueDateExt(past.handle()));
    EXPECT_TEXT("Earlier", past.get("TAVIK_SHOW_DUEDATE_DLG"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, isPreDueDateExt(0));
}

WINE_CHECK(ProductState, InstalledChecksOnRealFiles)
{
    auto installed = harness::exportOf<SessionFn>("CheckIfTavikIsInstalled");
    auto dirExists = harness::exportOf<SessionFn>("CheckIfTavikDirExists");
    auto addins = harness::exportOf<SessionFn>("CheckIfOfficeAddinsAreInstalled");
    if (!installed || !dirExists || !addins) return;

    // The name comes from the version resource of the file that CustomActionData points to.
    // Failing to find one is no error: the call still returns 0 and the property holds "0".
    harness::Session named({{"CustomActionData", harness::programDirectory() + "\\versioned.dll"}});
    EXPECT_EQ(0, installed(named.handle()));
    EXPECT_TEXT("TaVik Testprodukt", named.get("TAVIK_INSTALLED_PRODUCT_NAME"));
    std::string dir = harness::scratch("installed");
    harness::Session missing({{"CustomActionData", dir + "\\missing.exe"}});
    EXPECT_EQ(0, installed(missing.handle()));
    EXPECT_TEXT("0", missing.get("TAVIK_INSTALLED_PRODUCT_NAME"));
    // This file exists but has no version resource, a different way to fail than the missing file
    // above, with the same "0" as the answer.
    harness::writeFile(dir + "\\plain.exe", "no resource");
    harness::Session plain({{"CustomActionData", dir + "\\plain.exe"}});
    EXPECT_EQ(0, installed(plain.handle()));
    EXPECT_TEXT("0", plain.get("TAVIK_INSTALLED_PRODUCT_NAME"));

    // The program is a file; the add-in's name is taken by a directory.
    harness::writeFile(dir + "\\Tavik.exe", "x");
    CreateDirectoryA((dir + "\\TavikAddin32.dll").c_str(), nullptr);
    // The directory is given bare, with a backslash and with a slash, and each spelling must lead
    // to the same files. The add-in check must answer "False" although the name exists, because a
    // directory holds it.
    for (const std::string& installDir : {dir, dir + "\\", dir + "/"})
    {
        harness::Session s({{"INSTALL_DIR", installDir}});
        EXPECT_EQ(0, dirExists(s.handle()));
        EXPECT_EQ(0, addins(s.handle()));
        EXPECT_TEXT("True", s.get("TAVIK_DIR_EXISTS"));
        EXPECT_TEXT("False", s.get("TAVIK_OFFICE_ADDINS_INSTALLED"));
    }
    harness::Session elsewhere({{"INSTALL_DIR", dir + "\\nothing"}});
    EXPECT_EQ(0, dirExists(elsewhere.handle()));
    EXPECT_TEXT("False", elsewhere.get("TAVIK_DIR_EXISTS"));
}

// The lookup takes two steps: InstallId from the versions file in the install directory names a
// profile file in the common data folder, and DataPath in that file is the result. Both files must
// therefore carry the same id.
WINE_CHECK(ProductState, DefaultProfileDataDirectory)
{
    auto dataDir = harness::exportOf<DataDirFn>("GetTavikDefaultProfileDataDir");
    auto dataDirExt = harness::exportOf<DataDirExtFn>("GetTavikDefaultProfileDataDirExt");
    if (!dataDir || !dataDirExt) return;
    std::string install = harness::scratch("profile-install");
    std::string data = harness::scratch("profile-data");
    std::string id = RunId("P");
    harness::writeFile(install + "\\tavik_versions.ini", "[Settings]\r\nInstallId=" + id + "\r\n");
    std::string configDir = CommonAppData() + "\\QVT Systems\\ZRK TaVik";
    // CreateDirectoryA makes one level at a time, so the parent comes first. The results are
    // ignored because either folder may already exist.
    CreateDirectoryA((CommonAppData() + "\\QVT Systems").c_str(), nullptr);
    CreateDirectoryA(configDir.c_str(), nullptr);
    std::string config = configDir + "\\tavik_" + id + "_DefaultProfile.ini";
    harness::writeFile(config, "[Settings]\r\nDataPath=" + data + "\\\r\n");

    char buffer[MAX_PATH];
    EXPECT_TRUE(dataDir((install + "\\").c_str(), buffer, sizeof buffer));
    EXPECT_TEXT(data + "\\", std::string(buffer));
    // Exactly the directory and its terminator: no room for the backslash.
    EXPECT_TRUE(dataDir(install.c_str(), buffer, static_cast<int>(data.size() + 1)));
    // For a directory of 20 characters the size passed is 21: the text and its terminator fit, a
    // backslash would need 22. The call still succeeds and leaves the backslash out.
    EXPECT_TEXT(data, std::string(buffer));
    // The Ext form turns the result round: 0 for success, 1 for failure.
    EXPECT_EQ(0, dataDirExt(install.c_str(), buffer, sizeof buffer));

    // A DataPath naming a directory that does not exist is refused, even though the profile file
    // itself is readable.
    harness::writeFile(config, "[Settings]\r\nDataPath=" + data + "\\gone\r\n");
    EXPECT_FALSE(dataDir(install.c_str(), buffer, sizeof buffer));
    // DataPath is valid again, so the ProfileCount of 1 written next is the sole reason for the
    // failure that follows.
    harness::writeFile(config, "[Settings]\r\nDataPath=" + data + "\r\n");
    harness::writeFile(install + "\\tavik_versions.ini",
                       "[Settings]\r\nInstallId=" + id + "\r\nProfileCount=1\r\n");
    EXPECT_FALSE(dataDir(install.c_str(), buffer, sizeof buffer));
    EXPECT_EQ(1, dataDirExt(install.c_str(), buffer, sizeof buffer));
    // A negative count is treated like a missing one, and the default profile is used again.
    harness::writeFile(install + "\\tavik_versions.ini",
                       "[Settings]\r\nInstallId=" + id + "\r\nProfileCount=-1\r\n");
    EXPECT_TRUE(dataDir(install.c_str(), buffer, sizeof buffer));
    EXPECT_FALSE(dataDir(install.c_str(), nullptr, sizeof buffer));
    // The profile file lies outside the scratch directories, so it is removed here.
    DeleteFileA(config.c_str());
}

WINE_CHECK(ProductState, WebupdateConfigurationFile)
{
    auto create = harness::exportOf<SessionFn>("CreateWebupdateCfg");
    if (!create) return;
    std::string dir = harness::scratch("webupdate-cfg");
    // Neither "net" nor "deeper" is created here; the export has to make both levels.
    std::string net = dir + "\\net\\deeper";
    harness::Session s({{"TAVIK_VERSION", "5.2.1"},
                        {"INSTALL_FILENAME", "TavikSetup.exe"},
                        {"TAVIK_NETUPDATE_DIR", net + "\\"}});
    EXPECT_EQ(0, create(s.handle()));
    std::string file = net + "\\webupdate.cfg";
    // The order of sections and keys cannot be seen through the INI functions, so the raw text is
    // kept for the comparison of positions below.
    std::string content = harness::readFile(file);
    EXPECT_TEXT("QVT Tavik Setup", IniValue(file, "zrk_setup", "Name"));
    EXPECT_TEXT("TavikSetup.exe", IniValue(file, "zrk_setup", "Path"));
    EXPECT_TEXT("5.2.1", IniValue(file, "Versions", "zrk_setup"));
    // The section of the setup first, then the versions.
    EXPECT_TRUE(content.find("[zrk_setup]") < content.find("Name=") &&
                content.find("Name=") < content.find("Path=") &&
                content.find("Path=") < content.find("[Versions]"));

    // An existing file keeps its other sections.
    std::string kept = dir + "\\kept";
    CreateDirectoryA(kept.c_str(), nullptr);
    harness::writeFile(kept + "\\webupdate.cfg", "[Other]\r\nx=y\r\n[zrk_setup]\r\nPath=Old.exe\r\n");
    // The session is reused with a changed directory, this time without a trailing backslash. The
    // old Path value must be replaced while [Other] stays.
    s.set("TAVIK_NETUPDATE_DIR", kept);
    EXPECT_EQ(0, create(s.handle()));
    EXPECT_TEXT("y", IniValue(kept + "\\webupdate.cfg", "Other", "x"));
    EXPECT_TEXT("TavikSetup.exe", IniValue(kept + "\\webupdate.cfg", "zrk_setup", "Path"));

    // A directory below a file cannot be made; an empty directory is refused the same way.
    harness::writeFile(dir + "\\blocker", "x");
    s.set("TAVIK_NETUPDATE_DIR", dir + "\\blocker\\net");
    EXPECT_EQ(ERROR_CANNOT_MAKE, create(s.handle()));
    s.set("TAVIK_NETUPDATE_DIR", "");
    EXPECT_EQ(ERROR_CANNOT_MAKE, create(s.handle()));
    EXPECT_EQ(ERROR_INVALID_HANDLE, create(0));
}

WINE_CHECK(ProductState, NetupdateThreeProfilesAndTheSharedWorkstationFile)
{
    auto prepare = harness::exportOf<SessionFn>("PrepareNetupdate");
    if (!prepare) return;
    std::string install = harness::scratch("netupdate-install");
    std::string cfg = harness::scratch("netupdate-cfg");
    std::string praxis = harness::scratch("netupdate-praxis");
    std::string filiale = harness::scratch("netupdate-filiale");
    std::string setup = install + "\\setup-source.exe";
    harness::writeFile(setup, "setup 5.2.1");
    std::string id = RunId("N");
    // Profile 2 has no Name and is the one that fails. The names lose characters on their way into
    // file names: "A/B:X" becomes "ABX", and the first loses its dot, spaces and ampersand but
    // keeps the umlaut.
    harness::writeFile(install + "\\tavik_versions.ini",
                       "[Settings]\r\nInstallId=" + id +
                           "\r\nProfileCount=3\r\nSaveAppCfgPerWS=1\r\nCfgStorageDir=" + cfg +
                           "\r\n[Profile1]\r\nName=Dr. M\xFCller & Partner\r\n[Profile2]\r\nOther=1\r\n"
                           "[Profile3]\r\nName=A/B:X\r\n");
    // Profile 1 has a file of this workstation's own, profile 3 only the one for every workstation.
    harness::writeFile(cfg + "\\tavik_" + id + "_DrM\xFCllerPartner_" + UpperComputerName() + ".ini",
                       "[Settings]\r\nDataPath=" + praxis + "\\\r\n");
    // %CN% is literally part of this file name, not expanded here; it marks the file shared by
    // workstations without one of their own.
    harness::writeFile(cfg + "\\tavik_" + id + "_ABX_%CN%.ini", "[Settings]\r\nDataPath=" + filiale + "\r\n");

    harness::Session s({{"INSTALL_DIR", install},
                        {"AI_SETUPEXEPATH", setup},
                        {"TAVIK_VERSION", "5.2.1"},
                        {"INSTALL_FILENAME", "TavikSetup_5.2.1.exe"}});
    // The result is 0 despite the failed second profile, since the last profile succeeds; the
    // failure shows in the NETUPDEBUG count.
    EXPECT_EQ(0, prepare(s.handle()));
    EXPECT_TEXT("8_FinishedPrep_FailedProfiles: 1 of 3.", s.get("NETUPDEBUG"));
    for (const std::string& data : {praxis, filiale})
    {
        // One DataPath ends in a backslash and the other does not, yet both must lead to the same
        // layout. The setup arrives under INSTALL_FILENAME, not under the name of its source.
        std::string folder = data + "\\webupdate";
        EXPECT_TEXT("setup 5.2.1", harness::readFile(folder + "\\TavikSetup_5.2.1.exe"));
        EXPECT_TEXT("TavikSetup_5.2.1.exe", IniValue(folder + "\\webupdate.cfg", "zrk_setup", "Path"));
        EXPECT_TEXT("5.2.1", IniValue(folder + "\\webupdate.cfg", "Versions", "zrk_setup"));
    }

    // An empty setup path: the copy fails and the last profile's step returns the copy's error.
    SetLastError(0);
    CopyFileA("", (filiale + "\\probe.exe").c_str(), FALSE);
    // The expected code is taken from the platform's own failing copy instead of being fixed here.
    // Clearing the last error first lets the later non-zero test prove that the copy set it.
    DWORD copyError = GetLastError();
    s.set("AI_SETUPEXEPATH", "");
    EXPECT_EQ(copyError, prepare(s.handle()));
    EXPECT_TRUE(copyError != 0);
    // Profiles 1 and 3 now fail at the copy and profile 2 as before, which makes 3 of 3.
    EXPECT_TEXT("8_FinishedPrep_FailedProfiles: 3 of 3.", s.get("NETUPDEBUG"));

    // No versions file: 2, with the progress of the last step reached.
    s.set("AI_SETUPEXEPATH", setup);
    // This directory holds the profile files but no tavik_versions.ini. The setup path was
    // restored first so that it cannot be the cause of the error.
    s.set("INSTALL_DIR", cfg);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, prepare(s.handle()));
    EXPECT_TEXT("1_Validated", s.get("NETUPDEBUG"));
}
