// Windows Firewall automation objects over the firewall model.
#include "winsim/firewall.h"

#include <algorithm>
#include <optional>

using namespace winsim;

// extern gives these constants external linkage; a plain const at namespace scope would be private
// to this unit. The values have to match the ids in the Windows firewall headers, because callers
// ask for classes and interfaces by them.
extern "C" const IID IID_INetFwMgr = {
    0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
extern "C" const IID IID_INetFwPolicy = {
    0xD46D2478, 0x9AC9, 0x4008, {0x9D, 0xC7, 0x55, 0x63, 0xCE, 0x55, 0x36, 0xCC}};
extern "C" const IID IID_INetFwProfile = {
    0x174A0DDA, 0xE9F9, 0x449D, {0x99, 0x3B, 0x21, 0xAB, 0x66, 0x7C, 0xA4, 0x56}};
extern "C" const IID IID_INetFwAuthorizedApplications = {
    0x644EFD52, 0xCCF9, 0x486C, {0x97, 0xA2, 0x39, 0xF3, 0x52, 0x57, 0x0B, 0x30}};
extern "C" const IID IID_INetFwAuthorizedApplication = {
    0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};
extern "C" const IID IID_INetFwPolicy2 = {
    0x98325047, 0xC671, 0x4174, {0x8D, 0x81, 0xDE, 0xFC, 0xD3, 0xF0, 0x31, 0x86}};
extern "C" const IID IID_INetFwRules = {
    0x9C4C6277, 0x5027, 0x441E, {0xAF, 0xAE, 0xCA, 0x1F, 0x54, 0x2D, 0xA0, 0x09}};
extern "C" const IID IID_INetFwRule = {
    0xAF230D27, 0xBABA, 0x4E42, {0xAC, 0xED, 0xF5, 0x24, 0xF2, 0x2C, 0xFC, 0xE2}};
extern "C" const CLSID CLSID_NetFwMgr = {
    0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
extern "C" const CLSID CLSID_NetFwAuthorizedApplication = {
    0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
extern "C" const CLSID CLSID_NetFwPolicy2 = {
    0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
extern "C" const CLSID CLSID_NetFwRule = {
    0x2C5BC43E, 0x3369, 0x4C33, {0xAB, 0x0C, 0xBE, 0x94, 0x69, 0x67, 0x7A, 0xF4}};

namespace winsim
{
// One specialisation for each interface simulated below. Another interface would follow the same
// pattern: an id above, a specialisation here and a registerInterface call in
// installFirewallClasses.
template <> const IID& iidOf<INetFwMgr>()
{
    return IID_INetFwMgr;
}
template <> const IID& iidOf<INetFwPolicy>()
{
    return IID_INetFwPolicy;
}
template <> const IID& iidOf<INetFwProfile>()
{
    return IID_INetFwProfile;
}
template <> const IID& iidOf<INetFwAuthorizedApplications>()
{
    return IID_INetFwAuthorizedApplications;
}
template <> const IID& iidOf<INetFwAuthorizedApplication>()
{
    return IID_INetFwAuthorizedApplication;
}
template <> const IID& iidOf<INetFwPolicy2>()
{
    return IID_INetFwPolicy2;
}
template <> const IID& iidOf<INetFwRules>()
{
    return IID_INetFwRules;
}
template <> const IID& iidOf<INetFwRule>()
{
    return IID_INetFwRule;
}

namespace
{
// Works out as 0x80070002. Both Item methods return it for an unknown entry, while the Remove
// methods treat the same case as success.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The start of every simulated method: log, check the object may be used, and ask for an injected
// result. Returns a failure to give back at once; otherwise `ok` is the success code to report.
std::optional<HRESULT> enter(ComObject& self, const char* method, std::vector<std::string> args, HRESULT& ok)
{
    // Logged before the checks, so a call that then fails is in the log as well.
    logCall(method, std::move(args));
    self.checkUse(method);
    ok = S_OK;
    if (auto e = injected(method))
    {
        // The injected number is read as an HRESULT. 0x80070005 has the top bit set and ends the
        // method at once. A success code such as S_FALSE does not: the method does its work and
        // reports 1 in place of S_OK.
        HRESULT hr = static_cast<HRESULT>(*e);
        if (FAILED(hr)) return hr;
        ok = hr;
    }
    return std::nullopt;
}

// A method the library never calls.
HRESULT unused(ComObject& self, const char* method)
{
    // Does not go through enter, so an injected result has no effect on these methods. Their
    // out-parameters are left as the caller set them.
    logCall(method);
    self.checkUse(method);
    return E_NOTIMPL;
}

// A null BSTR means an empty string by COM convention. The length comes from the BSTR itself, so a
// zero character inside the text does not cut it short.
std::wstring wide(BSTR s)
{
    return s ? std::wstring(s, SysStringLen(s)) : std::wstring();
}
std::string number(long v)
{
    return std::to_string(v);
}
// Ignores case but does nothing else to the paths: C:\App.exe equals c:\app.EXE, while a short
// name or a relative form of the same file counts as different.
bool samePath(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// A new interface pointer for an out-parameter, or null where the test wants a null result.
template <class I, class T, class... Args> I* give(const char* method, Args&&... args)
{
    // The null goes out together with the success code, because callers store this result and then
    // return ok. The key is the full method name, the same text that is logged, such as
    // "INetFwMgr::get_LocalPolicy".
    if (firewall().nullResults.count(method)) return nullptr;
    return com().make<T>(std::forward<Args>(args)...);
}

// Getters and setters of a record's fields, shared by the application and the rule objects.
template <class Record> class Properties
{
  public:
    // self is kept as a reference, so a Properties object has to be a member of the COM object it
    // serves. The record is shared: for an entry taken from the model, a put changes the model at
    // once, and the record stays alive even after the list drops it.
    Properties(ComObject& self, std::shared_ptr<Record> record) : self_(self), record_(std::move(record)) {}

    HRESULT getText(const char* method, std::wstring Record::*field, BSTR* out)
    {
        // Cleared before anything can fail, so the caller does not free or read an old pointer
        // after an error.
        if (out) *out = nullptr;
        HRESULT ok;
        if (auto failure = enter(self_, method, {}, ok)) return *failure;
        // Tested after enter, so a call with a null pointer is still logged and an injected
        // failure takes precedence over E_POINTER.
        if (!out) return E_POINTER;
        // The string is passed on with its length, so zero characters inside it survive. The BSTR
        // belongs to the caller, who has to free it.
        const std::wstring& v = (*record_).*field;
        *out = com().allocBstr(v.c_str(), static_cast<UINT>(v.size()));
        return ok;
    }
    // A null value stores an empty string, through wide. After an injected failure the field keeps
    // its old text.
    HRESULT putText(const char* method, std::wstring Record::*field, BSTR value)
    {
        HRESULT ok;
        if (auto failure = enter(self_, method, {com().bstrText(value)}, ok)) return *failure;
        (*record_).*field = wide(value);
        return ok;
    }
    // T is the type of the field and Out the type in the interface; the cast bridges the two.
    // Unlike getText, a failure leaves *out untouched, since a number holds nothing that needs
    // freeing.
    template <class T, class Out> HRESULT get(const char* method, T Record::*field, Out* out)
    {
        HRESULT ok;
        if (auto failure = enter(self_, method, {}, ok)) return *failure;
        if (!out) return E_POINTER;
        *out = static_cast<Out>((*record_).*field);
        return ok;
    }
    // Stores what it is given without a range check. The value goes through long for the log, so
    // enum values show up there as plain numbers.
    template <class T, class In> HRESULT put(const char* method, T Record::*field, In value)
    {
        HRESULT ok;
        if (auto failure = enter(self_, method, {number(static_cast<long>(value))}, ok)) return *failure;
        (*record_).*field = static_cast<T>(value);
        return ok;
    }
    // VARIANT_TRUE is -1, not 1, so the bool has to be translated; a plain cast would hand out 1
    // and break callers that compare with VARIANT_TRUE.
    HRESULT getFlag(const char* method, bool Record::*field, VARIANT_BOOL* out)
    {
        HRESULT ok;
        if (auto failure = enter(self_, method, {}, ok)) return *failure;
        if (!out) return E_POINTER;
        *out = (*record_).*field ? VARIANT_TRUE : VARIANT_FALSE;
        return ok;
    }
    // Any value other than zero counts as true. After putFlag with 1, getFlag gives -1 back.
    HRESULT putFlag(const char* method, bool Record::*field, VARIANT_BOOL value)
    {
        HRESULT ok;
        if (auto failure = enter(self_, method, {number(value)}, ok)) return *failure;
        (*record_).*field = value != VARIANT_FALSE;
        return ok;
    }
    Record& record() { return *record_; }

  private:
    // Used by enter to check that the object may still be used. It does not keep the object alive.
    ComObject& self_;
    std::shared_ptr<Record> record_;
};

// A view on one FwApp record. An object from AppsObject::Item shares the record in the list, so
// its setters change the simulated firewall directly. An object made through the class factory has
// a record of its own, and its setters stay without effect on the list until Add copies that
// record.
class AppObject : public ComClass<INetFwAuthorizedApplication>
{
  public:
    // *this is handed on while the object is still being built. That works because Properties just
    // stores the reference and makes no call through it.
    explicit AppObject(std::shared_ptr<FwApp> app)
        : ComClass("INetFwAuthorizedApplication"), p_(*this, std::move(app))
    {
    }
    // A new application object: not listed anywhere until INetFwAuthorizedApplications::Add.
    AppObject() : AppObject(std::make_shared<FwApp>()) {}
    const FwApp& app() { return p_.record(); }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* v) override
    {
        return p_.getText("INetFwAuthorizedApplication::get_Name", &FwApp::name, v);
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR v) override
    {
        return p_.putText("INetFwAuthorizedApplication::put_Name", &FwApp::name, v);
    }
    HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR* v) override
    {
        return p_.getText("INetFwAuthorizedApplication::get_ProcessImageFileName", &FwApp::imageFileName, v);
    }
    HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR v) override
    {
        const char* method = "INetFwAuthorizedApplication::put_ProcessImageFileName";
        // A null or empty path is refused and the old one kept. enter is called in this branch
        // because putText, which normally calls it, is not reached; calling it before the test
        // would log a good call twice.
        if (!SysStringLen(v))
        {
            HRESULT ok;
            if (auto failure = enter(*this, method, {com().bstrText(v)}, ok)) return *failure;
            return E_INVALIDARG; // an entry needs a program
        }
        return p_.putText(method, &FwApp::imageFileName, v);
    }
    HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION* v) override
    {
        return p_.get("INetFwAuthorizedApplication::get_IpVersion", &FwApp::ipVersion, v);
    }
    HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION v) override
    {
        return p_.put("INetFwAuthorizedApplication::put_IpVersion", &FwApp::ipVersion, v);
    }
    HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE* v) override
    {
        return p_.get("INetFwAuthorizedApplication::get_Scope", &FwApp::scope, v);
    }
    HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE v) override
    {
        return p_.put("INetFwAuthorizedApplication::put_Scope", &FwApp::scope, v);
    }
    HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR* v) override
    {
        return p_.getText("INetFwAuthorizedApplication::get_RemoteAddresses", &FwApp::remoteAddresses, v);
    }
    HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR v) override
    {
        return p_.putText("INetFwAuthorizedApplication::put_RemoteAddresses", &FwApp::remoteAddresses, v);
    }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* v) override
    {
        return p_.getFlag("INetFwAuthorizedApplication::get_Enabled", &FwApp::enabled, v);
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL v) override
    {
        return p_.putFlag("INetFwAuthorizedApplication::put_Enabled", &FwApp::enabled, v);
    }

  private:
    Properties<FwApp> p_;
};

