// The local security policy (LsaOpenPolicy and the account rights) and account-name lookup.
#include "winsim/lsa.h"

#include "winsim/codepage.h"

#include <cstring>
#include <stdexcept>

using namespace winsim;

namespace
{
// LsaOpenPolicy, policyAccess and LsaClose must all pass this same tag: it is what tells a policy
// handle from a handle of another kind.
constexpr char kPolicyKind[] = "lsa.policy";
// The tag that pairs the block allocated by LsaEnumerateAccountRights with its release in
// LsaFreeMemory.
constexpr char kLsaMemory[] = "LsaMemory";
#if defined(__SANITIZE_ADDRESS__)
// Decides in LsaEnumerateAccountRights whether a returned list gets an extra entry behind the
// counted ones.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Folds ASCII and the Latin-1 letters 0xE0 to 0xFE, so 0xE4 becomes 0xC4. 0xF7 is the division
// sign and has no capital, and 0xFF stays because its capital does not lie 0x20 below it. Letters
// beyond Latin-1 must match exactly.
wchar_t foldCase(wchar_t c)
{
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    return c;
}

// The length test comes first because the loop indexes b by the size of a.
bool equalNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

// The loop ends only because decodeAnsi moves p past the bytes it has read, which may be more than
// one per character. s must not be null, as strlen reads it at once.
std::wstring widen(const char* s)
{
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* end = p + std::strlen(s);
    while (p < end)
        out += static_cast<wchar_t>(decodeAnsi(p, end));
    return out;
}

// A character that the ANSI code page cannot express becomes "?", so the result need not convert
// back to the same text.
std::string narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
    {
        std::string bytes = encodeAnsi(static_cast<unsigned long>(c));
        out += bytes.empty() ? "?" : bytes;
    }
    return out;
}

// Length counts bytes and no terminator is needed: Length 38 gives the 19 characters of
// "SeServiceLogonRight". An odd Length is rounded down here, so a caller that cares must test it,
// as LsaAddAccountRights does.
std::wstring countedText(const LSA_UNICODE_STRING& s)
{
    if (!s.Buffer) return {};
    return std::wstring(s.Buffer, s.Length / sizeof(WCHAR));
}

// Keeps only the low 32 bits, so in a 64-bit build the logged number is not the full pointer.
std::string ptr(const void* p)
{
    return hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)));
}

// The access a policy handle was opened with, or nothing when the value is no policy handle.
ACCESS_MASK* policyAccess(LSA_HANDLE handle)
{
    return handleAs<ACCESS_MASK>(reinterpret_cast<uintptr_t>(handle), kPolicyKind);
}
} // namespace

