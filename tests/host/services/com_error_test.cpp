// The message of a COM error: the system's text without its line end, else the fallback texts.
#include "sim_test.h"

#include "services/com_error.h"

#include <winsim/messages.h>

namespace
{
using ComErrorTest = SimTest;
using velmora::_com_error;

// The cases share one pattern: the expected text must come back twice while the call log shows a
// single system lookup. Codes without a system text fall through to one of two generated forms,
// chosen by the numeric range of the code.
TEST_F(ComErrorTest, MessageIsTheSystemTextOrAFallback)
{
    winsim::systemMessages().texts[0x80070020] = "Two lines\r\nof text\r\n";
    winsim::systemMessages().texts[0x80070021] = "Only a line feed\n";
    winsim::systemMessages().texts[0x80070022] = "\n";
    winsim::systemMessages().texts[0x80070023] = "No line end";
    struct Case
    {
        DWORD hr;
        const char* message;
    };
    // The IDispatch number is the code minus 0x80040200: 0x80040264 gives 0x64, so #100, and
    // 0x8004FFFF gives 0xFDFF, so #65023. The range starts one above its base, so 0x80040200
    // itself, like 0x80050000 past the other end, gets the "Unknown error" form.
    const Case cases[] = {
        {0x8007000E, "Not enough memory resources are available to complete this operation."},
        {0x80070020, "Two lines\r\nof text"},
        {0x80070021, "Only a line feed"},
        {0x80070022, "\n"}, // one character: left as it is
        {0x80070023, "No line end"},
        {0x80040200, "Unknown error 0x80040200"},
        {0x80040201, "IDispatch error #1"},
        {0x80040264, "IDispatch error #100"},
        {0x8004FFFF, "IDispatch error #65023"},
        {0x80050000, "Unknown error 0x80050000"},
        {0x800401F0, "Unknown error 0x800401F0"},
        {0x00000001, "Unknown error 0x1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(winsim::hex(c.hr));
        // Emptying the log for each code lets the comparison below demand exactly one call.
        winsim::clearCalls();
        _com_error error(static_cast<HRESULT>(c.hr));
        EXPECT_STREQ(c.message, error.ErrorMessage());
        EXPECT_STREQ(c.message, error.ErrorMessage()); // asked once, kept
        EXPECT_EQ(
            std::vector<std::string>{"FormatMessageA(0x00001300, " + winsim::hex(c.hr) + ", 0x00000400, 0)"},
            winsim::callStrings("FormatMessageA"));
    }
}

TEST_F(ComErrorTest, NoSystemTextWhenFormattingFailsGivesTheFallback)
{
    // This code has a system text in the first test, so the fallback expected here can come only
    // from the failed call.
    auto fault = winsim::failNext("FormatMessageA", ERROR_NOT_ENOUGH_MEMORY);
    _com_error error(E_OUTOFMEMORY);
    EXPECT_STREQ("Unknown error 0x8007000E", error.ErrorMessage());
}

TEST_F(ComErrorTest, CopiesFreeTheirOwnText)
{
    _com_error error(E_INVALIDARG);
    EXPECT_STREQ("The parameter is incorrect.", error.ErrorMessage());
    // The copy is made after the original has fetched its text, so the copy constructor meets an
    // object that already holds a message.
    _com_error copy(error);
    EXPECT_EQ(E_INVALIDARG, copy.Error());
    EXPECT_STREQ("The parameter is incorrect.", copy.ErrorMessage());
    // Both texts are freed by their destructors; the fixture finds any left.
}
} // namespace