// Holds just the profile type and no copy of the list. Each call reads the model again, so two
// objects for the same profile see each other's changes, as well as those a test makes directly.
class AppsObject : public ComClass<INetFwAuthorizedApplications>
{
  public:
    explicit AppsObject(NET_FW_PROFILE_TYPE profile)
        : ComClass("INetFwAuthorizedApplications"), profile_(profile)
    {
    }

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwAuthorizedApplications::get_Count", {}, ok)) return *failure;
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(firewall().applicationCount(profile_));
        return ok;
    }
    HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override
    {
        // The cast gives null for a null argument and for an implementation that is not AppObject.
        // Both are logged as "(foreign)" and then refused, since there is no FwApp to copy from
        // them.
        auto* ours = dynamic_cast<AppObject*>(app);
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwAuthorizedApplications::Add",
                                 {ours ? text(ours->app().imageFileName.c_str()) : "(foreign)"}, ok))
            return *failure;
        // Comes after enter, so a refused argument is still logged. The program path is the one
        // field an entry must have; a missing name is accepted.
        if (!ours || ours->app().imageFileName.empty()) return E_INVALIDARG;
        // The list keeps a copy: the object the caller made stays its own.
        auto& list = firewall().applications[profile_];
        // The copy has a record of its own. To change the listed entry afterwards, a caller has to
        // fetch it with Item or add the object again.
        auto entry = std::make_shared<FwApp>(ours->app());
        auto same =
            std::find_if(list.begin(), list.end(),
                         [&](const auto& a) { return samePath(a->imageFileName, entry->imageFileName); });
        // An entry for the same program is replaced in place, so the count does not grow: adding
        // C:\APP.EXE after C:\app.exe leaves one entry with the newer data. Objects that Item gave
        // out earlier still hold the old record, and their setters no longer reach the list.
        if (same != list.end())
            *same = entry;
        else
            list.push_back(entry);
        return ok;
    }
    HRESULT STDMETHODCALLTYPE Remove(BSTR imageFileName) override
    {
        HRESULT ok;
        if (auto failure =
                enter(*this, "INetFwAuthorizedApplications::Remove", {com().bstrText(imageFileName)}, ok))
            return *failure;
        if (!SysStringLen(imageFileName)) return E_INVALIDARG;
        // An image that is not listed: no effect, and success.
        auto& list = firewall().applications[profile_];
        std::wstring path = wide(imageFileName);
        // Takes out each match, not just the first. Add keeps paths unique, but addApplication can
        // put the same program in twice.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& a) { return samePath(a->imageFileName, path); }),
                   list.end());
        return ok;
    }
    HRESULT STDMETHODCALLTYPE Item(BSTR imageFileName, INetFwAuthorizedApplication** app) override
    {
        const char* method = "INetFwAuthorizedApplications::Item";
        if (app) *app = nullptr;
        HRESULT ok;
        if (auto failure = enter(*this, method, {com().bstrText(imageFileName)}, ok)) return *failure;
        if (!app) return E_POINTER;
        if (!SysStringLen(imageFileName)) return E_INVALIDARG;
        // The first match wins. The entry itself is passed to the new object, not a copy, so a put
        // on the result changes the list. For a profile without a list, the index operator makes
        // an empty one, which adds nothing to the count or to describe.
        for (const auto& entry : firewall().applications[profile_])
            if (samePath(entry->imageFileName, wide(imageFileName)))
            {
                *app = give<INetFwAuthorizedApplication, AppObject>(method, entry);
                return ok;
            }
        return kNotFound;
    }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override
    {
        return unused(*this, "INetFwAuthorizedApplications::get__NewEnum");
    }

  private:
    NET_FW_PROFILE_TYPE profile_;
};

