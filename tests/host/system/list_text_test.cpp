// Splitting and trimming the list texts, and the parts of a copy target.
#include "sim_test.h"

#include "system/list_text.h"

#include <string>
#include <vector>

namespace
{
using ListTextTest = SimTest;
using velmora::ListEntries;

// Runs ListEntries to its end and returns the entries as strings of their own, so that a whole
// list can be compared at once. A null list is passed on as it is.
std::vector<std::string> entriesOf(const char* list)
{
    std::vector<std::string> out;
    ListEntries entries(list);
    // next stores the entry and returns false once the list is used up, so an empty entry in the
    // middle does not end the loop.
    for (std::string_view entry; entries.next(entry);)
        out.emplace_back(entry);
    return out;
}

// Each separator ends an entry, even an empty one, and only an empty rest after the last separator
// is dropped: "|" gives one empty entry and "||" gives two. Entries keep their blanks, because
// trimming is left to TrimListEntry.
TEST_F(ListTextTest, EntriesLeftToRightWithOnlyAnEmptyLastOneSkipped)
{
    using Entries = std::vector<std::string>;
    struct Case
    {
        const char* list;
        Entries entries;
    };
    const Case cases[] = {
        {"", {}},
        {"C:\\a", {"C:\\a"}},
        {"C:\\a|C:\\b|", {"C:\\a", "C:\\b"}},
        {"C:\\a||C:\\b", {"C:\\a", "", "C:\\b"}},
        {"|", {""}},
        {"||", {"", ""}},
        {"C:\\a| ", {"C:\\a", " "}}, // a blank last entry is no empty one
        {" a > b |c", {" a > b ", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.entries, entriesOf(c.list));
    }
    EXPECT_TRUE(entriesOf(nullptr).empty());
}

// The same bytes are split under two code pages. Under 1252 the 0x7C and the real separator stand
// side by side and enclose an empty entry; under 932 the first belongs to 0x83, which leaves two
// entries.
TEST_F(ListTextTest, ATrailByteThatLooksLikeTheSeparatorIsPartOfItsCharacter)
{
    const char list[] = "C:\\\x83\x7C|C:\\b";
    EXPECT_EQ((std::vector<std::string>{"C:\\\x83", "", "C:\\b"}),
              entriesOf(list)); // code page 1252: 0x7C is '|'
    winsim::setCodePage(932);
    EXPECT_EQ((std::vector<std::string>{"C:\\\x83\x7C", "C:\\b"}), entriesOf(list));
    // A lead byte at the very end has no trail byte to take along.
    EXPECT_EQ((std::vector<std::string>{"a\x83"}), entriesOf("a\x83"));
}

// Trims space, tab, line feed, vertical tab, form feed and carriage return at both ends and leaves
// blanks inside alone.
TEST_F(ListTextTest, TrimsExactlyTheSixWhiteSpaceCharacters)
{
    EXPECT_EQ("C:\\a b", velmora::TrimListEntry(" \t\n\v\f\rC:\\a b\r\f\v\n\t "));
    EXPECT_EQ("", velmora::TrimListEntry(" \t "));
    EXPECT_EQ("", velmora::TrimListEntry(""));
    // None of these may be trimmed, although 0x85 and 0xA0 count as white space in Unicode and
    // 0x08 comes right before the tab.
    for (char kept : {'\x1C', '\x1F', '\x85', '\xA0', '\x08', '\x7F'})
    {
        // The detour through unsigned char makes the trace show 133 for 0x85, not a negative
        // number where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(kept)));
        std::string text = std::string(1, kept) + "x" + kept;
        EXPECT_EQ(text, velmora::TrimListEntry(text));
    }
    winsim::setCodePage(932);
    // Trail bytes in code page 932 start at 0x40, above all six trimmed characters, so trimming
    // from the end cannot cut a double-byte character in half.
    EXPECT_EQ("\x83\x40", velmora::TrimListEntry(" \x83\x40 "));
}

// The text has 4 characters: a count that reaches past the end is cut to what is left, and a start
// at 4 or beyond gives an empty view.
TEST_F(ListTextTest, SliceClampsInsteadOfThrowing)
{
    std::string_view text = "C:\\a";
    EXPECT_EQ("\\a", velmora::Slice(text, 2));
    EXPECT_EQ("C:", velmora::Slice(text, 0, 2));
    EXPECT_EQ("a", velmora::Slice(text, 3, 10));
    EXPECT_EQ("", velmora::Slice(text, 4));
    EXPECT_EQ("", velmora::Slice(text, 9, 1)); // past the end: empty, where substr would throw
}

// Separators stay in the directory part, so drive, directory and name joined together give the
// path back. NamesDirectory holds when nothing stands before the last dot of the name: true for ""
// and ".cfg", false for ".x.cfg" and for "Backup", which has no separator after it.
TEST_F(ListTextTest, TargetPartsAndWhetherTheyNameADirectory)
{
    struct Case
    {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        bool directoryTarget;
    };
    const Case cases[] = {
        {"C:\\Prog\\Bin\\", "C:", "\\Prog\\Bin\\", "", true},
        {"C:\\Prog\\Bin\\b.dll", "C:", "\\Prog\\Bin\\", "b.dll", false},
        {"C:\\t\\Backup", "C:", "\\t\\", "Backup", false},
        {"C:\\t/.cfg", "C:", "\\t/", ".cfg", true},
        {"C:\\t\\a.b.cfg", "C:", "\\t\\", "a.b.cfg", false},
        {"C:\\t\\.x.cfg", "C:", "\\t\\", ".x.cfg", false},
        {"D:", "D:", "", "", true},
        {"D:name", "D:", "", "name", false},
        {"name.txt", "", "", "name.txt", false},
        {"", "", "", "", true},
        {"\\\\srv\\share\\x", "", "\\\\srv\\share\\", "x", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        velmora::PathParts parts = velmora::SplitPath(c.path);
        EXPECT_EQ(c.drive, parts.drive);
        EXPECT_EQ(c.directory, parts.directory);
        EXPECT_EQ(c.name, parts.name);
        EXPECT_EQ(c.directoryTarget, velmora::NamesDirectory(parts));
    }
    winsim::setCodePage(932);
    // Splitting byte by byte would take 0x5C for the last separator and leave only "a" as the
    // name.
    velmora::PathParts parts = velmora::SplitPath("C:\\\x83\x5C"
                                                  "a");
    EXPECT_EQ("\\", parts.directory); // the trail byte 0x5C is no separator
    EXPECT_EQ("\x83\x5C"
              "a",
              parts.name);
}
} // namespace
