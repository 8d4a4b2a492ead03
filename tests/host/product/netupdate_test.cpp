// Network-update preparation: profiles, configuration files, the webupdate folder, the progress
// property and the results.
#include "sim_test.h"

#include "product/netupdate.h"
#include "product/webupdate_config.h"

#include <algorithm>
#include <shlobj.h>
#include <string>
#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/remote_desktop.h>
#include <winsim/shell_folders.h>
#include <winsim/system.h>

namespace
{
using Strings = std::vector<std::string>;

// This path has to lie in the INSTALL_DIR that Session() passes, since the action looks for the
// file there.
constexpr char kVersionsFile[] = "C:\\Prog\\tavik_versions.ini";
// The id is written to the versions file as InstallId and is also part of each profile
// configuration file's name. The action finds a configuration file only if the two agree.
constexpr char kId[] = "WS01_20240305_070809012";
// This is the directory used when the versions file names no CfgStorageDir: the common
// application-data folder with two subfolders.
constexpr char kConfigDir[] = "C:\\ProgramData\\QVT Systems\\ZRK TaVik\\";
constexpr char kSetupProgram[] = "C:\\Setup\\TavikSetup.exe";
// The copy gets this name in the webupdate folder, which differs from the name of the program it
// is copied from.
constexpr char kSetupFileName[] = "TavikSetup_5.2.1.exe";
// This is the content when the file did not exist before. With an older file in place the keys can
// come in another order, as SecondRunReplacesTheCopy shows.
constexpr char kWebupdateContent[] = "[zrk_setup]\r\nName=QVT Tavik Setup\r\nPath=TavikSetup_5.2.1.exe\r\n"
                                     "[Versions]\r\nzrk_setup=5.2.1\r\n";

// The fixture sets up an installation that is complete except for a profile. A test adds profiles
// with Profile() and settings with Versions(), runs the action on a Session(), and then reads the
// progress values and the simulated files. Failure cases start from the same state and break one
// thing.
class NetupdateTest : public SimTest
{
  protected:
    // A fresh installation for the next case of a table; what the last case left over fails the test.
    void Fresh()
    {
        winsim::test::ExpectNoLeaks();
        SetUp();
    }
    void SetUp() override
    {
        // The base set-up comes first, and the files are added to the state it leaves.
        SimTest::SetUp();
        winsim::fs().addDirectory("C:\\Prog").addFile(kSetupProgram, "setup 5.2.1").addDirectory(kConfigDir);
        Versions("");
    }

    // The added text directly follows InstallId, so keys at its start still belong to [Settings]
    // until it opens a section of its own. "ProfileCount=3" followed by "[Profile1]" relies on
    // that. Each call replaces the whole file, so two calls don't add up.
    static void Versions(const std::string& more)
    {
        winsim::fs().addFile(kVersionsFile, std::string("[Settings]\r\nInstallId=") + kId + "\r\n" + more);
    }
    // A profile configuration file in the default configuration directory, and its data directory.
    static std::string Profile(const std::string& nameParts, const std::string& dataDir,
                               bool createDataDir = true)
    {
        // The name parts are used as given. The caller passes the name already filtered, for
        // example "ABX" for a profile called "A/B:X".
        std::string file = std::string(kConfigDir) + "tavik_" + kId + "_" + nameParts + ".ini";
        winsim::fs().addFile(file, "[Settings]\r\nDataPath=" + dataDir + "\r\n");
        // Without the directory the configuration file still names it, which makes the profile
        // fail at its data directory rather than earlier.
        if (createDataDir) winsim::fs().addDirectory(dataDir);
        return file;
    }
    // The configuration file's path as the action reports it: the directory's separator doubled.
    static std::string Reported(const std::string& nameParts)
    {
        return std::string(kConfigDir) + "\\tavik_" + kId + "_" + nameParts + ".ini";
    }

    // The defaults are enough for a successful run. An override replaces the default of the same
    // name, also with an empty value, so a case states only what it changes.
    MSIHANDLE Session(std::map<std::string, std::string> overrides = {})
    {
        std::map<std::string, std::string> props = {{"INSTALL_DIR", "C:\\Prog\\"},
                                                    {"AI_SETUPEXEPATH", kSetupProgram},
                                                    {"TAVIK_VERSION", "5.2.1"},
                                                    {"INSTALL_FILENAME", kSetupFileName}};
        for (auto& [name, value] : overrides)
            props[name] = value;
        return winsim::installer().openSession(props);
    }

    // Every value written into the progress property, in order.
    static Strings Progress()
    {
        // The values come from the recorded calls, so they cover everything since the record was
        // last cleared. Tests that run the action twice clear it in between.
        Strings values;
        for (const auto& call : winsim::calls("MsiSetPropertyA"))
            if (call.args.at(0) == "NETUPDEBUG") values.push_back(call.args.at(1));
        return values;
    }
    // An empty list gives an empty text, because calling back() on it would be undefined.
    static std::string Last(const Strings& progress) { return progress.empty() ? "" : progress.back(); }

