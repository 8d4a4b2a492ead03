// The logon-right and account-picker exports on Wine.
//
// Wine resolves account names and opens the local policy faithfully, so the lookup and the failure
// paths run here for real. Its policy stubs the rights themselves: listing an account's rights always
// fails and adding a right reports success but stores nothing, so "already held" (2), a case-differing
// right, the growth of the lookup buffers for long domain names and every allocation failure are
// tested on the host simulation only. Wine's object picker returns Cancel at once: the dialog
// configuration, the chosen names, the owner-window fallbacks and the COM error box are tested on the
// host simulation and against the picker stand-in (ctest wine_com_standins); here only the cancel
// path of Wine's own picker runs.
#include "../harness.h"

#include <string>

namespace
{
using LogonRightFn = int(WINAPI*)(const char*);
using SelectFn = BOOL(WINAPI*)(HWND, char*, int);
using SelectExtFn = UINT(WINAPI*)(MSIHANDLE);

std::string CurrentUser()
{
    char name[256];
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
}
} // namespace

WINE_CHECK(ServiceAccounts, LogonRightForAResolvableAccount)
{
    auto plain = harness::exportOf<LogonRightFn>("QVTSetUserServiceLogonRight");
    auto ext = harness::exportOf<LogonRightFn>("QVTSetUserServiceLogonRightExt");
    if (!plain || !ext) return;
    std::string user = CurrentUser();
    EXPECT_FALSE(user.empty());
    // Listing fails under Wine, so the right never counts as held: 1 each time, never 2.
    EXPECT_EQ(1, plain(user.c_str()));
    EXPECT_EQ(1, plain(user.c_str()));
    EXPECT_EQ(0, ext(user.c_str()));

    char computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof computer;
    if (GetComputerNameA(computer, &size)) EXPECT_EQ(1, plain((std::string(computer) + "\\" + user).c_str()));
    // The form ".\user" for this computer's own account, which setups pass on for local accounts.
    // Wine's lookup takes the dot itself, Windows' does not: the host simulation tests the second
    // lookup under the computer's name.
    EXPECT_EQ(1, plain((".\\" + user).c_str()));
}

WINE_CHECK(ServiceAccounts, LogonRightFailures)
{
    auto plain = harness::exportOf<LogonRightFn>("QVTSetUserServiceLogonRight");
    auto ext = harness::exportOf<LogonRightFn>("QVTSetUserServiceLogonRightExt");
    if (!plain || !ext) return;
    EXPECT_EQ(0, plain("velmora-no-such-account"));
    EXPECT_EQ(1, ext("velmora-no-such-account"));
    std::string tooLong(256, 'a');
    EXPECT_EQ(0, plain(tooLong.c_str()));
    EXPECT_EQ(1, ext(tooLong.c_str()));
    EXPECT_EQ(0, plain(nullptr));
}

WINE_CHECK(ServiceAccounts, PickerCancelsWithoutABox)
{
    auto select = harness::exportOf<SelectFn>("QVTSelectUserAccount");
    auto selectExt = harness::exportOf<SelectExtFn>("SelectUserAccountExt");
    if (!select || !selectExt) return;
    char buffer[64] = "untouched";
    EXPECT_FALSE(select(nullptr, buffer, sizeof buffer));
    EXPECT_TEXT(std::string("untouched"), std::string(buffer));
    EXPECT_FALSE(select(nullptr, nullptr, 0));

    EXPECT_EQ(ERROR_INVALID_HANDLE, selectExt(0));
    harness::Session session({{"CustomActionData", "SERVICE_ACCOUNT"}, {"SERVICE_ACCOUNT", "before"}});
    if (!session.ok()) return;
    EXPECT_EQ(0, selectExt(session.handle()));
    EXPECT_TEXT(std::string("before"), session.get("SERVICE_ACCOUNT"));
}
