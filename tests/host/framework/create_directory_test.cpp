// Creating a directory with its missing parents.
#include "sim_test.h"

#include "framework/path_helpers.h"

#include <cstring>
#include <winsim/files.h>

namespace
{
using CreateDirectoryRecursiveTest = SimTest;
using velmora::CreateDirectoryRecursive;

// Returns the first argument of each recorded CreateDirectoryA call, in call order. Failed
// attempts are included, so a test sees what was tried and not just what now exists. The list
// starts at the last clearCalls.
std::vector<std::string> created()
{
    std::vector<std::string> out;
    for (const winsim::Call& call : winsim::calls("CreateDirectoryA"))
    {
        EXPECT_EQ("{12, null, 1}", call.args[1]); // default security, inheritable handle
        out.push_back(call.args[0]);
    }
    return out;
}

TEST_F(CreateDirectoryRecursiveTest, CreatesFromTheOutermostMissingLevelInward)
{
    // C:\a stops the climb towards the root: c and b are missing, a is found, and creation then
    // runs back down through b and c.
    winsim::fs().addDirectory("C:\\a");
    char path[MAX_PATH] = "C:\\a\\b\\c\\";
    EXPECT_TRUE(CreateDirectoryRecursive(path));
    EXPECT_STREQ("C:\\a\\b\\c", path); // the caller's text loses its separator
    EXPECT_EQ((std::vector<std::string>{"C:\\a\\b", "C:\\a\\b\\c"}), created());
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\a\\b\\c"));
}

TEST_F(CreateDirectoryRecursiveTest, ExistingDirectoriesAndShortPaths)
{
    winsim::fs().addDirectory("C:\\a\\b").addFile("C:\\a\\file.txt");
    struct Case
    {
        const char* path;
        BOOL expected;
        // Expected number of GetFileAttributesA calls. Zero means that the answer came from the
        // text of the path, without asking the file system.
        size_t attributeCalls;
    };
    const Case cases[] = {
        {"C:\\a\\b", TRUE, 1},
        {"C:\\a\\b\\", TRUE, 1},
        {"ab", TRUE, 0},  // a drive or a lone separator ends the recursion
        {"C:", TRUE, 0},
        {"C:\\", TRUE, 0},
        {"abc", FALSE, 1}, // a relative single name has the empty parent
        {"", FALSE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        winsim::clearCalls();
        char path[MAX_PATH];
        // The function edits its argument in place, so the literal is copied into a writable
        // buffer first.
        std::strcpy(path, c.path);
        EXPECT_EQ(c.expected, CreateDirectoryRecursive(path));
        EXPECT_EQ(c.attributeCalls, winsim::callCount("GetFileAttributesA"));
        // Holds for the failing rows too: "abc" and "" are turned down before any creation is
        // attempted.
        EXPECT_TRUE(created().empty());
    }
    EXPECT_FALSE(CreateDirectoryRecursive(nullptr));
}

TEST_F(CreateDirectoryRecursiveTest, AnExistingFileDoesNotCountAsTheDirectory)
{
    winsim::fs().addFile("C:\\a\\file.txt");
    char path[MAX_PATH] = "C:\\a\\file.txt";
    // A marker value, so that the code checked below must have been set during the call.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateDirectoryRecursive(path));
    // The file is not accepted as an existing directory, so one creation is attempted on the full
    // path, and its error is what the caller gets.
    EXPECT_EQ(std::vector<std::string>{"C:\\a\\file.txt"}, created());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_TRUE(winsim::fs().isFile("C:\\a\\file.txt"));
}

TEST_F(CreateDirectoryRecursiveTest, FailureKeepsTheParentsAlreadyCreated)
{
    // The first creation is C:\x and the second C:\x\y, so the fault hits the middle level. C:\x
    // stays, and C:\x\y\z is not attempted once its parent has failed.
    auto fault = winsim::failCall("CreateDirectoryA", 2, ERROR_ACCESS_DENIED);
    char path[MAX_PATH] = "C:\\x\\y\\z";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateDirectoryRecursive(path));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ((std::vector<std::string>{"C:\\x", "C:\\x\\y"}), created());
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\x"));
    EXPECT_FALSE(winsim::fs().exists("C:\\x\\y\\z"));
}

TEST_F(CreateDirectoryRecursiveTest, DriveRelativeAndUncPaths)
{
    winsim::fs().addShare("\\\\server\\share");
    char unc[MAX_PATH] = "\\\\server\\share\\new";
    EXPECT_TRUE(CreateDirectoryRecursive(unc));
    // The share root counts as existing, so the climb ends there and a single creation is left.
    EXPECT_EQ(std::vector<std::string>{"\\\\server\\share\\new"}, created());
    EXPECT_TRUE(winsim::fs().isDirectory("\\\\SERVER\\share\\NEW"));

    winsim::clearCalls();
    // This share was not added, so no level of the path exists to build on.
    char missingShare[MAX_PATH] = "\\\\server\\other\\new";
    EXPECT_FALSE(CreateDirectoryRecursive(missingShare));

    winsim::clearCalls();
    winsim::fs().addDirectory("C:\\cwd");
    winsim::fs().setCurrentDirectory("C:\\cwd");
    // The parent is "C:", which ends the recursion by its length. The text goes to the system
    // unchanged, which resolves it against the current directory of the drive.
    char driveRelative[MAX_PATH] = "C:name";
    EXPECT_TRUE(CreateDirectoryRecursive(driveRelative));
    EXPECT_EQ(std::vector<std::string>{"C:name"}, created());
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\cwd\\name"));
}

TEST_F(CreateDirectoryRecursiveTest, TrailByteBackslashIsNoLevel)
{
    // In this code page 0x95 is a lead byte, so the 0x5C after it is half of a character. A search
    // by single bytes would split there and create a directory named by the lone 0x95.
    winsim::setCodePage(932);
    // "C:\" + one double-byte character ending in 0x5C + "\sub"
    char path[MAX_PATH] = "C:\\\x95\x5C\\sub";
    EXPECT_TRUE(CreateDirectoryRecursive(path));
    EXPECT_EQ((std::vector<std::string>{"C:\\\x95\x5C", "C:\\\x95\x5C\\sub"}), created());
}

TEST_F(CreateDirectoryRecursiveTest, PathsThatDoNotFitAMaxPathBufferFailUntouched)
{
    // With its terminator the text takes 261 bytes, one more than MAX_PATH. It must be refused
    // before any system call and before the buffer is edited.
    std::string longPath = "C:\\" + std::string(257, 'd'); // 260 characters
    std::vector<char> path(longPath.begin(), longPath.end());
    path.push_back('\0');
    EXPECT_FALSE(CreateDirectoryRecursive(path.data()));
    EXPECT_TRUE(winsim::calls().empty());
    EXPECT_EQ(longPath, path.data());
}
} // namespace

