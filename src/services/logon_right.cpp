#include "services/logon_right.h"

#include "framework/export_boundary.h"
#include "framework/install_log.h"
#include "framework/text.h"
#include "framework/unique_any.h"

#include <windows.h>

#include <ntsecapi.h>

#include <cstring>

namespace velmora
{
namespace
{
using LsaHandle = UniqueAny<LSA_HANDLE, LsaClose>;

constexpr char kServiceLogonRight[] = "SeServiceLogonRight";
constexpr size_t kAccountNameChars = 256;
constexpr int kRightNameChars = 256;
constexpr DWORD kFirstSidBytes = 128;
constexpr DWORD kFirstDomainChars = 16;
constexpr NTSTATUS kStatusSuccess = 0;

// Moves the block to a new size; on failure the old block stays with its owner.
bool GrowBlock(HeapMem& block, SIZE_T bytes)
{
    void* grown = HeapReAlloc(GetProcessHeap(), 0, block.get(), bytes);
    if (!grown) return false;
    block.release();
    block.reset(grown);
    return true;
}

// The account's SID in a process-heap block, or an empty owner when the name does not resolve or no
// memory can be had. The domain name is fetched only because the lookup demands a buffer for it.
HeapMem LookupAccountSid(const char* accountName)
{
    HeapMem sid(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kFirstSidBytes));
    if (!sid) return {};
    HeapMem domain(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kFirstDomainChars));
    DWORD sidBytes = kFirstSidBytes;
    DWORD domainChars = kFirstDomainChars;
    for (;;)
    {
        if (!domain) return {};
        SID_NAME_USE use;
        if (LookupAccountNameA(nullptr, accountName, sid.get(), &sidBytes, static_cast<char*>(domain.get()),
                               &domainChars, &use))
            return sid;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        if (!GrowBlock(sid, sidBytes)) return {};
        if (!GrowBlock(domain, domainChars * sizeof(char))) return {};
    }
}

// The system's lookup does not take "." for this computer: ".\name" is looked up once more with the
// computer's name in place of the dot. Any other name gets no second lookup.
HeapMem LookupLocalAccountSid(const char* accountName)
{
    if (accountName[0] != '.' || accountName[1] != '\\') return {};
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(computer);
    if (!GetComputerNameA(computer, &size)) return {};
    char qualified[kAccountNameChars];
    if (!Format(qualified, "%s%s", computer, accountName + 1)) return {};
    return LookupAccountSid(qualified);
}

bool SameText(const LSA_UNICODE_STRING& listed, const WCHAR* right)
{
    size_t bytes = lstrlenW(right) * sizeof(WCHAR);
    return listed.Buffer && listed.Length == bytes && std::memcmp(listed.Buffer, right, bytes) == 0;
}

// Whether the account's listed rights include `right` exactly (letter case counts). An account with no
// rights at all cannot be listed; that counts as not held.
bool AccountHoldsRight(LSA_HANDLE policy, PSID sid, const WCHAR* right)
{
    PLSA_UNICODE_STRING rights = nullptr;
    ULONG count = 0;
    if (LsaEnumerateAccountRights(policy, sid, &rights, &count) != kStatusSuccess) return false;
    bool held = false;
    for (ULONG i = 0; i < count && !held; ++i)
        held = SameText(rights[i], right);
    LsaFreeMemory(rights);
    return held;
}

// The policy calls give an NTSTATUS, which has no text among the system's messages.
bool PolicyCallSucceeded(NTSTATUS status, const char* step, const char* account, const InstallLog& log)
{
    if (status == kStatusSuccess) return true;
    LogLine(log, "%s failed, NTSTATUS = 0x%08lX: %s", step, static_cast<unsigned long>(status), account);
    return false;
}

int GrantServiceLogonRight(const char* accountName, const InstallLog& log)
{
    // A name that does not fit is refused, not cut: a shortened name could resolve to another account.
    char account[kAccountNameChars];
    if (!accountName || !CopyText(account, accountName))
    {
        LogRejected(log, "account name", accountName ? "too long" : "null pointer", accountName);
        return 0;
    }

    WCHAR right[kRightNameChars];
    if (!MultiByteToWideChar(CP_ACP, 0, kServiceLogonRight, -1, right, kRightNameChars))
    {
        LogFailure(log, "MultiByteToWideChar", GetLastError(), kServiceLogonRight);
        return 0;
    }
    USHORT rightBytes = static_cast<USHORT>(lstrlenW(right) * sizeof(WCHAR));
    LSA_UNICODE_STRING rightName = {rightBytes, static_cast<USHORT>(rightBytes + sizeof(WCHAR)), right};

    // An empty system name is the local computer.
    WCHAR noSystem[1] = {0};
    LSA_UNICODE_STRING systemName = {0, sizeof(WCHAR), noSystem};
    LSA_OBJECT_ATTRIBUTES attributes = {};
    LsaHandle policy;
    if (!PolicyCallSucceeded(LsaOpenPolicy(&systemName, &attributes,
                                           POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, policy.put()),
                             "LsaOpenPolicy", account, log))
        return 0;

    HeapMem sid = LookupAccountSid(account);
    if (!sid) sid = LookupLocalAccountSid(account);
    if (!sid)
    {
        LogFailure(log, "LookupAccountName", GetLastError(), account);
        return 0;
    }
    bool alreadyHeld = AccountHoldsRight(policy.get(), sid.get(), right);
    // Added in every case: a right the account holds already is simply kept.
    if (!PolicyCallSucceeded(LsaAddAccountRights(policy.get(), sid.get(), &rightName, 1),
                             "LsaAddAccountRights", account, log))
        return 0;
    return alreadyHeld ? 2 : 1;
}
} // namespace
} // namespace velmora

VELMORA_EXPORT int WINAPI QVTSetUserServiceLogonRight(const char* accountName)
{
    return velmora::GuardExport(0, velmora::GrantServiceLogonRight, accountName,
                                velmora::DebugTrace("QVTSetUserServiceLogonRight"));
}

// 0 when the account holds the right (granted now or already), 1 when it could not be granted.
VELMORA_EXPORT int WINAPI QVTSetUserServiceLogonRightExt(const char* accountName)
{
    return velmora::InvertedResult(
        velmora::GuardExport(0, velmora::GrantServiceLogonRight, accountName,
                             velmora::DebugTrace("QVTSetUserServiceLogonRightExt")));
}
