// The simulated file system resolves and refuses paths the way Windows does.
#include "sim_test.h"

#include <stdexcept>
#include <winsim/files.h>

namespace
{
using FilesSimTest = SimTest;

// Checks that a path comes out as one upper-case absolute key. Nothing here creates C:\home\sub,
// C:\x or C:\b\c, so a path need not exist to be resolved.
TEST_F(FilesSimTest, ResolutionOfRelativeDriveAndUncPaths)
{
    winsim::fs()
        .addDrive('D')
        .addDirectory("D:\\work\\sub")
        .addDirectory("C:\\home")
        .addShare("\\\\srv\\pub");
    // The order matters: the last call picks the current drive. With the two calls swapped, "sub"
    // would resolve below D:\work and "\x" to the root of D:.
    winsim::fs().setCurrentDirectory("D:\\work");
    winsim::fs().setCurrentDirectory("C:\\home"); // C: current, D: keeps D:\work
    // "D:sub" starts from the directory remembered for D:, and "\x" from the root of the current
    // drive. In "c:/A//B/" the forward slashes count as separators, the doubled one as a single
    // one, and the last one is dropped, which gives C:\A\B.
    const std::pair<const char*, const char*> cases[] = {
        {"sub", "C:\\HOME\\SUB"}, {"D:sub", "D:\\WORK\\SUB"},
        {"\\x", "C:\\X"},         {"C:\\a\\..\\b\\.\\c", "C:\\B\\C"},
        {"c:/A//B/", "C:\\A\\B"}, {"\\\\SRV\\pub\\dir", "\\\\SRV\\PUB\\DIR"},
    };
    for (const auto& [path, key] : cases)
    {
        SCOPED_TRACE(path);
        auto resolved = winsim::fs().resolve(path);
        // Stops the test here on failure, because the next line dereferences the result.
        ASSERT_TRUE(resolved);
        EXPECT_EQ(key, resolved->key);
    }
    // A server name without a share is no complete root, so there is no key at all.
    EXPECT_FALSE(winsim::fs().resolve("\\\\srv"));
}

TEST_F(FilesSimTest, AttributeAndCreateErrors)
{
    // Only the hidden attribute is passed in; the archive attribute expected below is added by the
    // simulation. The query also spells the path in another case.
    winsim::fs().addDirectory("C:\\d").addFile("C:\\d\\f.txt", "", FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN),
              GetFileAttributesA("C:\\D\\F.TXT"));
    struct Case
    {
        const char* path;
        DWORD error;
    };
    // A missing last name gives "file not found", but a missing parent or drive gives "path not
    // found". A trailing backslash after an existing file makes the name itself invalid.
    const Case attributeCases[] = {
        {"C:\\d\\missing", ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\x", ERROR_PATH_NOT_FOUND},
        {"C:\\d\\f.txt\\", ERROR_INVALID_NAME},
        {"Q:\\x", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : attributeCases)
    {
        SCOPED_TRACE(c.path);
        // A marker value, so that an error code left by an earlier case cannot pass for this
        // one's.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(c.path));
        EXPECT_EQ(c.error, GetLastError());
    }
    // A name is taken whether a directory or a file holds it. A file in the place of the parent
    // counts as a missing path.
    const Case createCases[] = {
        {"C:\\d", ERROR_ALREADY_EXISTS},
        {"C:\\d\\f.txt", ERROR_ALREADY_EXISTS},
        {"C:\\none\\x", ERROR_PATH_NOT_FOUND},
        {"C:\\d\\f.txt\\x", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : createCases)
    {
        SCOPED_TRACE(c.path);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(CreateDirectoryA(c.path, nullptr));
        EXPECT_EQ(c.error, GetLastError());
    }
    EXPECT_TRUE(CreateDirectoryA("c:\\D\\New", nullptr));
    // Unlike after a file, a trailing backslash after a directory is accepted.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA("C:\\d\\new\\"));
}

TEST_F(FilesSimTest, VersionBlockListsEveryTranslation)
{
    winsim::VersionInfo info;
    // Two translations are listed but only the second has a string, so a reader that looks at the
    // first pair alone finds no product name.
    info.translation(0x0407, 0x04b0).translation(0x0409, 0x04e4).string(0x0409, 0x04e4, "ProductName", "P");
    winsim::fs().setVersionInfo("C:\\v.dll", info);
    DWORD size = GetFileVersionInfoSizeA("C:\\v.dll", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA("C:\\v.dll", 0, size, block.data()));
    WORD* table = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&table),
                               &length));
    // Each translation is two WORDs, language then code page: 2 * 4 = 8 bytes.
    ASSERT_EQ(8u, length);
    EXPECT_EQ((std::vector<WORD>{0x0407, 0x04b0, 0x0409, 0x04e4}), std::vector<WORD>(table, table + 4));
    char* value = nullptr;
    // The key is the language and code page as eight hex digits. Upper case here and lower case in
    // the later query both match.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductName",
                               reinterpret_cast<void**>(&value), &length));
    EXPECT_STREQ("P", value);
    // The length includes the terminator: "P" and its NUL make 2.
    EXPECT_EQ(2u, length);

    // A resource whose compiler counts values without the terminator: one less, and no NUL after it.
    info.string(0x0409, 0x04e4, "ProductName", "TaVik").countedWithoutTerminator();
    winsim::fs().setVersionInfo("C:\\v.dll", info);
    // Refilling the block invalidates the pointers taken from it before, so the value is queried
    // again below.
    block.assign(GetFileVersionInfoSizeA("C:\\v.dll", nullptr), '\0');
    ASSERT_TRUE(GetFileVersionInfoA("C:\\v.dll", 0, static_cast<DWORD>(block.size()), block.data()));
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\ProductName",
                               reinterpret_cast<void**>(&value), &length));
    ASSERT_EQ(5u, length);
    EXPECT_EQ("TaVik", std::string(value, length));
    // A reader has to go by the returned length, since a string function would run past the value.
    EXPECT_NE('\0', value[length]);
    SetLastError(0xdeadbeef);
    winsim::fs().addFile("C:\\plain.dll");
    EXPECT_EQ(0u, GetFileVersionInfoSizeA("C:\\plain.dll", nullptr));
    EXPECT_EQ(1813u, GetLastError());
}
} // namespace

