// The simulated remote desktop session queries.
#include "sim_test.h"

#include <windows.h>
#include <winsim/remote_desktop.h>
#include <wtsapi32.h>

namespace
{
using RemoteDesktopSimTest = SimTest;

// The session flag and the client name are set separately; the flag drives GetSystemMetrics and
// the name is what the query returns.
TEST_F(RemoteDesktopSimTest, ClientNameInARemoteSession)
{
    EXPECT_EQ(0, GetSystemMetrics(SM_REMOTESESSION));
    winsim::remoteDesktop().remoteSession = true;
    winsim::remoteDesktop().clientName = "ws07";
    EXPECT_NE(0, GetSystemMetrics(SM_REMOTESESSION));

    LPSTR name = nullptr;
    DWORD bytes = 0;
    ASSERT_TRUE(WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientName,
                                            &name, &bytes));
    EXPECT_STREQ("ws07", name);
    // The byte count includes the terminator: four characters of "ws07" and one null make 5.
    EXPECT_EQ(5u, bytes);
    // The query allocates the buffer and the caller owns it, so it counts as live until
    // WTSFreeMemory.
    EXPECT_EQ(1u, winsim::liveBlockCount());
    WTSFreeMemory(name);
    EXPECT_EQ(0u, winsim::liveBlockCount());
}

// A failed query passes on the configured error; a successful one hands out a block even when
// there is no name to report.
TEST_F(RemoteDesktopSimTest, FailureAndUnfreedBuffer)
{
    winsim::remoteDesktop().queryFails = true;
    winsim::remoteDesktop().queryError = ERROR_NOT_SUPPORTED;
    LPSTR name = nullptr;
    DWORD bytes = 0;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientName,
                                             &name, &bytes));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());

    // A console session answers with an empty name, in a buffer that must still be freed.
    winsim::remoteDesktop().queryFails = false;
    ASSERT_TRUE(WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientName,
                                            &name, &bytes));
    EXPECT_STREQ("", name);
    std::vector<std::string> left = winsim::leaks();
    // One block is left, as the failed query allocated nothing. Its single byte is the terminator
    // of the empty name.
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ("unfreed WTSQuerySessionInformation block of 1 bytes", left[0]);
    // Freed only after the leak was read, so that the test itself ends without one.
    WTSFreeMemory(name);
}
} // namespace