    // These eight entries open a run that reaches the profiles. The computer name is at index 5,
    // and other tests read it there by number. The last entry tells whether the default profile or
    // numbered profiles follow.
    static Strings Preamble(const std::string& computerName, const char* countStep)
    {
        return {"PrepareStarted",         "0_PropertiesRead", "1_Validated",    "2_iniRead",
                "3_GotLocalComputerName", computerName,       "4_IfCountStart", countStep};
    }
    // A profile that succeeds reports these entries in this order. Right after the preamble,
    // "4_ConfigPathBuilt" is at index 8 and the configuration path at index 9. The setup program's
    // path is reported before the copy, and the display name closes the profile.
    static Strings ProfileDone(const std::string& reportedConfig, const std::string& displayName)
    {
        return {"4_ConfigPathBuilt",
                reportedConfig,
                "4_ConfigExists",
                "5_DataDirRead",
                "5_DataDirExists",
                "6_CreateWebUpdateConfigFile",
                "6_WebUpdateConfigFileCreated",
                "7_CopyInstaller",
                kSetupProgram,
                "7_Done_Profile",
                displayName};
    }
    // The data directory is passed without a trailing separator. A missing file shows up as
    // "(none)" in the failure message and can't be mistaken for an empty one.
    static void ExpectPrepared(const std::string& dataDir)
    {
        EXPECT_EQ(kWebupdateContent,
                  winsim::fs().content(dataDir + "\\webupdate\\webupdate.cfg").value_or("(none)"));
        EXPECT_EQ("setup 5.2.1",
                  winsim::fs().content(dataDir + "\\webupdate\\" + kSetupFileName).value_or("(none)"));
    }
};

// Strings is only an alias for a standard vector, so argument-dependent lookup does not search
// this namespace. The operator is found because its uses are in the same namespace.
Strings operator+(Strings a, const Strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Without a ProfileCount there is one default profile, shown as "Standardprofil" and counted as 1
// in the summary. This test pins the complete list of progress values and the reads, so a changed
// order or an extra read fails here first.
TEST_F(NetupdateTest, DefaultProfileFromStartToSummary)
{
    // The data path ends in a separator here, yet the copy's target below has just one before
    // "webupdate".
    Profile("DefaultProfile", "D:\\Data\\Default\\");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    EXPECT_EQ(Preamble("WS01", "4_ProfileCountEqZero") +
                  ProfileDone(Reported("DefaultProfile"), "Standardprofil") +
                  Strings{"8_FinishedPrep_FailedProfiles: 0 of 1."},
              Progress());
    ExpectPrepared("D:\\Data\\Default");
    EXPECT_EQ((Strings{"MsiGetPropertyA(INSTALL_DIR, 256)", "MsiGetPropertyA(AI_SETUPEXEPATH, 256)",
                       "MsiGetPropertyA(TAVIK_VERSION, 256)", "MsiGetPropertyA(INSTALL_FILENAME, 256)"}),
              winsim::callStrings("MsiGetPropertyA"));
    // CfgStorageDir is asked for even though the file lacks it, and its empty answer leads to the
    // default directory. DataPath comes from the profile's configuration file, not from the
    // versions file.
    EXPECT_EQ(
        (Strings{"GetPrivateProfileStringA(Settings, InstallId, , 128, C:\\Prog\\tavik_versions.ini)",
                 "GetPrivateProfileStringA(Settings, CfgStorageDir, , 260, C:\\Prog\\tavik_versions.ini)",
                 "GetPrivateProfileStringA(Settings, DataPath, , 260, " + Reported("DefaultProfile") + ")"}),
        winsim::callStrings("GetPrivateProfileStringA"));
    EXPECT_EQ((Strings{"GetPrivateProfileIntA(Settings, ProfileCount, 0, C:\\Prog\\tavik_versions.ini)",
                       "GetPrivateProfileIntA(Settings, SaveAppCfgPerWS, 0, C:\\Prog\\tavik_versions.ini)"}),
              winsim::callStrings("GetPrivateProfileIntA"));
    // The last argument of CopyFileA is zero, which lets the copy replace a file that is already
    // there.
    EXPECT_EQ(
        (Strings{
            "CopyFileA(C:\\Setup\\TavikSetup.exe, D:\\Data\\Default\\webupdate\\TavikSetup_5.2.1.exe, 0)"}),
        winsim::callStrings("CopyFileA"));
}

// A count of zero or less selects the single default profile. Zero is reported as a total of 1,
// while a negative count appears unchanged, as in "0 of -2". The result is that of the one profile
// that ran.
TEST_F(NetupdateTest, SingleProfileSummaries)
{
    struct Case
    {
        const char* count;
        bool configPresent;
        const char* summary;
        UINT result;
    };
    const Case cases[] = {
        {"", true, "8_FinishedPrep_FailedProfiles: 0 of 1.", ERROR_SUCCESS},
        {"ProfileCount=0\r\n", true, "8_FinishedPrep_FailedProfiles: 0 of 1.", ERROR_SUCCESS},
        {"ProfileCount=-2\r\n", true, "8_FinishedPrep_FailedProfiles: 0 of -2.", ERROR_SUCCESS},
        {"", false, "8_FinishedPrep_FailedProfiles: 1 of 1.", ERROR_FILE_NOT_FOUND},
        {"ProfileCount=-2\r\n", false, "8_FinishedPrep_FailedProfiles: 1 of -2.", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.count) + (c.configPresent ? " with" : " without") + " configuration");
        // Fresh() writes a plain versions file, so it has to come before Versions() and Profile().
        Fresh();
        Versions(c.count);
        if (c.configPresent) Profile("DefaultProfile", "D:\\Data");
        EXPECT_EQ(c.result, PrepareNetupdate(Session()));
        EXPECT_EQ(c.summary, Last(Progress()));
    }
}

// The second profile has a section but no Name. It counts as failed and is otherwise passed over,
// so the result is still success from the third profile.
TEST_F(NetupdateTest, ThreeProfilesOneWithoutName)
{
    // The escape \xFC ends before the "l", which is no hexadecimal digit, so it stays a single
    // byte.
    Versions("ProfileCount=3\r\n[Profile1]\r\nName=Dr. M\xFCller & Partner\r\n[Profile2]\r\nOther=x\r\n"
             "[Profile3]\r\nName=A/B:X\r\n");
    Profile("DrM\xFCllerPartner", "D:\\Praxis");
    Profile("ABX", "E:\\Filiale");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    // The two completed profiles follow each other directly: the one without a name leaves no
    // progress entry, only its share in "1 of 3".
    EXPECT_EQ(Preamble("WS01", "4_ProfileCountLarger0") + Strings{"4_ProfileNameBuilt"} +
                  ProfileDone(Reported("DrM\xFCllerPartner"), "Dr. M\xFCller & Partner") +
                  Strings{"4_ProfileNameBuilt"} + ProfileDone(Reported("ABX"), "A/B:X") +
                  Strings{"8_FinishedPrep_FailedProfiles: 1 of 3."},
              Progress());
    ExpectPrepared("D:\\Praxis");
    ExpectPrepared("E:\\Filiale");
    // The progress values say nothing about the second profile, so the recorded reads have to show
    // that it was looked at. Sections are numbered from 1.
    Strings nameReads;
    for (const std::string& call : winsim::callStrings("GetPrivateProfileStringA"))
        if (call.find("(Profile") != std::string::npos) nameReads.push_back(call);
    EXPECT_EQ((Strings{"GetPrivateProfileStringA(Profile1, Name, , 256, C:\\Prog\\tavik_versions.ini)",
                       "GetPrivateProfileStringA(Profile2, Name, , 256, C:\\Prog\\tavik_versions.ini)",
                       "GetPrivateProfileStringA(Profile3, Name, , 256, C:\\Prog\\tavik_versions.ini)"}),
              nameReads);
}

// In both rows one named profile fails and the third has no name, which makes "2 of 3". The result
// still differs, because a later named profile overwrites the result of an earlier one. A failure
// of the first shows only in the summary.
TEST_F(NetupdateTest, ResultIsThatOfTheLastNamedProfile)
{
    struct Case
    {
        const char* what;
        bool firstDataDirPresent, secondDataDirPresent;
        UINT result;
    };
    const Case cases[] = {
        {"first fails", false, true, ERROR_SUCCESS},
        {"second fails", true, false, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        Versions("ProfileCount=3\r\n[Profile1]\r\nName=Eins\r\n[Profile2]\r\nName=Zwei\r\n");
        // The configuration files exist in both rows. Only a missing data directory makes a
        // profile fail.
        Profile("Eins", "D:\\Eins", c.firstDataDirPresent);
        Profile("Zwei", "D:\\Zwei", c.secondDataDirPresent);
        // Profile3 has no section at all: counted, but its result is none.
        EXPECT_EQ(c.result, PrepareNetupdate(Session()));
        EXPECT_EQ("8_FinishedPrep_FailedProfiles: 2 of 3.", Last(Progress()));
    }
    // No profile with a name: nothing ran, so nothing failed that could give a result.
    Fresh();
    Versions("ProfileCount=2\r\n");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    // The preamble is followed directly by the summary, since neither profile got as far as a file
    // name.
    EXPECT_EQ(Preamble("WS01", "4_ProfileCountLarger0") + Strings{"8_FinishedPrep_FailedProfiles: 2 of 2."},
              Progress());
}

// The file name uses the filtered name while the progress shows the name as written. "Dr.
// M\xFCller & Partner" loses its dot, spaces and ampersand in the file name only.
TEST_F(NetupdateTest, NamePartsInFileNames)
{
    struct Case
    {
        const char* name;
        const char* part;
    };
    // A name made up of dots filters down to nothing and is still a valid profile: its file name
    // then ends in an underscore before ".ini".
    const Case cases[] = {
        {"Dr. M\xFCller & Partner", "DrM\xFCllerPartner"},
        {"A/B:X", "ABX"},
        {"...", ""},
        {"Caf\xE9\xB4-Bar_1=2@x~", "Caf\xE9-Bar_1=2@x~"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        Versions(std::string("ProfileCount=1\r\n[Profile1]\r\nName=") + c.name + "\r\n");
        Profile(c.part, "D:\\Data");
        EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
        Strings progress = Progress();
        // The summary is the last entry, so it is cut off to reach the display name that closes
        // the profile.
        EXPECT_EQ(c.name, Last(Strings(progress.begin(), progress.end() - 1)));
        EXPECT_NE(progress.end(), std::find(progress.begin(), progress.end(), Reported(c.part)));
    }
}

// The first part tests each single byte against the list, the second the function that builds the
// name part from a whole name.
TEST_F(NetupdateTest, NamePartFilterLeavesOutExactlyItsCharacters)
{
    const std::string leftOut = " !\"#$%&'()*+,./:;<>?[\\]^`{|}\xB4";
    // The count guards the literal above, where a wrong escape could silently add or lose a
    // character.
    ASSERT_EQ(29u, leftOut.size());
    // Zero is left out because it ends a string. The counter is an int, as an unsigned char would
    // wrap before reaching 256 and the loop would never end.
    for (int c = 1; c < 256; ++c)
    {
        SCOPED_TRACE(c);
        // The search needs a char, so that 0xB4 matches the stored character where char is signed,
        // while the filter takes the unsigned value.
        EXPECT_EQ(leftOut.find(static_cast<char>(c)) != std::string::npos,
                  velmora::IsLeftOutOfNamePart(static_cast<unsigned char>(c)));
    }
    char part[velmora::kProfileNameSize];
    velmora::BuildProfileNamePart("a\tb\x01-c", part);
    EXPECT_STREQ("a\tb\x01-c", part); // control characters stay
    // Nothing is left of this name, and the result must be an empty string rather than the text
    // from the call before.
    velmora::BuildProfileNamePart(std::string(255, '.').c_str(), part);
    EXPECT_STREQ("", part);
    // None of these 255 letters is dropped, so the longest name must fit the buffer together with
    // its terminator.
    velmora::BuildProfileNamePart(std::string(255, 'z').c_str(), part);
    EXPECT_EQ(std::string(255, 'z'), part);

    // A double-byte character whose trail byte is '\' or '|' stays whole.
    winsim::setCodePage(932);
    // Only the space and the dot go. 0x5C and 0x7C are both in the list above when they stand
    // alone.
    velmora::BuildProfileNamePart("A \x95\x5C.\x83\x7C", part);
    EXPECT_STREQ("A\x95\x5C\x83\x7C", part);
}

// With SaveAppCfgPerWS set, the file name has a further part: the computer name, or the literal
// text "%CN%" for the file that all workstations share. The percent signs remain in the name,
// although the filter drops them from profile names.
TEST_F(NetupdateTest, PerWorkstationFiles)
{
    Versions("SaveAppCfgPerWS=1\r\n");
    std::string shared = Profile("DefaultProfile_%CN%", "D:\\Shared");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    Strings progress = Progress();
    EXPECT_NE(progress.end(), std::find(progress.begin(), progress.end(), Reported("DefaultProfile_%CN%")));
    ExpectPrepared("D:\\Shared");

    // With a file of its own, the workstation uses that one.
    Profile("DefaultProfile_WS01", "D:\\Own");
    // Without this the search below would also cover the progress of the first run.
    winsim::clearCalls();
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    progress = Progress();
    EXPECT_NE(progress.end(), std::find(progress.begin(), progress.end(), Reported("DefaultProfile_WS01")));
    ExpectPrepared("D:\\Own");

    // Neither present: the shared name is the one reported and missing.
    winsim::fs().remove(shared);
    winsim::fs().remove(std::string(kConfigDir) + "tavik_" + kId + "_DefaultProfile_WS01.ini");
    winsim::clearCalls();
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, PrepareNetupdate(Session()));
    progress = Progress();
    // The entry before the summary is the path that was looked for, because the run stops ahead of
    // "4_ConfigExists".
    EXPECT_EQ(Reported("DefaultProfile_%CN%"), progress.at(progress.size() - 2));

    // A computer name too long for a path of its own: the file for every workstation serves.
    Fresh();
    Versions("SaveAppCfgPerWS=1\r\n");
    Profile("DefaultProfile_%CN%", "D:\\Shared");
    // With 220 letters the workstation's own path would be 307 characters long, counting the
    // doubled separator, which is past the 260 of a Windows path. That must not fail the profile.
    winsim::sys().computerName = std::string(220, 'W');
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    progress = Progress();
    EXPECT_NE(progress.end(), std::find(progress.begin(), progress.end(), Reported("DefaultProfile_%CN%")));
    ExpectPrepared("D:\\Shared");
}

// The name of a remote client is used as it comes, while the local name is put into capitals. An
// empty client name or a failed query falls back to the local name, and if that fails too the name
// is "LOCAL".
TEST_F(NetupdateTest, ComputerNameFromTheRemoteClientOrTheLocalComputer)
{
    struct Case
    {
        const char* what;
        bool remote;
        const char* clientName;
        bool queryFails;
        bool localFails;
        const char* name;
    };
    const Case cases[] = {
        {"remote client", true, "ws07", false, false, "ws07"},
        {"local", false, "ws07", false, false, "WS07"},
        {"remote, empty client name", true, "", false, false, "WS07"},
        {"remote, query fails", true, "ws09", true, false, "WS07"},
        {"no name at all", false, "", false, true, "LOCAL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        // The lower-case name makes the capitals of the local branch visible, and tells it from
        // the remote branch, which expects "ws07".
        winsim::sys().computerName = "ws07";
        winsim::sys().computerNameFails = c.localFails;
        winsim::remoteDesktop().remoteSession = c.remote;
        winsim::remoteDesktop().clientName = c.clientName;
        winsim::remoteDesktop().queryFails = c.queryFails;
        Versions("SaveAppCfgPerWS=1\r\n");
        // The only configuration file is named after the expected computer name, so a different
        // name would end in ERROR_FILE_NOT_FOUND.
        Profile(std::string("DefaultProfile_") + c.name, "D:\\Data");
        EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
        EXPECT_EQ(c.name, Progress().at(5));
        // The client name is asked for only in a remote session, and then once, even if the query
        // fails.
        EXPECT_EQ(c.remote ? Strings{"WTSQuerySessionInformationA(0x00000000, 0xFFFFFFFF, 10)"} : Strings{},
                  winsim::callStrings("WTSQuerySessionInformationA"));
        EXPECT_EQ((Strings{"GetSystemMetrics(0x00001000)"}), winsim::callStrings("GetSystemMetrics"));
        // The rows that expect another name all have to try the local computer name, once. In the
        // remote client row nothing is required of that call.
        if (std::string(c.name) != "ws07")
        {
            EXPECT_EQ((Strings{"GetComputerNameA(256)"}), winsim::callStrings("GetComputerNameA"));
        }
        // The fixture's leak check makes sure that the client name was freed.
    }
}

TEST_F(NetupdateTest, ARemoteClientNameThatIsNoPlainNameReadsTheSharedFile)
{
    const char* const names[] = {
        "x\\..\\..\\Attack\\y", "..", ".", "a/b", "c:x", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\r\nb"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        Fresh();
        winsim::remoteDesktop().remoteSession = true;
        winsim::remoteDesktop().clientName = name;
        Versions("SaveAppCfgPerWS=1\r\n");
        Profile("DefaultProfile_%CN%", "D:\\Shared");
        // Where the client's name would lead the file out of the configuration folder.
        winsim::fs().addDirectory("C:\\ProgramData\\QVT Systems\\Attack");
        winsim::fs().addFile("C:\\ProgramData\\QVT Systems\\Attack\\y.ini",
                             "[Settings]\r\nDataPath=D:\\Evil\r\n");
        winsim::fs().addDirectory("D:\\Evil");
        MSIHANDLE session = Session();
        EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(session));
        ExpectPrepared("D:\\Shared");
        EXPECT_FALSE(winsim::fs().isDirectory("D:\\Evil\\webupdate"));
        EXPECT_EQ(name, Progress().at(5)) << "reported as the client gave it";
        EXPECT_EQ(
            (Strings{"Velmora: PrepareNetupdate: workstation's own configuration files not used: its name "
                     "is no plain file name"}),
            winsim::installer().logLines(session));
    }

    // A plain name of double-byte characters whose trail bytes are 0x5C and 0x7C keeps its own file.
    Fresh();
    winsim::setCodePage(932);
    winsim::remoteDesktop().remoteSession = true;
    winsim::remoteDesktop().clientName = "\x95\x5C\x83\x7C";
    Versions("SaveAppCfgPerWS=1\r\n");
    Profile("DefaultProfile_%CN%", "D:\\Shared");
    Profile("DefaultProfile_\x95\x5C\x83\x7C", "D:\\Own");
    MSIHANDLE session = Session();
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(session));
    ExpectPrepared("D:\\Own");
    EXPECT_EQ(Strings{}, winsim::installer().logLines(session));

    // Without per-workstation files the name is no file name part, and nothing is said.
    Fresh();
    winsim::remoteDesktop().remoteSession = true;
    winsim::remoteDesktop().clientName = "..";
    Profile("DefaultProfile", "D:\\Data");
    session = Session();
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(session));
    ExpectPrepared("D:\\Data");
    EXPECT_EQ(Strings{}, winsim::installer().logLines(session));
}

