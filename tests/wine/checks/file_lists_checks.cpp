// The directory and file-copy lists on Wine's real file system.
#include "../harness.h"

namespace
{
using DirectoryListFn = BOOL(WINAPI*)(const char*);
using DirectoryListExtFn = int(WINAPI*)(const char*);
using CopyListFn = BOOL(WINAPI*)(const char*, const char*);
using CopyListExtFn = int(WINAPI*)(const char*, const char*);
} // namespace

WINE_CHECK(FileLists, DirectoryListCreatesNestedDirectories)
{
    auto create = harness::exportOf<DirectoryListFn>("ProcessDirectoryCreateList");
    auto createExt = harness::exportOf<DirectoryListExtFn>("ProcessDirectoryCreateListExt");
    if (!create || !createExt) return;
    std::string dir = harness::scratch("dirlist");
    std::string list = "  " + dir + "\\a\\b\\c\\ \t|" + dir + "/d|";
    EXPECT_TRUE(create(list.c_str()));
    EXPECT_TRUE(harness::directoryExists(dir + "\\a\\b\\c"));
    EXPECT_TRUE(harness::directoryExists(dir + "\\d"));
    EXPECT_EQ(0, createExt(list.c_str())); // everything exists now: success again

    // An empty middle entry and an entry below a file fail; the entries after them are still made.
    harness::writeFile(dir + "\\file.txt", "x");
    list = dir + "\\e||" + dir + "\\file.txt\\sub|" + dir + "\\f";
    EXPECT_FALSE(create(list.c_str()));
    EXPECT_TRUE(harness::directoryExists(dir + "\\e"));
    EXPECT_TRUE(harness::directoryExists(dir + "\\f"));
    EXPECT_EQ(1, createExt(list.c_str()));
    EXPECT_TRUE(create(""));
    EXPECT_TRUE(create(nullptr));
}

WINE_CHECK(FileLists, CopyListCopiesCreatesAndOverwrites)
{
    auto copy = harness::exportOf<CopyListFn>("ProcessFileCopyList");
    auto copyExt = harness::exportOf<CopyListExtFn>("ProcessFileCopyListExt");
    if (!copy || !copyExt) return;
    std::string dir = harness::scratch("copylist");
    std::string src = dir + "\\src";
    CreateDirectoryA(src.c_str(), nullptr);
    harness::writeFile(src + "\\a.txt", "A");
    harness::writeFile(src + "\\b.txt", "B");
    CreateDirectoryA((dir + "\\default").c_str(), nullptr);
    harness::writeFile(dir + "\\default\\a.txt", "old");

    std::string list = src + "\\a.txt||" + src + "\\b.txt>" + dir + "\\new\\deeper\\|" + src + "\\a.txt > " +
                       dir + "\\named\\renamed.dat|" + src + "\\b.txt>" + dir + "\\ext\\.cfg";
    EXPECT_TRUE(copy(list.c_str(), (dir + "\\default").c_str()));
    EXPECT_TEXT("A", harness::readFile(dir + "\\default\\a.txt")); // the old file is replaced
    EXPECT_TEXT("B", harness::readFile(dir + "\\new\\deeper\\b.txt"));
    EXPECT_TEXT("A", harness::readFile(dir + "\\named\\renamed.dat"));
    EXPECT_TEXT("B", harness::readFile(dir + "\\ext\\b.txt"));
    EXPECT_EQ(0, copyExt(list.c_str(), (dir + "\\default").c_str())); // a second identical run succeeds again

    // A target that is an existing directory fails its entry; the other entries still copy.
    CreateDirectoryA((dir + "\\t").c_str(), nullptr);
    CreateDirectoryA((dir + "\\t\\Backup").c_str(), nullptr);
    list = src + "\\a.txt>" + dir + "\\t\\Backup|" + src + "\\b.txt>" + dir + "\\t\\";
    EXPECT_FALSE(copy(list.c_str(), ""));
    EXPECT_TRUE(harness::directoryExists(dir + "\\t\\Backup"));
    EXPECT_TEXT("B", harness::readFile(dir + "\\t\\b.txt"));
    EXPECT_EQ(1, copyExt(list.c_str(), ""));

    // A missing source fails after its target directory was made; an empty target has no directory.
    EXPECT_FALSE(copy((src + "\\missing.txt>" + dir + "\\made\\").c_str(), ""));
    EXPECT_TRUE(harness::directoryExists(dir + "\\made"));
    EXPECT_FALSE(copy((src + "\\a.txt>").c_str(), (dir + "\\default").c_str()));
    EXPECT_TRUE(copy("", nullptr));
    // Wine's CopyFileA replaces read-only targets, which Windows refuses: that refusal is tested on the
    // simulation.
}
