// The simulated private-profile functions behave as Windows' do for what the library relies on.
#include "sim_test.h"

#include <winsim/files.h>

#include <cstring>
#include <string>

namespace
{
using SimIniTest = SimTest;

// A full path, because a bare file name would be looked up in the Windows directory.
constexpr char kFile[] = "C:\\App\\x.ini";
// The indented key, the blanks around its '=', the empty value, the quotes and the blank line
// between the sections are there on purpose: the tests for reading, listing and writing depend on
// them.
const std::string kText = "; comment\r\n"
                          "[Settings]\r\n"
                          "  InstallId = ABC \r\n"
                          "Empty=\r\n"
                          "Quoted=\"q v\"\r\n"
                          "Count=-12x\r\n"
                          "\r\n"
                          "[Other]\r\n"
                          "Name=o\r\n";

// The return value is the number of characters copied, without the terminator. Blanks around a
// value and one pair of enclosing quotes are not part of it.
TEST_F(SimIniTest, ReadsValuesWithoutRegardToCaseAndTrimmed)
{
    winsim::fs().addFile(kFile, kText);
    struct Case
    {
        const char* section;
        const char* key;
        const char* fallback;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"Settings", "InstallId", "", 256, "ABC"},
        {"SETTINGS", "installid", "", 256, "ABC"},
        {"Settings", "InstallId", "", 3, "AB"}, // cut to size - 1
        {"Settings", "InstallId", "", 1, ""},
        {"Settings", "Empty", "dflt", 256, ""},         // present but empty: not the default
        {"Settings", "Missing", "dflt  ", 256, "dflt"}, // default without trailing blanks
        {"Settings", "Missing", nullptr, 256, ""},
        {"Settings", "Name", "d", 256, "d"}, // a key of another section
        {"Nowhere", "InstallId", "d", 256, "d"},
        {"Settings", "Quoted", "", 256, "q v"},
        {"Other", "name", "", 256, "o"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        // One byte more than the largest size in the table, so that buffer[c.size] exists in every
        // case. With size 3 the call may write 'A', 'B' and NUL, and buffer[3] must still be 'x'.
        char buffer[257];
        std::memset(buffer, 'x', sizeof buffer);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer, c.size, kFile);
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ(std::strlen(c.expected), n);
        EXPECT_EQ('x', buffer[c.size]); // nothing past the given size
    }
}

// A missing file reads like a missing key, with the default and its length of 4 as the result;
// only the last error tells that the file was not there.
TEST_F(SimIniTest, MissingFileGivesTheDefault)
{
    char buffer[16];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(
        4u, GetPrivateProfileStringA("Settings", "InstallId", "dflt", buffer, sizeof buffer, "C:\\none.ini"));
    EXPECT_STREQ("dflt", buffer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(7u, GetPrivateProfileIntA("Settings", "ProfileCount", 7, "C:\\none.ini"));
    // The integer read above does not appear under this name, so it is no string call in the log.
    // The 16 is the buffer size.
    EXPECT_EQ(
        std::vector<std::string>{"GetPrivateProfileStringA(Settings, InstallId, dflt, 16, C:\\none.ini)"},
        winsim::callStrings("GetPrivateProfileStringA"));
}

// A null section lists the section names, a null key the keys of one section. Names end with a NUL
// and one more NUL closes the list. The result counts the former but not the latter: "Settings"
// and "Other" give 9 + 6 = 15.
TEST_F(SimIniTest, ListsSectionsAndKeys)
{
    winsim::fs().addFile(kFile, kText);
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, kFile);
    EXPECT_EQ(std::string("Settings\0Other\0", 15), std::string(buffer, n));
    EXPECT_EQ('\0', buffer[n]);
    n = GetPrivateProfileStringA("settings", nullptr, "", buffer, sizeof buffer, kFile);
    EXPECT_EQ(std::string("InstallId\0Empty\0Quoted\0Count\0", 29), std::string(buffer, n));
    // Cut to fit: still two terminators at the end.
    n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 8, kFile);
    // A list that does not fit returns size - 2, here 8 - 2 = 6, and the last name is cut in the
    // middle.
    EXPECT_EQ(6u, n);
    EXPECT_EQ(std::string("Settin\0\0", 8), std::string(buffer, 8));
}

TEST_F(SimIniTest, ReadsSignedDecimalIntegers)
{
    winsim::fs().addFile(kFile, "[S]\r\nA=42\r\nB=-12x\r\nC=abc\r\nD=\r\nE=4294967295\r\n");
    EXPECT_EQ(42u, GetPrivateProfileIntA("s", "a", 5, kFile));
    // Reading stops at the first character that is no digit, so "-12x" is -12, returned as an
    // unsigned value.
    EXPECT_EQ(static_cast<UINT>(-12), GetPrivateProfileIntA("S", "B", 5, kFile));
    // Text without digits is 0 and not the default; the default is for an empty value, as in the
    // next check, or for a missing key.
    EXPECT_EQ(0u, GetPrivateProfileIntA("S", "C", 5, kFile));
    EXPECT_EQ(5u, GetPrivateProfileIntA("S", "D", 5, kFile));
    // 4294967295 fills the 32 bits and so equals -1 after the cast.
    EXPECT_EQ(static_cast<UINT>(-1), GetPrivateProfileIntA("S", "E", 5, kFile));
    EXPECT_EQ(static_cast<UINT>(-3), GetPrivateProfileIntA("S", "Missing", -3, kFile));
}