namespace winsim
{
// The size in bytes, or 0 for a null pointer or a header that is not valid; callers use that 0 as
// their validity test. Five sub-authorities give 8 + 4 * 5 = 28. Only the first two bytes are
// read, so the memory behind them must really be as long as the header claims.
size_t sidLength(const void* sid)
{
    if (!sid) return 0;
    const BYTE* b = static_cast<const BYTE*>(sid);
    if (b[0] != 1 || b[1] > 15) return 0; // revision 1, at most 15 sub-authorities
    return 8 + 4u * b[1];
}

std::string sidText(const void* sid)
{
    size_t length = sidLength(sid);
    if (!length) return "(no SID)";
    const BYTE* b = static_cast<const BYTE*>(sid);
    // The identifier authority is six bytes with the highest first, unlike the sub-authorities,
    // which are in machine order.
    unsigned long long authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | b[i];
    std::string out = "S-1-" + std::to_string(authority);
    for (int i = 0; i < b[1]; ++i)
    {
        DWORD sub;
        // Copied instead of read through a DWORD pointer because the caller's SID may lie at an
        // unaligned address.
        std::memcpy(&sub, b + 8 + 4 * i, 4);
        out += "-" + std::to_string(sub);
    }
    return out;
}

// Builds the account's SID from its domain and the running nextRid_. The account starts without
// rights, so LsaEnumerateAccountRights finds no object for it until one is added.
Account& Lsa::addAccount(std::wstring domain, std::wstring name, SID_NAME_USE use)
{
    // BUILTIN accounts get two sub-authorities, others five. With nextRid_ at 1000, a BUILTIN
    // account becomes S-1-5-32-1500, and an account of another domain added next becomes
    // S-1-5-21-1111-2222-3333-1001. Both forms draw on one counter, so no two accounts added here
    // share a number.
    std::vector<DWORD> subs = equalNoCase(domain, L"BUILTIN")
                                  ? std::vector<DWORD>{32, 500 + nextRid_}
                                  : std::vector<DWORD>{21, 1111, 2222, 3333, nextRid_};
    ++nextRid_;
    Account account;
    account.domain = std::move(domain);
    account.name = std::move(name);
    account.use = use;
    // Revision, sub-authority count and the six authority bytes. The count must match the values
    // appended below, because sidLength derives the size from it and findBySid compares that size
    // with the stored one.
    account.sid = {1, static_cast<BYTE>(subs.size()), 0, 0, 0, 0, 0, 5};
    for (DWORD sub : subs)
    {
        BYTE bytes[4];
        std::memcpy(bytes, &sub, 4);
        account.sid.insert(account.sid.end(), bytes, bytes + 4);
    }
    accounts.push_back(std::move(account));
    return accounts.back();
}

// Without a backslash the name is sought in every domain and the account added first wins. With
// one, the text is split at the first backslash and both parts must match, ignoring case. Null
// means no match.
Account* Lsa::findByName(const std::wstring& text)
{
    size_t slash = text.find(L'\\');
    for (Account& a : accounts)
    {
        if (slash == std::wstring::npos
                ? equalNoCase(a.name, text)
                : equalNoCase(a.domain, text.substr(0, slash)) && equalNoCase(a.name, text.substr(slash + 1)))
            return &a;
    }
    return nullptr;
}

Account* Lsa::findByAnsiName(const char* text)
{
    return text ? findByName(widen(text)) : nullptr;
}

// Sizes are compared before the bytes, so memcmp never runs past a stored SID. A SID with an
// invalid header matches nothing.
Account* Lsa::findBySid(const void* sid)
{
    size_t length = sidLength(sid);
    if (!length) return nullptr;
    for (Account& a : accounts)
        if (a.sid.size() == length && std::memcmp(a.sid.data(), sid, length) == 0) return &a;
    return nullptr;
}

// For callers that rely on the account being there: a missing one throws instead of giving null,
// and the message names it.
Account& Lsa::account(const std::wstring& text)
{
    Account* a = findByName(text);
    if (!a) throw std::logic_error("no simulated account " + narrow(text));
    return *a;
}

void Lsa::describe(std::ostream& out) const
{
    out << "  LsaOpenPolicy answers " << hex(static_cast<DWORD>(openStatus)) << "\n";
    for (const Account& a : accounts)
    {
        out << "  " << narrow(a.domain) << "\\" << narrow(a.name) << " " << sidText(a.sid.data()) << ":";
        for (const auto& r : a.rights)
            out << " " << narrow(r);
        out << "\n";
    }
}
} // namespace winsim

