// The default profile's data directory, found through the versions file and the profile
// configuration file in the common application-data folder.
#include "sim_test.h"

#include "product/profile_config.h"

#include <cstring>
#include <shlobj.h>
#include <string>
#include <vector>
#include <winsim/files.h>
#include <winsim/shell_folders.h>

namespace
{
// The paths depend on one another: the versions file lies in kInstallDir, and kConfigFile carries
// in its name the InstallId that SetUp writes. Changing the id in one place alone leaves the
// lookup without a configuration file to find.
constexpr char kInstallDir[] = "C:\\Prog";
constexpr char kVersionsFile[] = "C:\\Prog\\tavik_versions.ini";
constexpr char kConfigFile[] =
    "C:\\ProgramData\\QVT Systems\\ZRK TaVik\\tavik_WS01_20240305_070809012_DefaultProfile.ini";

class ProfileDataDirTest : public SimTest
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
        SimTest::SetUp();
        winsim::fs().addDirectory(kInstallDir).addDirectory("D:\\Data");
        Versions("InstallId=WS01_20240305_070809012\r\n");
        Config("DataPath=D:\\Data\r\n");
    }
    static void Versions(const std::string& settings)
    {
        winsim::fs().addFile(kVersionsFile, "[Settings]\r\n" + settings);
    }
    static void Config(const std::string& settings)
    {
        winsim::fs().addFile(kConfigFile, "[Settings]\r\n" + settings);
    }
    // The export's answer and the buffer's text afterwards.
    static std::pair<BOOL, std::string> Ask(const char* installDir = kInstallDir, int size = MAX_PATH)
    {
        char buffer[MAX_PATH + 8];
        std::memset(buffer, '#', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        BOOL result = GetTavikDefaultProfileDataDir(installDir, buffer, size);
        return {result, std::string(buffer)};
    }
    // How often the configuration file's DataPath was read.
    static size_t DataPathReads()
    {
        size_t reads = 0;
        for (const auto& call : winsim::calls("GetPrivateProfileStringA"))
            if (call.args.at(1) == "DataPath") ++reads;
        return reads;
    }
};

// The default profile serves when no other profile is counted. A missing key, 0 and a negative
// count all mean that, while 1 or more gives FALSE.
TEST_F(ProfileDataDirTest, ProfileCountDecidesWhetherTheDefaultProfileServes)
{
    const std::pair<const char*, BOOL> cases[] = {
        {"", TRUE},
        {"ProfileCount=0\r\n", TRUE},
        {"ProfileCount=-2\r\n", TRUE},
        {"ProfileCount=1\r\n", FALSE},
        {"ProfileCount=3\r\n", FALSE},
    };
    for (const auto& [count, expected] : cases)
    {
        SCOPED_TRACE(count);
        Versions(std::string("InstallId=WS01_20240305_070809012\r\n") + count);
        EXPECT_EQ(expected, Ask().first);
        // The text is compared for the TRUE rows alone; nothing is required of the buffer after
        // FALSE.
        if (expected)
        {
            EXPECT_EQ("D:\\Data\\", Ask().second);
        }
    }
}

// One trailing separator of either kind becomes a single backslash, and the rest of the value
// stays as written: "d:/data" comes back as "d:/data\", with its case and its inner slash kept.
TEST_F(ProfileDataDirTest, DataPathWithOrWithoutSeparator)
{
    const std::pair<const char*, const char*> cases[] = {{"D:\\Data", "D:\\Data\\"},
                                                         {"D:\\Data\\", "D:\\Data\\"},
                                                         {"D:\\Data/", "D:\\Data\\"},
                                                         {"d:/data", "d:/data\\"}};
    for (const auto& [dataPath, expected] : cases)
    {
        SCOPED_TRACE(dataPath);
        Config(std::string("DataPath=") + dataPath + "\r\n");
        EXPECT_EQ((std::pair<BOOL, std::string>{TRUE, expected}), Ask());
    }
    // The installation directory may carry a separator too.
    EXPECT_EQ(TRUE, Ask("C:\\Prog\\").first);
    EXPECT_EQ(TRUE, Ask("C:\\Prog/").first);
}

TEST_F(ProfileDataDirTest, BufferSizesAroundTheDirectory)
{
    // "D:\Data" is 7 characters: 9 leaves room for the backslash, 8 takes the text alone.
    EXPECT_EQ((std::pair<BOOL, std::string>{TRUE, "D:\\Data\\"}), Ask(kInstallDir, 9));
    EXPECT_EQ((std::pair<BOOL, std::string>{TRUE, "D:\\Data"}), Ask(kInstallDir, 8));
    // A value cut to fit the buffer names another directory, which does not exist.
    EXPECT_FALSE(Ask(kInstallDir, 7).first);
    // A size that describes no buffer is refused before anything is looked for or read.
    for (int size : {0, -1})
    {
        SCOPED_TRACE(size);
        Fresh(); // a complete installation: only the size keeps it from being read
        EXPECT_FALSE(Ask(kInstallDir, size).first);
        EXPECT_EQ(0u, winsim::callCount("GetPrivateProfileStringA"));
        EXPECT_EQ(
            std::vector<std::string>{"Velmora: GetTavikDefaultProfileDataDir: buffer rejected (size not "
                                     "positive)\n"},
            winsim::debugOutput());
    }
}

