// Path and file helpers on the simulated file system.
#include "sim_test.h"

#include "framework/path_helpers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <winsim/files.h>
#include <winsim/system.h>

namespace
{
using PathHelpersTest = SimTest;

TEST_F(PathHelpersTest, AppendTrailingSlash)
{
    struct Case
    {
        const char* before;
        int size;
        const char* after;
    };
    const Case cases[] = {
        {"C:\\dir", 8, "C:\\dir\\"},
        {"C:\\dir", 7, "C:\\dir"},
        {"C:\\dir/", 64, "C:\\dir/"},
        {"C:\\dir\\", 64, "C:\\dir\\"},
        {"", 64, ""},
        {"C:\\dir", 0, "C:\\dir"},
        {"C:\\dir", -5, "C:\\dir"},
        {"a", 3, "a\\"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " / " + std::to_string(c.size));
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.before);
        AppendTrailingSlash(buffer, c.size);
        EXPECT_STREQ(c.after, buffer);
        // Nothing is written beyond the new terminator.
        EXPECT_EQ('#', buffer[std::strlen(c.after) + 1]);
    }
    AppendTrailingSlash(nullptr, 10);
}

TEST_F(PathHelpersTest, RemoveTrailingSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\\\", "C:\\dir\\"}, {"C:\\", "C:"}, {"C:\\dir/", "C:\\dir"},
        {"C:\\dir", "C:\\dir"},       {"", ""},       {"\\", ""},
    };
    for (const auto& [before, after] : cases)
    {
        SCOPED_TRACE(before);
        char buffer[32];
        std::strcpy(buffer, before);
        RemoveTrailingSlash(buffer);
        EXPECT_STREQ(after, buffer);
    }
    RemoveTrailingSlash(nullptr);
}

TEST_F(PathHelpersTest, TrailByteThatLooksLikeASeparatorIsPartOfItsCharacter)
{
    winsim::setCodePage(932);
    // 0x95 0x5C is one double-byte character whose trail byte is '\'.
    char path[16] = "C:\\\x95\x5C";
    RemoveTrailingSlash(path);
    EXPECT_STREQ("C:\\\x95\x5C", path);
    AppendTrailingSlash(path, sizeof path);
    EXPECT_STREQ("C:\\\x95\x5C\\", path);
    RemoveTrailingSlash(path);
    EXPECT_STREQ("C:\\\x95\x5C", path);
}