// Gives the profile type and the application list. The other properties answer E_NOTIMPL and do
// not change the model.
class ProfileObject : public ComClass<INetFwProfile>
{
  public:
    explicit ProfileObject(NET_FW_PROFILE_TYPE type) : ComClass("INetFwProfile"), type_(type) {}

    HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override
    {
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwProfile::get_Type", {}, ok)) return *failure;
        if (!type) return E_POINTER;
        *type = type_;
        return ok;
    }
    // Each call builds another list object for the same profile. They need no link to each other
    // because the entries live in the model.
    HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override
    {
        const char* method = "INetFwProfile::get_AuthorizedApplications";
        if (apps) *apps = nullptr;
        HRESULT ok;
        if (auto failure = enter(*this, method, {}, ok)) return *failure;
        if (!apps) return E_POINTER;
        *apps = give<INetFwAuthorizedApplications, AppsObject>(method, type_);
        return ok;
    }
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL*) override
    {
        return unused(*this, "INetFwProfile::get_FirewallEnabled");
    }
    HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override
    {
        return unused(*this, "INetFwProfile::put_FirewallEnabled");
    }
    HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL*) override
    {
        return unused(*this, "INetFwProfile::get_ExceptionsNotAllowed");
    }
    HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL) override
    {
        return unused(*this, "INetFwProfile::put_ExceptionsNotAllowed");
    }
    HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override
    {
        return unused(*this, "INetFwProfile::get_NotificationsDisabled");
    }
    HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override
    {
        return unused(*this, "INetFwProfile::put_NotificationsDisabled");
    }
    HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) override
    {
        return unused(*this, "INetFwProfile::get_UnicastResponsesToMulticastBroadcastDisabled");
    }
    HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override
    {
        return unused(*this, "INetFwProfile::put_UnicastResponsesToMulticastBroadcastDisabled");
    }
    HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override
    {
        return unused(*this, "INetFwProfile::get_RemoteAdminSettings");
    }
    HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override
    {
        return unused(*this, "INetFwProfile::get_IcmpSettings");
    }
    HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts**) override
    {
        return unused(*this, "INetFwProfile::get_GloballyOpenPorts");
    }
    HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override
    {
        return unused(*this, "INetFwProfile::get_Services");
    }

  private:
    // Fixed when the object is made. A later change of the model's current profile does not affect
    // a profile object already handed out.
    NET_FW_PROFILE_TYPE type_;
};

