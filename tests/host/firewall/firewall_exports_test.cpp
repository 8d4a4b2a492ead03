// The firewall exports over the simulated firewall: the apartment frame, the connection, program
// exceptions, inbound rules, the two printed failures and the session action.
#include "sim_test.h"

#include "firewall/bstr_holder.h"
#include "firewall/firewall_exports.h"
#include "firewall/firewall_ids.h"
#include "firewall/windows_firewall_as.h"

#include <winsim/firewall.h>
#include <winsim/msi.h>

#include <functional>
#include <type_traits>

namespace
{
using winsim::firewall;

constexpr char kImage[] = "C:\\Programme\\Tavik\\Tavik.exe";
constexpr wchar_t kWideImage[] = L"C:\\Programme\\Tavik\\Tavik.exe";

class FirewallTest : public SimTest
{
  protected:
    // The COM side of the log: apartment, creation, firewall methods and releases.
    static std::vector<std::string> comCalls(bool withStrings = false)
    {
        std::vector<std::string> out;
        for (const winsim::Call& call : winsim::calls())
        {
            bool com = call.fn.find("::") != std::string::npos || call.fn == "CoInitializeEx" ||
                       call.fn == "CoUninitialize" || call.fn == "CoCreateInstance" || call.fn == "Release";
            bool strings = call.fn == "SysAllocString" || call.fn == "SysFreeString";
            if (com || (withStrings && strings)) out.push_back(call.str());
        }
        return out;
    }
    static std::vector<std::string> callsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const winsim::Call& call : winsim::calls())
            if (call.fn.rfind(prefix, 0) == 0) out.push_back(call.str());
        return out;
    }
    // Runs `body` with standard output captured; returns what was printed.
    static std::string printedBy(const std::function<void()>& body)
    {
        testing::internal::CaptureStdout();
        body();
        return testing::internal::GetCapturedStdout();
    }
    // Checks the apartment was joined and left exactly once and nothing is left over, then starts afresh.
    void expectCleanFrame()
    {
        EXPECT_EQ(1u, winsim::callCount("CoInitializeEx"));
        EXPECT_EQ(1u, winsim::callCount("CoUninitialize"));
        EXPECT_EQ("CoUninitialize", winsim::callNames().back());
        winsim::test::ExpectNoLeaks();
        winsim::reset();
    }
};

struct Export
{
    const char* name;
    std::function<BOOL()> call;
    int strings; // wide strings it converts
};

std::vector<Export> directExports()
{
    return {
        {"WindowsFirewallAddApp", [] { return WindowsFirewallAddApp(kImage, "Tavik"); }, 2},
        {"WindowsFirewallRemoveApp", [] { return WindowsFirewallRemoveApp(kImage); }, 1},
        {"WindowsFirewallAddRule",
         [] { return WindowsFirewallAddRule("Tavik Server", kImage, "Server", "5100"); }, 4},
        {"WindowsFirewallRemoveRule", [] { return WindowsFirewallRemoveRule("Tavik Server"); }, 1},
    };
}

// --- the apartment frame ---

TEST_F(FirewallTest, ThreadInTheMultithreadedApartmentGetsFalseAndNothingElse)
{
    for (const Export& e : directExports())
    {
        SCOPED_TRACE(e.name);
        winsim::reset();
        firewall().addRule(L"Tavik Server");
        firewall().addApplication(kWideImage, L"Tavik", false);
        winsim::com().joinApartment(winsim::Apartment::MultiThreaded);
        EXPECT_EQ(FALSE, e.call());
        // The join and the system's text for the failure's line: nothing of the firewall.
        EXPECT_EQ((std::vector<std::string>{"CoInitializeEx((null), 0x00000002)",
                                            "FormatMessageA(0x00001200, 0x80010106, 0x00000000, 256)"}),
                  winsim::callStrings());
        EXPECT_EQ(std::vector<std::string>{"Velmora: " + std::string(e.name) +
                                           ": CoInitializeEx failed, HRESULT = 0x80010106\n"},
                  winsim::debugOutput());
        EXPECT_EQ(1u, firewall().ruleCount(L"Tavik Server"));
        EXPECT_FALSE(firewall().application(kWideImage)->enabled);
        EXPECT_EQ(1, winsim::com().depth()) << "the apartment it did not join is not left";
    }
}

TEST_F(FirewallTest, JoinThatGivesSFalseIsBalancedByOneCoUninitialize)
{
    for (const Export& e : directExports())
    {
        SCOPED_TRACE(e.name);
        winsim::reset();
        winsim::com().joinApartment(winsim::Apartment::SingleThreaded);
        EXPECT_EQ(TRUE, e.call());
        EXPECT_EQ(1u, winsim::callCount("CoUninitialize"));
        EXPECT_EQ(1, winsim::com().depth());
        EXPECT_TRUE(winsim::com().problems().empty()) << winsim::describe();
    }
}

