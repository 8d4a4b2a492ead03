// The simulated security policy and account lookup are as strict as Windows where the library relies on it.
#include "sim_test.h"

#include <winsim/lsa.h>

#include <cstring>

namespace
{
using LsaSimTest = SimTest;
using winsim::lsa;

// Opens the policy of the local system, named by an empty string, with just the given access. The
// handle belongs to the caller, who must pass it to LsaClose; left open, it is reported as a leak.
LSA_HANDLE OpenPolicy(ACCESS_MASK access)
{
    WCHAR empty[1] = {0};
    LSA_UNICODE_STRING local = {0, sizeof(WCHAR), empty};
    LSA_OBJECT_ATTRIBUTES attributes = {};
    LSA_HANDLE policy = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a handle.
    EXPECT_EQ(0, LsaOpenPolicy(&local, &attributes, access, &policy));
    return policy;
}

// The domain size has two meanings: on failure it is the space needed with the terminator, 12 for
// "ENGINEERING"; on success the length without it, 11.
TEST_F(LsaSimTest, LookupAccountNameReportsBothSizesWhenEitherBufferIsShort)
{
    winsim::Account& account = lsa().addAccount(L"ENGINEERING", L"svc");
    BYTE sid[68];
    char domain[32];
    SID_NAME_USE use;
    struct Case
    {
        DWORD sidBytes, domainChars;
    };
    // Taken by value because the call writes the needed sizes back into the case. The first has a
    // short SID buffer, the second a domain buffer one character short, and the third asks for
    // both sizes with none.
    for (Case c : {Case{8, 32}, Case{68, 11}, Case{0, 0}})
    {
        SCOPED_TRACE(std::to_string(c.sidBytes) + "/" + std::to_string(c.domainChars));
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(LookupAccountNameA(nullptr, "svc", sid, &c.sidBytes, domain, &c.domainChars, &use));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        EXPECT_EQ(account.sid.size(), c.sidBytes);
        EXPECT_EQ(12u, c.domainChars);
    }
    DWORD sidBytes = sizeof sid, domainChars = sizeof domain;
    // Domain and account names match without regard to case, but the domain comes back in its
    // stored spelling.
    EXPECT_TRUE(LookupAccountNameA(nullptr, "engineering\\SVC", sid, &sidBytes, domain, &domainChars, &use));
    EXPECT_STREQ("ENGINEERING", domain);
    EXPECT_EQ(11u, domainChars);
    EXPECT_EQ(SidTypeUser, use);
    EXPECT_EQ(0, std::memcmp(account.sid.data(), sid, account.sid.size()));

    SetLastError(0xdeadbeef);
    // A domain in the name must match: the account "svc" exists, but not under OTHER.
    EXPECT_FALSE(LookupAccountNameA(nullptr, "OTHER\\svc", sid, &sidBytes, domain, &domainChars, &use));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NONE_MAPPED), GetLastError());

    // ".\" names this computer for the service manager only; the lookup wants the computer's name.
    lsa().addAccount(L"WS01", L"local");
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(LookupAccountNameA(nullptr, ".\\local", sid, &sidBytes, domain, &domainChars, &use));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NONE_MAPPED), GetLastError());
    EXPECT_TRUE(LookupAccountNameA(nullptr, "WS01\\local", sid, &sidBytes, domain, &domainChars, &use));
}

// The holder already has a right and therefore an object in the policy; the other account has
// neither. That difference decides which access suffices for adding a right.
TEST_F(LsaSimTest, PolicyAccessDecidesWhatAHandleMayDo)
{
    winsim::Account& holder = lsa().addAccount(L"TAVIK", L"holder").withRights({L"SeBatchLogonRight"});
    winsim::Account& none = lsa().addAccount(L"TAVIK", L"none");
    WCHAR name[] = L"SeServiceLogonRight";
    // Both lengths are in bytes: 19 characters make 38, and 20 with the terminator make 40.
    LSA_UNICODE_STRING right = {static_cast<USHORT>(19 * sizeof(WCHAR)), static_cast<USHORT>(20 * sizeof(WCHAR)), name};

    LSA_HANDLE lookupOnly = OpenPolicy(POLICY_LOOKUP_NAMES);
    // The first right creates the account's object in the policy, which needs POLICY_CREATE_ACCOUNT.
    EXPECT_EQ(winsim::kStatusAccessDenied, LsaAddAccountRights(lookupOnly, none.sid.data(), &right, 1));
    EXPECT_EQ(0, LsaAddAccountRights(lookupOnly, holder.sid.data(), &right, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"SeBatchLogonRight", L"SeServiceLogonRight"}), holder.rights);

    PLSA_UNICODE_STRING rights = nullptr;
    ULONG count = 0;
    // An account without rights gives an error status, not success with a count of 0.
    EXPECT_EQ(winsim::kStatusObjectNameNotFound, LsaEnumerateAccountRights(lookupOnly, none.sid.data(), &rights, &count));
    ASSERT_EQ(0, LsaEnumerateAccountRights(lookupOnly, holder.sid.data(), &rights, &count));
    ASSERT_EQ(2u, count);
    // The text is taken by its length in bytes, halved to characters, since an LSA_UNICODE_STRING
    // need not end with a NUL.
    EXPECT_EQ(L"SeServiceLogonRight", std::wstring(rights[1].Buffer, rights[1].Length / sizeof(WCHAR)));
    // The list is the caller's to free.
    EXPECT_EQ(1u, winsim::liveBlockCount("LsaMemory"));
    EXPECT_EQ(0, LsaFreeMemory(rights));
    EXPECT_EQ(0, LsaClose(lookupOnly));

    // The access for creating accounts does not include looking up names: this handle can neither
    // list the holder's rights nor give the other account its first one.
    LSA_HANDLE createOnly = OpenPolicy(POLICY_CREATE_ACCOUNT);
    EXPECT_EQ(winsim::kStatusAccessDenied, LsaEnumerateAccountRights(createOnly, holder.sid.data(), &rights, &count));
    EXPECT_EQ(winsim::kStatusAccessDenied, LsaAddAccountRights(createOnly, none.sid.data(), &right, 1));
    EXPECT_EQ(0, LsaClose(createOnly));
    // Closing ends the handle, so a second close is refused.
    EXPECT_EQ(winsim::kStatusInvalidHandle, LsaClose(createOnly));
}

TEST_F(LsaSimTest, PolicyLeftOpenIsALeak)
{
    LSA_HANDLE policy = OpenPolicy(POLICY_LOOKUP_NAMES);
    EXPECT_EQ(1u, winsim::leaks().size());
    LsaClose(policy);
    // Makes the next open fail. It is called directly below because the OpenPolicy helper expects
    // success.
    lsa().openStatus = winsim::kStatusAccessDenied;
    WCHAR empty[1] = {0};
    LSA_UNICODE_STRING local = {0, sizeof(WCHAR), empty};
    LSA_OBJECT_ATTRIBUTES attributes = {};
    EXPECT_EQ(winsim::kStatusAccessDenied, LsaOpenPolicy(&local, &attributes, POLICY_LOOKUP_NAMES, &policy));
}
} // namespace
