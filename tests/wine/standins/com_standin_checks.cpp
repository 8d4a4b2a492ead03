// The firewall and account-picker exports on Wine's real COM runtime, against the in-process stand-ins
// of comstandins.dll that run_standins.sh registers under the system's class identifiers (Wine's own
// classes only stub the firewall and cancel the picker at once). Wine's ole32 and oleaut32 create the
// objects, keep the apartments and hold the BSTRs; the stand-ins keep the firewall in a registry key,
// log every call with its arguments, and record every call on a released object, every call or last
// release from outside an apartment and every unsound BSTR. Every check ends by asking them: no object
// left alive, nothing recorded.
#include "../box_answerer.h"
#include "../wine_helpers.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using CountFn = int(WINAPI*)(char*, int);
using ResetFn = void(WINAPI*)();

constexpr char kSettingsKey[] = "Software\\Velmora\\StandIns\\Settings";
constexpr char kAppsKey[] = "Software\\Velmora\\StandIns\\Firewall\\Applications";
constexpr char kRulesKey[] = "Software\\Velmora\\StandIns\\Firewall\\Rules";

constexpr char kCreateManager[] = "IClassFactory::CreateInstance {304CE942-6E39-40D8-943A-B913C40C9CD4}";
constexpr char kCreateApplication[] = "IClassFactory::CreateInstance {EC9846B3-2762-4A6B-A214-6ACB603462D2}";
constexpr char kCreatePolicy2[] = "IClassFactory::CreateInstance {E2B3C97F-6AE1-41AC-817A-F6F92166D7DD}";
constexpr char kCreateRule[] = "IClassFactory::CreateInstance {2C5BC43E-3369-4C33-AB0C-BE9469677AF4}";
constexpr char kCreatePicker[] = "IClassFactory::CreateInstance {17D6CCD8-3B7B-11D2-B9E0-00C04FD8DBF7}";

constexpr char kImage[] = "C:\\Program Files\\Tavik\\Tavik.exe";
constexpr char kImageKey[] = "C:|Program Files|Tavik|Tavik.exe";
constexpr char kPickerCaption[] = "Benutzer ausw\xE4hlen";

// comstandins.dll as the runtime loaded it: the same module, so its counts are the objects' own.
HMODULE StandIns()
{
    static HMODULE module = LoadLibraryA((harness::programDirectory() + "\\comstandins.dll").c_str());
    return module;
}

std::string Query(const char* name, int& count)
{
    auto fn = reinterpret_cast<CountFn>(reinterpret_cast<void*>(GetProcAddress(StandIns(), name)));
    if (!fn) return (count = -1), "no " + std::string(name);
    std::vector<char> text(8192);
    count = fn(text.data(), static_cast<int>(text.size()));
    return text.data();
}

void SetDword(const char* name, DWORD value)
{
    RegSetKeyValueA(HKEY_CURRENT_USER, kSettingsKey, name, REG_DWORD, &value, sizeof value);
}

void SetText(const char* name, const std::string& value)
{
    RegSetKeyValueA(HKEY_CURRENT_USER, kSettingsKey, name, REG_SZ, value.c_str(),
                    static_cast<DWORD>(value.size() + 1));
}

// The method that is to give `result`; with `nullOut`, a success code comes with a null pointer.
void Plant(const std::string& method, HRESULT result, bool nullOut = false)
{
    SetText("FailMethod", method);
    SetDword("FailResult", static_cast<DWORD>(result));
    SetDword("FailNullOut", nullOut ? 1 : 0);
}

