// Firewall exceptions for the product's programs and ports: exported for the setup.
#pragma once

#include "framework/exports.h"

#include <msi.h>

VELMORA_EXPORT BOOL WINAPI WindowsFirewallAddApp(const char* imageFileName, const char* name);
VELMORA_EXPORT BOOL WINAPI WindowsFirewallRemoveApp(const char* imageFileName);
VELMORA_EXPORT BOOL WINAPI WindowsFirewallAddRule(const char* ruleName, const char* applicationPath,
                                                  const char* description, const char* localPorts);
VELMORA_EXPORT BOOL WINAPI WindowsFirewallRemoveRule(const char* ruleName);
// Session action: removes the rule named by the whole of CustomActionData; returns the result of
// reading it, whatever the removal did.
VELMORA_EXPORT UINT WINAPI WindowsFirewallRemoveRuleExt(MSIHANDLE session);
