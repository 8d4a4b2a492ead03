#include "firewall/windows_firewall_as.h"

#include "firewall/checked_call.h"
#include "firewall/firewall_ids.h"
#include "framework/com_support.h"
#include "framework/text.h"

namespace velmora
{

LONG RuleProfiles(LONG current)
{
    if ((current & NET_FW_PROFILE2_PUBLIC) && current != NET_FW_PROFILE2_PUBLIC)
        return current & ~NET_FW_PROFILE2_PUBLIC;
    return current;
}

CWindowsFirewallAS::~CWindowsFirewallAS()
{
    if (policy_)
    {
        policy_->Release();
        policy_ = nullptr;
    }
}

bool CWindowsFirewallAS::Connect(const InstallLog& log)
{
    HRESULT hr = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                  reinterpret_cast<void**>(&policy_));
    return Checked(log, "CoCreateInstance(NetFwPolicy2)", hr, policy_ != nullptr);
}

namespace
{
// Any success code will do where a rule's calls only need to succeed.
bool Succeeded(const InstallLog& log, const char* step, HRESULT hr)
{
    if (SUCCEEDED(hr)) return true;
    LogHresult(log, step, hr);
    return false;
}
} // namespace

BOOL CWindowsFirewallAS::AddRule(BSTR name, BSTR applicationName, BSTR description, BSTR localPorts,
                                 const InstallLog& log)
{
    LONG current = 0;
    if (!Succeeded(log, "INetFwPolicy2.get_CurrentProfileTypes", policy_->get_CurrentProfileTypes(&current)))
        return FALSE;
    LONG profiles = RuleProfiles(current);

    ComPtr<INetFwRules> rules;
    HRESULT hr = policy_->get_Rules(rules.put());
    if (!Succeeded(log, "INetFwPolicy2.get_Rules", hr) ||
        !Checked(log, "INetFwPolicy2.get_Rules", S_OK, static_cast<bool>(rules)))
        return FALSE;

    ComPtr<INetFwRule> rule;
    bool isNew = false;
    if (FAILED(rules->Item(name, rule.put())))
    {
        if (!Succeeded(log, "CoCreateInstance(NetFwRule)",
                       CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                                        rule.as_out())))
            return FALSE;
        isNew = true;
    }
    if (!Checked(log, isNew ? "CoCreateInstance(NetFwRule)" : "INetFwRules.Item", S_OK,
                 static_cast<bool>(rule)))
        return FALSE;

    // The protocol goes before the ports: the firewall takes ports only for TCP and UDP. Only the
    // last result decides; a failure there leaves the earlier changes in place.
    rule->put_Name(name);
    rule->put_Description(description);
    rule->put_ApplicationName(applicationName);
    rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP);
    rule->put_LocalPorts(localPorts);
    rule->put_Profiles(profiles);
    rule->put_Direction(NET_FW_RULE_DIR_IN);
    rule->put_Action(NET_FW_ACTION_ALLOW);
    if (!Succeeded(log, "INetFwRule.put_Enabled", rule->put_Enabled(VARIANT_TRUE))) return FALSE;

    if (isNew && !Succeeded(log, "INetFwRules.Add", rules->Add(rule.get()))) return FALSE;
    return TRUE;
}

BOOL CWindowsFirewallAS::RemoveRule(BSTR name, const InstallLog& log)
{
    ComPtr<INetFwRules> rules;
    HRESULT hr = policy_->get_Rules(rules.put());
    if (FAILED(hr))
    {
        Print("INetFwPolicy2.get_Rules failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        LogHresult(log, "INetFwPolicy2.get_Rules", hr);
        return FALSE;
    }
    if (!Checked(log, "INetFwPolicy2.get_Rules", S_OK, static_cast<bool>(rules))) return FALSE;
    hr = rules->Remove(name);
    if (hr != S_OK) LogHresult(log, "INetFwRules.Remove", hr);
    return hr == S_OK ? TRUE : FALSE;
}

} // namespace velmora
