#include "firewall/windows_firewall_as.h"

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
    if (hr != S_OK) LogHresult(log, "CoCreateInstance(NetFwPolicy2)", hr);
    return hr == S_OK && policy_;
}

BOOL CWindowsFirewallAS::AddRule(BSTR name, BSTR applicationName, BSTR description, BSTR localPorts)
{
    LONG current = 0;
    if (FAILED(policy_->get_CurrentProfileTypes(&current))) return FALSE;
    LONG profiles = RuleProfiles(current);

    ComPtr<INetFwRules> rules;
    if (FAILED(policy_->get_Rules(rules.put())) || !rules) return FALSE;

    ComPtr<INetFwRule> rule;
    bool isNew = false;
    if (FAILED(rules->Item(name, rule.put())))
    {
        if (FAILED(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                                    rule.as_out())))
            return FALSE;
        isNew = true;
    }
    if (!rule) return FALSE;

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
    if (FAILED(rule->put_Enabled(VARIANT_TRUE))) return FALSE;

    if (isNew && FAILED(rules->Add(rule.get()))) return FALSE;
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
    if (!rules) return FALSE;
    hr = rules->Remove(name);
    if (hr != S_OK) LogHresult(log, "INetFwRules.Remove", hr);
    return hr == S_OK ? TRUE : FALSE;
}

} // namespace velmora
