// Double-byte-aware text helpers and the bounded formatting facilities.
#include "sim_test.h"

#include "framework/text.h"

#include <cstring>

namespace
{
using TextTest = SimTest;
using namespace velmora;

TEST_F(TextTest, BoundedCopyFillsWithNulAndNeverSplitsACharacter)
{
    struct Case
    {
        UINT codePage;
        const char* src;
        size_t count;
        std::string expected; // all `count` bytes
    };
    const Case cases[] = {
        {1252, "abc", 5, std::string("abc\0\0", 5)},
        {1252, "abcdef", 4, "abcd"},
        {1252, "ab\x83\x5C", 3, "ab\x83"},            // no lead bytes in 1252
        {932, "ab\x83\x5C", 3, std::string("ab\0", 3)}, // the lead byte would be last: NUL instead
        {932, "ab\x83\x5C", 4, "ab\x83\x5C"},
        {932, "\x83\x5C\x83\x5C", 5, std::string("\x83\x5C\x83\x5C\0", 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.src) + " " + std::to_string(c.count));
        winsim::setCodePage(c.codePage);
        char dst[8];
        std::memset(dst, '#', sizeof dst);
        BoundedCopy(dst, c.src, c.count);
        EXPECT_EQ(c.expected, std::string(dst, c.count));
        EXPECT_EQ('#', dst[c.count]);
        EXPECT_EQ(strnlen(c.expected.c_str(), c.count), BoundedCopyLength(c.src, c.count));
    }
}

TEST_F(TextTest, SeparatorSearchSkipsTrailBytes)
{
    winsim::setCodePage(932);
    const char path[] = "C:\\a\\\x95\x5C"
                        "b";
    EXPECT_EQ(path + 4, FindLastSeparator(path));
    EXPECT_FALSE(HasTrailingSeparator("C:\\\x95\x5C"));
    EXPECT_TRUE(HasTrailingSeparator("C:\\\x95\x5C\\"));
    EXPECT_EQ(nullptr, FindLastSeparator("name"));
    EXPECT_EQ(nullptr, LastCharacter(""));
    winsim::setCodePage(1252);
    EXPECT_TRUE(HasTrailingSeparator("C:\\\x95\x5C"));
}

TEST_F(TextTest, PlainNamePartsHoldNothingAFileNameReserves)
{
    struct Case
    {
        const char* name;
        UINT codePage;
        bool plain;
    };
    const Case cases[] = {
        {"ws07", 1252, true},
        {"WS-07_a.b", 1252, true},
        {"\x95\x5C\x83\x7C", 932, true}, // trail bytes 0x5C and 0x7C are no separator or bar
        {"\x95\x5C", 1252, false},       // in 1252 the 0x5C is a backslash
        {"", 1252, false},
        {".", 1252, false},
        {"..", 1252, false},
        {"a\\b", 1252, false},
        {"a/b", 1252, false},
        {"c:x", 1252, false},
        {"a*b", 1252, false},
        {"a?b", 1252, false},
        {"a\"b", 1252, false},
        {"a<b", 1252, false},
        {"a>b", 1252, false},
        {"a|b", 1252, false},
        {"a\tb", 1252, false},
        {"a\nb", 1252, false},
        {"a\x7F", 1252, false},
        {"\x81\x1F", 932, false}, // no trail byte: a lead byte, then a control character
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        winsim::setCodePage(c.codePage);
        EXPECT_EQ(c.plain, IsPlainNamePart(c.name));
    }
    EXPECT_FALSE(IsPlainNamePart(nullptr));
}

TEST_F(TextTest, FormattingNeverWritesPastTheBufferAndFailsWhenCut)
{
    char buffer[8];
    EXPECT_TRUE(Format(buffer, "%s_%02hu", "ab", static_cast<unsigned short>(7)));
    EXPECT_STREQ("ab_07", buffer);
    EXPECT_TRUE(Format(buffer, "%s", "1234567"));
    EXPECT_FALSE(Format(buffer, "%s", "12345678"));
    EXPECT_STREQ("", buffer);
    char guarded[12];
    std::memset(guarded, '#', sizeof guarded);
    EXPECT_FALSE(FormatBounded(guarded, 4, "%d", 123456));
    EXPECT_EQ('#', guarded[4]);
    WCHAR wide[6];
    EXPECT_TRUE(FormatWideBounded(wide, 6, L"%ls%d", L"ab", 12));
    EXPECT_EQ(0, lstrcmpW(L"ab12", wide));
    EXPECT_FALSE(FormatWideBounded(wide, 6, L"%ls", L"abcdef"));
    EXPECT_EQ(0, wide[0]);
    EXPECT_TRUE(CopyText(buffer, "1234567"));
    EXPECT_FALSE(CopyText(buffer, "12345678"));
    EXPECT_STREQ("", buffer);
}
} // namespace
