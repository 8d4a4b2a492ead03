#include "services/account_picker.h"

#include "framework/com_support.h"
#include "framework/export_boundary.h"
#include "framework/property.h"
#include "framework/text.h"
#include "framework/unique_any.h"
#include "services/dyn_array.h"

#include <objbase.h>
#include <objidl.h>
#include <objsel.h>
#include <ole2.h>
#include <optional>

// Not every SDK's picker header knows the service-account bits.
#ifndef DSOP_FILTER_SERVICE_ACCOUNTS
#define DSOP_FILTER_SERVICE_ACCOUNTS 0x00001000
#endif
#ifndef DSOP_SCOPE_FLAG_DEFAULT_FILTER_SERVICE_ACCOUNTS
#define DSOP_SCOPE_FLAG_DEFAULT_FILTER_SERVICE_ACCOUNTS 0x00000400
#endif

namespace velmora
{
namespace
{
// The umlaut is a single Windows-1252 byte. The escape ends after E4 because the next letter, h,
// is no hexadecimal digit.
constexpr char kCaption[] = "Benutzer ausw\xE4hlen";
constexpr char kErrorFormat[] = "%s  (0x%08lX)";
constexpr size_t kErrorTextChars = 1024;
// The registered name behind the SDK macro of the same spelling, as narrow text for
// RegisterClipboardFormatA.
constexpr char kSelectionFormat[] = "CFSTR_DSOP_DS_SELECTION_LIST";
constexpr WCHAR kSidAttribute[] = L"objectSID";
constexpr WCHAR kBuiltinDomain[] = L"BUILTIN";
constexpr DWORD kNameChars = 256;
constexpr int kPropertyValueBytes = 256;

// Ties one of the picker's own bits to the system flags it stands for; the value may combine
// several flags.
struct BitMapping
{
    DWORD bit;
    DWORD value;
};

constexpr BitMapping kScopeTypes[] = {
    {kLocationLocalComputer, DSOP_SCOPE_TYPE_TARGET_COMPUTER},
    {kLocationJoinedDomain, DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN | DSOP_SCOPE_TYPE_DOWNLEVEL_JOINED_DOMAIN},
    {kLocationEnterpriseDomain, DSOP_SCOPE_TYPE_ENTERPRISE_DOMAIN},
    {kLocationGlobalCatalog, DSOP_SCOPE_TYPE_GLOBAL_CATALOG},
    {kLocationExternalDomains,
     DSOP_SCOPE_TYPE_EXTERNAL_UPLEVEL_DOMAIN | DSOP_SCOPE_TYPE_EXTERNAL_DOWNLEVEL_DOMAIN},
    {kLocationWorkgroup, DSOP_SCOPE_TYPE_WORKGROUP},
    {kLocationUserEntered,
     DSOP_SCOPE_TYPE_USER_ENTERED_UPLEVEL_SCOPE | DSOP_SCOPE_TYPE_USER_ENTERED_DOWNLEVEL_SCOPE},
};

constexpr BitMapping kUplevelFilters[] = {
    {kObjectUsers, DSOP_FILTER_USERS},
    {kObjectGroups, DSOP_FILTER_UNIVERSAL_GROUPS_DL | DSOP_FILTER_UNIVERSAL_GROUPS_SE |
                        DSOP_FILTER_GLOBAL_GROUPS_DL | DSOP_FILTER_GLOBAL_GROUPS_SE |
                        DSOP_FILTER_DOMAIN_LOCAL_GROUPS_DL | DSOP_FILTER_DOMAIN_LOCAL_GROUPS_SE},
    {kObjectComputers, DSOP_FILTER_COMPUTERS},
    {kObjectContacts, DSOP_FILTER_CONTACTS},
    {kObjectServiceAccounts, DSOP_FILTER_SERVICE_ACCOUNTS},
    {kObjectBuiltinGroups, DSOP_FILTER_BUILTIN_GROUPS},
    {kObjectWellKnownPrincipals, DSOP_FILTER_WELL_KNOWN_PRINCIPALS},
};

// Contacts and service accounts have no row and add nothing here. Built-in groups have none
// either, because DownlevelFilterFor handles them by an exclusion flag.
constexpr BitMapping kDownlevelFilters[] = {
    {kObjectUsers, DSOP_DOWNLEVEL_FILTER_USERS},
    {kObjectGroups, DSOP_DOWNLEVEL_FILTER_LOCAL_GROUPS | DSOP_DOWNLEVEL_FILTER_GLOBAL_GROUPS},
    {kObjectComputers, DSOP_DOWNLEVEL_FILTER_COMPUTERS},
    {kObjectWellKnownPrincipals, DSOP_DOWNLEVEL_FILTER_ALL_WELLKNOWN_SIDS},
};

// Built-in groups share the flag of groups, and well-known principals that of users, so either bit
// of such a pair ticks the same kind.
constexpr BitMapping kDefaultFilterFlags[] = {
    {kObjectUsers, DSOP_SCOPE_FLAG_DEFAULT_FILTER_USERS},
    {kObjectGroups, DSOP_SCOPE_FLAG_DEFAULT_FILTER_GROUPS},
    {kObjectComputers, DSOP_SCOPE_FLAG_DEFAULT_FILTER_COMPUTERS},
    {kObjectContacts, DSOP_SCOPE_FLAG_DEFAULT_FILTER_CONTACTS},
    {kObjectServiceAccounts, DSOP_SCOPE_FLAG_DEFAULT_FILTER_SERVICE_ACCOUNTS},
    {kObjectBuiltinGroups, DSOP_SCOPE_FLAG_DEFAULT_FILTER_GROUPS},
    {kObjectWellKnownPrincipals, DSOP_SCOPE_FLAG_DEFAULT_FILTER_USERS},
};

// Combines the values of all rows whose bit is set; bits without a row are ignored. With
// kScopeTypes, 0x21 matches the rows 0x01 and 0x20 and gives the target-computer and workgroup
// scopes.
template <size_t N> DWORD MapBits(DWORD bits, const BitMapping (&table)[N])
{
    DWORD value = 0;
    for (const BitMapping& row : table)
        if (bits & row.bit) value |= row.value;
    return value;
}

// Raises failures only. S_FALSE passes, which is why Show still compares the dialog's result with
// S_OK.
void CheckHr(HRESULT hr)
{
    if (FAILED(hr)) RaiseComError(hr);
}

using ScopeRecords = CDynArray<DSOP_SCOPE_INIT_INFO, const DSOP_SCOPE_INIT_INFO&>;

// Builds one scope entry. The same uplevel filter serves native and mixed mode domains, and fields
// not set here stay zero.
DSOP_SCOPE_INIT_INFO ScopeRecord(DWORD scopeTypes, DWORD scopeFlags, DWORD uplevel, DWORD downlevel)
{
    DSOP_SCOPE_INIT_INFO record = {};
    record.cbSize = sizeof(DSOP_SCOPE_INIT_INFO);
    record.flType = scopeTypes;
    record.flScope = scopeFlags;
    record.FilterFlags.Uplevel.flBothModes = uplevel;
    record.FilterFlags.flDownlevel = downlevel;
    return record;
}

// The account name of a SID: "DOMAIN\name", or ".\name" for built-in and domain-less accounts.
// Leaves `account` empty when the SID does not resolve.
void NameOfSid(PSID sid, WCHAR* account, size_t accountChars)
{
    WCHAR name[kNameChars] = {};
    WCHAR domain[kNameChars] = {};
    DWORD nameChars = kNameChars;
    DWORD domainChars = kNameChars;
    SID_NAME_USE use;
    // The lengths go in as buffer sizes in characters. A name or domain that does not fit makes
    // the lookup fail, and the account is then left as it was.
    if (!LookupAccountSidW(nullptr, sid, name, &nameChars, domain, &domainChars, &use)) return;
    // "CORP" and "svc" give "CORP\svc"; "BUILTIN" and "Users" give ".\Users".
    if (domain[0] && lstrcmpiW(domain, kBuiltinDomain) != 0)
        FormatWideBounded(account, accountChars, L"%ls\\%ls", domain, name);
    else
        FormatWideBounded(account, accountChars, L".\\%ls", name);
}

// The byte count of a one-dimensional byte array, or 0 when the value is no such array.
ULONG ByteArrayLength(const VARIANT* value)
{
    if (!value || value->vt != (VT_ARRAY | VT_UI1) || !value->parray) return 0;
    const SAFEARRAY* array = value->parray;
    if (array->cDims != 1 || array->cbElements != 1) return 0;
    return array->rgsabound[0].cElements;
}

// Whether the array's bytes are a whole SID: the picker hands back whatever the directory holds.
bool HoldsSid(PSID sid, ULONG length)
{
    constexpr ULONG kSidHeaderBytes = 8; // revision, count, authority: what the SID calls read first
    return length >= kSidHeaderBytes && IsValidSid(sid) && GetLengthSid(sid) <= length;
}

// The first selection's account name; the dialog allows one selection only.
void ReadFirstSelection(const DS_SELECTION_LIST* list, WCHAR* account, size_t accountChars)
{
    if (list->cItems < 1 || list->cFetchedAttributes < 1) return;
    const VARIANT* value = list->aDsSelection[0].pvarFetchedAttributes;
    ULONG length = ByteArrayLength(value);
    if (!length) return;
    void* sid = nullptr;
    if (FAILED(SafeArrayAccessData(value->parray, &sid))) return;
    if (HoldsSid(static_cast<PSID>(sid), length)) NameOfSid(static_cast<PSID>(sid), account, accountChars);
    SafeArrayUnaccessData(value->parray);
}

// The computer's domain information, freed on every way out.
void FreeDomainInfo(PBYTE info)
{
    DsRoleFreeMemory(info);
}
using DomainInfo = UniqueAny<PBYTE, FreeDomainInfo>;

DWORD QueryDomain(DomainInfo& domain)
{
    return DsRoleGetPrimaryDomainInformation(nullptr, DsRolePrimaryDomainInfoBasic, domain.put());
}

const DSROLE_PRIMARY_DOMAIN_INFO_BASIC* BasicInfo(const DomainInfo& domain)
{
    return reinterpret_cast<const DSROLE_PRIMARY_DOMAIN_INFO_BASIC*>(domain.get());
}

// The picker's selection data: released once it was handed out, on every way out.
class StgMedium
{
  public:
    StgMedium() = default;
    StgMedium(const StgMedium&) = delete;
    StgMedium& operator=(const StgMedium&) = delete;
    ~StgMedium()
    {
        if (medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
    }
    STGMEDIUM* put() { return &medium_; }
    HGLOBAL global() const { return medium_.hGlobal; }

  private:
    STGMEDIUM medium_ = {};
};

void UnlockGlobal(HGLOBAL global)
{
    GlobalUnlock(global);
}
// A locked global block, unlocked before the medium that holds it is released.
using GlobalLockHeld = UniqueAny<HGLOBAL, UnlockGlobal>;
} // namespace

DWORD ScopeTypesFor(DWORD locations)
{
    return MapBits(locations, kScopeTypes);
}

DWORD UplevelFilterFor(DWORD objectTypes, bool advancedView)
{
    return MapBits(objectTypes, kUplevelFilters) | (advancedView ? DSOP_FILTER_INCLUDE_ADVANCED_VIEW : 0);
}

// Built-in groups work in reverse here: leaving their bit out adds a flag. The setup's types,
// 0x41, give users, all well-known SIDs and the exclusion of built-in groups.
DWORD DownlevelFilterFor(DWORD objectTypes)
{
    DWORD filter = MapBits(objectTypes, kDownlevelFilters);
    if (!(objectTypes & kObjectBuiltinGroups)) filter |= DSOP_DOWNLEVEL_FILTER_EXCLUDE_BUILTIN_GROUPS;
    return filter;
}

DWORD DefaultFilterFlagsFor(DWORD objectTypes)
{
    return MapBits(objectTypes, kDefaultFilterFlags);
}

void CUserAccountPicker::UseSetupSettings(const DSROLE_PRIMARY_DOMAIN_INFO_BASIC* domain)
{
    // No answer block counts as a domain member: the wider choice.
    bool workgroup = domain && !domain->DomainNameDns;
    // 0x7F is the sum of the seven location bits, 0x01 to 0x40.
    allowedLocations = workgroup ? kLocationLocalComputer | kLocationWorkgroup : 0x7F;
    defaultLocations = workgroup ? kLocationLocalComputer : kLocationGlobalCatalog;
    allowedObjectTypes = kObjectUsers | kObjectWellKnownPrincipals;
    defaultObjectTypes = kObjectUsers;
    advancedView = FALSE;
    multipleSelection = FALSE;
}

int CUserAccountPicker::Show(HWND owner, const InstallLog& log)
{
    chosenAccount_[0] = 0;
    owner_ = owner;
    if (!IsWindow(owner_))
    {
        owner_ = GetActiveWindow();
        if (!owner_) owner_ = GetForegroundWindow();
    }

    // Declared outside the handler: the interfaces go before the apartment is left, after any report.
    std::optional<ApartmentMembership> apartment;
    ComPtr<IDsObjectPicker> picker;
    ComPtr<IDataObject> selections;
    int result = 0;
    try
    {
        apartment.emplace(COINIT_APARTMENTTHREADED);
        CheckHr(CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER, IID_IDsObjectPicker,
                                 reinterpret_cast<void**>(picker.put())));
        if (!picker.get()) RaiseComError(E_INVALIDARG);

        DWORD defaultFilter = DefaultFilterFlagsFor(defaultObjectTypes);
        DWORD uplevel = UplevelFilterFor(allowedObjectTypes, advancedView != FALSE);
        DWORD downlevel = DownlevelFilterFor(allowedObjectTypes);
        ScopeRecords scopes;
        if (DWORD starting = ScopeTypesFor(defaultLocations))
            scopes.Add(
                ScopeRecord(starting, defaultFilter | DSOP_SCOPE_FLAG_STARTING_SCOPE, uplevel, downlevel));
        if (DWORD others = ScopeTypesFor(allowedLocations & ~defaultLocations))
            scopes.Add(ScopeRecord(others, defaultFilter, uplevel, downlevel));

        PCWSTR attributes[] = {kSidAttribute};
        DSOP_INIT_INFO init = {};
        init.cbSize = sizeof(DSOP_INIT_INFO);
        init.pwzTargetComputer = nullptr;
        init.cDsScopeInfos = static_cast<ULONG>(scopes.GetSize());
        init.aDsScopeInfos = scopes.GetData();
        init.flOptions = multipleSelection ? DSOP_FLAG_MULTISELECT : 0;
        init.cAttributesToFetch = 1;
        init.apwzAttributeNames = attributes;
        HRESULT hr = picker->Initialize(&init);
        scopes.RemoveAll();
        CheckHr(hr);

        hr = picker->InvokeDialog(owner_, selections.put());
        CheckHr(hr);
        if (hr != S_OK) return 0; // cancelled
        if (!selections.get()) RaiseComError(E_INVALIDARG);

        FORMATETC format = {static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kSelectionFormat)), nullptr,
                            DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        StgMedium medium;
        CheckHr(selections->GetData(&format, medium.put()));
        auto* list = static_cast<const DS_SELECTION_LIST*>(GlobalLock(medium.global()));
        if (!list) RaiseComError(E_POINTER);
        GlobalLockHeld lock(medium.global());
        ReadFirstSelection(list, chosenAccount_, kChosenAccountChars);
        result = 1;
    }
    catch (const _com_error& error)
    {
        LogHresult(log, "object picker", error.Error());
        ReportComError(error);
        result = 0;
    }
    return result;
}