extern "C" NTSTATUS NTAPI LsaOpenPolicy(PLSA_UNICODE_STRING SystemName,
                                        PLSA_OBJECT_ATTRIBUTES ObjectAttributes, ACCESS_MASK DesiredAccess,
                                        PLSA_HANDLE PolicyHandle)
{
    // Logged as Length/MaximumLength and then the text, so a log shows wrong byte counts as well
    // as a wrong name.
    std::string system = SystemName ? std::to_string(SystemName->Length) + "/" +
                                          std::to_string(SystemName->MaximumLength) + " '" +
                                          narrow(countedText(*SystemName)) + "'"
                                    : "(null)";
    bool zeroed = false;
    if (ObjectAttributes)
    {
        static const LSA_OBJECT_ATTRIBUTES zero{};
        // A comparison of the whole structure: filling in just its Length member already makes the
        // log say "attributes set".
        zeroed = std::memcmp(ObjectAttributes, &zero, sizeof zero) == 0;
    }
    logCall("LsaOpenPolicy",
            {system, ObjectAttributes ? (zeroed ? "attributes zero" : "attributes set") : "(null)",
             hex(DesiredAccess)});
    // The call is logged before this point, so an injected failure still shows up in the log. The
    // injected value is returned directly as the NTSTATUS, and the last error is not touched.
    if (auto e = injected("LsaOpenPolicy")) return static_cast<NTSTATUS>(*e);
    if (!ObjectAttributes || !PolicyHandle) return kStatusInvalidParameter;
    // Only the local computer is simulated.
    if (SystemName && SystemName->Length) return kStatusInvalidParameter;
    // A configured failure is answered before a handle is opened, so nothing is left for the
    // caller to close and *PolicyHandle stays as it was. On success the requested access mask is
    // stored with the handle, and the rights functions check it there on each call.
    if (lsa().openStatus) return lsa().openStatus;
    *PolicyHandle = reinterpret_cast<LSA_HANDLE>(openHandle(kPolicyKind, ACCESS_MASK(DesiredAccess)));
    return 0;
}

extern "C" NTSTATUS NTAPI LsaClose(LSA_HANDLE ObjectHandle)
{
    // Lists handed out by LsaEnumerateAccountRights do not depend on the handle; they stay
    // allocated until LsaFreeMemory.
    logCall("LsaClose", {ptr(ObjectHandle)});
    if (!closeHandle(reinterpret_cast<uintptr_t>(ObjectHandle), kPolicyKind)) return kStatusInvalidHandle;
    return 0;
}

extern "C" NTSTATUS NTAPI LsaFreeMemory(PVOID Buffer)
{
    logCall("LsaFreeMemory", {ptr(Buffer)});
    if (!Buffer) return 0;
    if (!freeBlock(kLsaMemory, Buffer)) return kStatusInvalidParameter;
    // The Buffer pointers in the list point into these texts, so they end together with the block.
    // They are erased only once freeBlock has accepted the address.
    lsa().listedTexts.erase(Buffer);
    return 0;
}

extern "C" NTSTATUS NTAPI LsaEnumerateAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid,
                                                    PLSA_UNICODE_STRING* UserRights, PULONG CountOfRights)
{
    logCall("LsaEnumerateAccountRights", {ptr(PolicyHandle), sidText(AccountSid)});
    if (auto e = injected("LsaEnumerateAccountRights")) return static_cast<NTSTATUS>(*e);
    // The handle is checked before the arguments, and the arguments before the access bits, so a
    // call with several mistakes reports the first in that order.
    ACCESS_MASK* access = policyAccess(PolicyHandle);
    if (!access) return kStatusInvalidHandle;
    if (!UserRights || !CountOfRights || !sidLength(AccountSid)) return kStatusInvalidParameter;
    if (!(*access & POLICY_LOOKUP_NAMES)) return kStatusAccessDenied;
    Account* account = lsa().findBySid(AccountSid);
    // An account without rights has no object in the policy.
    if (!account || account->rights.empty()) return kStatusObjectNameNotFound;

    // A read of one entry past the list must not go unnoticed. With a sanitizer the counted strings
    // fill their block exactly, so such a read leaves it; without one an entry naming the logon right
    // follows them, so such a read finds a right the account does not hold. The texts live with the
    // policy until the list is freed.
    size_t count = account->rights.size();
    // For an account with two rights this is 2 with the sanitizer and 3 without. The count given
    // to the caller is 2 either way.
    size_t entries = kSanitized ? count : count + 1;
    auto* strings =
        static_cast<LSA_UNICODE_STRING*>(allocBlock(kLsaMemory, entries * sizeof(LSA_UNICODE_STRING), true));
    // This must be a reference to the stored vector: the entries point into its strings, and those
    // of a local copy would be gone on return.
    std::vector<std::wstring>& texts = lsa().listedTexts[strings];
    // A copy, so rights added to the account later do not alter a list already handed out.
    texts = account->rights;
    // Must come before the loop takes data(), since growing the vector can move the strings. With
    // the sanitizer the size is unchanged and nothing is appended.
    texts.resize(entries, L"SeServiceLogonRight");
    for (size_t i = 0; i < entries; ++i)
        strings[i] = {static_cast<USHORT>(texts[i].size() * sizeof(WCHAR)),
                      static_cast<USHORT>((texts[i].size() + 1) * sizeof(WCHAR)), texts[i].data()};
    *UserRights = strings;
    *CountOfRights = static_cast<ULONG>(account->rights.size());
    return 0;
}