TEST_F(PathHelpersTest, FilesVersusDirectories)
{
    winsim::fs()
        .addDirectory("C:\\data")
        .addFile("C:\\data\\a.txt", "x")
        .addFile("C:\\data\\ro.txt", "", FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(FileExists("C:\\data\\a.txt"));
    EXPECT_TRUE(FileExists("c:/DATA/A.TXT"));
    EXPECT_TRUE(FileExists("C:\\data\\ro.txt"));
    EXPECT_FALSE(FileExists("C:\\data"));
    EXPECT_FALSE(FileExists("C:\\data\\missing.txt"));
    EXPECT_FALSE(FileExists(nullptr));

    for (const char* dir : {"C:\\data", "C:\\data\\", "C:\\data/", "c:\\DATA"})
    {
        SCOPED_TRACE(dir);
        EXPECT_TRUE(DirectoryExists(dir));
    }
    EXPECT_FALSE(DirectoryExists("C:\\data\\a.txt"));
    EXPECT_FALSE(DirectoryExists("C:\\nothing"));
    EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(PathHelpersTest, DirectoryExistsLeavesTheCallersTextAndTestsDriveRootsAsTheirCurrentDirectory)
{
    winsim::fs().addDirectory("C:\\work");
    winsim::fs().setCurrentDirectory("C:\\work");
    const char root[] = "C:\\";
    EXPECT_TRUE(DirectoryExists(root));
    EXPECT_STREQ("C:\\", root);
    EXPECT_EQ(std::vector<std::string>{"GetFileAttributesA(C:)"}, winsim::callStrings("GetFileAttributesA"));
}

TEST_F(PathHelpersTest, DirectoryExistsRefusesPathsThatDoNotFitItsBuffer)
{
    const std::string dir = "C:\\" + std::string(256, 'a'); // 259 characters: the longest that fits
    winsim::fs().addDirectory(dir);
    EXPECT_TRUE(DirectoryExists(dir.c_str()));
    for (const std::string& path : {dir + "\\", dir + "b", dir + std::string(800, 'c')})
    {
        SCOPED_TRACE(path.size());
        winsim::clearCalls();
        EXPECT_FALSE(DirectoryExists(path.c_str()));
        EXPECT_EQ(0u, winsim::callCount("GetFileAttributesA"));
    }
}

TEST_F(PathHelpersTest, WindowsDirectorySizeBoundary)
{
    winsim::sys().windowsDirectory = "C:\\WINDOWS"; // 10 characters
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_FALSE(GetWindowsSystemDirectory(buffer, 10)); // one too small
    EXPECT_EQ('#', buffer[0]);
    EXPECT_TRUE(GetWindowsSystemDirectory(buffer, 11));
    EXPECT_STREQ("C:\\WINDOWS", buffer); // no separator appended
    EXPECT_TRUE(GetWindowsSystemDirectory(buffer, 32));
    EXPECT_FALSE(GetWindowsSystemDirectory(buffer, 0));
    EXPECT_FALSE(GetWindowsSystemDirectory(buffer, -1));
    EXPECT_FALSE(GetWindowsSystemDirectory(nullptr, 32));
    auto fault = winsim::failNext("GetSystemWindowsDirectoryA", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GetWindowsSystemDirectory(buffer, 32));
}

class ProductNameTest : public SimTest
{
  protected:
    void SetUp() override
    {
        SimTest::SetUp();
        winsim::VersionInfo info;
        info.translation(0x0407, 0x04b0).translation(0x0409, 0x04b0);
        info.string(0x0407, 0x04b0, "ProductName", "TaVik Praxis");
        info.string(0x0409, 0x04b0, "ProductName", "TaVik Practice");
        winsim::fs().setVersionInfo("C:\\App\\Tavik.exe", info);
    }
    char buffer[32];
    void fill() { std::memset(buffer, '#', sizeof buffer); }
};

TEST_F(ProductNameTest, OnlyTheFirstTranslationIsRead)
{
    fill();
    EXPECT_TRUE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, sizeof buffer));
    EXPECT_STREQ("TaVik Praxis", buffer);
    // The rest of the copied length is NUL-filled; nothing beyond it is touched.
    EXPECT_EQ('#', buffer[13]);
    EXPECT_EQ((std::vector<std::string>{"VerQueryValueA(\\VarFileInfo\\Translation)",
                                        "VerQueryValueA(\\StringFileInfo\\040704b0\\ProductName)"}),
              winsim::callStrings("VerQueryValueA"));
    EXPECT_EQ(
        std::vector<std::string>{"GlobalAlloc(0x00000040, " +
                                 std::to_string(GetFileVersionInfoSizeA("C:\\App\\Tavik.exe", nullptr)) +
                                 ")"},
        winsim::callStrings("GlobalAlloc"));
}

TEST_F(ProductNameTest, BufferSizeBoundary)
{
    fill();
    EXPECT_FALSE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, 12)); // 12 characters + NUL needed
    EXPECT_EQ('#', buffer[0]);
    EXPECT_FALSE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, -1));
    EXPECT_EQ('#', buffer[0]);
    EXPECT_TRUE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, 13));
    EXPECT_STREQ("TaVik Praxis", buffer);
}