class PolicyObject : public ComClass<INetFwPolicy>
{
  public:
    PolicyObject() : ComClass("INetFwPolicy") {}

    // The current profile is read at the time of the call, so a test can change it between two
    // calls and get a different profile the second time.
    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override
    {
        return profileOf("INetFwPolicy::get_CurrentProfile", {}, firewall().currentProfile, profile);
    }
    HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE type, INetFwProfile** profile) override
    {
        // Other values are refused, and the out-pointer is cleared first so that the caller is
        // left with null.
        if (type != NET_FW_PROFILE_DOMAIN && type != NET_FW_PROFILE_STANDARD &&
            type != NET_FW_PROFILE_CURRENT)
        {
            if (profile) *profile = nullptr;
            return E_INVALIDARG;
        }
        // NET_FW_PROFILE_CURRENT is a placeholder, so it is replaced by the model's current
        // profile. Passed on as it is, it would become a list key of its own and the application
        // list would look empty. The log still shows the number the caller passed.
        return profileOf("INetFwPolicy::GetProfileByType", {number(type)},
                         type == NET_FW_PROFILE_CURRENT ? firewall().currentProfile : type, profile);
    }

  private:
    // Shared by both getters. The method name is a parameter because the log, the injected results
    // and the null results are keyed by the public method, not by this helper.
    HRESULT profileOf(const char* method, std::vector<std::string> args, NET_FW_PROFILE_TYPE type,
                      INetFwProfile** profile)
    {
        if (profile) *profile = nullptr;
        HRESULT ok;
        if (auto failure = enter(*this, method, std::move(args), ok)) return *failure;
        if (!profile) return E_POINTER;
        *profile = give<INetFwProfile, ProfileObject>(method, type);
        return ok;
    }
};

