// The simulated CopyFileA: copies, replaces, and refuses where Windows refuses.
#include "sim_test.h"

#include <winsim/files.h>

namespace
{
using CopyFileTest = SimTest;

// Paths match without regard to case or slash direction, so "c:/T/B.TXT" replaces the content of
// C:\t\b.txt.
TEST_F(CopyFileTest, CopiesAndReplacesWithTheSourceContent)
{
    winsim::fs().addFile("C:\\s\\a.txt", "new", FILE_ATTRIBUTE_SYSTEM).addFile("C:\\t\\b.txt", "old");
    // TRUE forbids overwriting. The call succeeds because copy.txt does not exist yet; the second
    // copy needs FALSE, as its target does.
    EXPECT_TRUE(CopyFileA("C:\\s\\a.txt", "C:\\t\\copy.txt", TRUE));
    EXPECT_EQ("new", winsim::fs().content("C:\\t\\copy.txt"));
    // The SYSTEM attribute travels from the source to the copy, together with ARCHIVE.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE),
              winsim::fs().attributes("C:\\t\\copy.txt"));
    EXPECT_TRUE(CopyFileA("C:\\s\\a.txt", "c:/T/B.TXT", FALSE));
    EXPECT_EQ("new", winsim::fs().content("C:\\t\\b.txt"));
    EXPECT_EQ("new", winsim::fs().content("C:\\s\\a.txt"));
    // The call log keeps the paths as the caller spelled them, not in resolved form; the last
    // number is the fail-if-exists flag.
    EXPECT_EQ((std::vector<std::string>{"CopyFileA(C:\\s\\a.txt, C:\\t\\copy.txt, 1)",
                                        "CopyFileA(C:\\s\\a.txt, c:/T/B.TXT, 0)"}),
              winsim::callStrings("CopyFileA"));
}

// The table also fixes which refusal wins. Read-only and hidden targets are refused even though
// overwriting is allowed, and a file copied onto itself under another spelling is a sharing
// violation, not a success.
TEST_F(CopyFileTest, RefusalsCarryWindowsErrors)
{
    // Adding a file also creates its parent directories, so C:\s and C:\t exist here without being
    // added themselves.
    winsim::fs()
        .addFile("C:\\s\\a.txt", "new")
        .addDirectory("C:\\t\\dir")
        .addFile("C:\\t\\ro.txt", "old", FILE_ATTRIBUTE_READONLY)
        .addFile("C:\\t\\hidden.txt", "old", FILE_ATTRIBUTE_HIDDEN)
        .addFile("C:\\t\\plain.txt", "old");
    struct Case
    {
        const char* source;
        const char* target;
        BOOL failIfExists;
        DWORD error;
    };
    const Case cases[] = {
        {"C:\\s\\missing.txt", "C:\\t\\x.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {"C:\\nodir\\a.txt", "C:\\t\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\s\\missing.txt", "C:\\nodir\\x.txt", FALSE, ERROR_FILE_NOT_FOUND}, // the source is opened first
        {"C:\\s", "C:\\t\\x.txt", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\s\\a.txt", "C:\\t\\dir", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\s\\a.txt", "C:\\t\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\s\\a.txt", "C:\\t\\hidden.txt", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\s\\a.txt", "C:\\t\\plain.txt", TRUE, ERROR_FILE_EXISTS},
        {"C:\\s\\a.txt", "C:\\nodir\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\s\\a.txt", "C:\\t\\plain.txt\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\s\\a.txt", "D:\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\s\\a.txt", "C:\\t\\new\\", FALSE, ERROR_INVALID_NAME},
        {"C:\\s\\a.txt", "C:\\t\\x>y", FALSE, ERROR_INVALID_NAME},
        {"C:\\s\\a.txt", "C:\\t\\x|y", FALSE, ERROR_INVALID_NAME},
        {"C:\\s\\a.txt", "C:\\S\\A.TXT", FALSE, ERROR_SHARING_VIOLATION},
        {"C:\\s\\a.txt", "", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\s\\a.txt", nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {nullptr, "C:\\t\\x.txt", FALSE, ERROR_INVALID_PARAMETER},
        {"", "C:\\t\\x.txt", FALSE, ERROR_PATH_NOT_FOUND}, // as Wine reports it
    };
    for (const Case& c : cases)
    {
        // The paths go through winsim::text because some cases pass null, from which a std::string
        // cannot be built.
        SCOPED_TRACE(std::string(winsim::text(c.source)) + " > " + winsim::text(c.target));
        // A value that no case expects. Neighbouring cases share an error code, so a call that
        // failed without setting one would otherwise pass on the code left by the case before it.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(CopyFileA(c.source, c.target, c.failIfExists));
        EXPECT_EQ(c.error, GetLastError());
    }
    // A refused copy must leave its target as it was: the old contents are still there, the
    // directory is still a directory, and x.txt, the target of several cases, was never created.
    EXPECT_EQ("old", winsim::fs().content("C:\\t\\ro.txt"));
    EXPECT_EQ("old", winsim::fs().content("C:\\t\\hidden.txt"));
    EXPECT_EQ("old", winsim::fs().content("C:\\t\\plain.txt"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\t\\dir"));
    EXPECT_FALSE(winsim::fs().exists("C:\\t\\x.txt"));
}

TEST_F(CopyFileTest, OverlongPathsAndInjectedFaults)
{
    winsim::fs().addFile("C:\\s\\a.txt", "new").addDirectory("C:\\t");
    // "C:\t\" and 260 times 'x' make 265 characters, beyond MAX_PATH. The directory exists, so the
    // length is the only ground for refusal.
    std::string longTarget = "C:\\t\\" + std::string(MAX_PATH, 'x');
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileA("C:\\s\\a.txt", longTarget.c_str(), FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
    // Source and target directory are in order, so only the injected fault can refuse this copy.
    // It is used up by one call: the same copy succeeds at the end of the test.
    auto fault = winsim::failNext("CopyFileA", ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(CopyFileA("C:\\s\\a.txt", "C:\\t\\a.txt", FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_FALSE(winsim::fs().exists("C:\\t\\a.txt"));
    EXPECT_TRUE(CopyFileA("C:\\s\\a.txt", "C:\\t\\a.txt", FALSE));
}
} // namespace
