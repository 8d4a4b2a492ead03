// The web-update configuration file written into the network-update directory.
#include "sim_test.h"

#include "product/webupdate_config.h"

#include <string>
#include <winsim/files.h>
#include <winsim/msi.h>

namespace
{
using WebupdateConfigTest = SimTest;

// The lines stand in the order of the writes: Name, Path, then the version. Each write into a new
// file adds its key after what is already there.
constexpr char kNewFileContent[] = "[zrk_setup]\r\nName=QVT Tavik Setup\r\nPath=TavikSetup.exe\r\n"
                                   "[Versions]\r\nzrk_setup=5.2.1\r\n";

MSIHANDLE Session(const std::string& directory)
{
    // These are the three properties the action reads. The version and the file name go into the
    // file as they stand, and the last one says where the file belongs.
    return winsim::installer().openSession({{"TAVIK_VERSION", "5.2.1"},
                                            {"INSTALL_FILENAME", "TavikSetup.exe"},
                                            {"TAVIK_NETUPDATE_DIR", directory}});
}

TEST_F(WebupdateConfigTest, NewFileInAnExistingOrNewDirectory)
{
    winsim::fs().addDirectory("D:\\Net");
    struct Case
    {
        const char* directory;
        const char* file;   // as the writes name it
        const char* lookAt; // where the file lies
    };
    // A trailing separator is not removed here, so the writes name the file with two backslashes.
    // The file system treats them as one, which is why the path written and the path looked at
    // differ.
    const Case cases[] = {
        {"D:\\Net", "D:\\Net\\webupdate.cfg", "D:\\Net\\webupdate.cfg"},
        {"D:\\Net\\", "D:\\Net\\\\webupdate.cfg", "D:\\Net\\webupdate.cfg"},
        {"D:\\New\\Deeper", "D:\\New\\Deeper\\webupdate.cfg", "D:\\New\\Deeper\\webupdate.cfg"},
        {"D:\\Other\\", "D:\\Other\\\\webupdate.cfg", "D:\\Other\\webupdate.cfg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.directory);
        // The call log is emptied so that the comparison below covers this case's three writes
        // alone.
        winsim::clearCalls();
        EXPECT_EQ(ERROR_SUCCESS, CreateWebupdateCfg(Session(c.directory)));
        EXPECT_EQ(kNewFileContent, winsim::fs().content(c.lookAt).value_or("(none)"));
        std::string file = c.file;
        EXPECT_EQ((std::vector<std::string>{
                      "WritePrivateProfileStringA(zrk_setup, Name, QVT Tavik Setup, " + file + ")",
                      "WritePrivateProfileStringA(zrk_setup, Path, TavikSetup.exe, " + file + ")",
                      "WritePrivateProfileStringA(Versions, zrk_setup, 5.2.1, " + file + ")"}),
                  winsim::callStrings("WritePrivateProfileStringA"));
    }
    // The missing ones were created from the outermost inward.
    EXPECT_TRUE(winsim::fs().isDirectory("D:\\New\\Deeper"));
}

TEST_F(WebupdateConfigTest, ExistingFileKeepsEverythingElse)
{
    winsim::fs().addFile("D:\\Net\\webupdate.cfg",
                         "; managed\r\n[Versions]\r\nother=1\r\nzrk_setup=5.0\r\n"
                         "[zrk_setup]\r\nPath=Old.exe\r\nName=Alt\r\n[Keep]\r\nx=y\r\n");
    EXPECT_EQ(ERROR_SUCCESS, CreateWebupdateCfg(Session("D:\\Net")));
    // Just the three values change, each on its own line. The comment, the foreign key, the extra
    // section and the order of the sections survive, although that order differs from the one in a
    // new file.
    EXPECT_EQ("; managed\r\n[Versions]\r\nother=1\r\nzrk_setup=5.2.1\r\n"
              "[zrk_setup]\r\nPath=TavikSetup.exe\r\nName=QVT Tavik Setup\r\n[Keep]\r\nx=y\r\n",
              winsim::fs().content("D:\\Net\\webupdate.cfg").value_or("(none)"));
}

TEST_F(WebupdateConfigTest, DirectoryThatCannotBeMade)
{
    winsim::fs().addFile("D:\\Blocker");
    // Below a file, on a drive that is not there, and no directory at all.
    for (const char* directory : {"D:\\Blocker\\Net", "Q:\\Net", ""})
    {
        SCOPED_TRACE(directory);
        winsim::clearCalls();
        // One code covers all three causes, so the caller learns that the directory could not be
        // made but not why.
        EXPECT_EQ(ERROR_CANNOT_MAKE, CreateWebupdateCfg(Session(directory)));
        EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
    }
    // An empty directory joined with the file name would point to the root of the current drive;
    // the call has to fail before that path is used.
    EXPECT_FALSE(winsim::fs().exists("\\webupdate.cfg"));
}

TEST_F(WebupdateConfigTest, ReadsInOrderAndStopsAtTheFirstFailure)
{
    MSIHANDLE session = Session("D:\\Net");
    const std::vector<std::string> allReads = {"MsiGetPropertyA(TAVIK_VERSION, 256)",
                                               "MsiGetPropertyA(INSTALL_FILENAME, 256)",
                                               "MsiGetPropertyA(TAVIK_NETUPDATE_DIR, 256)"};
    for (int failing = 1; failing <= 3; ++failing)
    {
        SCOPED_TRACE(failing);
        winsim::clearCalls();
        auto fault = winsim::failCall("MsiGetPropertyA", failing, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ERROR_INVALID_PARAMETER, CreateWebupdateCfg(session));
        // The log must hold exactly the reads up to the failing one: with failing = 2, the version
        // and the file name but not the directory.
        EXPECT_EQ(std::vector<std::string>(allReads.begin(), allReads.begin() + failing),
                  winsim::callStrings("MsiGetPropertyA"));
        // All the properties are read before the directory is created, so a failed read leaves
        // nothing on the disk.
        EXPECT_FALSE(winsim::fs().exists("D:\\Net"));
    }
    EXPECT_EQ(ERROR_INVALID_HANDLE, CreateWebupdateCfg(0));
}

TEST_F(WebupdateConfigTest, FailedWriteReturnsItsErrorAndKeepsEarlierValues)
{
    winsim::fs().addDirectory("D:\\Net");
    {
        // The first write has already created the file with Name. The second fails, the third is
        // not tried, and nothing is rolled back.
        auto fault = winsim::failCall("WritePrivateProfileStringA", 2, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(ERROR_SHARING_VIOLATION, CreateWebupdateCfg(Session("D:\\Net")));
        EXPECT_EQ(2u, winsim::callCount("WritePrivateProfileStringA"));
        EXPECT_EQ("[zrk_setup]\r\nName=QVT Tavik Setup\r\n", winsim::fs().content("D:\\Net\\webupdate.cfg"));
    }
    {
        // A write that fails without a code is still a failure.
        auto fault = winsim::failNext("WritePrivateProfileStringA", ERROR_SUCCESS);
        // Passing the last error on as it is would report success here, so a write fault takes its
        // place.
        EXPECT_EQ(ERROR_WRITE_FAULT, CreateWebupdateCfg(Session("D:\\Net")));
    }
    winsim::fs().setAttributes("D:\\Net\\webupdate.cfg", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ERROR_ACCESS_DENIED, CreateWebupdateCfg(Session("D:\\Net")));
}

TEST_F(WebupdateConfigTest, DirectoryTooLongForTheFileName)
{
    // 245 characters leave room for "\webupdate.cfg" in a path buffer, 246 do not.
    std::string fits = "D:\\" + std::string(242, 'n');
    std::string tooLong = fits + "n";
    winsim::fs().addDrive('D');
    EXPECT_EQ(ERROR_SUCCESS, CreateWebupdateCfg(Session(fits)));
    EXPECT_TRUE(winsim::fs().isFile(fits + "\\webupdate.cfg"));
    winsim::clearCalls();
    EXPECT_EQ(velmora::kPathTooLong, CreateWebupdateCfg(Session(tooLong)));
    EXPECT_FALSE(winsim::fs().exists(tooLong));
    EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
}
TEST_F(WebupdateConfigTest, NoWriteGoesThroughALinkOrJunction)
{
    winsim::fs().addFile("C:\\Windows\\victim.ini", "victim");
    // A link whose target is there, and one whose target would be made by the write.
    for (const char* target : {"C:\\Windows\\victim.ini", "C:\\Windows\\made.ini"})
    {
        SCOPED_TRACE(target);
        winsim::fs().remove("D:\\Net\\webupdate.cfg");
        winsim::fs().addLink("D:\\Net\\webupdate.cfg", target);
        MSIHANDLE session = Session("D:\\Net");
        EXPECT_EQ(static_cast<UINT>(ERROR_CANNOT_MAKE), CreateWebupdateCfg(session));
        EXPECT_EQ("victim", winsim::fs().content("C:\\Windows\\victim.ini").value_or("(none)"));
        EXPECT_FALSE(winsim::fs().exists("C:\\Windows\\made.ini"));
        EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
        EXPECT_EQ(
            (std::vector<std::string>{"Velmora: CreateWebupdateCfg: write refused (a link or junction): "
                                      "D:\\Net\\webupdate.cfg",
                                      "Velmora: CreateWebupdateCfg: result = 82"}),
            winsim::installer().logLines(session));
    }
    // The network-update directory itself is the setup's: a link there is not examined.
    winsim::fs().addDirectory("E:\\Real").addLink("D:\\Linked", "E:\\Real");
    EXPECT_EQ(ERROR_SUCCESS, CreateWebupdateCfg(Session("D:\\Linked\\")));
    EXPECT_EQ(kNewFileContent, winsim::fs().content("E:\\Real\\webupdate.cfg").value_or("(none)"));
}
} // namespace