// Start of the older interface chain: the manager gives the policy, the policy a profile, the
// profile its application list, and the list the entries. Each object is made on demand, and the
// state behind them is in firewall().
class MgrObject : public ComClass<INetFwMgr>
{
  public:
    MgrObject() : ComClass("INetFwMgr") {}

    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override
    {
        const char* method = "INetFwMgr::get_LocalPolicy";
        if (policy) *policy = nullptr;
        HRESULT ok;
        if (auto failure = enter(*this, method, {}, ok)) return *failure;
        if (!policy) return E_POINTER;
        *policy = give<INetFwPolicy, PolicyObject>(method);
        return ok;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) override
    {
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwMgr::get_CurrentProfileType", {}, ok)) return *failure;
        if (!type) return E_POINTER;
        *type = firewall().currentProfile;
        return ok;
    }
    HRESULT STDMETHODCALLTYPE RestoreDefaults() override
    {
        return unused(*this, "INetFwMgr::RestoreDefaults");
    }
    HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*,
                                            VARIANT*) override
    {
        return unused(*this, "INetFwMgr::IsPortAllowed");
    }
    HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override
    {
        return unused(*this, "INetFwMgr::IsIcmpTypeAllowed");
    }
};

// A view on one FwRule, with the same sharing as AppObject: a rule from RulesObject::Item edits
// the policy's record directly, a rule from the class factory edits a private one until Add copies
// it.
class RuleObject : public ComClass<INetFwRule>
{
  public:
    explicit RuleObject(std::shared_ptr<FwRule> rule) : ComClass("INetFwRule"), p_(*this, std::move(rule)) {}
    // A new rule object: not in the policy until INetFwRules::Add.
    RuleObject() : RuleObject(std::make_shared<FwRule>()) {}
    const FwRule& rule() { return p_.record(); }

// Makes the getter and setter for a text field that needs no check. #Property puts the property
// name into the logged method name, so Name gives "INetFwRule::get_Name" and
// "INetFwRule::put_Name", the strings a test uses to inject a result. LocalPorts and RemotePorts
// are written out by hand because their setters test the protocol.
#define WINSIM_RULE_TEXT(Property, field)                                                                    \
    HRESULT STDMETHODCALLTYPE get_##Property(BSTR* v) override                                               \
    {                                                                                                        \
        return p_.getText("INetFwRule::get_" #Property, &FwRule::field, v);                                  \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE put_##Property(BSTR v) override                                                \
    {                                                                                                        \
        return p_.putText("INetFwRule::put_" #Property, &FwRule::field, v);                                  \
    }
    WINSIM_RULE_TEXT(Name, name)
    WINSIM_RULE_TEXT(Description, description)
    WINSIM_RULE_TEXT(ApplicationName, applicationName)
    WINSIM_RULE_TEXT(ServiceName, serviceName)
    WINSIM_RULE_TEXT(LocalAddresses, localAddresses)
    WINSIM_RULE_TEXT(RemoteAddresses, remoteAddresses)
    WINSIM_RULE_TEXT(IcmpTypesAndCodes, icmpTypesAndCodes)
    WINSIM_RULE_TEXT(InterfaceTypes, interfaceTypes)
    WINSIM_RULE_TEXT(Grouping, grouping)
#undef WINSIM_RULE_TEXT

    // Ports belong to TCP and UDP: the protocol must be set before them.
    HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR* v) override
    {
        return p_.getText("INetFwRule::get_LocalPorts", &FwRule::localPorts, v);
    }
    HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR v) override
    {
        return putPorts("INetFwRule::put_LocalPorts", &FwRule::localPorts, v);
    }
    HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR* v) override
    {
        return p_.getText("INetFwRule::get_RemotePorts", &FwRule::remotePorts, v);
    }
    HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR v) override
    {
        return putPorts("INetFwRule::put_RemotePorts", &FwRule::remotePorts, v);
    }

    HRESULT STDMETHODCALLTYPE get_Protocol(LONG* v) override
    {
        return p_.get("INetFwRule::get_Protocol", &FwRule::protocol, v);
    }
    // Does not look at ports already stored: changing a rule from TCP to another protocol leaves
    // their text in the record.
    HRESULT STDMETHODCALLTYPE put_Protocol(LONG v) override
    {
        return p_.put("INetFwRule::put_Protocol", &FwRule::protocol, v);
    }
    HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION* v) override
    {
        return p_.get("INetFwRule::get_Direction", &FwRule::direction, v);
    }
    HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION v) override
    {
        return p_.put("INetFwRule::put_Direction", &FwRule::direction, v);
    }
    HRESULT STDMETHODCALLTYPE get_Profiles(LONG* v) override
    {
        return p_.get("INetFwRule::get_Profiles", &FwRule::profiles, v);
    }
    // A bit mask, so one rule can apply to several profiles. This differs from the application
    // lists, which are kept separately for each single NET_FW_PROFILE_TYPE. The mask is stored as
    // given.
    HRESULT STDMETHODCALLTYPE put_Profiles(LONG v) override
    {
        return p_.put("INetFwRule::put_Profiles", &FwRule::profiles, v);
    }
    HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION* v) override
    {
        return p_.get("INetFwRule::get_Action", &FwRule::action, v);
    }
    HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION v) override
    {
        return p_.put("INetFwRule::put_Action", &FwRule::action, v);
    }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* v) override
    {
        return p_.getFlag("INetFwRule::get_Enabled", &FwRule::enabled, v);
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL v) override
    {
        return p_.putFlag("INetFwRule::put_Enabled", &FwRule::enabled, v);
    }
    HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL* v) override
    {
        return p_.getFlag("INetFwRule::get_EdgeTraversal", &FwRule::edgeTraversal, v);
    }
    HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL v) override
    {
        return p_.putFlag("INetFwRule::put_EdgeTraversal", &FwRule::edgeTraversal, v);
    }
    HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT*) override
    {
        return unused(*this, "INetFwRule::get_Interfaces");
    }
    HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT) override
    {
        return unused(*this, "INetFwRule::put_Interfaces");
    }

  private:
    // Looks at the protocol the record has now, so a caller has to call put_Protocol first. TCP is
    // 6 and UDP is 17; with 1, which is ICMP, the ports stay as they were and the result is
    // E_INVALIDARG.
    HRESULT putPorts(const char* method, std::wstring FwRule::*field, BSTR v)
    {
        LONG protocol = p_.record().protocol;
        if (protocol != NET_FW_IP_PROTOCOL_TCP && protocol != NET_FW_IP_PROTOCOL_UDP)
        {
            // enter runs here just for the refused case, because putText calls it on the normal
            // path. Moving it above the test would log each accepted call twice.
            HRESULT ok;
            if (auto failure = enter(*this, method, {com().bstrText(v)}, ok)) return *failure;
            return E_INVALIDARG;
        }
        return p_.putText(method, field, v);
    }
    Properties<FwRule> p_;
};