namespace
{
TEST_F(CreateDirectoryRecursiveTest, RunsOfSeparatorsCountAsOne)
{
    // '[INSTALL_DIR]\Logs' with an INSTALL_DIR that ends in '\' is the everyday case.
    winsim::fs().addDirectory("C:\\Prog");
    // Each row holds the path and the creations expected for it. A run at the end is dropped,
    // while one inside stays in the text handed on: "C:\Prog\new\\deeper\\" yields the parent
    // "C:\Prog\new", then "C:\Prog\new\\deeper". No creation is tried for an empty name between
    // two separators.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"C:\\Prog\\\\Logs", {"C:\\Prog\\\\Logs"}},
        {"C:\\Prog\\new\\\\deeper\\\\", {"C:\\Prog\\new", "C:\\Prog\\new\\\\deeper"}},
        {"C:\\Prog\\x//y", {"C:\\Prog\\x", "C:\\Prog\\x//y"}},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        winsim::clearCalls();
        char path[MAX_PATH];
        std::strcpy(path, text);
        EXPECT_TRUE(CreateDirectoryRecursive(path));
        EXPECT_EQ(expected, created());
    }
    // The doubled separators name the same directories as single ones, so the results are looked
    // up under the plain spelling.
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\Prog\\Logs"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\Prog\\new\\deeper"));
    EXPECT_TRUE(winsim::fs().isDirectory("C:\\Prog\\x\\y"));
    // On a double-byte code page a trail byte 0x5C before a separator is no run.
    winsim::setCodePage(932);
    // The recorded calls of the last row would otherwise be counted again below.
    winsim::clearCalls();
    char path[MAX_PATH] = "C:\\Prog\\\x95\x5C\\sub";
    EXPECT_TRUE(CreateDirectoryRecursive(path));
    EXPECT_EQ((std::vector<std::string>{"C:\\Prog\\\x95\x5C", "C:\\Prog\\\x95\x5C\\sub"}), created());
}
} // namespace