TEST_F(ProfileDataDirTest, EachMissingPieceGivesFalse)
{
    struct Case
    {
        const char* what;
        void (*arrange)();
        bool configFound = false; // its DataPath is read
    };
    const Case cases[] = {
        {"installation directory missing", [] { winsim::fs().remove(kInstallDir); }},
        {"installation directory is a file",
         []
         {
             winsim::fs().remove(kInstallDir);
             winsim::fs().addFile(kInstallDir);
         }},
        {"versions file missing", [] { winsim::fs().remove(kVersionsFile); }},
        {"versions file is a directory",
         []
         {
             winsim::fs().remove(kVersionsFile);
             winsim::fs().addDirectory(kVersionsFile);
         }},
        {"empty InstallId", [] { Versions("InstallId=\r\nInstallName=WS01_20240305_070809012\r\n"); }},
        {"application-data folder unknown",
         [] { winsim::shellFolders().fail(CSIDL_COMMON_APPDATA, ERROR_FILE_NOT_FOUND); }},
        {"configuration file missing", [] { winsim::fs().remove(kConfigFile); }},
        {"configuration file is a directory",
         []
         {
             winsim::fs().remove(kConfigFile);
             winsim::fs().addDirectory(kConfigFile);
         }},
        {"no DataPath", [] { Config("Other=1\r\n"); }, true},
        {"data directory missing", [] { Config("DataPath=D:\\Missing\\\r\n"); }, true},
        {"data directory is a file",
         [] { winsim::fs().addFile("D:\\File"), Config("DataPath=D:\\File\r\n"); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh(); // a complete installation, then one piece taken away
        c.arrange();
        EXPECT_FALSE(Ask().first);
        char buffer[MAX_PATH];
        EXPECT_EQ(1, GetTavikDefaultProfileDataDirExt(kInstallDir, buffer, MAX_PATH));
        // Without the profile's configuration file there is nothing to read.
        EXPECT_EQ(c.configFound ? 2u : 0u, DataPathReads());
    }
    Fresh();
    char buffer[MAX_PATH];
    EXPECT_EQ(0, GetTavikDefaultProfileDataDirExt(kInstallDir, buffer, MAX_PATH));
    EXPECT_STREQ("D:\\Data\\", buffer);
    EXPECT_FALSE(GetTavikDefaultProfileDataDir(nullptr, buffer, MAX_PATH));
    EXPECT_FALSE(GetTavikDefaultProfileDataDir(kInstallDir, nullptr, MAX_PATH));
    EXPECT_EQ(1, GetTavikDefaultProfileDataDirExt(kInstallDir, nullptr, MAX_PATH));
}

TEST_F(ProfileDataDirTest, AnInstallationIdThatIsNoPlainNameIsNoId)
{
    // The configuration file that "x\..\..\..\..\probe\evil" would name, and its data directory.
    winsim::fs().addFile("C:\\probe\\evil_DefaultProfile.ini", "[Settings]\r\nDataPath=D:\\Evil\r\n");
    winsim::fs().addDirectory("D:\\Evil");
    for (const char* id : {"x\\..\\..\\..\\..\\probe\\evil", "..", "a:b", "a|b", "a\x7F"})
    {
        SCOPED_TRACE(id);
        Versions(std::string("InstallId=") + id + "\r\n");
        auto [result, text] = Ask();
        EXPECT_FALSE(result);
        EXPECT_EQ(std::string::npos, text.find("Evil"));
        EXPECT_EQ(1, GetTavikDefaultProfileDataDirExt(kInstallDir, &text[0], 8));
    }
}

TEST_F(ProfileDataDirTest, FolderAndFileNamesAsTheSystemSeesThem)
{
    // A folder that ends with a separator loses it before the name is joined.
    winsim::shellFolders().set(CSIDL_COMMON_APPDATA, "E:\\Common\\");
    winsim::fs().addFile(
        "E:\\Common\\QVT Systems\\ZRK TaVik\\tavik_WS01_20240305_070809012_DefaultProfile.ini",
        "[Settings]\r\nDataPath=D:\\Data\r\n");
    winsim::clearCalls();
    EXPECT_EQ(TRUE, Ask().first);
    // 0x23 is CSIDL_COMMON_APPDATA, and the final FALSE asks the system not to create the folder.
    EXPECT_EQ((std::vector<std::string>{"SHGetSpecialFolderPathA(0x00000000, 0x00000023, FALSE)"}),
              winsim::callStrings("SHGetSpecialFolderPathA"));
    // The InstallId has to be read first because it is part of the second file's name. DataPath is
    // read with the caller's buffer size, 260 here, which is why a small buffer cuts the value.
    EXPECT_EQ((std::vector<std::string>{
                  "GetPrivateProfileStringA(Settings, InstallId, , 256, C:\\Prog\\tavik_versions.ini)",
                  "GetPrivateProfileStringA(Settings, DataPath, , 260, "
                  "E:\\Common\\QVT Systems\\ZRK TaVik\\tavik_WS01_20240305_070809012_DefaultProfile.ini)"}),
              winsim::callStrings("GetPrivateProfileStringA"));
    EXPECT_EQ((std::vector<std::string>{
                  "GetPrivateProfileIntA(Settings, ProfileCount, 0, C:\\Prog\\tavik_versions.ini)"}),
              winsim::callStrings("GetPrivateProfileIntA"));
}

TEST_F(ProfileDataDirTest, OverlongPathsFailWithoutOverrun)
{
    // 303 characters, well beyond MAX_PATH.
    std::string longDir = "C:\\" + std::string(300, 'p');
    EXPECT_FALSE(Ask(longDir.c_str()).first);
    // An installation id that makes the configuration file's name longer than a path can be.
    Versions("InstallId=" + std::string(240, 'I') + "\r\n");
    // The 240 characters fit the 256-byte buffer for the id, so the id itself is not cut. The file
    // name alone then has 6 + 240 + 19 = 265 characters, before any folder is put in front.
    EXPECT_FALSE(Ask().first);
}
} // namespace