namespace
{
// The code page has to be set before the file is added, because the path is split into its parents
// at that point. Split byte by byte, it would leave a directory named by the lone lead byte, which
// the last check rules out.
TEST_F(FilesSimTest, SetUpCreatesParentsOfDoubleBytePaths)
{
    winsim::setCodePage(932);
    // The trail byte 0x5C of the first directory's name is no separator.
    winsim::fs().addFile("C:\\\x95\x5C\\sub\\f.txt", "x");
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\\x95\x5C"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\\x95\x5C\\sub"));
    EXPECT_FALSE(winsim::fs().exists("C:\\\x95"));
}
} // namespace

namespace
{
// A link reports its own attributes; every other call goes through it to its target, as on Windows.
TEST_F(FilesSimTest, LinksLeadWritesToTheirTarget)
{
    winsim::fs()
        .addDirectory("D:\\Target")
        .addFile("D:\\Victim.txt", "victim")
        .addLink("C:\\Data\\folder", "D:\\Target")
        .addLink("C:\\Data\\file.txt", "D:\\Victim.txt")
        .addLink("C:\\Data\\dangling.ini", "D:\\Made.ini");
    // The query does not follow the link, yet the directory or archive bit still tells its kind.
    // The dangling link counts as a file.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
              GetFileAttributesA("C:\\Data\\folder"));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE),
              GetFileAttributesA("C:\\Data\\file.txt"));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE),
              GetFileAttributesA("C:\\Data\\dangling.ini"));

    // Below a directory link, into a file link, and through a link whose target is not there yet.
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "C:\\Data\\folder\\new.ini"));
    EXPECT_EQ("[S]\r\nk=v\r\n", winsim::fs().content("D:\\Target\\new.ini").value_or("(none)"));
    // FALSE allows overwriting, so the copy replaces the old text "victim" in the link's target.
    EXPECT_TRUE(CopyFileA("D:\\Target\\new.ini", "C:\\Data\\file.txt", FALSE));
    EXPECT_EQ("[S]\r\nk=v\r\n", winsim::fs().content("D:\\Victim.txt").value_or("(none)"));
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "C:\\Data\\dangling.ini"));
    EXPECT_TRUE(winsim::fs().isFile("D:\\Made.ini"));
    EXPECT_FALSE(winsim::fs().exists("C:\\Data\\new.ini"));

    // ".." is taken by the text, before any link: it leads back to C:\Data, not to D:\.
    EXPECT_EQ("C:\\DATA\\FILE.TXT", winsim::fs().resolve("C:\\Data\\folder\\..\\file.txt", false)->key);
    EXPECT_EQ("D:\\TARGET\\X", winsim::fs().resolve("C:\\Data\\folder\\x")->key);

    // A link's name is taken; deleting it leaves the target.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateDirectoryA("C:\\Data\\folder", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_TRUE(DeleteFileA("C:\\Data\\file.txt"));
    EXPECT_TRUE(winsim::fs().isFile("D:\\Victim.txt"));
    // This succeeds although the target still holds new.ini, because only the link is removed.
    EXPECT_TRUE(RemoveDirectoryA("C:\\Data\\folder"));
    EXPECT_TRUE(winsim::fs().isFile("D:\\Target\\new.ini"));

    // A link takes a free name: the set-up is wrong otherwise.
    EXPECT_THROW(winsim::fs().addLink("D:\\Target", "C:\\"), std::logic_error);
}
} // namespace
