// The firewall's advanced-security automation interface: named rules.
#pragma once

#include "framework/install_log.h"

#include <windows.h>

#include <netfw.h>
#include <objbase.h>

namespace velmora
{

// The profiles a rule gets from the profiles in force: Public is dropped from a mixed set.
LONG RuleProfiles(LONG currentProfileTypes);

// One connection to the advanced-security policy, for one operation.
class CWindowsFirewallAS
{
  public:
    CWindowsFirewallAS() = default;
    virtual ~CWindowsFirewallAS();
    CWindowsFirewallAS(const CWindowsFirewallAS&) = delete;
    CWindowsFirewallAS& operator=(const CWindowsFirewallAS&) = delete;

    bool Connect(const InstallLog& log);
    // An inbound TCP rule allowing the application on the ports, for the profiles in force; a rule of
    // the same name is changed in place. TRUE when it exists and is enabled afterwards.
    BOOL AddRule(BSTR name, BSTR applicationName, BSTR description, BSTR localPorts, const InstallLog& log);
    // TRUE when the firewall reports the rule removed.
    BOOL RemoveRule(BSTR name, const InstallLog& log);

  private:
    INetFwPolicy2* policy_ = nullptr;
};

} // namespace velmora