extern "C" NTSTATUS NTAPI LsaAddAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid,
                                              PLSA_UNICODE_STRING UserRights, ULONG CountOfRights)
{
    // The arguments are logged before they are checked, so the loop has to cope with a null
    // UserRights itself. CountOfRights must match the array even for a call that is going to be
    // refused.
    std::vector<std::string> args = {ptr(PolicyHandle), sidText(AccountSid)};
    for (ULONG i = 0; UserRights && i < CountOfRights; ++i)
        args.push_back("'" + narrow(countedText(UserRights[i])) + "' " +
                       std::to_string(UserRights[i].Length) + "/" +
                       std::to_string(UserRights[i].MaximumLength));
    args.push_back(std::to_string(CountOfRights));
    logCall("LsaAddAccountRights", args);
    if (auto e = injected("LsaAddAccountRights")) return static_cast<NTSTATUS>(*e);
    ACCESS_MASK* access = policyAccess(PolicyHandle);
    if (!access) return kStatusInvalidHandle;
    if (!UserRights || !CountOfRights || !sidLength(AccountSid)) return kStatusInvalidParameter;
    if (!(*access & POLICY_LOOKUP_NAMES)) return kStatusAccessDenied;
    // All entries are checked before the account is touched, so one bad name leaves the policy
    // unchanged instead of half of the rights added.
    for (ULONG i = 0; i < CountOfRights; ++i)
    {
        const LSA_UNICODE_STRING& r = UserRights[i];
        if (r.Length % sizeof(WCHAR) || r.Length > r.MaximumLength || !r.Buffer)
            return kStatusInvalidParameter;
        // Only the logon rights are modelled; other names are unknown to the policy.
        std::wstring right = countedText(r);
        // A case-sensitive search anywhere in the name: "SeServiceLogonRight" passes,
        // "SeBackupPrivilege" does not.
        if (right.find(L"LogonRight") == std::wstring::npos) return kStatusNoSuchPrivilege;
    }
    Account* account = lsa().findBySid(AccountSid);
    // Giving the first right creates the account's object in the policy.
    if ((!account || account->rights.empty()) && !(*access & POLICY_CREATE_ACCOUNT))
        return kStatusAccessDenied;
    if (!account)
    {
        // Any valid SID can be given rights, also one that names no account.
        Account unnamed;
        unnamed.use = SidTypeUnknown;
        const BYTE* bytes = static_cast<const BYTE*>(AccountSid);
        // The bytes are copied because the SID's memory belongs to the caller. sidLength was found
        // non-zero above, so at least the 8-byte header is taken.
        unnamed.sid.assign(bytes, bytes + sidLength(AccountSid));
        account = &lsa().accounts.emplace_back(std::move(unnamed));
    }
    for (ULONG i = 0; i < CountOfRights; ++i)
    {
        std::wstring right = countedText(UserRights[i]);
        bool held = false;
        // Adding a right the account already holds succeeds without effect, and so does a name
        // repeated within one call. The comparison is exact, so a different spelling in case
        // counts as another right.
        for (const auto& have : account->rights)
            held = held || have == right;
        if (!held) account->rights.push_back(right);
    }
    return 0;
}