// The reported path has the doubled separator whether or not the directory was configured with
// one, so both spellings give the same text.
TEST_F(NetupdateTest, ConfigurationDirectoryWithOrWithoutSeparator)
{
    for (const char* dir : {"E:\\Cfg", "E:\\Cfg\\"})
    {
        SCOPED_TRACE(dir);
        Fresh();
        Versions(std::string("CfgStorageDir=") + dir + "\r\n");
        // Profile() writes to the default directory only, so the file is added by hand here.
        winsim::fs().addFile(std::string("E:\\Cfg\\tavik_") + kId + "_DefaultProfile.ini",
                             "[Settings]\r\nDataPath=D:\\Data\r\n");
        winsim::fs().addDirectory("D:\\Data");
        EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
        Strings progress = Progress();
        // Index 9 follows the eight entries of the preamble and "4_ConfigPathBuilt".
        EXPECT_EQ(std::string("E:\\Cfg\\\\tavik_") + kId + "_DefaultProfile.ini", progress.at(9));
        // A configured directory makes the shell folder unnecessary, so it isn't asked for.
        EXPECT_EQ(0u, winsim::callCount("SHGetSpecialFolderPathA"));
    }
    // The common application-data folder may come with a separator of its own.
    Fresh();
    // A root such as "F:\" already ends in a separator. No second one may appear before the first
    // subfolder, while the usual doubled one still precedes the file name.
    winsim::shellFolders().set(CSIDL_COMMON_APPDATA, "F:\\");
    winsim::fs().addFile(std::string("F:\\QVT Systems\\ZRK TaVik\\tavik_") + kId + "_DefaultProfile.ini",
                         "[Settings]\r\nDataPath=D:\\Data\r\n");
    winsim::fs().addDirectory("D:\\Data");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    EXPECT_EQ(std::string("F:\\QVT Systems\\ZRK TaVik\\\\tavik_") + kId + "_DefaultProfile.ini",
              Progress().at(9));
    // The final FALSE asks Windows for the folder's path without creating the folder.
    EXPECT_EQ((Strings{"SHGetSpecialFolderPathA(0x00000000, 0x00000023, FALSE)"}),
              winsim::callStrings("SHGetSpecialFolderPathA"));
}

