// Each export joins a single-threaded apartment, connects, converts its arguments, makes its one
// change and leaves again. Declaration order gives the release order: the operation's pointers,
// the firewall object's, the wide strings, and the apartment last.
#include "firewall/firewall_exports.h"

#include "firewall/bstr_holder.h"
#include "firewall/windows_firewall.h"
#include "firewall/windows_firewall_as.h"
#include "framework/com_support.h"
#include "framework/export_boundary.h"
#include "framework/property.h"

using namespace velmora;

namespace
{
constexpr DWORD kApartment = COINIT_APARTMENTTHREADED;

bool JoinedApartment(const ApartmentMembership& apartment, const InstallLog& log)
{
    if (apartment) return true;
    LogHresult(log, "CoInitializeEx", apartment.result());
    return false;
}

// The conversion or its allocation: neither leaves a code that would say which.
bool Converted(const char* text, BstrHolder& wide, const char* what, const InstallLog& log)
{
    if (BstrHolder::FromAnsi(text, wide)) return true;
    LogLine(log, "converting the %s to a wide text failed", what);
    return false;
}

BOOL AddApp(const char* imageFileName, const char* name, const InstallLog& log)
{
    ApartmentMembership apartment(kApartment);
    if (!JoinedApartment(apartment, log)) return FALSE;
    BstrHolder wideImage, wideName;
    CWindowsFirewall firewall;
    if (!firewall.Connect(log)) return FALSE;
    if (!Converted(imageFileName, wideImage, "program path", log) || !Converted(name, wideName, "name", log))
        return FALSE;
    return firewall.AddApplication(wideImage.get(), wideName.get(), log);
}

BOOL RemoveApp(const char* imageFileName, const InstallLog& log)
{
    ApartmentMembership apartment(kApartment);
    if (!JoinedApartment(apartment, log)) return FALSE;
    BstrHolder wideImage;
    CWindowsFirewall firewall;
    if (!firewall.Connect(log)) return FALSE;
    if (!Converted(imageFileName, wideImage, "program path", log)) return FALSE;
    return firewall.RemoveApplication(wideImage.get(), log);
}

BOOL AddRule(const char* ruleName, const char* applicationPath, const char* description,
             const char* localPorts, const InstallLog& log)
{
    ApartmentMembership apartment(kApartment);
    if (!JoinedApartment(apartment, log)) return FALSE;
    BstrHolder name, application, wideDescription, ports;
    CWindowsFirewallAS firewall;
    if (!firewall.Connect(log)) return FALSE;
    // A missing description or port list reaches the firewall as the empty string.
    if (!Converted(ruleName, name, "rule name", log) ||
        !Converted(applicationPath, application, "application path", log) ||
        !Converted(description ? description : "", wideDescription, "description", log) ||
        !Converted(localPorts ? localPorts : "", ports, "port list", log))
        return FALSE;
    return firewall.AddRule(name.get(), application.get(), wideDescription.get(), ports.get(), log);
}

BOOL RemoveRule(const char* ruleName, const InstallLog& log)
{
    ApartmentMembership apartment(kApartment);
    if (!JoinedApartment(apartment, log)) return FALSE;
    BstrHolder name;
    CWindowsFirewallAS firewall;
    if (!firewall.Connect(log)) return FALSE;
    if (!Converted(ruleName, name, "rule name", log)) return FALSE;
    return firewall.RemoveRule(name.get(), log);
}

UINT RemoveRuleFromSession(const InstallLog& log)
{
    PropertyValue ruleName;
    UINT result = ReadProperty(log, kCustomActionData, ruleName);
    if (result != ERROR_SUCCESS) return result;
    // The whole value is the rule name; what the removal did is not reported to the installer.
    if (!GuardExport<BOOL>(FALSE, [&] { return RemoveRule(ruleName.c_str(), log); }))
        LogLine(log, "removing the firewall rule failed: %s", ruleName.c_str());
    return ERROR_SUCCESS;
}
} // namespace

VELMORA_EXPORT BOOL WINAPI WindowsFirewallAddApp(const char* imageFileName, const char* name)
{
    return GuardExport<BOOL>(FALSE, AddApp, imageFileName, name, DebugTrace("WindowsFirewallAddApp"));
}

VELMORA_EXPORT BOOL WINAPI WindowsFirewallRemoveApp(const char* imageFileName)
{
    return GuardExport<BOOL>(FALSE, RemoveApp, imageFileName, DebugTrace("WindowsFirewallRemoveApp"));
}

VELMORA_EXPORT BOOL WINAPI WindowsFirewallAddRule(const char* ruleName, const char* applicationPath,
                                                  const char* description, const char* localPorts)
{
    return GuardExport<BOOL>(FALSE, AddRule, ruleName, applicationPath, description, localPorts,
                             DebugTrace("WindowsFirewallAddRule"));
}

VELMORA_EXPORT BOOL WINAPI WindowsFirewallRemoveRule(const char* ruleName)
{
    return GuardExport<BOOL>(FALSE, RemoveRule, ruleName, DebugTrace("WindowsFirewallRemoveRule"));
}

VELMORA_EXPORT UINT WINAPI WindowsFirewallRemoveRuleExt(MSIHANDLE session)
{
    return RunSessionAction(session, "WindowsFirewallRemoveRuleExt", RemoveRuleFromSession);
}