// One check's stand-ins: fresh settings, an empty firewall and call log at the start; at the end no
// object alive and nothing recorded against the caller.
class Scene
{
  public:
    Scene()
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Velmora\\StandIns");
        auto reset =
            reinterpret_cast<ResetFn>(reinterpret_cast<void*>(GetProcAddress(StandIns(), "StandInReset")));
        EXPECT_TRUE(reset != nullptr);
        if (reset) reset();
    }
    ~Scene() { ExpectClean(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static void ExpectClean()
    {
        int live = 0, problems = 0;
        std::string kinds = Query("StandInLiveObjects", live);
        EXPECT_TEXT(std::string(), kinds);
        EXPECT_EQ(0, live);
        std::string text = Query("StandInProblems", problems);
        EXPECT_TEXT(std::string(), text);
        EXPECT_EQ(0, problems);
    }

    // The calls since the scene began, one line each, in order.
    static std::vector<std::string> Calls()
    {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(StandIns(), path, MAX_PATH);
        std::istringstream in(harness::readFile(std::string(path, length) + ".calls.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

#define EXPECT_CALLS(...) EXPECT_TEXT(Joined({__VA_ARGS__}), Joined(Scene::Calls()))

// Runs `body` on a new thread, outside any apartment, so that the export's CoUninitialize really leaves
// the apartment it joined; what the thread's standard output printed meanwhile is handed back.
std::string OnFreshThread(const std::function<void()>& body)
{
    std::string path = harness::scratch("standins-stdout") + "\\stdout.txt";
    std::fflush(stdout);
    int saved = _dup(1);
    int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(file, 1);
    _close(file);
    harness::onFreshThread(body);
    std::fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
    return harness::readFile(path);
}

std::string ReadText(const char* list, const std::string& key, const char* field)
{
    char value[512] = "";
    DWORD size = sizeof value;
    std::string path = std::string(list) + "\\" + key;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), field, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    return value;
}

long long ReadNumber(const char* list, const std::string& key, const char* field)
{
    DWORD value = 0, size = sizeof value;
    std::string path = std::string(list) + "\\" + key;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), field, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return static_cast<LONG>(value);
}

bool Listed(const char* list, const std::string& key)
{
    HKEY handle;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(list) + "\\" + key).c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void ListApp(const std::string& name, LONG enabled)
{
    std::string key = std::string(kAppsKey) + "\\" + kImageKey;
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "ProcessImageFileName", REG_SZ, kImage, sizeof kImage);
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Name", REG_SZ, name.c_str(),
                    static_cast<DWORD>(name.size() + 1));
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Enabled", REG_DWORD, &enabled, sizeof enabled);
}

void ListRule(const std::string& name)
{
    std::string key = std::string(kRulesKey) + "\\" + name;
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Name", REG_SZ, name.c_str(),
                    static_cast<DWORD>(name.size() + 1));
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Description", REG_SZ, "old", 4);
    DWORD disabled = 0;
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Enabled", REG_DWORD, &disabled, sizeof disabled);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

constexpr long long kTrue = -1; // VARIANT_TRUE as it lands in the key

// The export stopped at the planted result: after it, the log shows only releases.
void ExpectOnlyReleasesAfterThePlantedResult()
{
    std::vector<std::string> calls = Scene::Calls();
    auto planted = std::find_if(calls.begin(), calls.end(),
                                [](const std::string& line) {
                                    return line.find(" answers with the planted result") != std::string::npos;
                                });
    EXPECT_TRUE(planted != calls.end());
    if (planted == calls.end()) return;
    std::string after;
    for (auto line = planted + 1; line != calls.end(); ++line)
        if (line->rfind("released ", 0) != 0) after += *line + "\n";
    EXPECT_TEXT(std::string(), after);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// The older interface: authorized applications of the current profile.

WINE_CHECK(FirewallStandIn, AddAppListsANewEntryWithItsNameOnly)
{
    auto addApp = EXPORT_OF(WindowsFirewallAddApp);
    if (!addApp) return;
    Scene scene;
    BOOL result = FALSE;
    // The display name's umlaut goes through the ANSI code page into the BSTR.
    std::string printed = OnFreshThread(
        [&]
        {
            result = addApp(kImage, "Tavik Pr\xFC"
                                    "fung");
        });
    EXPECT_EQ(TRUE, result);
    EXPECT_TEXT(std::string(), printed);
    EXPECT_CALLS(kCreateManager, "INetFwMgr::get_LocalPolicy", "INetFwPolicy::get_CurrentProfile",
                 "released INetFwPolicy", "released INetFwMgr", "INetFwProfile::get_AuthorizedApplications",
                 "INetFwAuthorizedApplications::Item " + Quoted(kImage), kCreateApplication,
                 "INetFwAuthorizedApplication::put_ProcessImageFileName " + Quoted(kImage),
                 "INetFwAuthorizedApplication::put_Name \"Tavik Pr\xC3\xBC"
                 "fung\"",
                 "INetFwAuthorizedApplications::Add entry", "released INetFwAuthorizedApplication",
                 "released INetFwAuthorizedApplications", "released INetFwProfile");
    EXPECT_TEXT(std::string(kImage), ReadText(kAppsKey, kImageKey, "ProcessImageFileName"));
    if (GetACP() == 1252)
        EXPECT_TEXT(std::string("Tavik Pr\xFC"
                                "fung"),
                    ReadText(kAppsKey, kImageKey, "Name"));
    EXPECT_EQ(kTrue, ReadNumber(kAppsKey, kImageKey, "Enabled"));
}

WINE_CHECK(FirewallStandIn, AddAppOnAListedEntryOnlyEnablesIt)
{
    auto addApp = EXPORT_OF(WindowsFirewallAddApp);
    if (!addApp) return;
    struct Case
    {
        LONG enabled;
        HRESULT itemResult; // what Item gives for the listed entry: any success code means listed
        std::vector<std::string> tail;
    };
    const std::string item = "INetFwAuthorizedApplications::Item " + Quoted(kImage);
    const Case cases[] = {
        {-1, S_OK, {item, "INetFwAuthorizedApplication::get_Enabled"}},
        {0,
         S_OK,
         {item, "INetFwAuthorizedApplication::get_Enabled", "INetFwAuthorizedApplication::put_Enabled -1"}},
        {0,
         S_FALSE,
         {item, "INetFwAuthorizedApplications::Item answers with the planted result",
          "INetFwAuthorizedApplication::get_Enabled", "INetFwAuthorizedApplication::put_Enabled -1"}},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        ListApp("Old name", c.enabled);
        if (c.itemResult != S_OK) Plant("INetFwAuthorizedApplications::Item", c.itemResult);
        BOOL result = FALSE;
        OnFreshThread([&] { result = addApp(kImage, "New name"); });
        EXPECT_EQ(TRUE, result);
        EXPECT_TEXT(std::string("Old name"), ReadText(kAppsKey, kImageKey, "Name"));
        EXPECT_EQ(kTrue, ReadNumber(kAppsKey, kImageKey, "Enabled"));
        std::vector<std::string> calls = Scene::Calls();
        // From the Item call on; the connection is the one of the check above.
        size_t from = 0;
        while (from < calls.size() && calls[from] != item)
            ++from;
        std::vector<std::string> tail(calls.begin() + static_cast<long>(from), calls.end());
        std::vector<std::string> expected = c.tail;
        for (const char* release : {"released INetFwAuthorizedApplication",
                                    "released INetFwAuthorizedApplications", "released INetFwProfile"})
            expected.push_back(release);
        EXPECT_TEXT(Joined(expected), Joined(tail));
    }
}

WINE_CHECK(FirewallStandIn, RemoveApp)
{
    auto removeApp = EXPORT_OF(WindowsFirewallRemoveApp);
    if (!removeApp) return;
    {
        Scene scene;
        ListApp("Tavik", -1);
        BOOL result = FALSE;
        std::string printed = OnFreshThread([&] { result = removeApp(kImage); });
        EXPECT_EQ(TRUE, result);
        EXPECT_TEXT(std::string(), printed);
        EXPECT_FALSE(Listed(kAppsKey, kImageKey));
        EXPECT_CALLS(kCreateManager, "INetFwMgr::get_LocalPolicy", "INetFwPolicy::get_CurrentProfile",
                     "released INetFwPolicy", "released INetFwMgr",
                     "INetFwProfile::get_AuthorizedApplications",
                     "INetFwAuthorizedApplications::Remove " + Quoted(kImage),
                     "released INetFwAuthorizedApplications", "released INetFwProfile");
    }
    {
        // Not listed: the firewall's error is FALSE.
        Scene scene;
        BOOL result = TRUE;
        OnFreshThread([&] { result = removeApp(kImage); });
        EXPECT_EQ(FALSE, result);
    }
}

WINE_CHECK(FirewallStandIn, ApplicationStepsThatFail)
{
    auto addApp = EXPORT_OF(WindowsFirewallAddApp);
    auto removeApp = EXPORT_OF(WindowsFirewallRemoveApp);
    if (!addApp || !removeApp) return;
    struct Case
    {
        const char* method;
        HRESULT result;
        bool listed;          // the application is listed (disabled) before the call
        bool remove;          // WindowsFirewallRemoveApp instead of WindowsFirewallAddApp
        const char* printed;  // what the export prints
        bool nullOut = false; // the planted success comes without its object
    };
    const std::string create = std::string("CreateInstance ") + (kCreateManager + 30);
    const std::string createApp = std::string("CreateInstance ") + (kCreateApplication + 30);
    const Case cases[] = {
        {create.c_str(), E_FAIL, false, false, ""},
        {"INetFwMgr::get_LocalPolicy", E_ACCESSDENIED, false, false, ""},
        // The connection takes exactly S_OK: a positive success code fails it too.
        {"INetFwMgr::get_LocalPolicy", S_FALSE, false, false, ""},
        {"INetFwPolicy::get_CurrentProfile", E_FAIL, false, false, ""},
        {"INetFwPolicy::get_CurrentProfile", S_FALSE, false, false, ""},
        {"INetFwProfile::get_AuthorizedApplications", E_ACCESSDENIED, false, false,
         "get_AuthorizedApplications failed: 0x80070005\n"},
        {"INetFwProfile::get_AuthorizedApplications", E_UNEXPECTED, false, false,
         "get_AuthorizedApplications failed: 0x8000ffff\n"},
        {"INetFwProfile::get_AuthorizedApplications", S_FALSE, false, false,
         "get_AuthorizedApplications failed: 0x00000001\n"},
        {createApp.c_str(), E_OUTOFMEMORY, false, false, ""},
        {"INetFwAuthorizedApplication::put_ProcessImageFileName", E_INVALIDARG, false, false, ""},
        {"INetFwAuthorizedApplication::put_Name", E_FAIL, false, false, ""},
        {"INetFwAuthorizedApplications::Add", E_ACCESSDENIED, false, false, ""},
        {"INetFwAuthorizedApplication::get_Enabled", E_FAIL, true, false, ""},
        {"INetFwAuthorizedApplication::put_Enabled", E_ACCESSDENIED, true, false, ""},
        // Removing prints nothing, whatever fails.
        {create.c_str(), E_FAIL, true, true, ""},
        {"INetFwMgr::get_LocalPolicy", S_FALSE, true, true, ""},
        {"INetFwProfile::get_AuthorizedApplications", E_ACCESSDENIED, true, true, ""},
        {"INetFwAuthorizedApplications::Remove", E_ACCESSDENIED, true, true, ""},
        // S_OK without the object fails the step like any other result, silently.
        {"INetFwMgr::get_LocalPolicy", S_OK, false, false, "", true},
        {"INetFwPolicy::get_CurrentProfile", S_OK, false, false, "", true},
        {"INetFwProfile::get_AuthorizedApplications", S_OK, false, false, "", true},
        {"INetFwAuthorizedApplications::Item", S_OK, true, false, "", true},
        {"INetFwProfile::get_AuthorizedApplications", S_OK, true, true, "", true},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        if (c.listed) ListApp("Tavik", 0);
        Plant(c.method, c.result, c.nullOut);
        BOOL result = TRUE;
        std::string printed =
            OnFreshThread([&] { result = c.remove ? removeApp(kImage) : addApp(kImage, "Tavik"); });
        OK(result == FALSE, "%s failing with 0x%08lx gave %d", c.method, c.result, result);
        EXPECT_TEXT(std::string(c.printed), printed);
        // Nothing was added, and a listed entry stays as it was.
        EXPECT_EQ(c.listed, Listed(kAppsKey, kImageKey));
        if (c.listed) EXPECT_EQ(0, ReadNumber(kAppsKey, kImageKey, "Enabled"));
        ExpectOnlyReleasesAfterThePlantedResult();
    }
}

// ---------------------------------------------------------------------------------------------------
// The advanced-security interface: rules.

WINE_CHECK(FirewallStandIn, AddRuleSetsTheRuleInOrderForTheProfilesInForce)
{
    auto addRule = EXPORT_OF(WindowsFirewallAddRule);
    if (!addRule) return;
    struct Case
    {
        DWORD current;
        long long rule;
    };
    // Public is dropped from a mixed set only.
    const Case cases[] = {{0x1, 0x1}, {0x2, 0x2}, {0x4, 0x4}, {0x5, 0x1}, {0x6, 0x2}, {0x7, 0x3}, {0x3, 0x3}};
    for (const Case& c : cases)
    {
        Scene scene;
        SetDword("ProfileTypes", c.current);
        BOOL result = FALSE;
        std::string printed = OnFreshThread(
            [&] { result = addRule("Tavik Server", kImage, "Zugriff f\xFCr Tavik", "8080,8443"); });
        EXPECT_EQ(TRUE, result);
        EXPECT_TEXT(std::string(), printed);
        EXPECT_CALLS(
            kCreatePolicy2, "INetFwPolicy2::get_CurrentProfileTypes", "INetFwPolicy2::get_Rules",
            "INetFwRules::Item \"Tavik Server\"", kCreateRule, "INetFwRule::put_Name \"Tavik Server\"",
            "INetFwRule::put_Description \"Zugriff f\xC3\xBCr Tavik\"",
            "INetFwRule::put_ApplicationName " + Quoted(kImage), "INetFwRule::put_Protocol 6",
            "INetFwRule::put_LocalPorts \"8080,8443\"", "INetFwRule::put_Profiles " + std::to_string(c.rule),
            "INetFwRule::put_Direction 1", "INetFwRule::put_Action 1", "INetFwRule::put_Enabled -1",
            "INetFwRules::Add rule", "released INetFwRule", "released INetFwRules", "released INetFwPolicy2");
        EXPECT_EQ(c.rule, ReadNumber(kRulesKey, "Tavik Server", "Profiles"));
        EXPECT_TEXT(std::string(kImage), ReadText(kRulesKey, "Tavik Server", "ApplicationName"));
        EXPECT_TEXT(std::string("8080,8443"), ReadText(kRulesKey, "Tavik Server", "LocalPorts"));
        EXPECT_EQ(6, ReadNumber(kRulesKey, "Tavik Server", "Protocol"));
        EXPECT_EQ(1, ReadNumber(kRulesKey, "Tavik Server", "Direction"));
        EXPECT_EQ(1, ReadNumber(kRulesKey, "Tavik Server", "Action"));
        EXPECT_EQ(kTrue, ReadNumber(kRulesKey, "Tavik Server", "Enabled"));
    }
}

WINE_CHECK(FirewallStandIn, AddRuleTwiceChangesTheOneRuleAndNullsAreEmpty)
{
    auto addRule = EXPORT_OF(WindowsFirewallAddRule);
    if (!addRule) return;
    Scene scene;
    BOOL first = FALSE, second = FALSE;
    OnFreshThread([&] { first = addRule("Tavik Server", kImage, "first", "8080"); });
    OnFreshThread([&] { second = addRule("Tavik Server", "C:\\Other.exe", nullptr, nullptr); });
    EXPECT_EQ(TRUE, first);
    EXPECT_EQ(TRUE, second);
    std::vector<std::string> calls = Scene::Calls();
    auto secondCall = std::find(calls.begin() + 1, calls.end(), std::string(kCreatePolicy2));
    std::vector<std::string> secondCalls(secondCall, calls.end());
    // The rule of that name is changed in place: no new rule, no Add.
    EXPECT_TEXT(
        Joined({kCreatePolicy2, "INetFwPolicy2::get_CurrentProfileTypes", "INetFwPolicy2::get_Rules",
                "INetFwRules::Item \"Tavik Server\"", "INetFwRule::put_Name \"Tavik Server\"",
                "INetFwRule::put_Description \"\"", "INetFwRule::put_ApplicationName \"C:\\Other.exe\"",
                "INetFwRule::put_Protocol 6", "INetFwRule::put_LocalPorts \"\"", "INetFwRule::put_Profiles 2",
                "INetFwRule::put_Direction 1", "INetFwRule::put_Action 1", "INetFwRule::put_Enabled -1",
                "released INetFwRule", "released INetFwRules", "released INetFwPolicy2"}),
        Joined(secondCalls));
    EXPECT_TEXT(std::string(""), ReadText(kRulesKey, "Tavik Server", "Description"));
    EXPECT_TEXT(std::string(""), ReadText(kRulesKey, "Tavik Server", "LocalPorts"));
    EXPECT_TEXT(std::string("C:\\Other.exe"), ReadText(kRulesKey, "Tavik Server", "ApplicationName"));
}

WINE_CHECK(FirewallStandIn, RuleStepsThatFail)
{
    auto addRule = EXPORT_OF(WindowsFirewallAddRule);
    auto removeRule = EXPORT_OF(WindowsFirewallRemoveRule);
    if (!addRule || !removeRule) return;
    struct Case
    {
        const char* method;
        HRESULT result;
        bool listed; // a rule of the name exists (disabled, description "old") before the call
        bool remove; // WindowsFirewallRemoveRule instead of WindowsFirewallAddRule
        BOOL expected;
        const char* printed;
        const char* description; // the listed rule's description afterwards
        bool nullOut = false;    // the planted success comes without its object
    };
    const std::string create = std::string("CreateInstance ") + (kCreatePolicy2 + 30);
    const std::string createRule = std::string("CreateInstance ") + (kCreateRule + 30);
    const Case cases[] = {
        {create.c_str(), E_FAIL, false, false, FALSE, "", nullptr},
        {"INetFwPolicy2::get_CurrentProfileTypes", E_NOTIMPL, false, false, FALSE, "", nullptr},
        {"INetFwPolicy2::get_Rules", E_ACCESSDENIED, false, false, FALSE, "", nullptr},
        {createRule.c_str(), E_OUTOFMEMORY, false, false, FALSE, "", nullptr},
        {"INetFwRules::Add", E_ACCESSDENIED, false, false, FALSE, "", nullptr},
        // Only put_Enabled's result counts; what was set before it stays.
        {"INetFwRule::put_Description", E_FAIL, true, false, TRUE, "", "old"},
        {"INetFwRule::put_Enabled", E_ACCESSDENIED, true, false, FALSE, "", "d"},
        {create.c_str(), E_FAIL, true, true, FALSE, "", "old"},
        {"INetFwPolicy2::get_Rules", E_ACCESSDENIED, true, true, FALSE,
         "INetFwPolicy2.get_Rules failed: 0x80070005\n", "old"},
        {"INetFwPolicy2::get_Rules", E_UNEXPECTED, true, true, FALSE,
         "INetFwPolicy2.get_Rules failed: 0x8000ffff\n", "old"},
        {"INetFwRules::Remove", E_ACCESSDENIED, true, true, FALSE, "", "old"},
        {"INetFwPolicy2::get_Rules", S_OK, true, false, FALSE, "", "old", true},
        {"INetFwPolicy2::get_Rules", S_OK, true, true, FALSE, "", "old", true},
        {"INetFwRules::Item", S_OK, true, false, FALSE, "", "old", true},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        if (c.listed) ListRule("Tavik Server");
        Plant(c.method, c.result, c.nullOut);
        BOOL result = !c.expected;
        std::string printed = OnFreshThread(
            [&]
            { result = c.remove ? removeRule("Tavik Server") : addRule("Tavik Server", kImage, "d", "80"); });
        OK(result == c.expected, "%s failing with 0x%08lx gave %d", c.method, c.result, result);
        EXPECT_TEXT(std::string(c.printed), printed);
        EXPECT_EQ(c.listed, Listed(kRulesKey, "Tavik Server"));
        if (c.listed && c.description)
            EXPECT_TEXT(std::string(c.description), ReadText(kRulesKey, "Tavik Server", "Description"));
        if (c.listed && !c.remove && c.expected == FALSE)
            EXPECT_EQ(0, ReadNumber(kRulesKey, "Tavik Server", "Enabled"));
        // Only put_Enabled's result decides: the eight before it are made whatever they give.
        if (c.expected == FALSE) ExpectOnlyReleasesAfterThePlantedResult();
    }
}

WINE_CHECK(FirewallStandIn, RemoveRuleAndItsSessionAction)
{
    auto removeRule = EXPORT_OF(WindowsFirewallRemoveRule);
    auto removeExt = EXPORT_OF(WindowsFirewallRemoveRuleExt);
    if (!removeRule || !removeExt) return;
    {
        Scene scene;
        ListRule("Tavik Server");
        BOOL result = FALSE;
        std::string printed = OnFreshThread([&] { result = removeRule("Tavik Server"); });
        EXPECT_EQ(TRUE, result);
        EXPECT_TEXT(std::string(), printed);
        EXPECT_FALSE(Listed(kRulesKey, "Tavik Server"));
        EXPECT_CALLS(kCreatePolicy2, "INetFwPolicy2::get_Rules", "INetFwRules::Remove \"Tavik Server\"",
                     "released INetFwRules", "released INetFwPolicy2");
        result = TRUE;
        OnFreshThread([&] { result = removeRule("Tavik Server"); });
        EXPECT_EQ(FALSE, result);
    }
    // The session action: the whole CustomActionData is the name; its result is the read's, whatever
    // the removal did.
    const std::string name = " Tavik; Server 2 ";
    harness::Session session({{"CustomActionData", name}});
    if (!session.ok()) return;
    {
        Scene scene;
        ListRule(name);
        UINT result = 1;
        OnFreshThread([&] { result = removeExt(session.handle()); });
        EXPECT_EQ(0u, result);
        EXPECT_FALSE(Listed(kRulesKey, name));
        EXPECT_CALLS(kCreatePolicy2, "INetFwPolicy2::get_Rules", "INetFwRules::Remove " + Quoted(name),
                     "released INetFwRules", "released INetFwPolicy2");
    }
    {
        Scene scene;
        UINT result = 1;
        OnFreshThread([&] { result = removeExt(session.handle()); }); // no such rule
        EXPECT_EQ(0u, result);
    }
    {
        Scene scene;
        ListRule(name);
        Plant("INetFwPolicy2::get_Rules", E_ACCESSDENIED);
        UINT result = 1;
        std::string printed = OnFreshThread([&] { result = removeExt(session.handle()); });
        EXPECT_EQ(0u, result);
        EXPECT_TEXT(std::string("INetFwPolicy2.get_Rules failed: 0x80070005\n"), printed);
        EXPECT_TRUE(Listed(kRulesKey, name));
    }
}

// ---------------------------------------------------------------------------------------------------
// The account picker.

namespace
{
std::string ComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    return name;
}

std::string UserName()
{
    char name[256] = "";
    DWORD size = sizeof name;
    GetUserNameA(name, &size);
    return name;
}

// The dialog of a workgroup computer (Wine answers the domain query without a DNS name): users and
// well-known principals, starting on the local computer, the workgroup beside it.
const std::vector<std::string> kWorkgroupDialog = {
    kCreatePicker,
    "IDsObjectPicker::Initialize size=28 target=null scopes=2 options=0x0 attributes=\"objectSID\"",
    "  scope size=40 type=0x1 flags=0x41 both=0xa mixed=0x0 native=0x0 downlevel=0x80028001 dc=null "
    "path=null "
    "hr=0x0",
    "  scope size=40 type=0x80 flags=0x40 both=0xa mixed=0x0 native=0x0 downlevel=0x80028001 dc=null "
    "path=null "
    "hr=0x0",
};

std::vector<std::string> Dialog(const std::vector<std::string>& after)
{
    std::vector<std::string> calls = kWorkgroupDialog;
    calls.insert(calls.end(), after.begin(), after.end());
    return calls;
}

const std::vector<std::string> kSelection = {
    "IDataObject::GetData format=CFSTR_DSOP_DS_SELECTION_LIST device=null aspect=0x1 index=-1 tymed=0x1",
    "released STGMEDIUM owner", "STGMEDIUM released", "released IDataObject", "released IDsObjectPicker"};

// A selection that chooses nothing, on a thread outside any apartment: the direct call (ext false)
// gives FALSE and leaves its buffer as it was, the session action gives 0 and leaves SERVICE_ACCOUNT
// ("before") as it was.
void ExpectNothingSelected(bool ext, decltype(&QVTSelectUserAccount) select,
                           decltype(&SelectUserAccountExt) selectExt, harness::Session& session)
{
    char buffer[64] = "untouched";
    BOOL result = TRUE;
    UINT extResult = 1;
    OnFreshThread(
        [&]
        {
            if (ext)
                extResult = selectExt(session.handle());
            else
                result = select(nullptr, buffer, sizeof buffer);
        });
    if (ext)
    {
        EXPECT_EQ(0u, extResult);
        EXPECT_TEXT(std::string("before"), session.get("SERVICE_ACCOUNT"));
    }
    else
    {
        EXPECT_EQ(FALSE, result);
        EXPECT_TEXT(std::string("untouched"), std::string(buffer));
    }
}
} // namespace

std::string Owner(HWND window)
{
    char text[32];
    std::snprintf(text, sizeof text, "owner=0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
    return text;
}

WINE_CHECK(PickerStandIn, SelectUserAccountIntoBuffersThatFitAndOneThatDoesNot)
{
    auto select = EXPORT_OF(QVTSelectUserAccount);
    if (!select) return;
    struct Case
    {
        const char* sid; // empty: the current user's, from the process token
        std::string name;
    };
    const Case cases[] = {
        {"", ComputerName() + "\\" + UserName()},
        {"S-1-5-32-544", ".\\Administrators"}, // BUILTIN gives the dot form
    };
    for (const Case& c : cases)
    {
        const int fits = static_cast<int>(c.name.size()) + 1;
        for (int size : {fits, fits - 1})
        {
            Scene scene;
            if (c.sid[0]) SetText("PickerSid", c.sid);
            char buffer[300];
            std::memset(buffer, '#', sizeof buffer);
            buffer[sizeof buffer - 1] = '\0';
            BOOL result = FALSE;
            std::string printed = OnFreshThread([&] { result = select(nullptr, buffer, size); });
            EXPECT_TEXT(std::string(), printed);
            // Without an owner the dialog belongs to the foreground window (the new thread has no active
            // one).
            std::vector<std::string> calls =
                Dialog({"IDsObjectPicker::InvokeDialog " + Owner(GetForegroundWindow())});
            calls.insert(calls.end(), kSelection.begin(), kSelection.end());
            EXPECT_TEXT(Joined(calls), Joined(Scene::Calls()));
            // Nothing past the given size is written.
            EXPECT_TRUE(buffer[size] == '#');
            if (size == fits)
            {
                EXPECT_EQ(TRUE, result);
                EXPECT_TEXT(c.name, std::string(buffer));
            }
            else
            {
                EXPECT_EQ(FALSE, result);
            }
        }
    }
}

WINE_CHECK(PickerStandIn, OwnerWindow)
{
    auto select = EXPORT_OF(QVTSelectUserAccount);
    if (!select) return;
    HWND window = CreateWindowExA(0, "STATIC", "Velmora owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_TRUE(window != nullptr);
    HWND invalid = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF1234));
    for (HWND given : {window, invalid})
    {
        Scene scene;
        char buffer[300];
        BOOL result = FALSE;
        OnFreshThread([&] { result = select(given, buffer, sizeof buffer); });
        EXPECT_EQ(TRUE, result);
        std::vector<std::string> calls = Scene::Calls();
        EXPECT_TRUE(calls.size() > 4);
        if (calls.size() > 4)
            EXPECT_TEXT("IDsObjectPicker::InvokeDialog " +
                            Owner(given == window ? window : GetForegroundWindow()),
                        calls[4]);
    }
    if (window) DestroyWindow(window);
}

WINE_CHECK(PickerStandIn, SelectUserAccountExtWritesTheProperty)
{
    auto selectExt = EXPORT_OF(SelectUserAccountExt);
    if (!selectExt) return;
    harness::Session session({{"CustomActionData", "SERVICE_ACCOUNT"}, {"SERVICE_ACCOUNT", "before"}});
    if (!session.ok()) return;
    Scene scene;
    UINT result = 1;
    OnFreshThread([&] { result = selectExt(session.handle()); });
    EXPECT_EQ(0u, result);
    EXPECT_TEXT(ComputerName() + "\\" + UserName(), session.get("SERVICE_ACCOUNT"));
    std::vector<std::string> calls =
        Dialog({"IDsObjectPicker::InvokeDialog " + Owner(GetForegroundWindow())});
    calls.insert(calls.end(), kSelection.begin(), kSelection.end());
    EXPECT_TEXT(Joined(calls), Joined(Scene::Calls()));
}

WINE_CHECK(PickerStandIn, CancelAndSelectionsWithoutAName)
{
    auto select = EXPORT_OF(QVTSelectUserAccount);
    auto selectExt = EXPORT_OF(SelectUserAccountExt);
    if (!select || !selectExt) return;
    harness::Session session({{"CustomActionData", "SERVICE_ACCOUNT"}, {"SERVICE_ACCOUNT", "before"}});
    if (!session.ok()) return;
    struct Case
    {
        const char* setting;
        const char* value;
        bool selection; // a data object comes back (and its medium is released)
    };
    const Case cases[] = {
        {"PickerAnswer", "cancel", false},
        {"PickerSid", "S-1-5-21-1-2-3-4321", true}, // resolves to no account
        {"PickerAttribute", "empty", true},         // no objectSid value
    };
    for (const Case& c : cases)
    {
        for (bool ext : {false, true})
        {
            Scene scene;
            SetText(c.setting, c.value);
            harness::BoxAnswerer boxes(kPickerCaption, {});
            ExpectNothingSelected(ext, select, selectExt, session);
            EXPECT_EQ(0u, boxes.seen().size());
            std::vector<std::string> calls =
                Dialog({"IDsObjectPicker::InvokeDialog " + Owner(GetForegroundWindow())});
            if (c.selection)
                calls.insert(calls.end(), kSelection.begin(), kSelection.end());
            else
                calls.push_back("released IDsObjectPicker");
            EXPECT_TEXT(Joined(calls), Joined(Scene::Calls()));
        }
    }
}

WINE_CHECK(PickerStandIn, ComErrorsAreShownInABox)
{
    auto select = EXPORT_OF(QVTSelectUserAccount);
    auto selectExt = EXPORT_OF(SelectUserAccountExt);
    if (!select || !selectExt) return;
    harness::Session session({{"CustomActionData", "SERVICE_ACCOUNT"}, {"SERVICE_ACCOUNT", "before"}});
    if (!session.ok()) return;
    struct Case
    {
        std::string method;
        HRESULT result;
        bool nullOut;
        std::string text;
    };
    // The system texts are Wine's (English); without one, the two fallback forms.
    const Case cases[] = {
        {std::string("CreateInstance ") + (kCreatePicker + 30), E_ACCESSDENIED, false,
         "Access denied.  (0x80070005)"},
        {"IDsObjectPicker::Initialize", E_FAIL, false, "Call failed.  (0x80004005)"},
        {"IDsObjectPicker::InvokeDialog", static_cast<HRESULT>(0x80040201), false,
         "IDispatch error #1  (0x80040201)"},
        // A dialog that succeeds without a data object: E_INVALIDARG.
        {"IDsObjectPicker::InvokeDialog", S_OK, true, "Invalid parameter.  (0x80070057)"},
        {"IDataObject::GetData", DV_E_FORMATETC, false, "Unknown error 0x80040064  (0x80040064)"},
    };
    for (const Case& c : cases)
    {
        for (bool ext : {false, true})
        {
            Scene scene;
            Plant(c.method, c.result, c.nullOut);
            harness::BoxAnswerer boxes(kPickerCaption, {IDOK});
            ExpectNothingSelected(ext, select, selectExt, session);
            const auto& seen = boxes.seen();
            EXPECT_EQ(1u, seen.size());
            if (!seen.empty())
            {
                EXPECT_TEXT(c.text, seen[0].text);
                EXPECT_TRUE(seen[0].okOnly);
            }
            ExpectOnlyReleasesAfterThePlantedResult();
        }
    }
}