// These failures end the run before a profile is started, so the last progress value is the last
// step reached and no summary follows.
TEST_F(NetupdateTest, FailuresBeforeTheProfiles)
{
    struct Case
    {
        const char* what;
        // A plain function pointer takes only lambdas without captures. The ones below get by with
        // constants and static helpers.
        void (*arrange)();
        std::map<std::string, std::string> properties;
        UINT result;
        const char* lastProgress;
    };
    // A failed folder lookup that leaves no error code becomes ERROR_FUNCTION_FAILED, because
    // passing on the zero would report success. The count in the last row is refused while the
    // versions file is being read, so no profile is tried.
    const Case cases[] = {
        {"installation directory missing",
         [] {},
         {{"INSTALL_DIR", "C:\\Missing"}},
         ERROR_PATH_NOT_FOUND,
         "0_PropertiesRead"},
        {"installation directory is a file",
         [] { winsim::fs().addFile("C:\\File"); },
         {{"INSTALL_DIR", "C:\\File"}},
         ERROR_PATH_NOT_FOUND,
         "0_PropertiesRead"},
        {"versions file missing",
         [] { winsim::fs().remove(kVersionsFile); },
         {},
         ERROR_FILE_NOT_FOUND,
         "1_Validated"},
        {"no InstallId",
         [] { winsim::fs().addFile(kVersionsFile, "[Settings]\r\nInstallName=X\r\n"); },
         {},
         ERROR_BAD_CONFIGURATION,
         "1_Validated"},
        {"no application-data folder",
         [] { winsim::shellFolders().fail(CSIDL_COMMON_APPDATA, ERROR_INVALID_DRIVE); },
         {},
         ERROR_INVALID_DRIVE,
         "1_Validated"},
        {"no application-data folder, and no code",
         [] { winsim::shellFolders().fail(CSIDL_COMMON_APPDATA, ERROR_SUCCESS); },
         {},
         ERROR_FUNCTION_FAILED,
         "1_Validated"},
        {"more profiles than section names can number",
         [] { Versions("ProfileCount=100000000\r\n"); },
         {},
         ERROR_BAD_CONFIGURATION,
         "1_Validated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        // The change comes after Fresh(), which would otherwise write the versions file again.
        c.arrange();
        EXPECT_EQ(c.result, PrepareNetupdate(Session(c.properties)));
        EXPECT_EQ(c.lastProgress, Last(Progress()));
        // A run that stops this early leaves the disk as it was: no folder is created and no
        // configuration is written.
        EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
        EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
    }
}

// The first failed read ends the run with its own error code, and the properties after it are no
// longer read.
TEST_F(NetupdateTest, PropertyReadsInOrderUntilTheFirstFailure)
{
    const Strings reads = {"MsiGetPropertyA(INSTALL_DIR, 256)", "MsiGetPropertyA(AI_SETUPEXEPATH, 256)",
                           "MsiGetPropertyA(TAVIK_VERSION, 256)", "MsiGetPropertyA(INSTALL_FILENAME, 256)"};
    MSIHANDLE session = Session();
    for (int failing = 1; failing <= 4; ++failing)
    {
        SCOPED_TRACE(failing);
        winsim::clearCalls();
        // The failing call is recorded as well. With failing = 2 the list therefore holds
        // INSTALL_DIR and AI_SETUPEXEPATH.
        auto fault = winsim::failCall("MsiGetPropertyA", failing, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ERROR_INVALID_PARAMETER, PrepareNetupdate(session));
        EXPECT_EQ(Strings(reads.begin(), reads.begin() + failing), winsim::callStrings("MsiGetPropertyA"));
        // The first progress value is written before any property is read, so it appears even when
        // the first read fails.
        EXPECT_EQ(Strings{"PrepareStarted"}, Progress());
    }
    winsim::clearCalls();
    EXPECT_EQ(ERROR_INVALID_HANDLE, PrepareNetupdate(0));
    // With no session there is nowhere to report to, so even "PrepareStarted" is missing.
    EXPECT_TRUE(winsim::calls().empty());
}

// From here on a failure belongs to the profile: the run goes on to the summary, and the profile's
// error becomes the result because it is the only one.
TEST_F(NetupdateTest, FailuresInsideAProfile)
{
    struct Case
    {
        const char* what;
        void (*arrange)();
        std::map<std::string, std::string> properties;
        UINT result;
        const char* lastProgress;
    };
    // An empty DataPath is treated like a missing directory. The rows about the setup program fail
    // at the copy, where the last report is the source path itself. That is why the row with an
    // empty AI_SETUPEXEPATH expects an empty text.
    const Case cases[] = {
        {"no DataPath",
         [] { winsim::fs().addFile(Reported("DefaultProfile"), "[Settings]\r\n"); },
         {},
         ERROR_PATH_NOT_FOUND,
         "5_DataDirRead"},
        {"data directory missing",
         [] { winsim::fs().remove("D:\\Data"); },
         {},
         ERROR_PATH_NOT_FOUND,
         "5_DataDirRead"},
        {"webupdate is a file",
         [] { winsim::fs().addFile("D:\\Data\\webupdate"); },
         {},
         ERROR_CANNOT_MAKE,
         "6_CreateWebUpdateConfigFile"},
        {"configuration file read-only",
         [] { winsim::fs().addFile("D:\\Data\\webupdate\\webupdate.cfg", "", FILE_ATTRIBUTE_READONLY); },
         {},
         ERROR_ACCESS_DENIED,
         "6_CreateWebUpdateConfigFile"},
        {"empty AI_SETUPEXEPATH", [] {}, {{"AI_SETUPEXEPATH", ""}}, ERROR_PATH_NOT_FOUND, ""},
        {"setup program missing",
         [] {},
         {{"AI_SETUPEXEPATH", "C:\\Setup\\Gone.exe"}},
         ERROR_FILE_NOT_FOUND,
         "C:\\Setup\\Gone.exe"},
        {"copy refused",
         []
         { winsim::fs().addFile("D:\\Data\\webupdate\\TavikSetup_5.2.1.exe", "", FILE_ATTRIBUTE_READONLY); },
         {},
         ERROR_ACCESS_DENIED,
         kSetupProgram},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        // The profile has to exist before arrange() runs, since some rows overwrite its file or
        // remove its data directory. The row without a DataPath writes through the doubled
        // separator, which names the same file.
        Profile("DefaultProfile", "D:\\Data");
        c.arrange();
        EXPECT_EQ(c.result, PrepareNetupdate(Session(c.properties)));
        Strings progress = Progress();
        // The step's last report, then the summary.
        ASSERT_GE(progress.size(), 2u);
        // The size check above keeps this subtraction from wrapping around.
        EXPECT_EQ(c.lastProgress, progress[progress.size() - 2]);
        EXPECT_EQ("8_FinishedPrep_FailedProfiles: 1 of 1.", progress.back());
    }
}

// The name is joined to the webupdate folder, so either kind of separator, a drive prefix and the
// two dot names are refused with ERROR_INVALID_NAME.
TEST_F(NetupdateTest, SetupFileNameCannotLeadOutOfTheWebupdateFolder)
{
    for (const char* name : {"..\\..\\evil.exe", "sub/evil.exe", "C:evil.exe", "..", "."})
    {
        SCOPED_TRACE(name);
        Fresh();
        Profile("DefaultProfile", "D:\\Data");
        EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_NAME), PrepareNetupdate(Session({{"INSTALL_FILENAME", name}})));
        // The name is checked before the folder is created, so a refused name leaves nothing
        // behind in the data directory.
        EXPECT_FALSE(winsim::fs().exists("D:\\Data\\webupdate"));
        EXPECT_EQ(0u, winsim::callCount("CopyFileA"));
        EXPECT_EQ("8_FinishedPrep_FailedProfiles: 1 of 1.", Progress().back());
    }
    // A double-byte character whose trail byte is 0x5C is part of a plain name.
    Fresh();
    winsim::setCodePage(932);
    Profile("DefaultProfile", "D:\\Data");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session({{"INSTALL_FILENAME", "\x95\x5C.exe"}})));
    // The literal holds the separator and then the two bytes of one character, of which the second
    // looks like another separator.
    EXPECT_TRUE(winsim::fs().isFile("D:\\Data\\webupdate\\\x95\x5C.exe"));
}

