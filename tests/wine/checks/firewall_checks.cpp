// The firewall exports on Wine's real COM runtime and installer. Wine's firewall objects (hnetcfg) are
// mostly stubs (INetFwPolicy2::get_CurrentProfileTypes and INetFwRules::Item give E_NOTIMPL, Add and
// Remove change nothing, INetFwAuthorizedApplications::Item always succeeds), so what the exports do to
// the firewall is tested on the host simulation and against the COM stand-ins (standins/, a prefix of
// its own); here, with Wine's own classes: the exports resolve, the identifiers are the system's, the
// session test, and the apartment frame on a real COM runtime.
#include "../wine_helpers.h"

#include <objbase.h>

#include <initguid.h> // the system's identifiers, defined here from its own header

#include <netfw.h>

#include "../../../src/firewall/firewall_ids.h"

#include <functional>
#include <vector>

namespace
{

constexpr char kImage[] = "C:\\velmora-wine\\firewall\\NotInstalled.exe";
constexpr char kRule[] = "Velmora Wine check rule";

struct Export
{
    const char* name;
    std::function<BOOL()> call;
};

// The four direct-call exports with harmless arguments; empty when one does not resolve.
std::vector<Export> DirectExports()
{
    auto addApp = EXPORT_OF(WindowsFirewallAddApp);
    auto removeApp = EXPORT_OF(WindowsFirewallRemoveApp);
    auto addRule = EXPORT_OF(WindowsFirewallAddRule);
    auto removeRule = EXPORT_OF(WindowsFirewallRemoveRule);
    if (!addApp || !removeApp || !addRule || !removeRule) return {};
    return {
        {"WindowsFirewallAddApp", [=] { return addApp(kImage, "Velmora check"); }},
        {"WindowsFirewallRemoveApp", [=] { return removeApp(kImage); }},
        {"WindowsFirewallAddRule", [=] { return addRule(kRule, kImage, nullptr, "65001"); }},
        {"WindowsFirewallRemoveRule", [=] { return removeRule(kRule); }},
    };
}

using harness::onFreshThread;

// The calling thread is in no apartment: joining the multithreaded one gives S_OK (then left again).
bool InNoApartment()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr == S_OK;
}
} // namespace

WINE_CHECK(Firewall, ExportsResolve)
{
    EXPECT_EQ(4u, DirectExports().size());
    EXPECT_TRUE(EXPORT_OF(WindowsFirewallRemoveRuleExt) != nullptr);
}

WINE_CHECK(Firewall, IdentifiersAreTheSystems)
{
    EXPECT_TRUE(IsEqualGUID(velmora::CLSID_NetFwMgr, CLSID_NetFwMgr));
    EXPECT_TRUE(IsEqualGUID(velmora::IID_INetFwMgr, IID_INetFwMgr));
    EXPECT_TRUE(IsEqualGUID(velmora::CLSID_NetFwAuthorizedApplication, CLSID_NetFwAuthorizedApplication));
    EXPECT_TRUE(IsEqualGUID(velmora::IID_INetFwAuthorizedApplication, IID_INetFwAuthorizedApplication));
    EXPECT_TRUE(IsEqualGUID(velmora::CLSID_NetFwPolicy2, CLSID_NetFwPolicy2));
    EXPECT_TRUE(IsEqualGUID(velmora::IID_INetFwPolicy2, IID_INetFwPolicy2));
    EXPECT_TRUE(IsEqualGUID(velmora::CLSID_NetFwRule, CLSID_NetFwRule));
    EXPECT_TRUE(IsEqualGUID(velmora::IID_INetFwRule, IID_INetFwRule));
}

WINE_CHECK(Firewall, RemoveRuleExtWithoutSessionGives6)
{
    auto removeExt = EXPORT_OF(WindowsFirewallRemoveRuleExt);
    if (!removeExt) return;
    EXPECT_EQ(6u, removeExt(0));
}

WINE_CHECK(Firewall, RemoveRuleExtReturnsTheReadResultAndLeavesTheApartment)
{
    auto removeExt = EXPORT_OF(WindowsFirewallRemoveRuleExt);
    if (!removeExt) return;
    harness::Session session(std::map<std::string, std::string>{{"CustomActionData", kRule}});
    EXPECT_TRUE(session.ok());
    if (!session.ok()) return;
    onFreshThread(
        [&]
        {
            EXPECT_EQ(0u, removeExt(session.handle()));
            EXPECT_TRUE(InNoApartment());
        });
}

WINE_CHECK(Firewall, MultithreadedCallerGetsFalseAndKeepsItsApartment)
{
    for (const Export& e : DirectExports())
    {
        onFreshThread(
            [&]
            {
                EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
                BOOL result = e.call();
                OK(!result, "%s returned %d in the multithreaded apartment", e.name, result);
                // Still in the multithreaded apartment, joined once: the export left nothing it did not join.
                EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
                CoUninitialize();
                CoUninitialize();
                EXPECT_TRUE(InNoApartment());
            });
    }
}

WINE_CHECK(Firewall, EveryCallLeavesTheApartmentItJoined)
{
    for (const Export& e : DirectExports())
    {
        // From outside any apartment: the export's own membership is gone when it returns.
        onFreshThread(
            [&]
            {
                e.call();
                OK(InNoApartment(), "%s left the thread in an apartment", e.name);
            });
        // Inside a single-threaded apartment: the export's S_FALSE join is balanced, the caller's kept.
        onFreshThread(
            [&]
            {
                EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
                e.call();
                EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
                CoUninitialize();
                CoUninitialize();
                EXPECT_TRUE(InNoApartment());
            });
    }
}

WINE_CHECK(Firewall, ChangesToTheFirewall)
{
    // Wine's firewall objects only stub the rule and application lists: the host simulation and the COM
    // stand-ins (ctest wine_com_standins) test them.
    harness::skip("Wine's hnetcfg stubs the firewall interfaces");
}