void CUserAccountPicker::ReportComError(const _com_error& error) const
{
    char text[kErrorTextChars];
    // A system text too long for the box gives way to the short fallback form.
    if (!FormatBounded(text, sizeof text, kErrorFormat, error.ErrorMessage(),
                       static_cast<unsigned long>(error.Error())))
        FormatBounded(text, sizeof text, "Unknown error 0x%0lX  (0x%08lX)",
                      static_cast<unsigned long>(error.Error()), static_cast<unsigned long>(error.Error()));
    MessageBoxA(owner_, text, kCaption, MB_OK);
}

namespace
{
BOOL SelectUserAccount(HWND owner, char* buffer, int size, const InstallLog& log)
{
    DomainInfo domain;
    if (DWORD error = QueryDomain(domain))
    {
        LogFailure(log, "DsRoleGetPrimaryDomainInformation", error);
        return FALSE;
    }
    CUserAccountPicker picker;
    picker.UseSetupSettings(BasicInfo(domain));
    // A cancelled dialog is the user's answer, not a failure.
    if (!picker.Show(owner, log)) return FALSE;
    if (!picker.ChosenAccount()[0])
    {
        LogLine(log, "object picker gave no account name");
        return FALSE;
    }
    // A name that does not fit with its terminator is no result: nothing cut or unterminated is handed back.
    if (!buffer || size <= 0)
    {
        LogRejected(log, "buffer", buffer ? "size not positive" : "null pointer");
        return FALSE;
    }
    if (!WideCharToMultiByte(CP_ACP, 0, picker.ChosenAccount(), -1, buffer, size, nullptr, nullptr))
    {
        LogFailure(log, "WideCharToMultiByte", GetLastError());
        buffer[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

UINT SelectUserAccountIntoProperty(const InstallLog& log)
{
    PropertyValue target;
    if (UINT read = ReadProperty(log, kCustomActionData, target)) return read;
    DomainInfo domain;
    if (DWORD error = QueryDomain(domain))
    {
        LogFailure(log, "DsRoleGetPrimaryDomainInformation", error);
        return error;
    }
    CUserAccountPicker picker;
    picker.UseSetupSettings(BasicInfo(domain));
    if (!picker.Show(nullptr, log) || !picker.ChosenAccount()[0]) return ERROR_SUCCESS;
    // At most 255 bytes into the zero-filled buffer: the text stays terminated.
    char account[kPropertyValueBytes] = {};
    WideCharToMultiByte(CP_ACP, 0, picker.ChosenAccount(), -1, account, kPropertyValueBytes - 1, nullptr,
                        nullptr);
    return WriteProperty(log, target.c_str(), account);
}
} // namespace
} // namespace velmora

VELMORA_EXPORT BOOL WINAPI QVTSelectUserAccount(HWND owner, char* buffer, int size)
{
    return velmora::GuardExport<BOOL>(FALSE, velmora::SelectUserAccount, owner, buffer, size,
                                      velmora::DebugTrace("QVTSelectUserAccount"));
}

VELMORA_EXPORT UINT WINAPI SelectUserAccountExt(MSIHANDLE session)
{
    return velmora::RunSessionAction(session, "SelectUserAccountExt", velmora::SelectUserAccountIntoProperty);
}