// The calls build on one another, and the content is compared once at the end, so a change to one
// of them changes the expected text.
TEST_F(SimIniTest, WritesCreateReplaceAndDeleteInPlace)
{
    winsim::fs().addDirectory("C:\\App");
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", "InstallId", "ID1", kFile));
    EXPECT_EQ("[Settings]\r\nInstallId=ID1\r\n", winsim::fs().content(kFile));

    // Replaces the file that the first write created, so that the edits below start from the known
    // text.
    winsim::fs().addFile(kFile, kText);
    EXPECT_TRUE(
        WritePrivateProfileStringA("SETTINGS", "INSTALLID", "ID2", kFile)); // keeps the key's spelling
    EXPECT_TRUE(WritePrivateProfileStringA("settings", "New", "n", kFile)); // after the last entry
    // A null value deletes the key. The next call does the same for a key that is not there, which
    // counts as success too.
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", "Empty", nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", "Absent", nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileStringA("Third", "K", "v", kFile));
    // A null key deletes the whole section. [Third] was appended behind [Other] before this, so it
    // moves up to the blank line that had preceded [Other].
    EXPECT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, kFile));
    // A replaced line is written without its indentation and blanks: "  InstallId = ABC " becomes
    // "InstallId=ID2". Untouched lines, the comment included, stay byte for byte, and the new key
    // goes in before the blank line that ends the section.
    EXPECT_EQ("; comment\r\n"
              "[Settings]\r\n"
              "InstallId=ID2\r\n"
              "Quoted=\"q v\"\r\n"
              "Count=-12x\r\n"
              "New=n\r\n"
              "\r\n"
              "[Third]\r\n"
              "K=v\r\n",
              winsim::fs().content(kFile));
}

// There is nothing to delete, so both calls succeed. The directory exists, so a file could have
// been created; its absence shows that none was.
TEST_F(SimIniTest, DeletingFromAMissingFileCreatesNothing)
{
    winsim::fs().addDirectory("C:\\App");
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", "InstallName", nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", nullptr, nullptr, kFile));
    EXPECT_FALSE(winsim::fs().exists(kFile));
}

// The directory named like an ini file and the read-only file give the same error, so the last
// error is reset before each call.
TEST_F(SimIniTest, WriteFailsWhenTheFileCannotBeWritten)
{
    winsim::fs().addFile("C:\\App\\ro.ini", "[S]\r\nK=1\r\n", FILE_ATTRIBUTE_READONLY);
    winsim::fs().addDirectory("C:\\App\\dir.ini");
    struct Case
    {
        const char* section;
        const char* file;
        DWORD error;
    } cases[] = {
        {"S", "C:\\App\\ro.ini", ERROR_ACCESS_DENIED},
        {"S", "C:\\App\\dir.ini", ERROR_ACCESS_DENIED},
        {"S", "C:\\Missing\\x.ini", ERROR_PATH_NOT_FOUND},
        {nullptr, kFile, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, "K", "2", c.file));
        EXPECT_EQ(c.error, GetLastError());
    }
    // The failed write neither changed the read-only file nor created the missing directory.
    EXPECT_EQ("[S]\r\nK=1\r\n", winsim::fs().content("C:\\App\\ro.ini"));
    EXPECT_FALSE(winsim::fs().exists("C:\\Missing"));
}

// Written without a directory, the file lands in C:\Windows, and a read by bare name finds it
// there, whatever the case of the name.
TEST_F(SimIniTest, BareFileNameMeansTheWindowsDirectory)
{
    EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "v", "bare.ini"));
    EXPECT_EQ("[S]\r\nK=v\r\n", winsim::fs().content("C:\\Windows\\bare.ini"));
    char buffer[8];
    EXPECT_EQ(1u, GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, "BARE.INI"));
}

TEST_F(SimIniTest, InjectedWriteFailureChangesNothing)
{
    winsim::fs().addFile(kFile, "[S]\r\nK=1\r\n");
    // The file is writable, so the injected fault is the only cause of the failure, and the old
    // value must survive it.
    auto fault = winsim::failNext("WritePrivateProfileStringA", ERROR_WRITE_FAULT);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "2", kFile));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WRITE_FAULT), GetLastError());
    EXPECT_EQ("[S]\r\nK=1\r\n", winsim::fs().content(kFile));
}
} // namespace
