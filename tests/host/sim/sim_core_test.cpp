// The simulated machine's own guarantees that every other test relies on.
#include "sim_test.h"

#include <gtest/gtest-spi.h>
#include <winsim/files.h>
#include <winsim/msi.h>

namespace
{
using SimCoreTest = SimTest;

// Creates one leftover of each kind, with block sizes 16, 8 and 4 so that each message can belong
// to one block only. EXPECT_NONFATAL_FAILURE demands exactly one failure from its statement, so
// ExpectNoLeaks must put everything it finds into a single failure. The four calls in a row also
// show that reporting a leftover does not remove it from the list.
TEST_F(SimCoreTest, LeakFixtureReportsEveryKindOfLeftover)
{
    HLOCAL local = LocalAlloc(LPTR, 16);
    HGLOBAL global = GlobalAlloc(GPTR, 8);
    void* heap = HeapAlloc(GetProcessHeap(), 0, 4);
    uintptr_t handle = winsim::openHandle("kernel.process");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "unfreed LocalAlloc block of 16 bytes");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "unfreed GlobalAlloc block of 8 bytes");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "unfreed HeapAlloc block of 4 bytes");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "(kernel.process)");
    // Everything has to be released here, because SimTest::TearDown calls ExpectNoLeaks again,
    // this time with nothing to catch the failure.
    EXPECT_EQ(nullptr, LocalFree(local));
    EXPECT_EQ(nullptr, GlobalFree(global));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heap));
    EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(handle)));
    EXPECT_TRUE(winsim::leaks().empty());
}

// A lock left on global memory is reported even when the memory was freed since; balanced locks are not.
TEST_F(SimCoreTest, LeakFixtureReportsGlobalLocksLeftOpen)
{
    // Two locks and one unlock leave the moveable block with a count of 1, the "1 times" expected
    // below. Locking the fixed block returns the block itself and leaves no count behind.
    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    ASSERT_NE(nullptr, GlobalLock(moveable));
    ASSERT_NE(nullptr, GlobalLock(moveable));
    ASSERT_EQ(fixed, GlobalLock(fixed));
    EXPECT_TRUE(GlobalUnlock(moveable)); // still locked once
    // The marker value shows that GlobalUnlock itself stored NO_ERROR, which is how a FALSE that
    // means "no longer locked" is told from a real failure.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GlobalUnlock(fixed));
    EXPECT_EQ(static_cast<DWORD>(NO_ERROR), GetLastError());
    // The free succeeds with one lock still open. The count is kept apart from the block, so the
    // lock can still be reported afterwards.
    EXPECT_EQ(nullptr, GlobalFree(moveable));
    EXPECT_EQ(nullptr, GlobalFree(fixed));
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "left locked 1 times");
    // Brings the count from 1 to 0 although the block is gone. FALSE is the answer for "not locked
    // any more", and the leftover disappears from the list.
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_TRUE(winsim::leaks().empty());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_LOCKED), GetLastError());
}