TEST_F(ProductNameTest, LengthWithoutTerminatorIsCopiedAndTerminated)
{
    // The resource counts "TaVik Praxis" as 12: those 12 bytes are copied and a terminator added, so
    // the name needs a buffer of 13 as with any other resource.
    winsim::VersionInfo info = winsim::VersionInfo().translation(0x0407, 0x04b0).countedWithoutTerminator();
    info.string(0x0407, 0x04b0, "ProductName", "TaVik Praxis");
    winsim::fs().setVersionInfo("C:\\App\\Tavik.exe", info);
    fill();
    EXPECT_FALSE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, 12));
    EXPECT_EQ('#', buffer[0]);
    EXPECT_TRUE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, 13));
    EXPECT_STREQ("TaVik Praxis", buffer);
    fill();
    EXPECT_TRUE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, sizeof buffer));
    EXPECT_STREQ("TaVik Praxis", buffer);
    EXPECT_EQ('#', buffer[13]) << "nothing written past the name and its terminator";

    winsim::fs().setVersionInfo("C:\\App\\empty.exe", winsim::VersionInfo()
                                                          .translation(0x0407, 0x04b0)
                                                          .string(0x0407, 0x04b0, "ProductName", "")
                                                          .countedWithoutTerminator());
    fill();
    EXPECT_FALSE(GetFileVersionProductName("C:\\App\\empty.exe", buffer, 0));
    EXPECT_EQ('#', buffer[0]);
    EXPECT_TRUE(GetFileVersionProductName("C:\\App\\empty.exe", buffer, 1));
    EXPECT_EQ('\0', buffer[0]);
}

TEST_F(ProductNameTest, ReportedLengthEndingInALeadByte)
{
    // Code page 932: a lead byte in the last copied position becomes NUL, and that NUL terminates
    // the name, so the reported length is all the buffer needs and nothing past it is written.
    winsim::setCodePage(932);
    const std::string hyoPo = "\x95\x5C\x83\x7C";
    const std::string soLead = "\x83";
    struct Case
    {
        const char* label;
        std::string value;
        bool countedWithoutTerminator;
        int smallest;        // the smallest buffer that takes the name
        std::string written; // the first `smallest` bytes
    };
    const Case cases[] = {
        {"lead byte last, no terminator", hyoPo + soLead, true, 5, hyoPo + '\0'},
        {"lead byte last, terminator counted", hyoPo + soLead, false, 6, hyoPo + std::string(2, '\0')},
        {"whole characters, no terminator", hyoPo + soLead + "\x5C", true, 7, hyoPo + soLead + "\x5C" + '\0'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        winsim::VersionInfo info = winsim::VersionInfo().translation(0x0411, 0x03a4);
        info.string(0x0411, 0x03a4, "ProductName", c.value);
        if (c.countedWithoutTerminator) info.countedWithoutTerminator();
        winsim::fs().setVersionInfo("C:\\App\\Tavik.exe", info);
        fill();
        EXPECT_FALSE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, c.smallest - 1));
        EXPECT_EQ(std::string(sizeof buffer, '#'), std::string(buffer, sizeof buffer));
        for (int size : {c.smallest, static_cast<int>(sizeof buffer)})
        {
            SCOPED_TRACE("buffer of " + std::to_string(size));
            fill();
            EXPECT_TRUE(GetFileVersionProductName("C:\\App\\Tavik.exe", buffer, size));
            EXPECT_EQ(c.written, std::string(buffer, c.smallest));
            EXPECT_EQ('#', buffer[c.smallest]) << "written past the reported length";
        }
    }
}

