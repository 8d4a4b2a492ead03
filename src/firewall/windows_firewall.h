// The firewall's older automation interface: authorized applications of the current profile.
#pragma once

#include "framework/install_log.h"

#include <windows.h>

#include <netfw.h>
#include <objbase.h>

namespace velmora
{

// One connection to the current firewall profile, for one operation.
class CWindowsFirewall
{
  public:
    CWindowsFirewall() = default;
    virtual ~CWindowsFirewall();
    CWindowsFirewall(const CWindowsFirewall&) = delete;
    CWindowsFirewall& operator=(const CWindowsFirewall&) = delete;

    // Manager, local policy, current profile; each call must give exactly S_OK, and the profile must
    // be there. The manager and the policy are released before this returns.
    bool Connect(const InstallLog& log);
    // TRUE when the program is listed and enabled in the current profile afterwards.
    BOOL AddApplication(BSTR imageFileName, BSTR name, const InstallLog& log);
    // TRUE when the firewall reports the entry removed.
    BOOL RemoveApplication(BSTR imageFileName, const InstallLog& log);

  private:
    INetFwProfile* profile_ = nullptr;
};

} // namespace velmora