// Changes files, code page, clock and faults, then checks that one reset puts all of them back.
// SimTest::SetUp relies on this to keep tests independent of each other.
TEST_F(SimCoreTest, ResetGivesAFreshMachine)
{
    winsim::fs().addFile("C:\\x.txt", "x");
    winsim::setCodePage(932);
    winsim::setTickCount(5);
    // The guard is still in scope when reset runs, so the GetFileAttributesA check below passes
    // only if reset itself drops active faults.
    auto fault = winsim::failAlways("GetFileAttributesA", ERROR_ACCESS_DENIED);
    winsim::reset();
    EXPECT_FALSE(winsim::fs().exists("C:\\x.txt"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\Windows"));
    EXPECT_EQ(1252u, GetACP());
    EXPECT_EQ(0u, GetTickCount());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\Windows"));
    // The log starts empty after a reset. Three API functions have been called since then but only
    // one entry is expected, so a call can go unlogged.
    EXPECT_TRUE(winsim::calls().size() == 1);
}

// Calls are counted from 1: with index 2 the first call passes, the second fails with the given
// error and the third passes again.
TEST_F(SimCoreTest, FaultsHitTheChosenCallAndEndWithTheirScope)
{
    {
        auto fault = winsim::failCall("GetFileAttributesA", 2, ERROR_SHARING_VIOLATION);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\"));
        SetLastError(0xdeadbeef);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\"));
        // A second fault on the same function may be set while the first guard is alive. It takes
        // the very next call, the fourth in this block.
        auto next = winsim::failNext("GetFileAttributesA", ERROR_ACCESS_DENIED);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\"));
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\"));
}

TEST_F(SimCoreTest, SleepAdvancesTheVirtualClockAndWraps)
{
    // 0xFFFFFF00 + 0x200 is 0x100000100, which leaves 0x100 in the 32-bit tick count. Code that
    // measures time must therefore subtract tick counts as unsigned values.
    winsim::setTickCount(0xFFFFFF00);
    Sleep(0x200);
    EXPECT_EQ(0x100u, GetTickCount());
    // The braces make a list with the single element 0x200; parentheses would make 512 zeros.
    EXPECT_EQ(std::vector<DWORD>{0x200}, winsim::sleeps());
    EXPECT_EQ(0x200u, winsim::totalSleptMs());
}

TEST_F(SimCoreTest, CodePage932KnowsLeadBytes)
{
    // Code page 1252, the state after a reset, has no lead bytes at all.
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    winsim::setCodePage(932);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    // 0x9F ends the first lead byte range of code page 932 and 0xE0 starts the second. Between
    // them lie single-byte characters such as 0xA1, and 0x5C is a lone backslash unless a lead
    // byte precedes it.
    EXPECT_TRUE(IsDBCSLeadByte(0x9F));
    EXPECT_TRUE(IsDBCSLeadByte(0xE0));
    EXPECT_FALSE(IsDBCSLeadByte(0x5C));
    EXPECT_FALSE(IsDBCSLeadByte(0xA1));
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // 'a' would become part of the escape.
    const char text[] = "\x83\x5C" "a";
    // Both functions have to step over the pair as one character. A bytewise step would land on
    // 0x5C and take it for a path separator.
    EXPECT_EQ(text + 2, CharNextA(text));
    EXPECT_EQ(text, CharPrevA(text, text + 2));
}

// Under 1252 the accented bytes change case too, 0xFC to 0xDC and 0xE9 to 0xC9. Under 932 the pair
// 0x82 0xA0 must come through untouched while the ASCII letters around it change.
TEST_F(SimCoreTest, UpperCaseFollowsTheCodePage)
{
    char latin[] = "m\xFC" "ller\xE9";
    CharUpperA(latin);
    EXPECT_STREQ("M\xDC" "LLER\xC9", latin);
    winsim::setCodePage(932);
    char japanese[] = "a\x82\xA0" "b";
    CharUpperA(japanese);
    EXPECT_STREQ("A\x82\xA0" "B", japanese);
}

TEST_F(SimCoreTest, WideConversionsRoundTripInBothCodePages)
{
    for (UINT cp : {1252u, 932u})
    {
        SCOPED_TRACE(cp);
        winsim::setCodePage(cp);
        // The 1252 text contains 0x80, whose wide value differs from its byte. The 932 text is
        // three double-byte characters, the first with the trail byte 0x5C.
        const char* text = cp == 1252 ? "Dr. M\xFCller \x80" : "\x83\x5C\x83\x74\x83\x67";
        WCHAR wide[32];
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 32);
        ASSERT_GT(n, 0);
        char back[32];
        // A length of -1 converts the terminator too and counts it, hence the + 1: the six bytes
        // of the 932 text give 7.
        ASSERT_EQ(static_cast<int>(strlen(text)) + 1, WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 32, nullptr, nullptr));
        EXPECT_STREQ(text, back);
    }
    // A round trip would also succeed with wrong wide values, as long as both directions agreed on
    // them. These checks pin the values themselves: 0x80 becomes 0x20AC, while 0xFC keeps its
    // number.
    winsim::setCodePage(1252);
    WCHAR wide[4];
    MultiByteToWideChar(CP_ACP, 0, "\x80\xFC", -1, wide, 4);
    EXPECT_EQ(static_cast<WCHAR>(0x20AC), wide[0]);
    EXPECT_EQ(static_cast<WCHAR>(0xFC), wide[1]);
}

TEST_F(SimCoreTest, WideConversionsRefuseTheFlagsWindowsRefuses)
{
    struct Case
    {
        bool toWide;
        UINT codePage;
        DWORD flags;
        DWORD error; // 0: converted
    };
    // Refused are the contradictory pair MB_PRECOMPOSED with MB_COMPOSITE, unknown bits, and flags
    // that do not go with the code page: UTF-8 takes neither MB_PRECOMPOSED nor
    // WC_NO_BEST_FIT_CHARS, and WC_ERR_INVALID_CHARS is refused outside UTF-8.
    const Case cases[] = {
        {true, CP_ACP, 0, 0},
        {true, CP_ACP, MB_PRECOMPOSED | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS, 0},
        {true, CP_ACP, MB_COMPOSITE, 0},
        {true, CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, ERROR_INVALID_FLAGS},
        {true, CP_ACP, 0x10, ERROR_INVALID_FLAGS},
        {true, CP_ACP, 0x80000000, ERROR_INVALID_FLAGS},
        {true, CP_UTF8, MB_PRECOMPOSED, ERROR_INVALID_FLAGS},
        {true, CP_UTF8, MB_USEGLYPHCHARS, ERROR_INVALID_FLAGS},
        {false, CP_ACP, 0, 0},
        {false, CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS, 0},
        {false, CP_ACP, 0x1, ERROR_INVALID_FLAGS},
        {false, CP_ACP, 0x100, ERROR_INVALID_FLAGS},
        {false, CP_ACP, WC_ERR_INVALID_CHARS, ERROR_INVALID_FLAGS}, // UTF-8's flag only
        {false, CP_UTF8, WC_NO_BEST_FIT_CHARS, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.toWide ? "MultiByteToWideChar " : "WideCharToMultiByte ")
                                        << c.codePage << " " << winsim::hex(c.flags));
        // Both buffers are filled anew for each row, since either one can be the source and the
        // other is overwritten.
        WCHAR wide[8] = L"ab";
        char narrow[8] = "ab";
        SetLastError(0xdeadbeef);
        int n = c.toWide ? MultiByteToWideChar(c.codePage, c.flags, narrow, -1, wide, 8)
                         : WideCharToMultiByte(c.codePage, c.flags, wide, -1, narrow, 8, nullptr, nullptr);
        // "ab" with its terminator is 3 units in either direction; a refused call returns 0. The
        // last error is compared for refused rows only, as a successful conversion need not set
        // it.
        EXPECT_EQ(c.error ? 0 : 3, n);
        if (c.error) EXPECT_EQ(c.error, GetLastError());
    }
}