// Works on one rule list for the whole policy, without a split by profile. Names need not be
// unique, and they are compared exactly, including case, unlike the program paths of the
// application list.
class RulesObject : public ComClass<INetFwRules>
{
  public:
    RulesObject() : ComClass("INetFwRules") {}

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwRules::get_Count", {}, ok)) return *failure;
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(firewall().rules.size());
        return ok;
    }
    HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) override
    {
        // Null for a null argument or for a rule object of another implementation; both are logged
        // as "(foreign)" and refused.
        auto* ours = dynamic_cast<RuleObject*>(rule);
        HRESULT ok;
        if (auto failure =
                enter(*this, "INetFwRules::Add", {ours ? text(ours->rule().name.c_str()) : "(foreign)"}, ok))
            return *failure;
        // A name is the one thing a rule must have. The remaining fields go in as they are,
        // including those the caller did not set.
        if (!ours || ours->rule().name.empty()) return E_INVALIDARG;
        // Added as a copy, beside any rule of the same name.
        firewall().rules.push_back(std::make_shared<FwRule>(ours->rule()));
        return ok;
    }
    HRESULT STDMETHODCALLTYPE Remove(BSTR name) override
    {
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwRules::Remove", {com().bstrText(name)}, ok)) return *failure;
        // A rule that does not exist: no effect, and success.
        auto& rules = firewall().rules;
        // Finds the first rule of that name and leaves the rest. If "Web" was added twice, one
        // Remove leaves one "Web" behind, so a caller that wants the name gone has to repeat the
        // call.
        auto it =
            std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r->name == wide(name); });
        if (it != rules.end()) rules.erase(it);
        return ok;
    }
    HRESULT STDMETHODCALLTYPE Item(BSTR name, INetFwRule** rule) override
    {
        const char* method = "INetFwRules::Item";
        if (rule) *rule = nullptr;
        HRESULT ok;
        if (auto failure = enter(*this, method, {com().bstrText(name)}, ok)) return *failure;
        if (!rule) return E_POINTER;
        // With several rules of one name the first added is returned, the same one Remove would
        // take. The object shares the listed record, so its setters change the policy without
        // another Add.
        for (const auto& entry : firewall().rules)
            if (entry->name == wide(name))
            {
                *rule = give<INetFwRule, RuleObject>(method, entry);
                return ok;
            }
        return kNotFound;
    }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override
    {
        return unused(*this, "INetFwRules::get__NewEnum");
    }
};

