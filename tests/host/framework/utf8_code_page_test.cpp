// UTF-8 as the ANSI code page, a setting of current Windows: conversions named CP_ACP follow the
// UTF-8 rules (no MB_PRECOMPOSED, no default character), and every export that converts text still
// carries non-ASCII characters through.
#include "sim_test.h"

#include "firewall/firewall_exports.h"
#include "services/account_picker.h"
#include "services/logon_right.h"
#include "system/unelevated_launch.h"

#include <winsim/files.h>
#include <winsim/firewall.h>
#include <winsim/lsa.h>
#include <winsim/object_picker.h>
#include <winsim/processes.h>

#include <functional>
#include <string>

namespace
{
using Utf8CodePageTest = SimTest;

TEST_F(Utf8CodePageTest, AnsiConversionsFollowTheUtf8Rules)
{
    winsim::setCodePage(CP_UTF8);
    // "Ü€" and a character beyond the basic plane, and back.
    const char text[] = "\xC3\x9C\xE2\x82\xAC\xF0\x9D\x84\x9E";
    WCHAR wide[8] = {};
    ASSERT_EQ(4, MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, 8));
    EXPECT_EQ(std::wstring(L"\u00DC\u20AC\U0001D11E"), wide);
    char back[16] = {};
    ASSERT_EQ(10, WideCharToMultiByte(CP_ACP, 0, wide, -1, back, sizeof back, nullptr, nullptr));
    EXPECT_STREQ(text, back);
    EXPECT_FALSE(IsDBCSLeadByte(0xC3));

    struct Case
    {
        bool toWide;
        UINT codePage;
        DWORD flags;
        bool withDefault; // a default character and its flag for WideCharToMultiByte
        DWORD error;      // 0: converted
    } cases[] = {
        {true, CP_ACP, 0, false, 0},
        {true, CP_ACP, MB_PRECOMPOSED, false, ERROR_INVALID_FLAGS},
        {true, CP_ACP, MB_USEGLYPHCHARS, false, ERROR_INVALID_FLAGS},
        {true, CP_UTF8, MB_PRECOMPOSED, false, ERROR_INVALID_FLAGS},
        {false, CP_ACP, WC_ERR_INVALID_CHARS, false, 0},
        {false, CP_ACP, WC_NO_BEST_FIT_CHARS, false, ERROR_INVALID_FLAGS},
        {false, CP_ACP, 0, true, ERROR_INVALID_PARAMETER},
        {false, CP_UTF8, 0, true, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.toWide << " " << c.codePage << " " << winsim::hex(c.flags) << " " << c.withDefault);
        char narrow[8] = "ab";
        WCHAR out[8] = L"ab";
        BOOL used = FALSE;
        SetLastError(0xdeadbeef);
        int n = c.toWide
                    ? MultiByteToWideChar(c.codePage, c.flags, narrow, -1, out, 8)
                    : WideCharToMultiByte(c.codePage, c.flags, out, -1, narrow, 8,
                                          c.withDefault ? "?" : nullptr, c.withDefault ? &used : nullptr);
        EXPECT_EQ(c.error ? 0 : 3, n);
        if (c.error)
        {
            EXPECT_EQ(c.error, GetLastError());
        }
    }
    // The same flags are no fault in a code page of its own.
    winsim::setCodePage(1252);
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "ab", -1, wide, 8));
}

// Each export that converts between narrow and wide text, with a non-ASCII UTF-8 text.
TEST_F(Utf8CodePageTest, EveryConvertingExportCarriesUtf8Text)
{
    struct Case
    {
        const char* name;
        std::function<void()> setup;
        std::function<bool()> call;  // the export succeeded
        std::function<bool()> check; // and the text arrived whole
    } cases[] = {
        {"WindowsFirewallAddApp", [] {},
         []
         {
             return WindowsFirewallAddApp("C:\\T\xC3\xA4vik\\T.exe", "\xC3\x9C"
                                                                     "bernahme") == TRUE;
         },
         []
         {
             const winsim::FwApp* app = winsim::firewall().application(L"C:\\T\u00E4vik\\T.exe");
             return app && app->name == L"\u00DCbernahme";
         }},
        {"WindowsFirewallAddRule", [] {},
         [] {
             return WindowsFirewallAddRule("R\xE2\x82\xAC", "C:\\T\xC3\xA4vik\\T.exe", "\xC3\x9C", "80") ==
                    TRUE;
         },
         []
         {
             const winsim::FwRule* rule = winsim::firewall().rule(L"R\u20AC");
             return rule && rule->applicationName == L"C:\\T\u00E4vik\\T.exe" &&
                    rule->description == L"\u00DC";
         }},
        {"WindowsFirewallRemoveRule", [] { winsim::firewall().addRule(L"R\u20AC"); },
         [] { return WindowsFirewallRemoveRule("R\xE2\x82\xAC") == TRUE; },
         [] { return winsim::firewall().rule(L"R\u20AC") == nullptr; }},
        {"QVTSelectUserAccount",
         [] { winsim::objectPicker().pick(winsim::lsa().addAccount(L"TAVIK", L"J\u00FCrgen")); },
         []
         {
             char account[64] = {};
             return QVTSelectUserAccount(nullptr, account, sizeof account) == TRUE &&
                    std::string(account) == "TAVIK\\J\xC3\xBCrgen";
         },
         [] { return true; }},
        {"QVTSetUserServiceLogonRight", [] { winsim::lsa().addAccount(L"TAVIK", L"J\u00FCrgen"); },
         [] { return QVTSetUserServiceLogonRight("TAVIK\\J\xC3\xBCrgen") == 1; },
         []
         {
             return winsim::lsa().account(L"TAVIK\\J\u00FCrgen").rights ==
                    std::vector<std::wstring>{L"SeServiceLogonRight"};
         }},
        {"ShellExecNonElevated",
         []
         {
             winsim::fs().addFile("C:\\T\xC3\xA4vik\\T.exe", "MZ");
             winsim::processes().add(0x700, "C:\\Windows\\explorer.exe").user("SETUP\\Anna");
             HWND shell = winsim::windows().add("Progman", nullptr, {}, "Program Manager");
             winsim::windows().find(shell)->pid = 0x700;
             winsim::windows().shellWindow = shell;
         },
         [] { return ShellExecNonElevated("C:\\T\xC3\xA4vik\\T.exe", "/n \xC3\x9C") == TRUE; },
         []
         {
             return winsim::processes().launches.size() == 1 &&
                    winsim::processes().launches[0].commandLine == "\"C:\\T\xC3\xA4vik\\T.exe\" /n \xC3\x9C";
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        winsim::reset();
        winsim::setCodePage(CP_UTF8);
        c.setup();
        EXPECT_TRUE(c.call()) << winsim::describe();
        EXPECT_TRUE(c.check()) << winsim::describe();
        winsim::test::ExpectNoLeaks();
    }
}
} // namespace
