// The installation id and the session action that puts a new one into the installer session.
#include "sim_test.h"

#include "product/installation_id.h"

#include <winsim/msi.h>
#include <winsim/system.h>

#include <cstring>

namespace
{
using InstallationIdTest = SimTest;
using velmora::GenerateInstallationId;
using velmora::kInstallIdSize;

std::string NewId()
{
    char id[kInstallIdSize];
    GenerateInstallationId(id);
    return id;
}

TEST_F(InstallationIdTest, FormatsComputerNameAndUtcTime)
{
    struct Case
    {
        const char* name;
        SYSTEMTIME utc;
        const char* expected;
    } cases[] = {
        {"ws01", {2024, 3, 2, 5, 7, 8, 9, 12}, "WS01_20240305_070809012"},
        {"abcdefghijklmno", {2024, 3, 2, 5, 7, 8, 9, 12}, "ABCDEFGHIJKLMNO_20240305_070809012"},
        {"A", {1, 1, 0, 1, 0, 0, 0, 0}, "A_00010101_000000000"},
        {"Z9", {9999, 12, 6, 31, 23, 59, 59, 999}, "Z9_99991231_235959999"},
        // The day of the week is not part of it.
        {"Z9", {9999, 12, 3, 31, 23, 59, 59, 999}, "Z9_99991231_235959999"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        winsim::reset();
        winsim::sys().computerName = c.name;
        winsim::sys().utcTime = c.utc;
        EXPECT_EQ(c.expected, NewId());
        // The name is asked for with room for the longest NetBIOS name and its terminator.
        EXPECT_EQ(std::vector<std::string>{"GetComputerNameA(16)"}, winsim::callStrings("GetComputerNameA"));
        EXPECT_EQ(1u, winsim::callCount("GetSystemTime"));
    }
}

TEST_F(InstallationIdTest, UpperCasesTheNameInTheAnsiCodePage)
{
    winsim::sys().computerName = "ws\xe4\xf6-\xff";
    EXPECT_EQ("WS\xc4\xd6-\x9f_20240305_070809012", NewId());

    // Code page 932: the trail byte 'a' of a double-byte character is not a letter to upper-case.
    winsim::setCodePage(932);
    winsim::sys().computerName = "\x83"
                                 "ab";
    EXPECT_EQ("\x83"
              "aB_20240305_070809012",
              NewId());
}

TEST_F(InstallationIdTest, FailingComputerNameGivesLocal)
{
    winsim::sys().computerName = "ws01";
    for (DWORD error : {DWORD(ERROR_ACCESS_DENIED), DWORD(111)})
    {
        SCOPED_TRACE(error);
        auto fault = winsim::failNext("GetComputerNameA", error);
        EXPECT_EQ("LOCAL_20240305_070809012", NewId());
    }
}

TEST_F(InstallationIdTest, FormatterReportsAnIdThatDoesNotFit)
{
    char id[kInstallIdSize];
    SYSTEMTIME utc = {2024, 3, 2, 5, 7, 8, 9, 12};
    EXPECT_FALSE(velmora::FormatInstallationId(std::string(300, 'n').c_str(), utc, id));
    EXPECT_STREQ("", id);
    EXPECT_TRUE(velmora::FormatInstallationId(std::string(236, 'n').c_str(), utc, id)); // 255 characters
    EXPECT_EQ(255u, std::strlen(id));
}

TEST_F(InstallationIdTest, SessionActionWritesANewIdIntoTheProperty)
{
    MSIHANDLE session = winsim::installer().openSession({{"TAVIK_INSTALL_ID", "OLD"}});
    EXPECT_EQ(ERROR_SUCCESS, GenerateTavikInstallationId(session));
    EXPECT_EQ("WS01_20240305_070809012", winsim::installer().property(session, "TAVIK_INSTALL_ID"));
    EXPECT_EQ(std::vector<std::string>{"MsiSetPropertyA(TAVIK_INSTALL_ID, WS01_20240305_070809012)"},
              winsim::callStrings("MsiSetPropertyA"));
    EXPECT_EQ(0u, winsim::callCount("WritePrivateProfileStringA")); // no file is touched
    EXPECT_EQ(0u, winsim::callCount("GetFileAttributesA"));
}

TEST_F(InstallationIdTest, SessionActionReturnsTheResultOfItsWrite)
{
    MSIHANDLE session = winsim::installer().openSession({{"TAVIK_INSTALL_ID", "OLD"}});
    auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), GenerateTavikInstallationId(session));
    EXPECT_EQ("OLD", winsim::installer().property(session, "TAVIK_INSTALL_ID"));
}

TEST_F(InstallationIdTest, SessionActionWithoutASessionDoesNothing)
{
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), GenerateTavikInstallationId(0));
    EXPECT_TRUE(winsim::calls().empty()) << winsim::describe();
}
} // namespace