// Start of the newer interface chain, which leads from the policy to the rules and from there to
// single rules. It uses the model's rules and the mask of current profile types, not the
// application lists of the older chain.
class Policy2Object : public ComClass<INetFwPolicy2>
{
  public:
    Policy2Object() : ComClass("INetFwPolicy2") {}

    // Reports currentProfileTypes, a field separate from the currentProfile that the older
    // interfaces read. A test that switches profiles has to set both to keep the two chains in
    // agreement.
    HRESULT STDMETHODCALLTYPE get_CurrentProfileTypes(LONG* mask) override
    {
        HRESULT ok;
        if (auto failure = enter(*this, "INetFwPolicy2::get_CurrentProfileTypes", {}, ok)) return *failure;
        if (!mask) return E_POINTER;
        *mask = firewall().currentProfileTypes;
        return ok;
    }
    HRESULT STDMETHODCALLTYPE get_Rules(INetFwRules** rules) override
    {
        const char* method = "INetFwPolicy2::get_Rules";
        if (rules) *rules = nullptr;
        HRESULT ok;
        if (auto failure = enter(*this, method, {}, ok)) return *failure;
        if (!rules) return E_POINTER;
        *rules = give<INetFwRules, RulesObject>(method);
        return ok;
    }
// Takes the method name and then the parameter types without names, since the arguments are not
// used. A method without parameters is given void, which is valid as an empty parameter list.
#define WINSIM_POLICY2_UNUSED(Method, ...)                                                                   \
    HRESULT STDMETHODCALLTYPE Method(__VA_ARGS__) override                                                   \
    {                                                                                                        \
        return unused(*this, "INetFwPolicy2::" #Method);                                                     \
    }
    WINSIM_POLICY2_UNUSED(get_FirewallEnabled, NET_FW_PROFILE_TYPE2, VARIANT_BOOL*)
    WINSIM_POLICY2_UNUSED(put_FirewallEnabled, NET_FW_PROFILE_TYPE2, VARIANT_BOOL)
    WINSIM_POLICY2_UNUSED(get_ExcludedInterfaces, NET_FW_PROFILE_TYPE2, VARIANT*)
    WINSIM_POLICY2_UNUSED(put_ExcludedInterfaces, NET_FW_PROFILE_TYPE2, VARIANT)
    WINSIM_POLICY2_UNUSED(get_BlockAllInboundTraffic, NET_FW_PROFILE_TYPE2, VARIANT_BOOL*)
    WINSIM_POLICY2_UNUSED(put_BlockAllInboundTraffic, NET_FW_PROFILE_TYPE2, VARIANT_BOOL)
    WINSIM_POLICY2_UNUSED(get_NotificationsDisabled, NET_FW_PROFILE_TYPE2, VARIANT_BOOL*)
    WINSIM_POLICY2_UNUSED(put_NotificationsDisabled, NET_FW_PROFILE_TYPE2, VARIANT_BOOL)
    WINSIM_POLICY2_UNUSED(get_UnicastResponsesToMulticastBroadcastDisabled, NET_FW_PROFILE_TYPE2,
                          VARIANT_BOOL*)
    WINSIM_POLICY2_UNUSED(put_UnicastResponsesToMulticastBroadcastDisabled, NET_FW_PROFILE_TYPE2,
                          VARIANT_BOOL)
    WINSIM_POLICY2_UNUSED(get_ServiceRestriction, INetFwServiceRestriction**)
    WINSIM_POLICY2_UNUSED(EnableRuleGroup, LONG, BSTR, VARIANT_BOOL)
    WINSIM_POLICY2_UNUSED(IsRuleGroupEnabled, LONG, BSTR, VARIANT_BOOL*)
    WINSIM_POLICY2_UNUSED(RestoreLocalFirewallDefaults, void)
    WINSIM_POLICY2_UNUSED(get_DefaultInboundAction, NET_FW_PROFILE_TYPE2, NET_FW_ACTION*)
    WINSIM_POLICY2_UNUSED(put_DefaultInboundAction, NET_FW_PROFILE_TYPE2, NET_FW_ACTION)
    WINSIM_POLICY2_UNUSED(get_DefaultOutboundAction, NET_FW_PROFILE_TYPE2, NET_FW_ACTION*)
    WINSIM_POLICY2_UNUSED(put_DefaultOutboundAction, NET_FW_PROFILE_TYPE2, NET_FW_ACTION)
    WINSIM_POLICY2_UNUSED(get_IsRuleGroupCurrentlyEnabled, BSTR, VARIANT_BOOL*)
    WINSIM_POLICY2_UNUSED(get_LocalPolicyModifyState, NET_FW_MODIFY_STATE*)
#undef WINSIM_POLICY2_UNUSED
};
} // namespace

