// The shortest and longest texts at single boundaries of the exports: a one-letter product name,
// the longest computer name in a local account's name, the error box's text at its limit, a data
// directory with no room for its "webupdate" folder, and the command line's second block.
#include "sim_test.h"

#include "framework/path_helpers.h"
#include "product/netupdate.h"
#include "product/webupdate_config.h"
#include "services/account_picker.h"
#include "services/logon_right.h"
#include "system/unelevated_launch.h"

#include <velmora.h>
#include <winsim/dialogs.h>
#include <winsim/files.h>
#include <winsim/lsa.h>
#include <winsim/messages.h>
#include <winsim/msi.h>
#include <winsim/object_picker.h>
#include <winsim/processes.h>
#include <winsim/system.h>

#include <cstring>
#include <string>

namespace
{
using EdgeLengthTest = SimTest;

TEST_F(EdgeLengthTest, AOneLetterProductNameNeedsTwoBytes)
{
    for (bool counted : {true, false}) // the length reported with the terminator, or without it
    {
        SCOPED_TRACE(counted);
        winsim::reset();
        winsim::VersionInfo info = winsim::VersionInfo().translation(0x0407, 0x04b0);
        if (!counted) info.countedWithoutTerminator();
        info.string(0x0407, 0x04b0, "ProductName", "T");
        winsim::fs().setVersionInfo("C:\\App\\T.exe", info);
        char buffer[4];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_FALSE(GetFileVersionProductName("C:\\App\\T.exe", buffer, 1));
        EXPECT_EQ('#', buffer[0]);
        EXPECT_TRUE(GetFileVersionProductName("C:\\App\\T.exe", buffer, 2));
        EXPECT_STREQ("T", buffer);
        EXPECT_EQ('#', buffer[2]);
        // The installed check takes a one-letter name as a name, not as none.
        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "C:\\App\\T.exe"}});
        EXPECT_EQ(0u, CheckIfTavikIsInstalled(session));
        EXPECT_EQ("T", winsim::installer().property(session, "TAVIK_INSTALLED_PRODUCT_NAME"));
        winsim::test::ExpectNoLeaks();
    }
}

TEST_F(EdgeLengthTest, ADotNameIsLookedUpUnderTheLongestComputerName)
{
    const std::string computer = "ABCDEFGHIJKLMNO"; // MAX_COMPUTERNAME_LENGTH characters
    ASSERT_EQ(static_cast<size_t>(MAX_COMPUTERNAME_LENGTH), computer.size());
    // The qualified name fills the 255 characters of an account name, or is one too long.
    const std::string fits(255 - computer.size() - 1, 'n');
    struct Case
    {
        std::string name;
        int expected;
        std::vector<std::string> lookedUp;
    } cases[] = {
        {".\\svc", 1, {".\\svc", computer + "\\svc"}},
        {".\\" + fits, 1, {".\\" + fits, computer + "\\" + fits}},
        {".\\" + fits + "n", 0, {".\\" + fits + "n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.size());
        winsim::reset();
        winsim::sys().computerName = computer;
        std::wstring wideComputer(computer.begin(), computer.end());
        winsim::lsa().addAccount(wideComputer, L"svc");
        winsim::lsa().addAccount(wideComputer, std::wstring(fits.begin(), fits.end()));
        winsim::lsa().addAccount(wideComputer, std::wstring(fits.size() + 1, L'n'));
        EXPECT_EQ(c.expected, QVTSetUserServiceLogonRight(c.name.c_str()));
        std::vector<std::string> lookedUp;
        for (const auto& call : winsim::calls("LookupAccountNameA"))
            lookedUp.push_back(call.args.at(1));
        EXPECT_EQ(c.lookedUp, lookedUp);
        winsim::test::ExpectNoLeaks();
    }
}

TEST_F(EdgeLengthTest, TheErrorBoxTextAtItsLimitOf1024Characters)
{
    const HRESULT hr = static_cast<HRESULT>(0x80070099);
    const std::string tail = "  (0x80070099)";
    for (size_t length : {1023u, 1024u}) // the box's text with its terminator fills the limit, or exceeds it
    {
        SCOPED_TRACE(length);
        winsim::reset();
        const std::string message(length - tail.size(), 'm');
        winsim::systemMessages().texts[static_cast<DWORD>(hr)] = message + "\r\n";
        winsim::objectPicker().invokeResult = hr;
        winsim::dialogs().answer(IDOK);
        EXPECT_FALSE(QVTSelectUserAccount(nullptr, nullptr, 0));
        ASSERT_EQ(1u, winsim::dialogs().shown.size());
        EXPECT_EQ(length == 1023 ? message + tail : "Unknown error 0x80070099" + tail,
                  winsim::dialogs().shown[0].text);
        winsim::test::ExpectNoLeaks();
    }
}

TEST_F(EdgeLengthTest, ADataDirectoryWithNoRoomForItsWebupdateFolderCreatesNothing)
{
    constexpr char kId[] = "WS01_1";
    winsim::fs().addDirectory("C:\\Prog").addFile("C:\\Setup\\TavikSetup.exe", "setup");
    winsim::fs().addFile("C:\\Prog\\tavik_versions.ini",
                         std::string("[Settings]\r\nInstallId=") + kId + "\r\n");
    // 250 characters: "\webupdate" would make the folder 260, one more than a path holds.
    const std::string dataDir = "D:\\" + std::string(247, 'd');
    winsim::fs().addDirectory(dataDir);
    winsim::fs().addFile(std::string("C:\\ProgramData\\QVT Systems\\ZRK TaVik\\tavik_") + kId +
                             "_DefaultProfile.ini",
                         "[Settings]\r\nDataPath=" + dataDir + "\r\n");
    MSIHANDLE session = winsim::installer().openSession({{"INSTALL_DIR", "C:\\Prog\\"},
                                                         {"AI_SETUPEXEPATH", "C:\\Setup\\TavikSetup.exe"},
                                                         {"TAVIK_VERSION", "5.2.1"},
                                                         {"INSTALL_FILENAME", "S.exe"}});
    EXPECT_EQ(velmora::kPathTooLong, PrepareNetupdate(session));
    EXPECT_EQ(0u, winsim::callCount("CreateDirectoryA"));
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA"));
    EXPECT_EQ(0u, winsim::callCount("CopyFileA"));
}

TEST_F(EdgeLengthTest, TheCommandLinesWideBlockThatCannotBeHadStartsNothing)
{
    winsim::fs().addFile("C:\\Prog\\Tavik.exe", "MZ");
    auto fault = winsim::failCall("HeapAlloc", 2, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(ShellExecNonElevated("C:\\Prog\\Tavik.exe", "/x y"));
    // The narrow block was had and is freed; the wide one was asked for and refused.
    EXPECT_EQ((std::vector<std::string>{"HeapAlloc(0x00000000, 25)",
                                        "HeapAlloc(0x00000000, " + std::to_string(25 * sizeof(WCHAR)) + ")"}),
              winsim::callStrings("HeapAlloc"));
    EXPECT_EQ(0u, winsim::callCount("OpenProcessToken"));
    EXPECT_TRUE(winsim::processes().launches.empty());
}
} // namespace