TEST_F(NetupdateTest, NoWriteGoesThroughALinkOrJunction)
{
    struct Case
    {
        const char* what;
        const char* link;
        const char* target;
        const char* lastProgress;
    };
    const Case cases[] = {
        {"webupdate folder", "D:\\Data\\webupdate", "C:\\Windows", "6_CreateWebUpdateConfigFile"},
        {"webupdate.cfg", "D:\\Data\\webupdate\\webupdate.cfg", "C:\\Windows\\victim.ini",
         "6_CreateWebUpdateConfigFile"},
        {"setup copy", "D:\\Data\\webupdate\\TavikSetup_5.2.1.exe", "C:\\Windows\\victim.exe", kSetupProgram},
        {"setup copy whose target is not there yet", "D:\\Data\\webupdate\\TavikSetup_5.2.1.exe",
         "C:\\Windows\\planted.exe", kSetupProgram},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        Profile("DefaultProfile", "D:\\Data");
        winsim::fs()
            .addFile("C:\\Windows\\victim.ini", "victim")
            .addFile("C:\\Windows\\victim.exe", "victim");
        winsim::fs().addLink(c.link, c.target);
        MSIHANDLE session = Session();
        EXPECT_EQ(static_cast<UINT>(ERROR_CANNOT_MAKE), PrepareNetupdate(session));
        EXPECT_EQ("victim", winsim::fs().content("C:\\Windows\\victim.ini").value_or("(none)"));
        EXPECT_EQ("victim", winsim::fs().content("C:\\Windows\\victim.exe").value_or("(none)"));
        for (const char* planted :
             {"C:\\Windows\\webupdate.cfg", "C:\\Windows\\TavikSetup_5.2.1.exe", "C:\\Windows\\planted.exe"})
            EXPECT_FALSE(winsim::fs().exists(planted)) << planted;
        EXPECT_EQ(
            (Strings{std::string("Velmora: PrepareNetupdate: write refused (a link or junction): ") + c.link,
                     "Velmora: PrepareNetupdate: result = 82"}),
            winsim::installer().logLines(session));
        Strings progress = Progress();
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(c.lastProgress, progress[progress.size() - 2]);
        EXPECT_EQ("8_FinishedPrep_FailedProfiles: 1 of 1.", progress.back());
    }

    // A link on the way to the data directory is the setup's to prevent: it is not examined.
    Fresh();
    winsim::fs().addDirectory("E:\\Real").addLink("D:\\Data", "E:\\Real");
    Profile("DefaultProfile", "D:\\Data");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    ExpectPrepared("E:\\Real");
}

