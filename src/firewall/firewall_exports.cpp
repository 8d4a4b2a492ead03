// Each export joins a single-threaded apartment, connects, converts its arguments, makes its one
// change and leaves again. Declaration order gives the release order: the operation's pointers,
// the firewall object's, the wide strings, and the apartment last.
#include "firewall/firewall_exports.h"

#include "firewall/bstr_holder.h"
#include "firewall/windows_firewall.h"
#include "firewall/windows_firewall_as.h"
#include "framework/com_support.h"
#include "framework/property.h"
#include "framework/results.h"

using namespace velmora;

namespace
{
constexpr DWORD kApartment = COINIT_APARTMENTTHREADED;

BOOL AddApp(const char* imageFileName, const char* name)
{
    ApartmentMembership apartment(kApartment);
    if (!apartment) return FALSE;
    BstrHolder wideImage, wideName;
    CWindowsFirewall firewall;
    if (!firewall.Connect()) return FALSE;
    if (!BstrHolder::FromAnsi(imageFileName, wideImage) || !BstrHolder::FromAnsi(name, wideName))
        return FALSE;
    return firewall.AddApplication(wideImage.get(), wideName.get());
}

BOOL RemoveApp(const char* imageFileName)
{
    ApartmentMembership apartment(kApartment);
    if (!apartment) return FALSE;
    BstrHolder wideImage;
    CWindowsFirewall firewall;
    if (!firewall.Connect()) return FALSE;
    if (!BstrHolder::FromAnsi(imageFileName, wideImage)) return FALSE;
    return firewall.RemoveApplication(wideImage.get());
}

BOOL AddRule(const char* ruleName, const char* applicationPath, const char* description,
             const char* localPorts)
{
    ApartmentMembership apartment(kApartment);
    if (!apartment) return FALSE;
    BstrHolder name, application, wideDescription, ports;
    CWindowsFirewallAS firewall;
    if (!firewall.Connect()) return FALSE;
    // A missing description or port list reaches the firewall as the empty string.
    if (!BstrHolder::FromAnsi(ruleName, name) || !BstrHolder::FromAnsi(applicationPath, application) ||
        !BstrHolder::FromAnsi(description ? description : "", wideDescription) ||
        !BstrHolder::FromAnsi(localPorts ? localPorts : "", ports))
        return FALSE;
    return firewall.AddRule(name.get(), application.get(), wideDescription.get(), ports.get());
}

BOOL RemoveRule(const char* ruleName, const InstallLog& log)
{
    ApartmentMembership apartment(kApartment);
    if (!apartment)
    {
        LogHresult(log, "CoInitializeEx", apartment.result());
        return FALSE;
    }
    BstrHolder name;
    CWindowsFirewallAS firewall;
    if (!firewall.Connect(log)) return FALSE;
    if (!BstrHolder::FromAnsi(ruleName, name))
    {
        // The conversion or its allocation: neither leaves a code that would say which.
        LogLine(log, "converting the rule name to a wide text failed");
        return FALSE;
    }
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
    return GuardExport<BOOL>(FALSE, [&] { return AddApp(imageFileName, name); });
}

VELMORA_EXPORT BOOL WINAPI WindowsFirewallRemoveApp(const char* imageFileName)
{
    return GuardExport<BOOL>(FALSE, [&] { return RemoveApp(imageFileName); });
}

VELMORA_EXPORT BOOL WINAPI WindowsFirewallAddRule(const char* ruleName, const char* applicationPath,
                                                  const char* description, const char* localPorts)
{
    return GuardExport<BOOL>(FALSE,
                             [&] { return AddRule(ruleName, applicationPath, description, localPorts); });
}

VELMORA_EXPORT BOOL WINAPI WindowsFirewallRemoveRule(const char* ruleName)
{
    return GuardExport<BOOL>(FALSE, [&] { return RemoveRule(ruleName, kDebugTrace); });
}

VELMORA_EXPORT UINT WINAPI WindowsFirewallRemoveRuleExt(MSIHANDLE session)
{
    return RunSessionAction(session, "WindowsFirewallRemoveRuleExt", RemoveRuleFromSession);
}
