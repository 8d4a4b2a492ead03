// Dependency blocks and program paths of the service configuration.
#include "sim_test.h"

#include "services/service_text.h"

#include <winsim/files.h>

#include <cstring>

namespace
{
using ServiceTextTest = SimTest;
using velmora::HeapMem;

// Copies the whole heap block behind the list, its length asked from the simulated heap. Inner and
// closing NULs therefore take part in the comparison, and a block one byte too long or too short
// fails the test.
std::string Block(const HeapMem& list)
{
    return std::string(static_cast<const char*>(list.get()), winsim::blockSize(list.get()));
}

// MakeDependencyList keeps the length of the text, turns separators into NULs and adds two closing
// ones: "a;b" has 3 bytes and becomes the 5 bytes a, NUL, b, NUL, NUL.
TEST_F(ServiceTextTest, DependencyListsBecomeDoubleNulBlocks)
{
    struct Case
    {
        UINT codePage;
        const char* text;
        std::string block; // all length + 2 bytes
    } cases[] = {
        {1252, "a;b", std::string("a\0b\0\0", 5)},
        {1252, "a;b;", std::string("a\0b\0\0\0", 6)},
        // An empty entry ends the list for the system: only 'a' counts.
        {1252, "a;;b", std::string("a\0\0b\0\0", 6)},
        {1252, "RpcSs", std::string("RpcSs\0\0", 7)},
        {1252, ";", std::string("\0\0\0", 3)},
        // 0x83 0x3B is one character: its trail byte is no separator.
        {932, "\x83\x3B;b", std::string("\x83\x3B\0b\0\0", 6)},
        {1252, "\x83\x3B;b", std::string("\x83\0\0b\0\0", 6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.codePage << " '" << c.text << "'");
        // Must come before the call, because the code page decides what counts as a separator:
        // under 932 the bytes 83 3B stay together, under 1252 the 3B turns into a NUL.
        winsim::setCodePage(c.codePage);
        HeapMem list;
        ASSERT_TRUE(velmora::MakeDependencyList(c.text, list));
        EXPECT_EQ(c.block, Block(list));
    }
}

// An empty list alone does not tell success from failure: null and empty text return true without
// one, a failed allocation returns false without one. Callers have to look at the return value.
TEST_F(ServiceTextTest, NoTextGivesNoListAndAFailedAllocationIsReported)
{
    // The cast gives both list elements the type const char*; a bare nullptr next to "" would not
    // compile here.
    for (const char* text : {static_cast<const char*>(nullptr), ""})
    {
        HeapMem list;
        EXPECT_TRUE(velmora::MakeDependencyList(text, list));
        EXPECT_FALSE(list);
    }
    // Covers both passes of the loop, and has to stand before the last call below, which does
    // reach HeapAlloc.
    EXPECT_EQ(0u, winsim::callCount("HeapAlloc"));
    auto fault = winsim::failNext("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
    HeapMem list;
    EXPECT_FALSE(velmora::MakeDependencyList("a;b", list));
    EXPECT_FALSE(list);
}

// A quoted path runs to the closing quote. An unquoted one ends at the first blank that follows a
// dot, so the blank in "Program Files" is passed over and the one after "svc.exe" ends the path.
// With "App.Data" the dot comes early, and the path already stops after "my".
TEST_F(ServiceTextTest, ProgramPathIsTakenFromTheCommandLine)
{
    struct Case
    {
        const char* commandLine;
        const char* path;
    } cases[] = {
        {"\"D:\\Program Files\\App\\svc.exe\" -run -port 80", "D:\\Program Files\\App\\svc.exe"},
        {"D:\\App\\svc.exe -run", "D:\\App\\svc.exe"},
        // The blank comes before any dot.
        {"D:\\Program Files\\App\\svc.exe", "D:\\Program Files\\App\\svc.exe"},
        {"D:\\Program Files\\App\\svc.exe -run", "D:\\Program Files\\App\\svc.exe"},
        {"D:\\App.Data\\my svc.exe", "D:\\App.Data\\my"},
        // An opening quote without a closing one: the rest of the line.
        {"\"D:\\Program Files\\App\\svc.exe -run", "D:\\Program Files\\App\\svc.exe -run"},
        {"C:\\Windows\\system32\\svchost.exe -k netsvcs", "C:\\Windows\\system32\\svchost.exe"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        char path[260];
        // With the buffer full of 'x', a missing terminator shows up; in the case of the empty
        // command line the call itself must write the NUL at the start.
        std::memset(path, 'x', sizeof path);
        velmora::ExtractProgramPath(c.commandLine, path, sizeof path);
        EXPECT_STREQ(c.path, path);
    }
}

TEST_F(ServiceTextTest, ProgramPathIsCutTo259BytesWithoutSplittingACharacter)
{
    // The path between the quotes has 3 + 300 + 8 = 311 characters, more than the 259 that fit
    // beside the terminator.
    std::string longPath = "\"D:\\" + std::string(300, 'a') + "\\svc.exe\" -x";
    char path[260];
    velmora::ExtractProgramPath(longPath.c_str(), path, sizeof path);
    // Index 1 skips the opening quote, which is not part of the path.
    EXPECT_EQ(longPath.substr(1, 259), path);

    winsim::setCodePage(932);
    // "D:" and double-byte characters: the 129th would end at byte 260, so the cut comes before it.
    std::string wide = "D:";
    // 130 pairs after "D:" make 262 bytes. The longest whole-character prefix within 259 bytes is
    // 2 + 128 * 2 = 258.
    for (int i = 0; i < 130; ++i)
        wide += "\x83\x5C";
    velmora::ExtractProgramPath(wide.c_str(), path, sizeof path);
    EXPECT_EQ(wide.substr(0, 258), path);
}

// The program that an unquoted command line with blanks names: the longest blank-cut prefix that holds
// a blank and is an existing file.
TEST_F(ServiceTextTest, ExistingProgramIsTheLongestBlankCutPrefixThatIsAFile)
{
    winsim::fs()
        .addFile("C:\\Program Files\\App\\svc.exe")
        .addFile("C:\\Program") // a prefix without a blank never counts
        .addFile("D:\\App\\svc.exe")
        .addFile("C:\\Data Dir\\App") // planted in a folder that users may write
        .addFile("C:\\Data Dir\\App Name\\svc.exe")
        .addFile("C:\\Program Files\\\x83\x22 x\\svc.exe")
        .addDirectory("C:\\Program Files\\Tool");
    struct Case
    {
        UINT codePage;
        const char* commandLine;
        std::string program; // the prefix found, empty for none
    } cases[] = {
        {1252, "C:\\Program Files\\App\\svc.exe -run", "C:\\Program Files\\App\\svc.exe"},
        {1252, "C:\\Program Files\\App\\svc.exe", "C:\\Program Files\\App\\svc.exe"},
        {1252, "C:\\Program Files\\App\\svc.exe -name \"x y\"", "C:\\Program Files\\App\\svc.exe"},
        {1252, "C:\\Data Dir\\App Name\\svc.exe -run", "C:\\Data Dir\\App Name\\svc.exe"},
        {1252, "C:\\Program Files\\Gone\\svc.exe -run", ""},
        {1252, "D:\\App\\svc.exe -run", ""},
        {1252, "C:\\Program Files\\Tool -run", ""}, // a directory is no program
        {1252, "\"C:\\Program Files\\App\\svc.exe\" -run", ""},
        // A quote ends the cutting: no file name holds one.
        {1252, "C:\\Program Files\\App\\svc.exe\" -run", ""},
        // 0x83 0x22 is one character in code page 932; in 1252 its second byte is a quote.
        {932, "C:\\Program Files\\\x83\x22 x\\svc.exe -run", "C:\\Program Files\\\x83\x22 x\\svc.exe"},
        {1252, "C:\\Program Files\\\x83\x22 x\\svc.exe -run", ""},
        {1252, "", ""},
        {1252, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << winsim::text(c.commandLine));
        winsim::setCodePage(c.codePage);
        size_t length = velmora::ExistingProgramLength(c.commandLine);
        EXPECT_EQ(c.program, c.commandLine ? std::string(c.commandLine, length) : "");
        EXPECT_EQ(c.program.size(), length);
    }
}

// Prefixes of up to 259 bytes are tried, as many as the file calls take; a longer one is not copied
// into the working buffer at all (the sanitizer build sees a write past it).
TEST_F(ServiceTextTest, ExistingProgramIsLookedForInPrefixesOfUpTo259Bytes)
{
    const std::string folder = "C:\\a b\\";
    std::string fits = folder + std::string(259 - folder.size(), 'p');
    std::string tooLong = folder + std::string(260 - folder.size(), 'q');
    winsim::fs().addFile(fits);
    EXPECT_EQ(259u, velmora::ExistingProgramLength((fits + " -run").c_str()));
    EXPECT_EQ(0u, velmora::ExistingProgramLength((tooLong + " -run").c_str()));
    EXPECT_EQ(0u, velmora::ExistingProgramLength(tooLong.c_str()));
}

TEST_F(ServiceTextTest, FindCharacterSkipsTrailBytes)
{
    winsim::setCodePage(932);
    // The literal is in two pieces because 'a' is a hex digit and would otherwise be read as part
    // of the escape \x22.
    const char text[] = "\x83\x22"
                        "a\"b";
    // Offsets 0 and 1 are one character whose trail byte equals the quote, offset 2 is 'a', and
    // offset 3 is the real quote. A plain byte search would stop at offset 1.
    EXPECT_EQ(text + 3, velmora::FindCharacter(text, '"'));
    EXPECT_EQ(nullptr, velmora::FindCharacter("\x83\x3B", ';'));
    EXPECT_EQ(nullptr, velmora::FindCharacter(static_cast<const char*>(nullptr), ';'));
}

// The property name must not be empty, but the service name may be: ";P" splits and "a;" does not.
TEST_F(ServiceTextTest, AccountQueryTextSplitsAtItsFirstSeparator)
{
    struct Case
    {
        UINT codePage;
        const char* text;
        bool split;
        const char* service;
        const char* property;
    } cases[] = {
        {1252, "TavikSvc;SVC_ACCOUNT", true, "TavikSvc", "SVC_ACCOUNT"},
        {1252, "a;b;c", true, "a", "b;c"}, // further ';' belong to the property name
        {1252, ";P", true, "", "P"},
        {1252, "a;", false, nullptr, nullptr},
        {1252, "a;;", true, "a", ";"},
        {1252, "TavikSvc", false, nullptr, nullptr},
        {1252, "", false, nullptr, nullptr},
        // 0x83 0x3B is one character in 932: its trail byte is no separator.
        {932, "\x83\x3B;P", true, "\x83\x3B", "P"},
        {932, "a\x83;", false, nullptr, nullptr},
        {1252, "\x83;P", true, "\x83", "P"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.codePage << " '" << c.text << "'");
        winsim::setCodePage(c.codePage);
        // A writable copy, since the split ends the service name inside the caller's own buffer.
        std::string text = c.text;
        const char* service = nullptr;
        const char* property = nullptr;
        ASSERT_EQ(c.split, velmora::SplitServiceAndProperty(text.data(), service, property));
        if (!c.split)
        {
            EXPECT_EQ(c.text, text); // untouched
            continue;
        }
        EXPECT_STREQ(c.service, service);
        EXPECT_STREQ(c.property, property);
        // The service name is the start of the buffer and not a copy, so it is valid only as long
        // as the text is.
        EXPECT_EQ(text.data(), service);
    }
    const char* service = nullptr;
    const char* property = nullptr;
    EXPECT_FALSE(velmora::SplitServiceAndProperty(nullptr, service, property));
}
} // namespace