extern "C" BOOL WINAPI LookupAccountNameA(LPCSTR lpSystemName, LPCSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                                          LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                          PSID_NAME_USE peUse)
{
    logCall("LookupAccountNameA",
            {text(lpSystemName), text(lpAccountName), cbSid ? std::to_string(*cbSid) : "(null)",
             cchReferencedDomainName ? std::to_string(*cchReferencedDomainName) : "(null)"});
    // Unlike the Lsa functions, which return their status, the lookups report failure through
    // FALSE and the last error.
    if (auto e = injected("LookupAccountNameA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!lpAccountName || !cbSid || !cchReferencedDomainName || !peUse)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpSystemName && *lpSystemName)
    {
        setLastError(ERROR_INVALID_PARAMETER); // only the local computer is simulated
        return FALSE;
    }
    // Windows' lookup knows no "." for the local computer (the service manager does).
    bool dotDomain = lpAccountName[0] == '.' && lpAccountName[1] == '\\';
    Account* account = dotDomain ? nullptr : lsa().findByName(widen(lpAccountName));
    if (!account)
    {
        setLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    std::string domain = narrow(account->domain);
    DWORD needSid = static_cast<DWORD>(account->sid.size());
    // Counts the terminator, and is measured on the ANSI text because that is what gets copied.
    DWORD needDomain = static_cast<DWORD>(domain.size() + 1);
    // Callers usually call twice: first with no buffers to learn the sizes, then with buffers. One
    // short buffer is enough to fail, and both sizes are then reported, with neither buffer
    // written. For "BUILTIN" the domain size is 8 here, with the terminator, but 7 after success.
    if (!Sid || *cbSid < needSid || !ReferencedDomainName || *cchReferencedDomainName < needDomain)
    {
        *cbSid = needSid;
        *cchReferencedDomainName = needDomain;
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(Sid, account->sid.data(), needSid);
    std::memcpy(ReferencedDomainName, domain.c_str(), needDomain);
    *cbSid = needSid;
    *cchReferencedDomainName = needDomain - 1;
    *peUse = account->use;
    return TRUE;
}

extern "C" BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                                         LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                         PSID_NAME_USE peUse)
{
    logCall("LookupAccountSidW",
            {text(lpSystemName), sidText(Sid), cchName ? std::to_string(*cchName) : "(null)",
             cchReferencedDomainName ? std::to_string(*cchReferencedDomainName) : "(null)"});
    if (auto e = injected("LookupAccountSidW"))
    {
        setLastError(*e);
        return FALSE;
    }
    // An invalid SID is refused here, so ERROR_NONE_MAPPED below is left for a well-formed SID
    // that is not among the accounts.
    if (!sidLength(Sid) || !cchName || !cchReferencedDomainName || !peUse)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpSystemName && *lpSystemName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Account* account = lsa().findBySid(Sid);
    if (!account)
    {
        setLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    // Both sizes count characters with the terminator, not bytes.
    DWORD needName = static_cast<DWORD>(account->name.size() + 1);
    DWORD needDomain = static_cast<DWORD>(account->domain.size() + 1);
    if (!Name || *cchName < needName || !ReferencedDomainName || *cchReferencedDomainName < needDomain)
    {
        *cchName = needName;
        *cchReferencedDomainName = needDomain;
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // needName counts characters, so it is scaled to bytes; it includes the terminator, which is
    // copied along.
    std::memcpy(Name, account->name.c_str(), needName * sizeof(WCHAR));
    std::memcpy(ReferencedDomainName, account->domain.c_str(), needDomain * sizeof(WCHAR));
    *cchName = needName - 1;
    *cchReferencedDomainName = needDomain - 1;
    *peUse = account->use;
    return TRUE;
}

// Both read the SID's header only, as Windows does: the length is what the header claims.
extern "C" BOOL WINAPI IsValidSid(PSID pSid)
{
    logCall("IsValidSid");
    return sidLength(pSid) != 0;
}

extern "C" DWORD WINAPI GetLengthSid(PSID pSid)
{
    logCall("GetLengthSid");
    // Unlike sidLength, this tests neither the revision nor the limit of 15: a count byte of 20
    // gives 88 here, while IsValidSid answers false for it. Null gives 0.
    const BYTE* b = static_cast<const BYTE*>(pSid);
    return b ? 8 + 4u * b[1] : 0;
}