// Windows accepts HEAP_NO_SERIALIZE on the process heap, though it must not be used there: the calls
// succeed, and the end-of-test check names each one.
TEST_F(SimCoreTest, UnserialisedUseOfTheProcessHeapIsReported)
{
    void* block = HeapAlloc(GetProcessHeap(), HEAP_NO_SERIALIZE, 4);
    ASSERT_NE(nullptr, block);
    block = HeapReAlloc(GetProcessHeap(), HEAP_NO_SERIALIZE, block, 8);
    ASSERT_NE(nullptr, block);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), HEAP_NO_SERIALIZE, block));
    // The entries stay although the block was freed properly, and they come in the order of the
    // calls.
    EXPECT_EQ((std::vector<std::string>{"HeapAlloc with HEAP_NO_SERIALIZE on the process heap",
                                        "HeapReAlloc with HEAP_NO_SERIALIZE on the process heap",
                                        "HeapFree with HEAP_NO_SERIALIZE on the process heap"}),
              winsim::leaks());
    // Without this reset the three entries would fail the check in TearDown. The pair of calls
    // after it shows that flag 0 leaves no entry.
    winsim::reset();
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 4)));
    EXPECT_TRUE(winsim::leaks().empty());
}

// A structure passed by pointer is logged by its contents, so tests can compare what was in it.
// The 12 is sizeof sa with 4-byte pointers, followed by the null descriptor and the inherit flag
// as 1.
TEST_F(SimCoreTest, CallLogKeepsTheValuesThatMatter)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreateDirectoryA("C:\\new", &sa);
    EXPECT_EQ(std::vector<std::string>{"CreateDirectoryA(C:\\new, {12, null, 1})"},
              winsim::callStrings("CreateDirectoryA"));
}
} // namespace
