// PrepareNetupdate over 50 profiles against the same property, INI, directory and copy calls made
// directly.
#include "bench.h"

#include "msi_package.h"

#include <msiquery.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
using namespace bench;
using SessionFn = UINT(WINAPI*)(MSIHANDLE);

// These two values go into the session as properties and come back in the check, as the name of
// the copied file and as the version in "webupdate.cfg".
const char kSetupName[] = "TavikSetup_5.2.1.exe";
const char kVersion[] = "5.2.1";

// The case's lambdas share one instance through a shared_ptr. A session of 0 means that none could
// be opened.
struct Installation
{
    std::string root, install, cfg, setup, id;
    int profiles = 0;
    MSIHANDLE session = 0;

    // Profile 7 gives root + "\data\p07". The set-up, the per-sample reset and the check all build
    // the path here, so they agree on it.
    std::string dataDir(int n) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "\\data\\p%02d", n);
        return root + name;
    }
};

// Replaces an existing file and writes the text without a terminating zero.
void writeText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Profile names with characters that the file names leave out: "Praxis Nr. 07" is "PraxisNr07".
std::string profileName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Praxis Nr. %02d", n);
    return name;
}

// The versions file, the profile configuration files and the data directories of an installation
// with `profiles` profiles, and a real installer session with the four properties the action reads.
std::shared_ptr<Installation> makeInstallation(const std::string& root, int profiles, size_t setupBytes)
{
    auto inst = std::make_shared<Installation>();
    inst->root = root;
    inst->install = root + "\\install";
    inst->cfg = root + "\\cfg";
    inst->setup = inst->install + "\\setup-source.exe";
    inst->id = "BENCH_20261222_174700000";
    inst->profiles = profiles;
    // A tree left by an earlier run is removed first. CreateDirectoryA makes one level only, so
    // the parents are created before their children.
    removeTree(root);
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(inst->install.c_str(), nullptr);
    CreateDirectoryA(inst->cfg.c_str(), nullptr);
    CreateDirectoryA((root + "\\data").c_str(), nullptr);
    writeText(inst->setup, std::string(setupBytes, 's'));

    std::string versions = "[Settings]\r\nInstallId=" + inst->id +
                           "\r\nProfileCount=" + std::to_string(profiles) +
                           "\r\nSaveAppCfgPerWS=0\r\nCfgStorageDir=" + inst->cfg + "\r\n";
    // Profiles count from 1, as plainNetupdate looks for the sections [Profile1] up to
    // [Profile<count>].
    for (int n = 1; n <= profiles; ++n)
    {
        versions += "[Profile" + std::to_string(n) + "]\r\nName=" + profileName(n) + "\r\n";
        char part[32];
        // Must equal what plainNetupdate leaves of profileName(n) after dropping characters;
        // otherwise the configuration file is not found and the profile counts as failed.
        std::snprintf(part, sizeof part, "PraxisNr%02d", n);
        CreateDirectoryA(inst->dataDir(n).c_str(), nullptr);
        // DataPath ends in a backslash, which plainNetupdate strips before it tests the directory
        // and appends "\webupdate".
        writeText(inst->cfg + "\\tavik_" + inst->id + "_" + part + ".ini",
                  "[Settings]\r\nDataPath=" + inst->dataDir(n) + "\\\r\n");
    }
    writeText(inst->install + "\\tavik_versions.ini", versions);

    std::string error;
    inst->session = velmora_tools::OpenMinimalSession(root + "\\session.msi", error);
    if (!inst->session)
    {
        // The installation is still returned, with session 0, so that the caller can see this and
        // leave the case out.
        note("PrepareNetupdate: no installer session: " + error);
        return inst;
    }
    // INSTALL_DIR carries a trailing backslash here, so the baseline has to strip it before it
    // appends the name of the versions file.
    MsiSetPropertyA(inst->session, "INSTALL_DIR", (inst->install + "\\").c_str());
    MsiSetPropertyA(inst->session, "AI_SETUPEXEPATH", inst->setup.c_str());
    MsiSetPropertyA(inst->session, "TAVIK_VERSION", kVersion);
    MsiSetPropertyA(inst->session, "INSTALL_FILENAME", kSetupName);
    return inst;
}

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path must be
// ruled out before that bit is tested.
bool isDirectory(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Removes at most one separator, in place: "C:\data\" becomes "C:\data". The length test keeps an
// empty string from being indexed before its start.
void removeSeparator(char* path)
{
    size_t n = std::strlen(path);
    if (n && (path[n - 1] == '\\' || path[n - 1] == '/')) path[n - 1] = '\0';
}

// The buffer must hold MAX_PATH characters. The backslash and the terminator need two places after
// the text, so a path of 258 characters still grows and one of 259 stays as it is.
void addSeparator(char* path)
{
    size_t n = std::strlen(path);
    if (n && path[n - 1] != '\\' && path[n - 1] != '/' && n + 2 <= MAX_PATH)
    {
        path[n] = '\\';
        path[n + 1] = '\0';
    }
}

// The same preparation written with the platform calls alone: the four property reads, the progress
// property at every step, the versions-file reads, per profile the name, the configuration file's
// "DataPath", the "webupdate" folder, the three values of its "webupdate.cfg" and the copy.
UINT plainNetupdate(MSIHANDLE s)
{
    // Every report overwrites the same property, so after a full run only the last one, the
    // summary, remains for the check to read.
    auto report = [s](const char* value) { MsiSetPropertyA(s, "NETUPDEBUG", value); };
    report("PrepareStarted");
    char installDir[256], setup[256], version[256], fileName[256];
    DWORD size = 256;
    if (UINT r = MsiGetPropertyA(s, "INSTALL_DIR", installDir, &size)) return r;
    // MsiGetPropertyA takes the buffer size in this variable and returns the text length in it.
    // Without the reset, the 5 left by "5.2.1" would be passed as the buffer size for the next
    // property.
    size = 256;
    if (UINT r = MsiGetPropertyA(s, "AI_SETUPEXEPATH", setup, &size)) return r;
    size = 256;
    if (UINT r = MsiGetPropertyA(s, "TAVIK_VERSION", version, &size)) return r;
    size = 256;
    if (UINT r = MsiGetPropertyA(s, "INSTALL_FILENAME", fileName, &size)) return r;
    report("0_PropertiesRead");
    removeSeparator(installDir);
    if (!isDirectory(installDir)) return ERROR_PATH_NOT_FOUND;
    report("1_Validated");
    char versions[MAX_PATH];
    std::snprintf(versions, sizeof versions, "%s\\tavik_versions.ini", installDir);
    if (!isFile(versions)) return ERROR_FILE_NOT_FOUND;
    char id[128], cfg[MAX_PATH];
    // A missing or empty InstallId yields 0 characters and ends the run, since the id is part of
    // every configuration file name.
    if (!GetPrivateProfileStringA("Settings", "InstallId", "", id, sizeof id, versions))
        return ERROR_BAD_CONFIGURATION;
    int count = static_cast<int>(GetPrivateProfileIntA("Settings", "ProfileCount", 0, versions));
    // The value is not used; the read is made so that its cost is part of the baseline.
    GetPrivateProfileIntA("Settings", "SaveAppCfgPerWS", 0, versions);
    GetPrivateProfileStringA("Settings", "CfgStorageDir", "", cfg, sizeof cfg, versions);
    addSeparator(cfg);
    report("2_iniRead");
    char computer[256];
    DWORD computerSize = sizeof computer;
    GetSystemMetrics(SM_REMOTESESSION);
    if (GetComputerNameA(computer, &computerSize))
        CharUpperA(computer);
    else
        std::strcpy(computer, "LOCAL");
    report("3_GotLocalComputerName");
    report(computer);
    report("4_IfCountStart");
    report("4_ProfileCountLarger0");
    // Each profile that has a name overwrites last, so the returned code belongs to the final one
    // of these. Failures of earlier profiles show only in failed, which is why the check looks at
    // the result and at the summary.
    UINT last = 0;
    int failed = 0;
    for (int n = 1; n <= count; ++n)
    {
        char section[16], name[256], part[256];
        std::snprintf(section, sizeof section, "Profile%d", n);
        if (!GetPrivateProfileStringA(section, "Name", "", name, sizeof name, versions))
        {
            ++failed;
            continue;
        }
        // The result is never longer than the name and both buffers have the same size, so it
        // fits. The loop stops at the terminator, which strchr would otherwise find in the set as
        // well.
        char* out = part;
        for (const char* p = name; *p; ++p)
            if (!std::strchr(" !\"#$%&'()*+,./:;<>?[\\]^`{|}\xB4", *p)) *out++ = *p;
        *out = '\0';
        report("4_ProfileNameBuilt");
        // Inside the lambda a return ends only the current profile; the loop records its code and
        // goes on with the next.
        last = [&]() -> UINT
        {
            char config[MAX_PATH], data[MAX_PATH], folder[MAX_PATH], cfgFile[MAX_PATH], target[MAX_PATH];
            std::snprintf(config, sizeof config, "%s\\tavik_%s_%s.ini", cfg, id, part);
            report("4_ConfigPathBuilt");
            report(config);
            if (!isFile(config)) return ERROR_FILE_NOT_FOUND;
            report("4_ConfigExists");
            report("5_DataDirRead");
            if (!GetPrivateProfileStringA("Settings", "DataPath", "", data, sizeof data, config))
                return ERROR_PATH_NOT_FOUND;
            removeSeparator(data);
            if (!isDirectory(data)) return ERROR_PATH_NOT_FOUND;
            report("5_DataDirExists");
            report("6_CreateWebUpdateConfigFile");
            std::snprintf(folder, sizeof folder, "%s\\webupdate", data);
            // A folder that is already there is accepted. Any other error ends this profile before
            // something is written to it.
            if (!CreateDirectoryA(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return ERROR_CANNOT_MAKE;
            std::snprintf(cfgFile, sizeof cfgFile, "%s\\webupdate.cfg", folder);
            std::snprintf(target, sizeof target, "%s\\%s", folder, fileName);
            // The || stops at the first write that fails, so GetLastError still belongs to that
            // write.
            if (!WritePrivateProfileStringA("zrk_setup", "Name", "QVT Tavik Setup", cfgFile) ||
                !WritePrivateProfileStringA("zrk_setup", "Path", fileName, cfgFile) ||
                !WritePrivateProfileStringA("Versions", "zrk_setup", version, cfgFile))
                return GetLastError();
            report("6_WebUpdateConfigFileCreated");
            report("7_CopyInstaller");
            report(setup);
            // FALSE allows an existing copy to be replaced.
            if (!CopyFileA(setup, target, FALSE)) return GetLastError();
            report("7_Done_Profile");
            report(name);
            return 0;
        }();
        if (last) ++failed;
    }
    char summary[256];
    // registerNetupdateCase expects this exact text. With five profiles and no failure it is
    // "8_FinishedPrep_FailedProfiles: 0 of 5."
    std::snprintf(summary, sizeof summary, "8_FinishedPrep_FailedProfiles: %d of %d.", failed, count);
    report(summary);
    return last;
}

// A failed read, including a value too long for the buffer, gives "<error>". That never equals the
// expected summary, so the check fails and shows it.
std::string property(MSIHANDLE s, const char* name)
{
    char value[512];
    DWORD size = sizeof value;
    if (MsiGetPropertyA(s, name, value, &size) != ERROR_SUCCESS) return "<error>";
    return value;
}
} // namespace

void registerNetupdateCase(const std::string& root)
{
    bool quick = options().quick;
    int profiles = quick ? 5 : 50;
    // 64 << 10 is 65,536 bytes and 1 << 20 is 1,048,576; the note shifts them back to 64 and 1024
    // KiB.
    size_t setupBytes = quick ? (64 << 10) : (1 << 20);
    auto inst = makeInstallation(root, profiles, setupBytes);
    // makeInstallation has already left a note, and there is no session to close, so neither a
    // case nor an exit callback is registered.
    if (!inst->session) return;
    auto prepare = exportOf<SessionFn>("PrepareNetupdate");
    // Both timed sides store their return code here, and the check reads it straight after each
    // sample, before the other side overwrites it.
    auto result = std::make_shared<UINT>(0);
    // One session serves all samples, so it is closed only after the last case.
    atExit([inst] { MsiCloseHandle(inst->session); });
    note("PrepareNetupdate: " + std::to_string(profiles) + " profiles, a setup program of " +
         std::to_string(setupBytes >> 10) +
         " KiB copied into each; every sample starts without the "
         "\"webupdate\" folders");
    std::string summary = "8_FinishedPrep_FailedProfiles: 0 of " + std::to_string(profiles) + ".";
    add({"PrepareNetupdate " + std::to_string(profiles) + " profiles",
         [inst]
         {
             // Only the output folders go; the versions file, the configuration files and the data
             // directories are reused by every sample.
             for (int n = 1; n <= inst->profiles; ++n)
                 removeTree(inst->dataDir(n) + "\\webupdate");
             // Without this, the summary of the previous sample could make a side that reported
             // nothing pass the check.
             MsiSetPropertyA(inst->session, "NETUPDEBUG", "");
         },
         [inst, prepare, result] { *result = prepare(inst->session); },
         [inst, result] { *result = plainNetupdate(inst->session); },
         {},
         [inst, result, summary](bool) -> std::string
         {
             if (*result != 0) return "result " + std::to_string(*result);
             std::string progress = property(inst->session, "NETUPDEBUG");
             if (progress != summary) return "NETUPDEBUG is \"" + progress + "\"";
             for (int n = 1; n <= inst->profiles; ++n)
             {
                 std::string folder = inst->dataDir(n) + "\\webupdate\\";
                 char path[MAX_PATH];
                 // An absent file or key reads as "", which differs from kVersion, so a profile
                 // without its "webupdate.cfg" is reported. For the copied setup program only its
                 // existence is tested.
                 GetPrivateProfileStringA("Versions", "zrk_setup", "", path, sizeof path,
                                          (folder + "webupdate.cfg").c_str());
                 if (std::string(path) != kVersion || !isFile((folder + kSetupName).c_str()))
                     return "profile " + std::to_string(n) + " not prepared";
             }
             return "";
         }});
}