TEST_F(NetupdateTest, AnInstallationIdThatIsNoPlainNameIsNoId)
{
    // Where "x\..\..\..\..\probe\evil" leads the default profile's configuration file.
    const std::string evilConfig = "C:\\probe\\evil_DefaultProfile.ini";
    for (const char* id : {"x\\..\\..\\..\\..\\probe\\evil", "..", "a/b", "c:x", "a*b", "a\tb"})
    {
        SCOPED_TRACE(id);
        Fresh();
        winsim::fs().addFile(kVersionsFile, std::string("[Settings]\r\nInstallId=") + id + "\r\n");
        winsim::fs().addFile(evilConfig, "[Settings]\r\nDataPath=D:\\Evil\r\n").addDirectory("D:\\Evil");
        MSIHANDLE session = Session();
        EXPECT_EQ(static_cast<UINT>(ERROR_BAD_CONFIGURATION), PrepareNetupdate(session));
        EXPECT_EQ("1_Validated", Last(Progress()));
        EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
        EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
        EXPECT_EQ(
            (Strings{std::string("Velmora: PrepareNetupdate: reading the installation id failed (no plain "
                                 "name): ") +
                         kVersionsFile,
                     "Velmora: PrepareNetupdate: result = 1610"}),
            winsim::installer().logLines(session));
    }
    // A double-byte character whose trail byte is 0x5C is part of a plain name.
    Fresh();
    winsim::setCodePage(932);
    const std::string id = "\x95\x5C_20240305_070809012";
    winsim::fs().addFile(kVersionsFile, "[Settings]\r\nInstallId=" + id + "\r\n");
    winsim::fs().addFile(std::string(kConfigDir) + "tavik_" + id + "_DefaultProfile.ini",
                         "[Settings]\r\nDataPath=D:\\Data\r\n");
    winsim::fs().addDirectory("D:\\Data");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    ExpectPrepared("D:\\Data");
}