// Registers the four classes a caller can create by class id; the other objects are reached
// through their getters. The lambdas capture nothing and call com() when an object is made, so
// they do not depend on c after this function returns. The order of the calls does not matter to
// the code here.
void installFirewallClasses(Com& c)
{
    c.registerClass(CLSID_NetFwMgr, "NetFwMgr", [] { return com().make<MgrObject>(); });
    c.registerClass(CLSID_NetFwAuthorizedApplication, "NetFwAuthorizedApplication",
                    [] { return com().make<AppObject>(); });
    c.registerClass(CLSID_NetFwPolicy2, "NetFwPolicy2", [] { return com().make<Policy2Object>(); });
    c.registerClass(CLSID_NetFwRule, "NetFwRule", [] { return com().make<RuleObject>(); });
    c.registerInterface(IID_INetFwMgr, "INetFwMgr");
    c.registerInterface(IID_INetFwPolicy, "INetFwPolicy");
    c.registerInterface(IID_INetFwProfile, "INetFwProfile");
    c.registerInterface(IID_INetFwAuthorizedApplications, "INetFwAuthorizedApplications");
    c.registerInterface(IID_INetFwAuthorizedApplication, "INetFwAuthorizedApplication");
    c.registerInterface(IID_INetFwPolicy2, "INetFwPolicy2");
    c.registerInterface(IID_INetFwRules, "INetFwRules");
    c.registerInterface(IID_INetFwRule, "INetFwRule");
}

// --- the model ---
Firewall& firewall()
{
    return model<Firewall>();
}

// Adds to the list without looking for an entry of the same path, unlike the simulated Add, so a
// test can set up duplicates. The returned reference stays good while the list grows, because each
// record has its own allocation, but not after the last owner of the record lets go of it.
FwApp& Firewall::addApplication(const std::wstring& imageFileName, const std::wstring& name, bool enabled,
                                NET_FW_PROFILE_TYPE profile)
{
    auto app = std::make_shared<FwApp>();
    app->imageFileName = imageFileName;
    app->name = name;
    app->enabled = enabled;
    applications[profile].push_back(app);
    return *app;
}

// Uses find because the index operator would insert an empty list and cannot be used in a const
// method. The result is the live record, not a copy, and still belongs to the list. Null means
// that the profile or the program is not there.
FwApp* Firewall::application(const std::wstring& imageFileName, NET_FW_PROFILE_TYPE profile) const
{
    auto list = applications.find(profile);
    if (list == applications.end()) return nullptr;
    for (const auto& app : list->second)
        if (samePath(app->imageFileName, imageFileName)) return app.get();
    return nullptr;
}

// A profile without a list counts as 0, the same as one whose list is empty.
size_t Firewall::applicationCount(NET_FW_PROFILE_TYPE profile) const
{
    auto list = applications.find(profile);
    return list == applications.end() ? 0 : list->second.size();
}

// Puts the rule in the policy at once and sets just the name, so the test fills in the other
// fields through the returned reference. Adding a name twice gives two rules.
FwRule& Firewall::addRule(const std::wstring& name)
{
    rules.push_back(std::make_shared<FwRule>());
    rules.back()->name = name;
    return *rules.back();
}

// Matches exactly and returns the first hit, the same choice Item makes, so a test sees the record
// the code under test would get.
FwRule* Firewall::rule(const std::wstring& name) const
{
    for (const auto& r : rules)
        if (r->name == name) return r.get();
    return nullptr;
}

// Shows duplicates, which rule() cannot: after two adds of one name this gives 2 while rule()
// still returns the first.
size_t Firewall::ruleCount(const std::wstring& name) const
{
    return std::count_if(rules.begin(), rules.end(), [&](const auto& r) { return r->name == name; });
}

void Firewall::describe(std::ostream& out) const
{
    out << "  current profile " << currentProfile << ", current profile types " << hex(currentProfileTypes)
        << "\n";
    // Prints each application with the number of its profile in brackets, since the same program
    // may be listed under more than one profile.
    for (const auto& [profile, list] : applications)
        for (const auto& app : list)
            out << "  app [" << profile << "] '" << text(app->imageFileName.c_str()) << "' '"
                << text(app->name.c_str()) << "' " << (app->enabled ? "enabled" : "disabled") << "\n";
    for (const auto& r : rules)
        out << "  rule '" << text(r->name.c_str()) << "' app '" << text(r->applicationName.c_str())
            << "' protocol " << r->protocol << " ports '" << text(r->localPorts.c_str()) << "' profiles "
            << hex(r->profiles) << " dir " << r->direction << " action " << r->action
            << (r->enabled ? " enabled" : " disabled") << "\n";
}
} // namespace winsim
