#include "firewall/windows_firewall.h"

#include "firewall/firewall_ids.h"
#include "framework/com_support.h"
#include "framework/text.h"

namespace velmora
{

CWindowsFirewall::~CWindowsFirewall()
{
    if (profile_)
    {
        profile_->Release();
        profile_ = nullptr;
    }
}

bool CWindowsFirewall::Connect()
{
    // Each step needs S_OK and its object: a success without one has nothing to go on with.
    ComPtr<INetFwMgr> manager;
    HRESULT created =
        CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, manager.as_out());
    if (created != S_OK || !manager) return false;
    ComPtr<INetFwPolicy> policy;
    if (manager->get_LocalPolicy(policy.put()) != S_OK || !policy) return false;
    // A profile handed out with a result other than S_OK is still ours to release: the destructor does.
    return policy->get_CurrentProfile(&profile_) == S_OK && profile_;
}

BOOL CWindowsFirewall::AddApplication(BSTR imageFileName, BSTR name)
{
    ComPtr<INetFwAuthorizedApplications> applications;
    HRESULT hr = profile_->get_AuthorizedApplications(applications.put());
    if (hr != S_OK)
    {
        Print("get_AuthorizedApplications failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        return FALSE;
    }
    if (!applications) return FALSE;

    ComPtr<INetFwAuthorizedApplication> application;
    if (SUCCEEDED(applications->Item(imageFileName, application.put())))
    {
        // Listed already: only a disabled entry is changed, and only its enabled state.
        if (!application) return FALSE;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (application->get_Enabled(&enabled) != S_OK) return FALSE;
        if (enabled == VARIANT_TRUE) return TRUE;
        return application->put_Enabled(VARIANT_TRUE) == S_OK ? TRUE : FALSE;
    }

    // Not listed: a new entry with the program and its name; everything else keeps the defaults.
    HRESULT created = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_INetFwAuthorizedApplication, application.as_out());
    if (created != S_OK || !application) return FALSE;
    if (application->put_ProcessImageFileName(imageFileName) != S_OK) return FALSE;
    if (application->put_Name(name) != S_OK) return FALSE;
    return applications->Add(application.get()) == S_OK ? TRUE : FALSE;
}

BOOL CWindowsFirewall::RemoveApplication(BSTR imageFileName)
{
    ComPtr<INetFwAuthorizedApplications> applications;
    if (profile_->get_AuthorizedApplications(applications.put()) != S_OK || !applications) return FALSE;
    return applications->Remove(imageFileName) == S_OK ? TRUE : FALSE;
}

} // namespace velmora