TEST_F(FirewallTest, EveryFailureReleasesEverythingBeforeLeavingTheApartment)
{
    struct Case
    {
        const char* exportName;
        const char* method;
        int call; // which call of the method fails
    } cases[] = {
        {"WindowsFirewallAddApp", "CoCreateInstance", 1},
        {"WindowsFirewallAddApp", "INetFwMgr::get_LocalPolicy", 1},
        {"WindowsFirewallAddApp", "INetFwPolicy::get_CurrentProfile", 1},
        {"WindowsFirewallAddApp", "SysAllocString", 1},
        {"WindowsFirewallAddApp", "SysAllocString", 2},
        {"WindowsFirewallAddApp", "INetFwProfile::get_AuthorizedApplications", 1},
        {"WindowsFirewallAddApp", "CoCreateInstance", 2},
        {"WindowsFirewallAddApp", "INetFwAuthorizedApplication::put_ProcessImageFileName", 1},
        {"WindowsFirewallAddApp", "INetFwAuthorizedApplication::put_Name", 1},
        {"WindowsFirewallAddApp", "INetFwAuthorizedApplications::Add", 1},
        {"WindowsFirewallRemoveApp", "CoCreateInstance", 1},
        {"WindowsFirewallRemoveApp", "SysAllocString", 1},
        {"WindowsFirewallRemoveApp", "INetFwProfile::get_AuthorizedApplications", 1},
        {"WindowsFirewallRemoveApp", "INetFwAuthorizedApplications::Remove", 1},
        {"WindowsFirewallAddRule", "CoCreateInstance", 1},
        {"WindowsFirewallAddRule", "SysAllocString", 1},
        {"WindowsFirewallAddRule", "SysAllocString", 4},
        {"WindowsFirewallAddRule", "INetFwPolicy2::get_CurrentProfileTypes", 1},
        {"WindowsFirewallAddRule", "INetFwPolicy2::get_Rules", 1},
        {"WindowsFirewallAddRule", "CoCreateInstance", 2},
        {"WindowsFirewallAddRule", "INetFwRule::put_Enabled", 1},
        {"WindowsFirewallAddRule", "INetFwRules::Add", 1},
        {"WindowsFirewallRemoveRule", "CoCreateInstance", 1},
        {"WindowsFirewallRemoveRule", "SysAllocString", 1},
        {"WindowsFirewallRemoveRule", "INetFwPolicy2::get_Rules", 1},
        {"WindowsFirewallRemoveRule", "INetFwRules::Remove", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.exportName) + " with " + c.method + " #" + std::to_string(c.call) +
                     " failing");
        for (const Export& e : directExports())
        {
            if (std::string(e.name) != c.exportName) continue;
            // Something to remove; the adding exports make theirs anew.
            if (std::string(c.exportName).find("Remove") != std::string::npos)
            {
                firewall().addRule(L"Tavik Server");
                firewall().addApplication(kWideImage, L"Tavik");
            }
            auto fault = winsim::failCall(c.method, c.call, static_cast<DWORD>(E_OUTOFMEMORY));
            BOOL result = TRUE;
            printedBy([&] { result = e.call(); });
            EXPECT_EQ(FALSE, result);
            EXPECT_GE(winsim::callCount(c.method), static_cast<size_t>(c.call)) << "the fault was reached";
            expectCleanFrame();
        }
    }
}

TEST_F(FirewallTest, OperationReleasesItsPointersThenTheConnectionThenTheStringsThenLeaves)
{
    EXPECT_EQ(TRUE, WindowsFirewallAddApp(kImage, "Tavik"));
    EXPECT_EQ(
        (std::vector<std::string>{
            "CoInitializeEx((null), 0x00000002)",
            "CoCreateInstance(NetFwMgr, (null), 0x00000001, INetFwMgr)",
            "INetFwMgr::get_LocalPolicy()",
            "INetFwPolicy::get_CurrentProfile()",
            "Release(INetFwPolicy)",
            "Release(INetFwMgr)",
            "SysAllocString(C:\\Programme\\Tavik\\Tavik.exe)",
            "SysAllocString(Tavik)",
            "INetFwProfile::get_AuthorizedApplications()",
            "INetFwAuthorizedApplications::Item(C:\\Programme\\Tavik\\Tavik.exe)",
            "CoCreateInstance(NetFwAuthorizedApplication, (null), 0x00000001, INetFwAuthorizedApplication)",
            "INetFwAuthorizedApplication::put_ProcessImageFileName(C:\\Programme\\Tavik\\Tavik.exe)",
            "INetFwAuthorizedApplication::put_Name(Tavik)",
            "INetFwAuthorizedApplications::Add(C:\\Programme\\Tavik\\Tavik.exe)",
            "Release(INetFwAuthorizedApplication)",
            "Release(INetFwAuthorizedApplications)",
            "Release(INetFwProfile)",
            "SysFreeString(Tavik)",
            "SysFreeString(C:\\Programme\\Tavik\\Tavik.exe)",
            "CoUninitialize()",
        }),
        comCalls(true));
}

// --- the connection ---