// An earlier preparation is brought up to date in place: the setup program is overwritten, and the
// configuration file is edited key by key.
TEST_F(NetupdateTest, SecondRunReplacesTheCopy)
{
    Profile("DefaultProfile", "D:\\Data");
    winsim::fs().addFile("D:\\Data\\webupdate\\TavikSetup_5.2.1.exe", "older setup");
    winsim::fs().addFile("D:\\Data\\webupdate\\webupdate.cfg", "[zrk_setup]\r\nPath=Older.exe\r\n");
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
    EXPECT_EQ("setup 5.2.1", winsim::fs().content("D:\\Data\\webupdate\\TavikSetup_5.2.1.exe"));
    // Path keeps its place and gets the new value, Name is added behind it in the same section,
    // and [Versions] goes to the end. The order therefore differs from kWebupdateContent, though
    // the keys and values are the same.
    EXPECT_EQ("[zrk_setup]\r\nPath=TavikSetup_5.2.1.exe\r\nName=QVT Tavik "
              "Setup\r\n[Versions]\r\nzrk_setup=5.2.1\r\n",
              winsim::fs().content("D:\\Data\\webupdate\\webupdate.cfg"));
    // A further run over the action's own output has to succeed too.
    EXPECT_EQ(ERROR_SUCCESS, PrepareNetupdate(Session()));
}

