// GetSystemMetrics and the remote desktop session queries.
#include "winsim/remote_desktop.h"
#include "winsim/late_binding.h"

#include <wtsapi32.h>

#include <cstring>

using namespace winsim;

namespace
{
constexpr char kWtsBlock[] = "WTSQuerySessionInformation";
} // namespace

namespace winsim
{
RemoteDesktop& remoteDesktop()
{
    return model<RemoteDesktop>();
}

void RemoteDesktop::describe(std::ostream& out) const
{
    out << "  " << (remoteSession ? "remote" : "console") << " session, client '" << clientName << "'"
        << (queryFails ? " (query fails)" : "") << "\n";
}
} // namespace winsim

extern "C" int WINAPI GetSystemMetrics(int nIndex)
{
    logCall("GetSystemMetrics", {hex(static_cast<DWORD>(nIndex))});
    if (nIndex == SM_REMOTESESSION) return remoteDesktop().remoteSession ? 1 : 0;
    return 0; // no other metric is modelled
}

extern "C" BOOL WINAPI SimWTSQuerySessionInformationA(HANDLE hServer, DWORD SessionId,
                                                      WTS_INFO_CLASS WTSInfoClass, LPSTR* ppBuffer,
                                                      DWORD* pBytesReturned)
{
    logCall("WTSQuerySessionInformationA", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hServer))),
                                            hex(SessionId), std::to_string(static_cast<int>(WTSInfoClass))});
    if (auto e = injected("WTSQuerySessionInformationA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!ppBuffer || !pBytesReturned)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the local server and the caller's own session are modelled.
    if (hServer != WTS_CURRENT_SERVER_HANDLE)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (SessionId != WTS_CURRENT_SESSION || WTSInfoClass != WTSClientName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RemoteDesktop& rd = remoteDesktop();
    if (rd.queryFails)
    {
        setLastError(rd.queryError);
        return FALSE;
    }
    const std::string& name = rd.clientName;
    char* block = static_cast<char*>(allocBlock(kWtsBlock, name.size() + 1, false));
    std::memcpy(block, name.c_str(), name.size() + 1);
    *ppBuffer = block;
    *pBytesReturned = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" BOOL WINAPI WTSQuerySessionInformationA(HANDLE hServer, DWORD SessionId,
                                                   WTS_INFO_CLASS WTSInfoClass, LPSTR* ppBuffer,
                                                   DWORD* pBytesReturned)
{
    return winsim::lateBound(&SimWTSQuerySessionInformationA, "wtsapi32.dll", "WTSQuerySessionInformationA")(
        hServer, SessionId, WTSInfoClass, ppBuffer, pBytesReturned);
}

extern "C" void WINAPI SimWTSFreeMemory(PVOID pMemory)
{
    logCall("WTSFreeMemory");
    if (pMemory) freeBlock(kWtsBlock, pMemory);
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" void WINAPI WTSFreeMemory(PVOID pMemory)
{
    winsim::lateBound(&SimWTSFreeMemory, "wtsapi32.dll", "WTSFreeMemory")(pMemory);
}