TEST_F(ProductNameTest, UnreadableVersionInformationGivesFalseAndFreesTheBlock)
{
    winsim::fs().addFile("C:\\App\\plain.dll", "MZ");
    winsim::VersionInfo noName;
    noName.translation(0x0409, 0x04e4);
    winsim::fs().setVersionInfo("C:\\App\\noname.dll", noName);
    winsim::fs().setVersionInfo("C:\\App\\notable.dll", winsim::VersionInfo{});
    // Translation values that hold no language and code page, in files whose name would be readable.
    auto named = [] {
        return winsim::VersionInfo()
            .translation(0x0407, 0x04b0)
            .string(0x0407, 0x04b0, "ProductName", "TaVik");
    };
    winsim::fs().setVersionInfo("C:\\App\\nulltable.dll", named().translationValueNull());
    for (UINT bytes : {0u, 2u, 3u})
        winsim::fs().setVersionInfo("C:\\App\\short" + std::to_string(bytes) + ".dll",
                                    named().translationValueOf(bytes));
    // A file without a version resource, or no file, is an answer and says nothing; a resource that
    // cannot be read names the step that failed.
    const std::string kLine = "Velmora: GetFileVersionProductName: ";
    const std::string kNoValue = " failed, error code = 2 (The system cannot find the file specified.): ";
    const std::string kNoMemory =
        " failed, error code = 8 (Not enough memory resources are available to process this command.): "
        "C:\\App\\Tavik.exe\n";
    // The debug lines of one call.
    auto linesOf = [](const std::function<void()>& call)
    {
        size_t before = winsim::debugOutput().size();
        call();
        std::vector<std::string> all = winsim::debugOutput();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    struct Case
    {
        const char* path;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"C:\\App\\plain.dll", {}},
        {"C:\\App\\missing.dll", {}},
        {"C:\\App\\noname.dll",
         {kLine + "VerQueryValue(\\StringFileInfo\\040904e4\\ProductName)" + kNoValue +
          "C:\\App\\noname.dll\n"}},
        {"C:\\App\\notable.dll",
         {kLine + "VerQueryValue(\\VarFileInfo\\Translation)" + kNoValue + "C:\\App\\notable.dll\n"}},
        {"C:\\App\\nulltable.dll", {}},
        {"C:\\App\\short0.dll", {}},
        {"C:\\App\\short2.dll", {}},
        {"C:\\App\\short3.dll", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        fill();
        EXPECT_EQ(c.lines,
                  linesOf([&] { EXPECT_FALSE(GetFileVersionProductName(c.path, buffer, sizeof buffer)); }));
        EXPECT_EQ('#', buffer[0]);
    }
    const std::vector<std::string> queries = winsim::callStrings("VerQueryValueA");
    EXPECT_EQ(0, std::count(queries.begin(), queries.end(),
                            "VerQueryValueA(\\StringFileInfo\\040704b0\\ProductName)"))
        << "a name looked up without a translation";
    EXPECT_EQ(winsim::callCount("GlobalAlloc"), winsim::callCount("GlobalFree"));
    struct Fault
    {
        const char* fn;
        int call;
        std::string line;
    };
    for (const Fault& f :
         {Fault{"GlobalAlloc", 1, kLine + "GlobalAlloc" + kNoMemory},
          Fault{"GetFileVersionInfoA", 1, kLine + "GetFileVersionInfo" + kNoMemory},
          Fault{"VerQueryValueA", 1, kLine + "VerQueryValue(\\VarFileInfo\\Translation)" + kNoMemory},
          Fault{"VerQueryValueA", 2,
                kLine + "VerQueryValue(\\StringFileInfo\\040704b0\\ProductName)" + kNoMemory}})
    {
        SCOPED_TRACE(std::string(f.fn) + " " + std::to_string(f.call));
        auto fault = winsim::failCall(f.fn, f.call, ERROR_NOT_ENOUGH_MEMORY);
        fill();
        EXPECT_EQ(std::vector<std::string>{f.line}, linesOf(
                                                        [&] {
                                                            EXPECT_FALSE(GetFileVersionProductName(
                                                                "C:\\App\\Tavik.exe", buffer, sizeof buffer));
                                                        }));
        EXPECT_EQ('#', buffer[0]);
    }
    EXPECT_EQ((std::vector<std::string>{kLine + "file path rejected (null pointer)\n",
                                        kLine + "buffer rejected (null pointer): C:\\App\\Tavik.exe\n"}),
              linesOf(
                  [&]
                  {
                      EXPECT_FALSE(GetFileVersionProductName(nullptr, buffer, sizeof buffer));
                      EXPECT_FALSE(GetFileVersionProductName("C:\\App\\Tavik.exe", nullptr, 32));
                  }));
}

} // namespace
