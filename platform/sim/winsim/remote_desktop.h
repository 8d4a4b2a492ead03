// The session the process runs in: console or remote desktop, and the client's name.
#pragma once
#include "winsim/core.h"

namespace winsim
{
class RemoteDesktop : public Model
{
  public:
    const char* name() const override { return "remote desktop"; }
    void describe(std::ostream& out) const override;

    bool remoteSession = false; // GetSystemMetrics(SM_REMOTESESSION)
    std::string clientName;     // WTSClientName; empty in a console session, as on Windows
    bool queryFails = false;    // WTSQuerySessionInformationA fails with queryError
    DWORD queryError = ERROR_ACCESS_DENIED;
};
RemoteDesktop& remoteDesktop();
} // namespace winsim
