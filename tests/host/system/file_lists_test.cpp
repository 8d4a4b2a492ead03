// Creating the directories of a directory list and copying the files of a file-copy list.
#include "sim_test.h"

#include "system/file_lists.h"

#include <string>
#include <vector>
#include <winsim/files.h>

namespace
{
class FileListsTest : public SimTest
{
  protected:
    void SetUp() override
    {
        SimTest::SetUp();
        winsim::fs().addDrive('D').addFile("C:\\s\\a.txt", "A").addFile("C:\\s\\b.txt", "B");
    }

    static std::vector<std::string> created()
    {
        std::vector<std::string> out;
        for (const winsim::Call& call : winsim::calls("CreateDirectoryA"))
            out.push_back(call.args[0]);
        return out;
    }
    // Each CopyFileA as "source > target"; every copy must replace an existing target.
    static std::vector<std::string> copies()
    {
        std::vector<std::string> out;
        for (const winsim::Call& call : winsim::calls("CopyFileA"))
        {
            EXPECT_EQ("0", call.args[2]);
            out.push_back(call.args[0] + " > " + call.args[1]);
        }
        return out;
    }
};
using Strings = std::vector<std::string>;

TEST_F(FileListsTest, DirectoryListCreatesEveryEntryAndSkipsOnlyAnEmptyLastOne)
{
    struct Case
    {
        const char* list;
        BOOL result;
        Strings created;
    };
    const Case cases[] = {
        {"C:\\a|C:\\b|", TRUE, {"C:\\a", "C:\\b"}},
        {"C:\\a||C:\\b", FALSE, {"C:\\a", "C:\\b"}}, // an empty middle entry fails, the rest go on
        {"C:\\a|  |C:\\b", FALSE, {"C:\\a", "C:\\b"}},
        {"C:\\a| ", FALSE, {"C:\\a"}}, // a blank last entry is not skipped
        {"  C:\\a  ", TRUE, {"C:\\a"}},
        {" \t\n\v\f\rC:\\a\\b c\\\r\n", TRUE, {"C:\\a", "C:\\a\\b c"}},
        {"C:\\a|C:\\s\\a.txt\\x|D:\\n\\m/", FALSE, {"C:\\a", "C:\\s\\a.txt", "D:\\n", "D:\\n\\m"}},
        {"\xA0"
         "C:\\a",
         FALSE,
         {}}, // 0xA0 is no white space: a relative, uncreatable path
        {"", TRUE, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        winsim::reset();
        SetUp();
        EXPECT_EQ(c.result, ProcessDirectoryCreateList(c.list));
        EXPECT_EQ(c.created, created());
        EXPECT_EQ(c.result ? 0 : 1, ProcessDirectoryCreateListExt(c.list));
    }
    winsim::clearCalls();
    EXPECT_TRUE(ProcessDirectoryCreateList(nullptr));
    EXPECT_EQ(0, ProcessDirectoryCreateListExt(nullptr));
    EXPECT_TRUE(winsim::calls().empty());
}

TEST_F(FileListsTest, RelativeDirectoryEntriesStayRelativeToTheCurrentDirectory)
{
    winsim::fs().addDirectory("C:\\work\\NewDir").setCurrentDirectory("C:\\work");
    EXPECT_TRUE(ProcessDirectoryCreateList("NewDir"));
    EXPECT_FALSE(ProcessDirectoryCreateList("OtherDir")); // a single relative name has no parent to build on
    EXPECT_FALSE(winsim::fs().exists("C:\\work\\OtherDir"));
    EXPECT_TRUE(ProcessDirectoryCreateList("NewDir\\Sub"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\work\\NewDir\\Sub"));
}

TEST_F(FileListsTest, ATrailByteThatLooksLikeTheSeparatorSplitsNoEntry)
{
    winsim::setCodePage(932);
    EXPECT_TRUE(ProcessDirectoryCreateList("C:\\\x83\x7C|C:\\b"));
    EXPECT_EQ((Strings{"C:\\\x83\x7C", "C:\\b"}), created());
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\\x83\x7C"));

    winsim::fs().addFile("C:\\s\\\x83\x7C.txt", "J");
    EXPECT_TRUE(ProcessFileCopyList("C:\\s\\\x83\x7C.txt|C:\\s\\b.txt", "C:\\t"));
    EXPECT_EQ((Strings{"C:\\s\\\x83\x7C.txt > C:\\t\\\x83\x7C.txt", "C:\\s\\b.txt > C:\\t\\b.txt"}),
              copies());
}

TEST_F(FileListsTest, OverlongDirectoryEntriesFailAndTheListGoesOn)
{
    std::string longest = "C:\\" + std::string(256, 'x');      // 259 characters: passed on whole
    std::string padded = "C:\\a" + std::string(256, ' ');      // 260 before trimming
    EXPECT_FALSE(ProcessDirectoryCreateList(longest.c_str())); // too long for CreateDirectoryA itself
    EXPECT_EQ(Strings{longest}, created());
    winsim::clearCalls();
    std::string list = padded + "|C:\\b";
    EXPECT_FALSE(ProcessDirectoryCreateList(list.c_str()));
    EXPECT_EQ(Strings{"C:\\b"}, created()); // the overlong entry is not cut into another path
    EXPECT_FALSE(winsim::fs().exists("C:\\a"));
}

TEST_F(FileListsTest, CopyListTargets)
{
    struct Case
    {
        const char* list;
        const char* defaultDirectory;
        BOOL result;
        Strings copies;
    };
    const Case cases[] = {
        {"C:\\s\\a.txt||C:\\s\\b.txt",
         "C:\\t",
         TRUE,
         {"C:\\s\\a.txt > C:\\t\\a.txt", "C:\\s\\b.txt > C:\\t\\b.txt"}},
        {"C:\\s\\a.txt| |C:\\s\\b.txt|",
         "C:\\t/",
         TRUE,
         {"C:\\s\\a.txt > C:\\t/a.txt", "C:\\s\\b.txt > C:\\t/b.txt"}},
        {"C:\\s\\a.txt>C:\\Prog\\Bin\\", "", TRUE, {"C:\\s\\a.txt > C:\\Prog\\Bin\\a.txt"}},
        {"C:\\s\\a.txt>C:\\Prog\\Bin\\b.dll", "", TRUE, {"C:\\s\\a.txt > C:\\Prog\\Bin\\b.dll"}},
        {"C:\\s\\a.txt>D:\\new\\deeper\\", "", TRUE, {"C:\\s\\a.txt > D:\\new\\deeper\\a.txt"}},
        {"C:\\s\\a.txt>C:\\t\\Backup", "", TRUE, {"C:\\s\\a.txt > C:\\t\\Backup"}},
        {"C:\\s\\a.txt>C:\\t\\.cfg", "", TRUE, {"C:\\s\\a.txt > C:\\t\\a.txt"}},
        {"C:\\s\\a.txt>D:", "", TRUE, {"C:\\s\\a.txt > D:a.txt"}},
        {"C:\\s\\a.txt>D:b.txt", "", TRUE, {"C:\\s\\a.txt > D:b.txt"}},
        {" \tC:\\s\\a.txt \t>\r\n C:\\t\\c.txt \n", "", TRUE, {"C:\\s\\a.txt > C:\\t\\c.txt"}},
        {"C:\\s\\a.txt>", "C:\\t", FALSE, {}},      // an empty target has no directory part
        {"C:\\s\\a.txt>b.txt", "C:\\t", FALSE, {}}, // nor has a bare file name
        {"C:\\s\\a.txt", "", FALSE, {}},            // nor an empty default directory
        {"C:\\s\\a.txt>C:\\t\\x>y",
         "",
         FALSE,
         {"C:\\s\\a.txt > C:\\t\\x>y"}}, // further '>' belong to the target
        {"C:\\s\\missing.txt|C:\\s\\b.txt",
         "C:\\t",
         FALSE,
         {"C:\\s\\missing.txt > C:\\t\\missing.txt", "C:\\s\\b.txt > C:\\t\\b.txt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.list) + " / " + c.defaultDirectory);
        winsim::reset();
        SetUp();
        EXPECT_EQ(c.result, ProcessFileCopyList(c.list, c.defaultDirectory));
        EXPECT_EQ(c.copies, copies());
        winsim::clearCalls();
        EXPECT_EQ(c.result ? 0 : 1, ProcessFileCopyListExt(c.list, c.defaultDirectory));
    }
}

TEST_F(FileListsTest, CopyCreatesTheTargetDirectoryFirstAndOverwrites)
{
    winsim::fs().addFile("C:\\t\\a.txt", "old");
    EXPECT_TRUE(ProcessFileCopyList("C:\\s\\a.txt|C:\\s\\b.txt>D:\\new\\deeper\\", "C:\\t"));
    EXPECT_EQ((Strings{"D:\\new", "D:\\new\\deeper"}), created());
    EXPECT_EQ("A", winsim::fs().content("C:\\t\\a.txt"));
    EXPECT_EQ("B", winsim::fs().content("D:\\new\\deeper\\b.txt"));
    EXPECT_TRUE(ProcessFileCopyList("C:\\s\\a.txt|C:\\s\\b.txt>D:\\new\\deeper\\", "C:\\t"));
    EXPECT_EQ(4u, winsim::callCount("CopyFileA"));

    // A missing source fails only after its target directory was made.
    winsim::clearCalls();
    EXPECT_FALSE(ProcessFileCopyList("C:\\s\\gone.txt>C:\\u\\v\\", ""));
    EXPECT_EQ((Strings{"C:\\u", "C:\\u\\v"}), created());
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\u\\v"));

    // A target directory that cannot be made stops the entry before the copy.
    winsim::clearCalls();
    EXPECT_FALSE(ProcessFileCopyList("C:\\s\\a.txt>C:\\s\\a.txt\\sub\\", ""));
    EXPECT_TRUE(copies().empty());
}

TEST_F(FileListsTest, RefusedTargetsFailTheirEntryWhileTheOthersStillCopy)
{
    winsim::fs()
        .addDirectory("C:\\t\\Backup")
        .addFile("C:\\t\\ro.txt", "old", FILE_ATTRIBUTE_READONLY)
        .addFile("C:\\t\\hidden.txt", "old", FILE_ATTRIBUTE_HIDDEN);
    const char list[] =
        "C:\\s\\a.txt>C:\\t\\Backup|C:\\s\\a.txt>C:\\t\\ro.txt|C:\\s\\a.txt>C:\\t\\hidden.txt|"
        "C:\\s\\b.txt";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ProcessFileCopyList(list, "C:\\t\\"));
    EXPECT_EQ(4u, winsim::callCount("CopyFileA"));
    EXPECT_EQ("B", winsim::fs().content("C:\\t\\b.txt"));
    EXPECT_EQ("old", winsim::fs().content("C:\\t\\ro.txt"));
    EXPECT_EQ("old", winsim::fs().content("C:\\t\\hidden.txt"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\t\\Backup"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()); // from the last refused entry
    EXPECT_EQ(1, ProcessFileCopyListExt(list, "C:\\t\\"));
}

TEST_F(FileListsTest, NoCopyGoesThroughALinkOrJunction)
{
    winsim::fs()
        .addFile("C:\\Windows\\victim.dll", "victim")
        .addLink("C:\\t\\a.txt", "C:\\Windows\\victim.dll");
    winsim::fs().addLink("C:\\t\\new.txt", "C:\\Windows\\planted.dll");
    // The target named as a file, by the directory form, and one whose link leads where nothing is yet;
    // the last entry still copies.
    const char list[] =
        "C:\\s\\b.txt>C:\\t\\a.txt|C:\\s\\a.txt>C:\\t\\|C:\\s\\b.txt>C:\\t\\new.txt|C:\\s\\b.txt";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ProcessFileCopyList(list, "C:\\t"));
    EXPECT_EQ(static_cast<DWORD>(0xdeadbeef), GetLastError()); // no call failed
    EXPECT_EQ("victim", winsim::fs().content("C:\\Windows\\victim.dll").value_or("(none)"));
    EXPECT_FALSE(winsim::fs().exists("C:\\Windows\\planted.dll"));
    EXPECT_EQ(Strings{"C:\\s\\b.txt > C:\\t\\b.txt"}, copies());
    EXPECT_EQ((Strings{"Velmora: ProcessFileCopyList: write refused (a link or junction): C:\\t\\a.txt\n",
                       "Velmora: ProcessFileCopyList: write refused (a link or junction): C:\\t\\a.txt\n",
                       "Velmora: ProcessFileCopyList: write refused (a link or junction): C:\\t\\new.txt\n"}),
              winsim::debugOutput());
    EXPECT_EQ(1, ProcessFileCopyListExt(list, "C:\\t"));
}

TEST_F(FileListsTest, AnEmptyCopyListDoesNothingWhateverTheDefaultDirectory)
{
    std::string overlong(400, 'x');
    for (const char* list : {static_cast<const char*>(nullptr), ""})
        for (const char* directory : {static_cast<const char*>(nullptr), "", "C:\\t", overlong.c_str()})
        {
            EXPECT_TRUE(ProcessFileCopyList(list, directory));
            EXPECT_EQ(0, ProcessFileCopyListExt(list, directory));
        }
    EXPECT_TRUE(winsim::calls().empty());
    EXPECT_TRUE(ProcessFileCopyList("|", overlong.c_str())); // only an empty entry: nothing to do
    EXPECT_TRUE(ProcessFileCopyList("C:\\s\\a.txt>C:\\t\\", nullptr));
    EXPECT_FALSE(ProcessFileCopyList("C:\\s\\a.txt", nullptr));
}

TEST_F(FileListsTest, DefaultDirectoryLimits)
{
    // 254 characters without a separator and 255 with one fit the 256-byte buffer; beyond that the
    // entries that use the default directory fail and the others still copy. Both directories exist
    // (too long for CreateDirectoryA to make): the buffer is what fails, not the directory creation.
    std::string dir254 = "C:\\" + std::string(251, 'd');
    std::string dir255 = dir254 + "e";
    winsim::fs()
        .addFile("C:\\s\\a", "a")
        .addDirectory(dir254) // a short name keeps the joined path in bounds
        .addDirectory(dir255);
    struct Case
    {
        std::string directory;
        BOOL result;
        Strings copies;
    };
    const Case cases[] = {
        {dir254, TRUE, {"C:\\s\\a > " + dir254 + "\\a", "C:\\s\\b.txt > C:\\t\\b.txt"}},
        {dir254 + "\\", TRUE, {"C:\\s\\a > " + dir254 + "\\a", "C:\\s\\b.txt > C:\\t\\b.txt"}},
        {dir255, FALSE, {"C:\\s\\b.txt > C:\\t\\b.txt"}},
        {dir255 + "/", FALSE, {"C:\\s\\b.txt > C:\\t\\b.txt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.directory.size());
        winsim::clearCalls();
        EXPECT_EQ(c.result, ProcessFileCopyList("C:\\s\\a|C:\\s\\b.txt>C:\\t\\", c.directory.c_str()));
        EXPECT_EQ(c.copies, copies());
    }
}

TEST_F(FileListsTest, OverlongCopyEntriesAndPartsFailWithoutBeingCut)
{
    std::string name250(250, 'n');
    std::string source259 = "C:\\s\\" + std::string(254, 'x'); // 259 characters
    winsim::fs().addFile(source259, "X");
    struct Case
    {
        std::string entry;
        BOOL result;
        size_t copyCalls;
    };
    const Case cases[] = {
        {source259 + ">C:\\t\\x.txt", TRUE, 1},
        {source259 + " >C:\\t\\x.txt", FALSE, 0},                          // 260 before trimming
        {"C:\\s\\a.txt>C:\\t\\" + std::string(250, 'y') + "\\", FALSE, 0}, // the joined target would not fit
        {"C:\\s\\a.txt>C:\\t\\" + std::string(254, 'y'), TRUE, 1},         // a 259-character target
        {"C:\\s\\a.txt>C:\\t\\" + std::string(255, 'y'), FALSE, 0},
        {"C:\\s\\a.txt>C:\\t\\b.txt" + std::string(1023 - 21, ' '), TRUE, 1}, // a 1023-character entry
        {"C:\\s\\a.txt>C:\\t\\b.txt" + std::string(1024 - 21, ' '), FALSE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry.size());
        winsim::clearCalls();
        std::string list = c.entry + "|C:\\s\\b.txt>C:\\t\\";
        EXPECT_EQ(c.result, ProcessFileCopyList(list.c_str(), ""));
        EXPECT_EQ(c.copyCalls + 1, winsim::callCount("CopyFileA")); // the next entry still runs
    }
}
} // namespace
