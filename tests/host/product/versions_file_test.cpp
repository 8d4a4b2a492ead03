// The versions file: its path, keeping the installation id in it, and reading the id back.
#include "sim_test.h"

#include "product/versions_file.h"

#include <winsim/files.h>
#include <winsim/msi.h>
#include <winsim/system.h>

namespace
{
constexpr char kDir[] = "C:\\Program Files\\Tavik";
constexpr char kFile[] = "C:\\Program Files\\Tavik\\tavik_versions.ini";
constexpr char kNewId[] = "WS01_20240305_070809012";
// The whole file is compared with this text, so a newly made id must come out the same in every
// run of the simulation.
const std::string kNewFile = std::string("[Settings]\r\nInstallId=") + kNewId + "\r\n";

// The directory exists after SetUp but the versions file does not; a test that needs one adds it.
// The results checked here are 0 for an id in place, 1 for nothing asked, 2 for no usable
// directory and 3 for a path or write that failed.
class VersionsFileTest : public SimTest
{
  protected:
    void SetUp() override
    {
        SimTest::SetUp();
        winsim::fs().addDirectory(kDir);
    }
    // Holds no value when there is no such file, so a missing file cannot be mistaken for an empty
    // one.
    static std::optional<std::string> File() { return winsim::fs().content(kFile); }
    static std::string Path(const char* dir)
    {
        char path[MAX_PATH];
        return velmora::BuildVersionsFilePath(dir, path) ? std::string(path) : "(no path)";
    }
};

TEST_F(VersionsFileTest, PathIsTheDirectoryWithOneSeparatorRemovedAndTheFileName)
{
    // The backslash and the file name add 19 characters: 240 + 19 = 259, which with the terminator
    // exactly fills MAX_PATH. One more character in the directory is too many, but a trailing
    // separator is not, because it is removed before the length counts.
    const std::string d240(240, 'd');
    struct Case
    {
        std::string dir;
        std::string expected;
    } cases[] = {
        {"C:\\Tavik", "C:\\Tavik\\tavik_versions.ini"},
        {"C:\\Tavik\\", "C:\\Tavik\\tavik_versions.ini"},
        {"C:\\Tavik/", "C:\\Tavik\\tavik_versions.ini"},
        {"C:\\Tavik\\\\", "C:\\Tavik\\\\tavik_versions.ini"}, // only one separator goes
        {"", "\\tavik_versions.ini"},
        {d240, d240 + "\\tavik_versions.ini"}, // 259 characters: fits
        {d240 + "\\", d240 + "\\tavik_versions.ini"},
        {d240 + "d", "(no path)"},
        {std::string(400, 'd'), "(no path)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(c.expected, Path(c.dir.c_str()));
    }
    EXPECT_EQ("(no path)", Path(nullptr));

    // A trail byte 0x5C of a double-byte character is no separator.
    winsim::setCodePage(932);
    // In code page 932 the byte 0x83 leads a two-byte character and 0x5C completes it. Taking that
    // last byte for a backslash would cut the character in half, so both bytes stay and a real
    // separator follows.
    EXPECT_EQ("C:\\\x83\x5C\\tavik_versions.ini", Path("C:\\\x83\x5C"));
}

// Either argument alone is enough to stop the call. It returns 1 before any system call is made,
// even when the directory is valid.
TEST_F(VersionsFileTest, NullDirectoryOrZeroFlagDoesNothing)
{
    EXPECT_EQ(1, InitTavikInstallation(nullptr, 1));
    EXPECT_EQ(1, InitTavikInstallation(kDir, 0));
    EXPECT_EQ(1, InitTavikInstallation(nullptr, 0));
    EXPECT_TRUE(winsim::calls().empty()) << winsim::describe();
    EXPECT_FALSE(winsim::fs().exists(kFile));
}

TEST_F(VersionsFileTest, MissingDirectoryIsNotCreated)
{
    winsim::fs().addFile("C:\\plain.txt");
    // A missing directory with and without separator, a file in its place, a missing parent and an
    // empty name all give the same result.
    for (const char* dir : {"C:\\Missing", "C:\\Missing\\", "C:\\plain.txt", "C:\\Missing\\Deeper", ""})
    {
        SCOPED_TRACE(dir);
        EXPECT_EQ(2, InitTavikInstallation(dir, 1));
    }
    EXPECT_FALSE(winsim::fs().exists("C:\\Missing"));
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
    EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
}

TEST_F(VersionsFileTest, NewFileHoldsOneSectionWithOneKey)
{
    for (const char* dir : {kDir, "C:\\Program Files\\Tavik\\", "C:\\Program Files\\Tavik/"})
    {
        SCOPED_TRACE(dir);
        // Without this the second spelling would find the id written for the first and would write
        // nothing.
        winsim::fs().remove(kFile);
        winsim::clearCalls();
        EXPECT_EQ(0, InitTavikInstallation(dir, 1));
        EXPECT_EQ(kNewFile, File());
        // The directory is examined first and without its separator, then the file. All three
        // spellings lead to the same two paths.
        EXPECT_EQ((std::vector<std::string>{"GetFileAttributesA(C:\\Program Files\\Tavik)",
                                            std::string("GetFileAttributesA(") + kFile + ")"}),
                  winsim::callStrings("GetFileAttributesA"));
        // This single write creates the file, the section and the key together.
        EXPECT_EQ(std::vector<std::string>{std::string("WritePrivateProfileStringA(Settings, InstallId, ") +
                                           kNewId + ", " + kFile + ")"},
                  winsim::callStrings("WritePrivateProfileStringA"));
    }
}

TEST_F(VersionsFileTest, PresentIdIsKeptAndTheFileUnchanged)
{
    // The section and key names are in lower case and spaces surround the equals sign, yet the
    // profile functions find the id, since they ignore case and trim the value.
    const std::string text = "[settings]\r\ninstallid = KEEP\r\nInstallName=OLD\r\nProfileCount=2\r\n";
    winsim::fs().addFile(kFile, text);
    EXPECT_EQ(0, InitTavikInstallation(kDir, 1));
    EXPECT_EQ(text, File());
    // InstallName is present too, but it is neither moved nor deleted once InstallId has a value.
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
    EXPECT_EQ(0u, winsim::callCount("GetComputerNameA"));
    // One read settles it: the older key is not even looked at.
    EXPECT_EQ(std::vector<std::string>{std::string("GetPrivateProfileStringA(Settings, InstallId, , 256, ") +
                                       kFile + ")"},
              winsim::callStrings("GetPrivateProfileStringA"));
}

TEST_F(VersionsFileTest, OlderKeyIsMovedToTheCurrentOne)
{
    winsim::fs().addFile(kFile,
                         "[Settings]\r\nProfileCount=2\r\nInstallName=ABC\r\n[Profile1]\r\nName=P\r\n");
    EXPECT_EQ(0, InitTavikInstallation(kDir, 1));
    // The new key is added at the end of its section, after InstallName, and ends up in that place
    // when the older line goes. The section that follows is untouched.
    EXPECT_EQ("[Settings]\r\nProfileCount=2\r\nInstallId=ABC\r\n[Profile1]\r\nName=P\r\n", File());
    // The order protects the id: InstallId is written before InstallName is deleted, so an
    // interruption leaves the id under at least one key. A null value is how this function deletes
    // a key.
    EXPECT_EQ((std::vector<std::string>{
                  std::string("WritePrivateProfileStringA(Settings, InstallId, ABC, ") + kFile + ")",
                  std::string("WritePrivateProfileStringA(Settings, InstallName, (null), ") + kFile + ")"}),
              winsim::callStrings("WritePrivateProfileStringA"));
    EXPECT_EQ(0u, winsim::callCount("GetComputerNameA"));
}

TEST_F(VersionsFileTest, HalfDoneMoveGivesThreeAndTheNextCallFindsTheId)
{
    winsim::fs().addFile(kFile, "[Settings]\r\nInstallName=ABC\r\n");
    {
        // The second write is the deletion of the older key. The fault is confined to this block
        // so that the next call runs without it.
        auto fault = winsim::failCall("WritePrivateProfileStringA", 2, ERROR_ACCESS_DENIED);
        EXPECT_EQ(3, InitTavikInstallation(kDir, 1));
    }
    const std::string both = "[Settings]\r\nInstallName=ABC\r\nInstallId=ABC\r\n";
    EXPECT_EQ(both, File());
    winsim::clearCalls();
    // The next call does not finish the move. It finds InstallId, reports success and leaves the
    // older key where it is.
    EXPECT_EQ(0, InitTavikInstallation(kDir, 1));
    EXPECT_EQ(both, File());
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
}

TEST_F(VersionsFileTest, FailedWritesGiveThree)
{
    const std::string oldOnly = "[Settings]\r\nInstallName=ABC\r\n";
    {
        SCOPED_TRACE("first write of a move");
        winsim::fs().addFile(kFile, oldOnly);
        auto fault = winsim::failNext("WritePrivateProfileStringA", ERROR_ACCESS_DENIED);
        EXPECT_EQ(3, InitTavikInstallation(kDir, 1));
        // When the new key cannot be written the older one must not be deleted, or the id would be
        // lost.
        EXPECT_EQ(oldOnly, File());
    }
    {
        SCOPED_TRACE("read-only file without an id");
        // The file can be read but holds only an empty id, so a write is needed, and the read-only
        // attribute refuses it.
        winsim::fs().addFile(kFile, "[Settings]\r\nInstallId=\r\n", FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(3, InitTavikInstallation(kDir, 1));
        EXPECT_EQ("[Settings]\r\nInstallId=\r\n", File());
    }
    {
        SCOPED_TRACE("the file's name is taken by a directory");
        winsim::fs().remove(kFile);
        // A directory at the file's path is not the same as a missing file: the call fails, and
        // the directory stays.
        winsim::fs().addDirectory(kFile);
        EXPECT_EQ(3, InitTavikInstallation(kDir, 1));
        EXPECT_TRUE(winsim::fs().isDirectory(kFile));
    }
}

TEST_F(VersionsFileTest, NoWriteGoesThroughALinkOrJunction)
{
    struct Case
    {
        const char* what;
        const char* target;
        const char* content; // of the target; nullptr: it is not there
    };
    const Case cases[] = {
        {"the older key would be moved", "C:\\Windows\\victim.ini", "[Settings]\r\nInstallName=ABC\r\n"},
        {"a new id would be written", "C:\\Windows\\victim.ini", "[Other]\r\nA=1\r\n"},
        {"the file would be made", "C:\\Windows\\made.ini", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::test::ExpectNoLeaks();
        SetUp();
        if (c.content) winsim::fs().addFile(c.target, c.content);
        winsim::fs().addLink(kFile, c.target);
        EXPECT_EQ(3, InitTavikInstallation(kDir, 1));
        EXPECT_EQ(c.content ? std::optional<std::string>(c.content) : std::nullopt,
                  winsim::fs().content(c.target));
        EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
        EXPECT_EQ(
            std::vector<std::string>{std::string("Velmora: InitTavikInstallation: write refused (a link or junction): ") +
                                     kFile + "\n"},
            winsim::debugOutput());
    }
    // Nothing is written to a link that holds an id, so nothing is refused.
    winsim::test::ExpectNoLeaks();
    SetUp();
    winsim::fs()
        .addFile("C:\\Windows\\kept.ini", "[Settings]\r\nInstallId=KEEP\r\n")
        .addLink(kFile, "C:\\Windows\\kept.ini");
    EXPECT_EQ(0, InitTavikInstallation(kDir, 1));
    EXPECT_EQ(std::vector<std::string>{}, winsim::debugOutput());
}

TEST_F(VersionsFileTest, FileWithoutAnIdGetsANewOne)
{
    // Empty values count as no id under either key. The new id replaces the empty InstallId in its
    // place, and the empty InstallName is not removed.
    winsim::fs().addFile(kFile, "[Settings]\r\nInstallId=\r\nInstallName=\r\nProfileCount=1\r\n");
    EXPECT_EQ(0, InitTavikInstallation(kDir, 1));
    EXPECT_EQ(std::string("[Settings]\r\nInstallId=") + kNewId + "\r\nInstallName=\r\nProfileCount=1\r\n",
              File());

    // Without a [Settings] section the write adds one after the existing text.
    winsim::fs().addFile(kFile, "[Other]\r\nA=1\r\n");
    EXPECT_EQ(0, InitTavikInstallation(kDir, 1));
    EXPECT_EQ(std::string("[Other]\r\nA=1\r\n[Settings]\r\nInstallId=") + kNewId + "\r\n", File());
}

TEST_F(VersionsFileTest, TooLongDirectoryFailsWithoutWriting)
{
    // 240 characters: the file's path is 259 characters and still works.
    const std::string base = "C:\\" + std::string(236, 'd');
    winsim::fs().addDirectory(base);
    EXPECT_EQ(0, InitTavikInstallation((base + "\\").c_str(), 1));
    EXPECT_TRUE(winsim::fs().isFile(base + "\\tavik_versions.ini"));

    const std::string over = "C:\\" + std::string(238, 'd'); // 241 characters
    winsim::fs().addDirectory(over);
    winsim::clearCalls();
    // The directory itself exists, so the result is 3 and not 2: it passes the directory check,
    // and then 241 + 19 = 260 characters leave no room for the terminator. Nothing is read or
    // written.
    EXPECT_EQ(3, InitTavikInstallation(over.c_str(), 1));
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
    EXPECT_EQ(0u, winsim::callCount("GetPrivateProfileStringA"));

    // MAX_PATH characters or more name no directory that the system could examine.
    EXPECT_EQ(2, InitTavikInstallation(("C:\\" + std::string(300, 'd')).c_str(), 1));
}

// Takes over the directory from the base fixture and adds installer sessions.
// GetInstallIdFromVersionsIni takes the directory from INSTALL_DIR and reports the id in
// TAVIK_INSTALL_ID.
class InstallIdFromFileTest : public VersionsFileTest
{
  protected:
    MSIHANDLE Session(const std::string& installDir)
    {
        // "BEFORE" makes an untouched property distinguishable from one that was overwritten with
        // an empty value.
        return winsim::installer().openSession({{"INSTALL_DIR", installDir}, {"TAVIK_INSTALL_ID", "BEFORE"}});
    }
    static std::string Id(MSIHANDLE session)
    {
        return winsim::installer().property(session, "TAVIK_INSTALL_ID");
    }
};

// The older key serves as a fallback for reading when InstallId is missing or empty. Unlike
// InitTavikInstallation, this action leaves it under its old name.
TEST_F(InstallIdFromFileTest, ReportsTheIdAndNeverWritesTheFile)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Null marks the id that is cut: a 256-byte buffer keeps 255 of the 300 characters, and
        // the cut id is still reported.
        const char* expected;
    } cases[] = {
        {"both keys", "[Settings]\r\nInstallId=CUR\r\nInstallName=OLD\r\n", "CUR"},
        {"older key only", "[Settings]\r\nInstallName=OLD\r\n", "OLD"},
        {"empty current key", "[SETTINGS]\r\ninstallID=\r\nINSTALLNAME=OLD\r\n", "OLD"},
        {"no id", "[Settings]\r\nInstallId=\r\nProfileCount=3\r\n", "BEFORE"},
        {"id of 300 characters", "[Settings]\r\nInstallId=" + std::string(300, 'i') + "\r\n", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::fs().addFile(kFile, c.text);
        MSIHANDLE session = Session(std::string(kDir) + "\\");
        EXPECT_EQ(ERROR_SUCCESS, GetInstallIdFromVersionsIni(session));
        EXPECT_EQ(c.expected ? std::string(c.expected) : std::string(255, 'i'), Id(session));
        // Comparing the whole text shows that the fallback did not move the older key.
        EXPECT_EQ(c.text, File());
    }
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
}

TEST_F(InstallIdFromFileTest, NothingToReportLeavesThePropertyAlone)
{
    winsim::fs().addFile("C:\\plain.txt");
    winsim::fs().addDirectory("C:\\NoFile");
    // Puts a directory where the versions file would be, so the path exists but is no file.
    winsim::fs().addDirectory("C:\\DirFile\\tavik_versions.ini");
    const std::string over = "C:\\" + std::string(238, 'd'); // the file's path would not fit
    winsim::fs().addDirectory(over);
    for (const std::string& dir :
         {std::string("C:\\Missing"), std::string("C:\\plain.txt"), std::string("C:\\NoFile\\"),
          std::string("C:\\DirFile"), std::string(""), over, "C:\\" + std::string(300, 'd')})
    {
        SCOPED_TRACE(dir);
        MSIHANDLE session = Session(dir);
        winsim::clearCalls();
        // Having no id to report is not an error for the installer: the action succeeds and the
        // property keeps its old value.
        EXPECT_EQ(ERROR_SUCCESS, GetInstallIdFromVersionsIni(session));
        EXPECT_EQ("BEFORE", Id(session));
        EXPECT_EQ(0u, winsim::callCount("MsiSetPropertyA"));
        // The checks on the directory, the path length and the file come before any read of the
        // profile.
        EXPECT_EQ(0u, winsim::callCount("GetPrivateProfileStringA"));
    }
}

TEST_F(InstallIdFromFileTest, ReadsWithTheSeparatorRemovedOnce)
{
    winsim::fs().addFile(kFile, "[Settings]\r\nInstallId=CUR\r\n");
    MSIHANDLE session = Session(std::string(kDir) + "/");
    EXPECT_EQ(ERROR_SUCCESS, GetInstallIdFromVersionsIni(session));
    EXPECT_EQ("CUR", Id(session));
    EXPECT_EQ((std::vector<std::string>{"GetFileAttributesA(C:\\Program Files\\Tavik)",
                                        std::string("GetFileAttributesA(") + kFile + ")"}),
              winsim::callStrings("GetFileAttributesA"));
    // InstallId has a value, so there is no second read for InstallName.
    EXPECT_EQ(std::vector<std::string>{std::string("GetPrivateProfileStringA(Settings, InstallId, , 256, ") +
                                       kFile + ")"},
              winsim::callStrings("GetPrivateProfileStringA"));
}

TEST_F(InstallIdFromFileTest, FailedReadOrWriteIsTheResult)
{
    winsim::fs().addFile(kFile, "[Settings]\r\nInstallId=CUR\r\n");
    MSIHANDLE session = Session(kDir);
    {
        // A failure to read INSTALL_DIR is returned unchanged, before the file system is touched.
        auto fault = winsim::failNext("MsiGetPropertyA", ERROR_INSTALL_FAILURE);
        EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), GetInstallIdFromVersionsIni(session));
        EXPECT_EQ(0u, winsim::callCount("GetFileAttributesA"));
        EXPECT_EQ(0u, winsim::callCount("MsiSetPropertyA"));
    }
    {
        auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
        EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), GetInstallIdFromVersionsIni(session));
    }
    // Neither failure may leave a changed property behind.
    EXPECT_EQ("BEFORE", Id(session));
}

TEST_F(InstallIdFromFileTest, LongInstallDirIsReadWithASecondCall)
{
    // INSTALL_DIR longer than the first property buffer still names no directory we can examine.
    MSIHANDLE session = Session("C:\\" + std::string(300, 'd'));
    EXPECT_EQ(ERROR_SUCCESS, GetInstallIdFromVersionsIni(session));
    // The first call offers 256 bytes. The directory has 303 characters, so the second call asks
    // for 304, the length plus the terminator.
    EXPECT_EQ(
        (std::vector<std::string>{"MsiGetPropertyA(INSTALL_DIR, 256)", "MsiGetPropertyA(INSTALL_DIR, 304)"}),
        winsim::callStrings("MsiGetPropertyA"));
}

TEST_F(InstallIdFromFileTest, WithoutASessionNothingIsRead)
{
    // A readable id is present, so the failure below can come only from the missing session.
    winsim::fs().addFile(kFile, "[Settings]\r\nInstallId=CUR\r\n");
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), GetInstallIdFromVersionsIni(0));
    EXPECT_TRUE(winsim::calls().empty()) << winsim::describe();
}
} // namespace
