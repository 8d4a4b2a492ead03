#include "firewall/windows_firewall.h"

#include "firewall/checked_call.h"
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

bool CWindowsFirewall::Connect(const InstallLog& log)
{
    // Each step needs S_OK and its object: a success without one has nothing to go on with.
    ComPtr<INetFwMgr> manager;
    HRESULT created =
        CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, manager.as_out());
    if (!Checked(log, "CoCreateInstance(NetFwMgr)", created, static_cast<bool>(manager))) return false;
    ComPtr<INetFwPolicy> policy;
    HRESULT hr = manager->get_LocalPolicy(policy.put()); // before the object is looked at
    if (!Checked(log, "INetFwMgr.get_LocalPolicy", hr, static_cast<bool>(policy))) return false;
    // A profile handed out with a result other than S_OK is still ours to release: the destructor does.
    hr = policy->get_CurrentProfile(&profile_);
    return Checked(log, "INetFwPolicy.get_CurrentProfile", hr, profile_ != nullptr);
}

BOOL CWindowsFirewall::AddApplication(BSTR imageFileName, BSTR name, const InstallLog& log)
{
    ComPtr<INetFwAuthorizedApplications> applications;
    HRESULT hr = profile_->get_AuthorizedApplications(applications.put());
    if (hr != S_OK)
    {
        Print("get_AuthorizedApplications failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        LogHresult(log, "INetFwProfile.get_AuthorizedApplications", hr);
        return FALSE;
    }
    if (!Checked(log, "INetFwProfile.get_AuthorizedApplications", hr, static_cast<bool>(applications)))
        return FALSE;

    ComPtr<INetFwAuthorizedApplication> application;
    if (SUCCEEDED(applications->Item(imageFileName, application.put())))
    {
        // Listed already: only a disabled entry is changed, and only its enabled state.
        if (!Checked(log, "INetFwAuthorizedApplications.Item", S_OK, static_cast<bool>(application)))
            return FALSE;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (!Checked(log, "INetFwAuthorizedApplication.get_Enabled", application->get_Enabled(&enabled)))
            return FALSE;
        if (enabled == VARIANT_TRUE) return TRUE;
        return Checked(log, "INetFwAuthorizedApplication.put_Enabled", application->put_Enabled(VARIANT_TRUE))
                   ? TRUE
                   : FALSE;
    }

    // Not listed: a new entry with the program and its name; everything else keeps the defaults.
    HRESULT created = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_INetFwAuthorizedApplication, application.as_out());
    if (!Checked(log, "CoCreateInstance(NetFwAuthorizedApplication)", created,
                 static_cast<bool>(application)))
        return FALSE;
    if (!Checked(log, "INetFwAuthorizedApplication.put_ProcessImageFileName",
                 application->put_ProcessImageFileName(imageFileName)))
        return FALSE;
    if (!Checked(log, "INetFwAuthorizedApplication.put_Name", application->put_Name(name))) return FALSE;
    return Checked(log, "INetFwAuthorizedApplications.Add", applications->Add(application.get())) ? TRUE
                                                                                                  : FALSE;
}

BOOL CWindowsFirewall::RemoveApplication(BSTR imageFileName, const InstallLog& log)
{
    ComPtr<INetFwAuthorizedApplications> applications;
    HRESULT hr = profile_->get_AuthorizedApplications(applications.put());
    if (!Checked(log, "INetFwProfile.get_AuthorizedApplications", hr, static_cast<bool>(applications)))
        return FALSE;
    return Checked(log, "INetFwAuthorizedApplications.Remove", applications->Remove(imageFileName)) ? TRUE
                                                                                                    : FALSE;
}

} // namespace velmora