TEST_F(NetupdateTest, PathsThatDoNotFitFailTheirStepWithoutWriting)
{
    using velmora::kPathTooLong;
    // A data directory of 240 characters: "\webupdate\" and the setup's file name do not fit behind it.
    std::string longData = "D:\\" + std::string(237, 'd');
    Profile("DefaultProfile", longData);
    EXPECT_EQ(kPathTooLong, PrepareNetupdate(Session({{"INSTALL_FILENAME", std::string(20, 'f') + ".exe"}})));
    EXPECT_FALSE(winsim::fs().exists(longData + "\\webupdate"));
    EXPECT_EQ("6_CreateWebUpdateConfigFile", Progress().at(Progress().size() - 2));

    // A setup file name too long for the folder, though the configuration file would fit there: still
    // nothing is created.
    Fresh();
    Profile("DefaultProfile", "D:\\Data");
    EXPECT_EQ(kPathTooLong,
              PrepareNetupdate(Session({{"INSTALL_FILENAME", std::string(240, 'f') + ".exe"}})));
    EXPECT_FALSE(winsim::fs().exists("D:\\Data\\webupdate"));
    EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));

    // A configuration directory that leaves no room for the file name.
    Fresh();
    Versions("CfgStorageDir=E:\\" + std::string(240, 'c') + "\r\n");
    EXPECT_EQ(kPathTooLong, PrepareNetupdate(Session()));
    EXPECT_EQ("4_ProfileCountEqZero", Progress().at(Progress().size() - 2));

    // An application-data folder with no room for the product's subfolder.
    Fresh();
    winsim::shellFolders().set(CSIDL_COMMON_APPDATA, "F:\\" + std::string(240, 'a'));
    EXPECT_EQ(kPathTooLong, PrepareNetupdate(Session()));
    EXPECT_EQ("1_Validated", Last(Progress()));
}
// The product's subfolder behind the common application-data folder must fit MAX_PATH with its
// terminator: behind a folder of 236 characters it does (the profile's file then cannot), behind one
// of 237 the step that builds it fails.
TEST_F(NetupdateTest, TheProductsSubfolderFitsBehindAnApplicationDataFolderOf236Characters)
{
    for (size_t length : {236u, 237u})
    {
        SCOPED_TRACE(length);
        Fresh();
        const std::string appData = "F:\\" + std::string(length - 3, 'a');
        winsim::shellFolders().set(CSIDL_COMMON_APPDATA, appData);
        MSIHANDLE session = Session();
        EXPECT_EQ(velmora::kPathTooLong, PrepareNetupdate(session));
        const std::string prefix = "Velmora: PrepareNetupdate: ";
        if (length == 236)
        {
            // The 259 characters of the subfolder were built: the profile's file is what does not fit.
            EXPECT_EQ(
                (Strings{prefix + "building the profile configuration path failed (too long): Standardprofil",
                         prefix + "result = 206"}),
                winsim::installer().logLines(session));
            EXPECT_EQ("8_FinishedPrep_FailedProfiles: 1 of 1.", Last(Progress()));
        }
        else
        {
            EXPECT_EQ(
                (Strings{prefix + "building the configuration directory failed (too long): " + appData + "\\",
                         prefix + "result = 206"}),
                winsim::installer().logLines(session));
            EXPECT_EQ("1_Validated", Last(Progress()));
        }
    }
}
} // namespace