TEST_F(FirewallTest, ConnectionFailsOnAnythingButSOkAndAProfile)
{
    struct Case
    {
        const char* what;
        const char* method;
        HRESULT hr;
        bool nullResult;
    } cases[] = {
        {"manager created with S_FALSE", "CoCreateInstance", S_FALSE, false},
        {"manager not available", "CoCreateInstance", REGDB_E_CLASSNOTREG, false},
        {"policy with S_FALSE", "INetFwMgr::get_LocalPolicy", S_FALSE, false},
        {"policy fails", "INetFwMgr::get_LocalPolicy", E_ACCESSDENIED, false},
        {"profile with S_FALSE", "INetFwPolicy::get_CurrentProfile", S_FALSE, false},
        {"profile fails", "INetFwPolicy::get_CurrentProfile", E_FAIL, false},
        {"null policy", "INetFwMgr::get_LocalPolicy", S_OK, true},
        {"null profile", "INetFwPolicy::get_CurrentProfile", S_OK, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::optional<winsim::Fault> fault;
        if (c.nullResult)
            firewall().nullResults.insert(c.method);
        else
            fault.emplace(winsim::failNext(c.method, static_cast<DWORD>(c.hr)));
        BOOL result = TRUE;
        std::string printed = printedBy([&] { result = WindowsFirewallAddApp(kImage, "Tavik"); });
        EXPECT_EQ(FALSE, result);
        EXPECT_EQ("", printed);
        EXPECT_EQ(0u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
        EXPECT_EQ(0u, winsim::callCount("INetFwProfile::get_AuthorizedApplications"));
        EXPECT_EQ(0u, winsim::callCount("SysAllocString")) << "the arguments are converted after connecting";
        fault.reset();
        expectCleanFrame();
    }

    // The advanced-security connection: the policy must come with exactly S_OK.
    for (HRESULT hr : {S_FALSE, REGDB_E_CLASSNOTREG})
    {
        SCOPED_TRACE(winsim::hex(static_cast<DWORD>(hr)));
        auto fault = winsim::failNext("CoCreateInstance", static_cast<DWORD>(hr));
        EXPECT_EQ(FALSE, WindowsFirewallAddRule("Tavik Server", kImage, "Server", "5100"));
        EXPECT_TRUE(firewall().rules.empty());
        EXPECT_EQ("CoCreateInstance(NetFwPolicy2, (null), 0x00000001, INetFwPolicy2)",
                  winsim::callStrings("CoCreateInstance").at(0));
        expectCleanFrame();
    }
}

TEST_F(FirewallTest, FirewallServiceMissingGivesFalseForEveryExport)
{
    for (const Export& e : directExports())
    {
        SCOPED_TRACE(e.name);
        winsim::com().setUnavailable(velmora::CLSID_NetFwMgr);
        winsim::com().setUnavailable(velmora::CLSID_NetFwPolicy2);
        BOOL result = TRUE;
        EXPECT_EQ("", printedBy([&] { result = e.call(); }));
        EXPECT_EQ(FALSE, result);
        expectCleanFrame();
    }
}

// --- program exceptions ---

TEST_F(FirewallTest, ApplicationAlreadyListedAndEnabledIsLeftAsItIs)
{
    firewall().addApplication(L"c:\\programme\\tavik\\TAVIK.EXE", L"Old name");
    EXPECT_EQ(TRUE, WindowsFirewallAddApp(kImage, "Tavik"));
    const winsim::FwApp* app = firewall().application(kWideImage);
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(L"Old name", app->name);
    EXPECT_TRUE(app->enabled);
    EXPECT_EQ(1u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
    EXPECT_EQ(std::vector<std::string>{"INetFwAuthorizedApplication::get_Enabled()"},
              callsStartingWith("INetFwAuthorizedApplication::"));
    EXPECT_EQ(1u, winsim::callCount("CoCreateInstance")) << "only the manager is created";
}

TEST_F(FirewallTest, ApplicationListedButDisabledIsEnabledAndKeepsItsName)
{
    firewall().addApplication(kWideImage, L"Old name", false);
    EXPECT_EQ(TRUE, WindowsFirewallAddApp(kImage, "Tavik"));
    const winsim::FwApp* app = firewall().application(kWideImage);
    EXPECT_TRUE(app->enabled);
    EXPECT_EQ(L"Old name", app->name);
    EXPECT_EQ((std::vector<std::string>{"INetFwAuthorizedApplication::get_Enabled()",
                                        "INetFwAuthorizedApplication::put_Enabled(-1)"}),
              callsStartingWith("INetFwAuthorizedApplication::"));

    // The entry's own calls decide.
    struct Case
    {
        const char* method;
        HRESULT hr;
    } cases[] = {{"INetFwAuthorizedApplication::get_Enabled", E_FAIL},
                 {"INetFwAuthorizedApplication::get_Enabled", S_FALSE},
                 {"INetFwAuthorizedApplication::put_Enabled", E_ACCESSDENIED},
                 {"INetFwAuthorizedApplication::put_Enabled", S_FALSE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + winsim::hex(static_cast<DWORD>(c.hr)));
        winsim::reset();
        firewall().addApplication(kWideImage, L"Old name", false);
        auto fault = winsim::failNext(c.method, static_cast<DWORD>(c.hr));
        EXPECT_EQ(FALSE, WindowsFirewallAddApp(kImage, "Tavik"));
        EXPECT_EQ(L"Old name", firewall().application(kWideImage)->name);
        EXPECT_EQ(0u, winsim::callCount("INetFwAuthorizedApplications::Add"));
    }
}

TEST_F(FirewallTest, ApplicationFoundWithSFalseCountsAsListed)
{
    // Any success of the lookup means listed: the entry there is enabled, no second one is added.
    firewall().addApplication(kWideImage, L"Old name", false);
    auto fault = winsim::failNext("INetFwAuthorizedApplications::Item", static_cast<DWORD>(S_FALSE));
    EXPECT_EQ(TRUE, WindowsFirewallAddApp(kImage, "Tavik"));
    EXPECT_EQ(1u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
    EXPECT_TRUE(firewall().application(kWideImage)->enabled);
    EXPECT_EQ(L"Old name", firewall().application(kWideImage)->name);
    EXPECT_EQ(0u, winsim::callCount("INetFwAuthorizedApplications::Add"));
    EXPECT_EQ(1u, winsim::callCount("CoCreateInstance")) << "only the manager is created";
}

TEST_F(FirewallTest, NewApplicationGetsItsImageAndNameAndNothingElse)
{
    firewall().addApplication(L"C:\\Other\\Other.exe", L"Other");
    EXPECT_EQ(TRUE, WindowsFirewallAddApp(kImage, "Tavik \xDC"
                                                  "bernahme"));
    EXPECT_EQ((std::vector<std::string>{
                  "INetFwAuthorizedApplication::put_ProcessImageFileName(C:\\Programme\\Tavik\\Tavik.exe)",
                  "INetFwAuthorizedApplication::put_Name(Tavik \\x{dc}bernahme)",
              }),
              callsStartingWith("INetFwAuthorizedApplication::"));
    const winsim::FwApp* app = firewall().application(kWideImage);
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(L"Tavik \u00DCbernahme", app->name);
    EXPECT_TRUE(app->enabled);
    EXPECT_EQ(NET_FW_IP_VERSION_ANY, app->ipVersion);
    EXPECT_EQ(NET_FW_SCOPE_ALL, app->scope);
    EXPECT_EQ(L"*", app->remoteAddresses);
    EXPECT_EQ(2u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
    EXPECT_EQ(nullptr, firewall().application(kWideImage, NET_FW_PROFILE_DOMAIN))
        << "the current profile only";

    // A profile other than the default one is current: the entry goes there.
    winsim::reset();
    firewall().currentProfile = NET_FW_PROFILE_DOMAIN;
    EXPECT_EQ(TRUE, WindowsFirewallAddApp(kImage, "Tavik"));
    EXPECT_NE(nullptr, firewall().application(kWideImage, NET_FW_PROFILE_DOMAIN));
    EXPECT_EQ(0u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
}

TEST_F(FirewallTest, SuccessWithoutAnInterfacePointerFailsTheStep)
{
    // A call that succeeds without handing out its object: nothing to work on, no crash, no message.
    struct Case
    {
        const char* method;
        std::function<BOOL()> call;
    } cases[] = {
        {"INetFwAuthorizedApplications::Item", [] { return WindowsFirewallAddApp(kImage, "Tavik"); }},
        {"INetFwProfile::get_AuthorizedApplications", [] { return WindowsFirewallAddApp(kImage, "Tavik"); }},
        {"INetFwProfile::get_AuthorizedApplications", [] { return WindowsFirewallRemoveApp(kImage); }},
        {"INetFwPolicy2::get_Rules",
         [] { return WindowsFirewallAddRule("Tavik Server", kImage, "new", "5100"); }},
        {"INetFwPolicy2::get_Rules", [] { return WindowsFirewallRemoveRule("Tavik Server"); }},
        {"INetFwRules::Item", [] { return WindowsFirewallAddRule("Tavik Server", kImage, "new", "5100"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        firewall().addApplication(kWideImage, L"Old name", false);
        firewall().addRule(L"Tavik Server").description = L"old";
        firewall().nullResults.insert(c.method);
        BOOL result = TRUE;
        EXPECT_EQ("", printedBy([&] { result = c.call(); }));
        EXPECT_EQ(FALSE, result);
        EXPECT_FALSE(firewall().application(kWideImage)->enabled);
        ASSERT_EQ(1u, firewall().rules.size());
        EXPECT_EQ(L"old", firewall().rules[0]->description);
        expectCleanFrame();
    }
}

TEST_F(FirewallTest, CreationWithoutAnObjectFailsTheStep)
{
    // A class whose creation reports S_OK but hands out nothing: that step fails like a null result.
    struct Case
    {
        const char* what;
        const CLSID& clsid;
        std::function<BOOL()> call;
    } cases[] = {
        {"manager, adding", velmora::CLSID_NetFwMgr, [] { return WindowsFirewallAddApp(kImage, "Tavik"); }},
        {"manager, removing", velmora::CLSID_NetFwMgr,
         [] { return WindowsFirewallRemoveApp("C:\\Other\\Other.exe"); }},
        {"new application", velmora::CLSID_NetFwAuthorizedApplication,
         [] { return WindowsFirewallAddApp(kImage, "Tavik"); }},
        {"policy, adding", velmora::CLSID_NetFwPolicy2,
         [] { return WindowsFirewallAddRule("Tavik Server", kImage, "new", "5100"); }},
        {"policy, removing", velmora::CLSID_NetFwPolicy2, [] { return WindowsFirewallRemoveRule("Other"); }},
        {"new rule", velmora::CLSID_NetFwRule,
         [] { return WindowsFirewallAddRule("Tavik Server", kImage, "new", "5100"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        firewall().addApplication(L"C:\\Other\\Other.exe", L"Other");
        firewall().addRule(L"Other");
        winsim::com().setCreatesNothing(c.clsid);
        BOOL result = TRUE;
        EXPECT_EQ("", printedBy([&] { result = c.call(); }));
        EXPECT_EQ(FALSE, result);
        EXPECT_EQ(1u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
        EXPECT_EQ(nullptr, firewall().application(kWideImage));
        ASSERT_EQ(1u, firewall().rules.size());
        EXPECT_EQ(L"Other", firewall().rules[0]->name);
        expectCleanFrame();
    }
}

TEST_F(FirewallTest, RemovingAnApplication)
{
    firewall().addApplication(kWideImage, L"Tavik");
    firewall().addApplication(kWideImage, L"Tavik", true, NET_FW_PROFILE_DOMAIN);
    EXPECT_EQ(TRUE, WindowsFirewallRemoveApp("c:\\PROGRAMME\\tavik\\tavik.exe"));
    EXPECT_EQ(nullptr, firewall().application(kWideImage));
    EXPECT_NE(nullptr, firewall().application(kWideImage, NET_FW_PROFILE_DOMAIN))
        << "other profiles keep theirs";
    EXPECT_EQ(
        std::vector<std::string>{"INetFwAuthorizedApplications::Remove(c:\\PROGRAMME\\tavik\\tavik.exe)"},
        winsim::callStrings("INetFwAuthorizedApplications::Remove"));

    // The firewall reports success for a program that is not listed, and the export passes it on.
    EXPECT_EQ(TRUE, WindowsFirewallRemoveApp(kImage));

    for (HRESULT hr : {E_ACCESSDENIED, S_FALSE})
    {
        SCOPED_TRACE(winsim::hex(static_cast<DWORD>(hr)));
        winsim::reset();
        firewall().addApplication(kWideImage, L"Tavik");
        auto fault = winsim::failNext("INetFwAuthorizedApplications::Remove", static_cast<DWORD>(hr));
        EXPECT_EQ(FALSE, WindowsFirewallRemoveApp(kImage));
    }
}

// --- inbound rules ---

TEST_F(FirewallTest, RuleGetsItsPropertiesInOrderWithTheProfileMask)
{
    struct Case
    {
        const char* what;
        LONG current;
        LONG expected;
    } cases[] = {
        {"Domain and Public", NET_FW_PROFILE2_DOMAIN | NET_FW_PROFILE2_PUBLIC, NET_FW_PROFILE2_DOMAIN},
        {"Public", NET_FW_PROFILE2_PUBLIC, NET_FW_PROFILE2_PUBLIC},
        {"Private and Public", NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC, NET_FW_PROFILE2_PRIVATE},
        {"all three", NET_FW_PROFILE2_DOMAIN | NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC, 3},
        {"Domain", NET_FW_PROFILE2_DOMAIN, NET_FW_PROFILE2_DOMAIN},
        {"Private", NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_PRIVATE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        firewall().currentProfileTypes = c.current;
        EXPECT_EQ(TRUE, WindowsFirewallAddRule("Tavik Server", kImage, "Tavik server", "5100,5101"));
        EXPECT_EQ((std::vector<std::string>{
                      "INetFwRule::put_Name(Tavik Server)",
                      "INetFwRule::put_Description(Tavik server)",
                      "INetFwRule::put_ApplicationName(C:\\Programme\\Tavik\\Tavik.exe)",
                      "INetFwRule::put_Protocol(6)",
                      "INetFwRule::put_LocalPorts(5100,5101)",
                      "INetFwRule::put_Profiles(" + std::to_string(c.expected) + ")",
                      "INetFwRule::put_Direction(1)",
                      "INetFwRule::put_Action(1)",
                      "INetFwRule::put_Enabled(-1)",
                  }),
                  callsStartingWith("INetFwRule::"));
        ASSERT_EQ(1u, firewall().rules.size());
        const winsim::FwRule& rule = *firewall().rules[0];
        EXPECT_EQ(c.expected, rule.profiles);
        EXPECT_EQ(L"5100,5101", rule.localPorts) << "the ports after the protocol: the firewall took them";
        EXPECT_EQ(NET_FW_IP_PROTOCOL_TCP, rule.protocol);
        EXPECT_TRUE(rule.enabled);
        // Nothing else is set.
        EXPECT_EQ(L"", rule.serviceName);
        EXPECT_EQ(L"", rule.remotePorts);
        EXPECT_EQ(L"*", rule.remoteAddresses);
        EXPECT_EQ(L"All", rule.interfaceTypes);
        EXPECT_EQ(L"", rule.grouping);
        EXPECT_FALSE(rule.edgeTraversal);
    }
    EXPECT_EQ(3, velmora::RuleProfiles(7));
    EXPECT_EQ(0, velmora::RuleProfiles(0));
}

TEST_F(FirewallTest, MissingDescriptionAndPortsReachTheFirewallAsEmptyStrings)
{
    EXPECT_EQ(TRUE, WindowsFirewallAddRule("Tavik Server", kImage, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"INetFwRule::put_Description()"},
              winsim::callStrings("INetFwRule::put_Description"));
    EXPECT_EQ(std::vector<std::string>{"INetFwRule::put_LocalPorts()"},
              winsim::callStrings("INetFwRule::put_LocalPorts"));
    EXPECT_EQ(L"", firewall().rule(L"Tavik Server")->description);
}

TEST_F(FirewallTest, RuleAddedTwiceLeavesOneRuleWithTheLastValues)
{
    firewall().currentProfileTypes = NET_FW_PROFILE2_DOMAIN;
    EXPECT_EQ(TRUE, WindowsFirewallAddRule("Tavik Server", "C:\\Alt\\Tavik.exe", "old", "5100"));
    firewall().currentProfileTypes = NET_FW_PROFILE2_PRIVATE;
    winsim::clearCalls();
    EXPECT_EQ(TRUE, WindowsFirewallAddRule("Tavik Server", kImage, "new", "5200"));
    ASSERT_EQ(1u, firewall().rules.size());
    const winsim::FwRule& rule = *firewall().rules[0];
    EXPECT_EQ(L"new", rule.description);
    EXPECT_EQ(kWideImage, rule.applicationName);
    EXPECT_EQ(L"5200", rule.localPorts);
    EXPECT_EQ(NET_FW_PROFILE2_PRIVATE, rule.profiles);
    EXPECT_EQ(0u, winsim::callCount("INetFwRules::Add"));
    EXPECT_EQ(1u, winsim::callCount("CoCreateInstance")) << "only the policy: the rule is changed in place";
}

TEST_F(FirewallTest, EnablingFailsAfterTheOtherPropertiesAreSet)
{
    winsim::FwRule& existing = firewall().addRule(L"Tavik Server");
    existing.description = L"old";
    auto fault = winsim::failNext("INetFwRule::put_Enabled", static_cast<DWORD>(E_ACCESSDENIED));
    EXPECT_EQ(FALSE, WindowsFirewallAddRule("Tavik Server", kImage, "new", "5100"));
    const winsim::FwRule& rule = *firewall().rule(L"Tavik Server");
    EXPECT_EQ(L"new", rule.description) << "what was set before stays";
    EXPECT_EQ(L"5100", rule.localPorts);
    EXPECT_FALSE(rule.enabled);

    // A new rule whose enabling fails is not added.
    winsim::reset();
    auto again = winsim::failNext("INetFwRule::put_Enabled", static_cast<DWORD>(E_FAIL));
    EXPECT_EQ(FALSE, WindowsFirewallAddRule("Tavik Server", kImage, "new", "5100"));
    EXPECT_TRUE(firewall().rules.empty());
    EXPECT_EQ(0u, winsim::callCount("INetFwRules::Add"));
}

TEST_F(FirewallTest, OnlyTheEnablingAndTheAddingDecideTheResult)
{
    // The first eight property calls are not examined.
    auto description = winsim::failNext("INetFwRule::put_Description", static_cast<DWORD>(E_FAIL));
    auto profiles = winsim::failNext("INetFwRule::put_Profiles", static_cast<DWORD>(E_INVALIDARG));
    EXPECT_EQ(TRUE, WindowsFirewallAddRule("Tavik Server", kImage, "Server", "5100"));
    EXPECT_EQ(NET_FW_PROFILE2_ALL, firewall().rule(L"Tavik Server")->profiles);

    // Only negative results stop the other calls.
    struct Case
    {
        const char* what;
        const char* method;
        HRESULT hr;
        bool existing;     // a rule of the name is there before
        size_t rulesAfter; // of that name
    } cases[] = {
        {"profile types with S_FALSE", "INetFwPolicy2::get_CurrentProfileTypes", S_FALSE, false, 1},
        {"rules with S_FALSE", "INetFwPolicy2::get_Rules", S_FALSE, false, 1},
        {"found with S_FALSE: changed in place", "INetFwRules::Item", S_FALSE, true, 1},
        {"lookup fails: taken for no such rule", "INetFwRules::Item", E_ACCESSDENIED, true, 2},
        {"enabled with S_FALSE", "INetFwRule::put_Enabled", S_FALSE, false, 1},
        {"added with S_FALSE", "INetFwRules::Add", S_FALSE, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        if (c.existing) firewall().addRule(L"Tavik Server");
        auto fault = winsim::failNext(c.method, static_cast<DWORD>(c.hr));
        EXPECT_EQ(TRUE, WindowsFirewallAddRule("Tavik Server", kImage, "Server", "5100"));
        EXPECT_EQ(c.rulesAfter, firewall().ruleCount(L"Tavik Server"));
        const winsim::FwRule& rule = *firewall().rules.back(); // the one changed or added
        EXPECT_TRUE(rule.enabled);
        EXPECT_EQ(L"5100", rule.localPorts);
    }
}

TEST_F(FirewallTest, RemovingARule)
{
    firewall().addRule(L"Tavik Server");
    firewall().addRule(L"Other");
    EXPECT_EQ(TRUE, WindowsFirewallRemoveRule("Tavik Server"));
    EXPECT_EQ(0u, firewall().ruleCount(L"Tavik Server"));
    EXPECT_EQ(1u, firewall().ruleCount(L"Other"));
    EXPECT_EQ(TRUE, WindowsFirewallRemoveRule("Tavik Server"))
        << "the firewall reports success for a missing rule";

    for (HRESULT hr : {E_ACCESSDENIED, S_FALSE})
    {
        SCOPED_TRACE(winsim::hex(static_cast<DWORD>(hr)));
        auto fault = winsim::failNext("INetFwRules::Remove", static_cast<DWORD>(hr));
        EXPECT_EQ(FALSE, WindowsFirewallRemoveRule("Other"));
    }
}

TEST_F(FirewallTest, MissingProgramOrRuleNameIsRefusedByTheFirewall)
{
    // A null text becomes a null BSTR; the firewall refuses an entry without a program and a rule
    // without a name, and nothing is changed.
    firewall().addApplication(kWideImage, L"Tavik");
    EXPECT_EQ(FALSE, WindowsFirewallAddApp(nullptr, "Tavik"));
    EXPECT_EQ(FALSE, WindowsFirewallRemoveApp(nullptr));
    EXPECT_EQ(1u, firewall().applicationCount(NET_FW_PROFILE_STANDARD));
    EXPECT_EQ(FALSE, WindowsFirewallAddRule(nullptr, kImage, "Server", "5100"));
    EXPECT_TRUE(firewall().rules.empty());
    EXPECT_EQ(std::vector<std::string>{"INetFwRule::put_Name((null))"},
              winsim::callStrings("INetFwRule::put_Name"));
}

// --- the two printed failures ---

TEST_F(FirewallTest, TwoFailuresArePrintedAndOnlyInTheirOperation)
{
    struct Case
    {
        const char* what;
        const char* method;
        HRESULT hr;
        std::function<BOOL()> call;
        std::string printed;
    } cases[] = {
        {"adding an application", "INetFwProfile::get_AuthorizedApplications", E_ACCESSDENIED,
         [] { return WindowsFirewallAddApp(kImage, "Tavik"); },
         "get_AuthorizedApplications failed: 0x80070005\n"},
        {"adding an application, hex letters", "INetFwProfile::get_AuthorizedApplications",
         static_cast<HRESULT>(0x8007ABCD), [] { return WindowsFirewallAddApp(kImage, "Tavik"); },
         "get_AuthorizedApplications failed: 0x8007abcd\n"},
        {"adding an application, S_FALSE", "INetFwProfile::get_AuthorizedApplications", S_FALSE,
         [] { return WindowsFirewallAddApp(kImage, "Tavik"); },
         "get_AuthorizedApplications failed: 0x00000001\n"},
        {"removing a rule", "INetFwPolicy2::get_Rules", E_ACCESSDENIED,
         [] { return WindowsFirewallRemoveRule("Tavik Server"); },
         "INetFwPolicy2.get_Rules failed: 0x80070005\n"},
        {"removing a rule, high code", "INetFwPolicy2::get_Rules", static_cast<HRESULT>(0x8007ABCD),
         [] { return WindowsFirewallRemoveRule("Tavik Server"); },
         "INetFwPolicy2.get_Rules failed: 0x8007abcd\n"},
        {"removing an application", "INetFwProfile::get_AuthorizedApplications", E_ACCESSDENIED,
         [] { return WindowsFirewallRemoveApp(kImage); }, ""},
        {"adding a rule", "INetFwPolicy2::get_Rules", E_ACCESSDENIED,
         [] { return WindowsFirewallAddRule("Tavik Server", kImage, "Server", "5100"); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto fault = winsim::failNext(c.method, static_cast<DWORD>(c.hr));
        BOOL result = TRUE;
        EXPECT_EQ(c.printed, printedBy([&] { result = c.call(); }));
        EXPECT_EQ(FALSE, result);
        expectCleanFrame();
    }
    for (const Export& e : directExports())
    {
        SCOPED_TRACE(std::string(e.name) + " succeeding");
        BOOL result = FALSE;
        EXPECT_EQ("", printedBy([&] { result = e.call(); }));
        EXPECT_EQ(TRUE, result);
    }
}

// --- the session action ---

TEST_F(FirewallTest, RemoveRuleExtReturnsTheReadResultWhateverTheRemovalDid)
{
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), WindowsFirewallRemoveRuleExt(0));
    EXPECT_TRUE(winsim::calls().empty());

    // The whole value is the name: not split, not trimmed.
    firewall().addRule(L" Tavik; Server ");
    firewall().addRule(L"Tavik");
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", " Tavik; Server "}});
    EXPECT_EQ(0u, WindowsFirewallRemoveRuleExt(session));
    EXPECT_EQ(0u, firewall().ruleCount(L" Tavik; Server "));
    EXPECT_EQ(1u, firewall().ruleCount(L"Tavik"));

    // A removal that fails, printed as the plain export prints it, is still success for the installer.
    for (const char* method :
         {"INetFwRules::Remove", "INetFwPolicy2::get_Rules", "CoCreateInstance", "CoInitializeEx"})
    {
        SCOPED_TRACE(method);
        auto fault = winsim::failNext(method, static_cast<DWORD>(E_ACCESSDENIED));
        firewall().addRule(L"Tavik");
        MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "Tavik"}});
        UINT result = 1;
        printedBy([&] { result = WindowsFirewallRemoveRuleExt(session); });
        EXPECT_EQ(0u, result);
        EXPECT_EQ(2u, firewall().ruleCount(L"Tavik"));
        firewall().rules.pop_back();
    }

    // The read fails: its code, and no removal is tried.
    winsim::reset();
    firewall().addRule(L"Tavik");
    auto fault = winsim::failNext("MsiGetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED),
              WindowsFirewallRemoveRuleExt(winsim::installer().openSession({{"CustomActionData", "Tavik"}})));
    EXPECT_EQ(0u, winsim::callCount("CoInitializeEx"));
    EXPECT_EQ(1u, firewall().ruleCount(L"Tavik"));
}

TEST_F(FirewallTest, RemoveRuleExtReadsALongNameWithTheSecondBuffer)
{
    std::string name(300, 'R');
    firewall().addRule(std::wstring(300, L'R'));
    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", name}});
    EXPECT_EQ(0u, WindowsFirewallRemoveRuleExt(session));
    EXPECT_TRUE(firewall().rules.empty());
    EXPECT_EQ(2u, winsim::callCount("MsiGetPropertyA"));
}

// --- wide strings ---

TEST_F(FirewallTest, WideStringThatCannotBeHadGivesFalseAndLeavesCleanly)
{
    struct Case
    {
        const char* what;
        const char* fn;
        bool last; // the last string's allocation fails, else the first
    } cases[] = {{"the last BSTR", "SysAllocString", true},
                 {"the first conversion buffer", "HeapAlloc", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const Export& e : directExports())
        {
            SCOPED_TRACE(e.name);
            firewall().addRule(L"Tavik Server");
            firewall().addApplication(kWideImage, L"Tavik", false);
            auto fault = winsim::failCall(c.fn, c.last ? e.strings : 1, static_cast<DWORD>(E_OUTOFMEMORY));
            BOOL result = TRUE;
            EXPECT_EQ("", printedBy([&] { result = e.call(); }));
            EXPECT_EQ(FALSE, result);
            EXPECT_EQ(1u, firewall().ruleCount(L"Tavik Server"));
            EXPECT_FALSE(firewall().application(kWideImage)->enabled);
            EXPECT_EQ(0u, callsStartingWith("INetFwProfile::").size() +
                              callsStartingWith("INetFwPolicy2::").size())
                << "no operation without all of its strings";
            expectCleanFrame();
        }
    }
}

TEST_F(FirewallTest, ABstrHolderOwnsItsStringAloneAndFreesItOnce)
{
    static_assert(!std::is_copy_constructible_v<velmora::BstrHolder> &&
                      !std::is_copy_assignable_v<velmora::BstrHolder>,
                  "each text has one owner");
    velmora::BstrHolder kept;
    {
        velmora::BstrHolder original;
        ASSERT_TRUE(velmora::BstrHolder::FromAnsi("Tavik", original));
        BSTR text = original.get();
        velmora::BstrHolder moved(std::move(original));
        EXPECT_EQ(text, moved.get());
        EXPECT_EQ(nullptr, original.get());
        kept = std::move(moved);
        EXPECT_EQ(text, kept.get());
        EXPECT_EQ(nullptr, moved.get());
    }
    EXPECT_STREQ(L"Tavik", kept.get());
    EXPECT_EQ(5u, SysStringLen(kept.get()));
    EXPECT_EQ(1u, winsim::com().liveBstrCount());
    EXPECT_EQ(0u, winsim::callCount("SysFreeString"));
    // A new text frees the one held before.
    ASSERT_TRUE(velmora::BstrHolder::FromAnsi(nullptr, kept));
    EXPECT_EQ(nullptr, kept.get());
    EXPECT_EQ(0u, winsim::com().liveBstrCount());
    EXPECT_EQ(1u, winsim::callCount("SysFreeString"));
}

// --- identifiers ---

TEST_F(FirewallTest, IdentifiersAreTheSystemsOwn)
{
    struct Case
    {
        const GUID& ours;
        const GUID& system;
        const char* text;
    } cases[] = {
        {velmora::CLSID_NetFwMgr, CLSID_NetFwMgr, "{304CE942-6E39-40D8-943A-B913C40C9CD4}"},
        {velmora::IID_INetFwMgr, IID_INetFwMgr, "{F7898AF5-CAC4-4632-A2EC-DA06E5111AF2}"},
        {velmora::CLSID_NetFwAuthorizedApplication, CLSID_NetFwAuthorizedApplication,
         "{EC9846B3-2762-4A6B-A214-6ACB603462D2}"},
        {velmora::IID_INetFwAuthorizedApplication, IID_INetFwAuthorizedApplication,
         "{B5E64FFA-C2C5-444E-A301-FB5E00018050}"},
        {velmora::CLSID_NetFwPolicy2, CLSID_NetFwPolicy2, "{E2B3C97F-6AE1-41AC-817A-F6F92166D7DD}"},
        {velmora::IID_INetFwPolicy2, IID_INetFwPolicy2, "{98325047-C671-4174-8D81-DEFCD3F03186}"},
        {velmora::CLSID_NetFwRule, CLSID_NetFwRule, "{2C5BC43E-3369-4C33-AB0C-BE9469677AF4}"},
        {velmora::IID_INetFwRule, IID_INetFwRule, "{AF230D27-BABA-4E42-ACED-F524F22CFCE2}"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, winsim::guidText(c.ours));
        EXPECT_TRUE(c.ours == c.system) << c.text;
    }
}
} // namespace
