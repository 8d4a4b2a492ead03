// The simulated installer formats an information record as the real one does: the template's
// field references, and in the field's text property references, escapes and "{...}" groups.
#include "sim_test.h"

#include <winsim/msi.h>

#include <msiquery.h>

#include <string>
#include <vector>

namespace
{
using MsiFormatTest = SimTest;

std::string Logged(MSIHANDLE session, const char* field)
{
    MSIHANDLE record = MsiCreateRecord(1);
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiRecordSetStringA(record, 0, "[1]"));
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiRecordSetStringA(record, 1, field));
    EXPECT_EQ(0, MsiProcessMessage(session, INSTALLMESSAGE_INFO, record));
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiCloseHandle(record));
    auto lines = winsim::installer().logLines(session);
    return lines.empty() ? std::string("(no line)") : lines.back();
}

TEST_F(MsiFormatTest, FieldTextIsFormattedLikeTheInstallersFormatting)
{
    MSIHANDLE session = winsim::installer().openSession({{"ProductName", "Tavik"}, {"Empty", ""}});
    struct Case
    {
        const char* field;
        const char* line;
    } cases[] = {
        {"plain text", "plain text"},
        {"[ProductName] 5", "Tavik 5"},
        {"[Unset]x", "x"},
        {"[\\[]ProductName[\\]] [\\{]x[\\}]", "[ProductName] {x}"},
        {"{no property}", "{no property}"},
        {"{with [ProductName]}", "with Tavik"},
        {"a{ with [Unset] }b", "ab"},
        {"a{[ProductName] and [Empty]}b", "ab"},
        {"{[\\[]escaped[\\]]}", "{[escaped]}"},
        {"{a[\\}]b [ProductName]}", "a}b Tavik"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, Logged(session, c.field)) << c.field;
}

TEST_F(MsiFormatTest, ATrailByteThatIsABracketOrBraceIsPartOfItsCharacter)
{
    winsim::setCodePage(932);
    MSIHANDLE session = winsim::installer().openSession({{"ProductName", "Tavik"}});
    // 0x81 0x5B and 0x81 0x7B: a bracket and a brace as trail bytes, no group and no reference.
    EXPECT_EQ("\x81\x5B"
              "ProductName]",
              Logged(session, "\x81\x5B"
                              "ProductName]"));
    EXPECT_EQ("{\x81\x7D [ProductName]", Logged(session, "{\x81\x7D [\\[]ProductName]"));
    EXPECT_EQ("\x81\x7B Tavik}", Logged(session, "\x81\x7B [ProductName]}"));
}
// Only a record the caller made is its to close: closing a session, a closed record or any other value
// would close another handle of the host's on Windows, and is reported as a fault.
TEST_F(MsiFormatTest, ClosingAHandleThatIsNoOpenRecordIsAFault)
{
    MSIHANDLE session = winsim::installer().openSession();
    MSIHANDLE record = MsiCreateRecord(1);
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiCloseHandle(record));
    EXPECT_TRUE(winsim::leaks().empty());
    for (MSIHANDLE handle : {session, record, MSIHANDLE{1}})
        EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), MsiCloseHandle(handle));
    EXPECT_EQ((std::vector<std::string>{
                  "installer misuse: MsiCloseHandle(" + winsim::hex(session) + ") of no open record",
                  "installer misuse: MsiCloseHandle(" + winsim::hex(record) + ") of no open record",
                  "installer misuse: MsiCloseHandle(0x00000001) of no open record"}),
              winsim::leaks());
    winsim::reset(); // the faults were this test's to make
}
} // namespace
