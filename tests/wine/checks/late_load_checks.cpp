// A system DLL that does not load (run with netapi32 disabled: WINEDLLOVERRIDES netapi32=d): the
// library binds it at first use, so the DLL itself still loads, and the calls that need it fail with
// their results and ERROR_MOD_NOT_FOUND, every time, with their lines; nothing is raised into the host.
#include "../wine_helpers.h"

#include <string>

WINE_CHECK_ON_REQUEST(LateLoadDisabled, CallsThatNeedTheDllFailCleanly)
{
    EXPECT_TRUE(GetModuleHandleA("netapi32.dll") == nullptr);
    HMODULE probe = LoadLibraryA("netapi32.dll");
    EXPECT_TRUE(probe == nullptr); // the override is in force
    if (probe) FreeLibrary(probe);

    auto select = EXPORT_OF(QVTSelectUserAccount);
    auto selectExt = EXPORT_OF(SelectUserAccountExt);
    if (!select || !selectExt) return;
    for (int call = 1; call <= 2; ++call)
    {
        char buffer[64] = "untouched";
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(select(nullptr, buffer, sizeof buffer));
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
        EXPECT_TEXT(std::string("untouched"), std::string(buffer));
    }

    std::string logPath = harness::scratch("late-load") + "\\session.log";
    EXPECT_EQ(0u, MsiEnableLogA(INSTALLLOGMODE_INFO, logPath.c_str(), 0));
    {
        harness::Session session({{"CustomActionData", "SERVICE_ACCOUNT"}, {"SERVICE_ACCOUNT", "before"}});
        if (!session.ok()) return;
        EXPECT_EQ(static_cast<UINT>(ERROR_MOD_NOT_FOUND), selectExt(session.handle()));
        EXPECT_EQ(static_cast<UINT>(ERROR_MOD_NOT_FOUND), selectExt(session.handle()));
        EXPECT_TEXT(std::string("before"), session.get("SERVICE_ACCOUNT"));
    }
    MsiEnableLogA(0, nullptr, 0);
    std::string log = harness::readFile(logPath);
    const std::string line = "Velmora: SelectUserAccountExt: DsRoleGetPrimaryDomainInformation failed, error "
                             "code = 126 (Module not "
                             "found.)\n"; // the code's text is Wine's own wording
    OK(log.find(line) != std::string::npos, "no line '%s' in the log:\n%s", line.c_str(), log.c_str());
    EXPECT_TRUE(GetModuleHandleA("netapi32.dll") == nullptr);
}
