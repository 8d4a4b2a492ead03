// The simulated special folders.
#include "sim_test.h"

#include <shlobj.h>
#include <windows.h>
#include <winsim/files.h>
#include <winsim/shell_folders.h>

namespace
{
using ShellFoldersSimTest = SimTest;

// Asking for a folder gives its path; the last argument alone decides whether the folder is also
// created.
TEST_F(ShellFoldersSimTest, SettableFoldersAndFailures)
{
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, FALSE));
    EXPECT_STREQ("C:\\ProgramData", path);
    EXPECT_FALSE(winsim::fs().exists("C:\\ProgramData")); // not created without the flag
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEM, FALSE));
    EXPECT_STREQ("C:\\Windows\\System32", path);

    // Replaces one folder and makes another fail. Neither was set before, so the lookups above
    // used the defaults.
    winsim::shellFolders().set(CSIDL_COMMON_APPDATA, "D:\\Daten").fail(CSIDL_SYSTEMX86, ERROR_FILE_NOT_FOUND);
    // With TRUE the folder is created at the replaced location, which the directory check below
    // confirms.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
    EXPECT_STREQ("D:\\Daten", path);
    EXPECT_TRUE(winsim::fs().isDirectory("D:\\Daten"));

    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEMX86, FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    // The failed lookup is recorded as well. The folder ids appear in hex: 0x23 for the common
    // application data, 0x25 for the system folder and 0x29 for the 32-bit one.
    EXPECT_EQ((std::vector<std::string>{"SHGetSpecialFolderPathA(0x00000000, 0x00000023, FALSE)",
                                        "SHGetSpecialFolderPathA(0x00000000, 0x00000025, FALSE)",
                                        "SHGetSpecialFolderPathA(0x00000000, 0x00000023, TRUE)",
                                        "SHGetSpecialFolderPathA(0x00000000, 0x00000029, FALSE)"}),
              winsim::callStrings("SHGetSpecialFolderPathA"));
}
} // namespace
