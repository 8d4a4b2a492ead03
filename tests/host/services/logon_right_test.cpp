// Granting the right to log on as a service, over the simulated security policy.
#include "sim_test.h"

#include "services/logon_right.h"

#include <winsim/lsa.h>
#include <winsim/system.h>

namespace
{
using LogonRightTest = SimTest;
using winsim::lsa;

// Byte length without the terminator, then with it, in the form the call log prints. The name has
// 19 characters, so a two-byte WCHAR gives "38/40"; computing it keeps the test valid for another
// width.
const std::string kRightBytes = std::to_string(19 * sizeof(WCHAR)) + "/" + std::to_string(20 * sizeof(WCHAR));

// The plain function tells a new grant (1) from a right already held (2), while the Ext form
// returns 0 for both. The rights are listed before the grant, since afterwards the two cases would
// look the same.
TEST_F(LogonRightTest, ResultsDependOnTheRightsTheAccountHeld)
{
    struct Case
    {
        const char* what;
        std::vector<std::wstring> before;
        // Result of the plain function; the Ext form is checked against 0 instead.
        int expected;
        std::vector<std::wstring> after;
    };
    // The held right must match in full and in letter case, wherever it stands in the list. A name
    // differing in case or longer by one character counts as another right, so the result is 1 and
    // the account ends with both entries.
    const Case cases[] = {
        {"already held",
         {L"SeBatchLogonRight", L"SeServiceLogonRight"},
         2,
         {L"SeBatchLogonRight", L"SeServiceLogonRight"}},
        {"held, then another right",
         {L"SeServiceLogonRight", L"SeBatchLogonRight"},
         2,
         {L"SeServiceLogonRight", L"SeBatchLogonRight"}},
        {"no rights at all", {}, 1, {L"SeServiceLogonRight"}},
        {"other rights only", {L"SeBatchLogonRight"}, 1, {L"SeBatchLogonRight", L"SeServiceLogonRight"}},
        {"differs in letter case",
         {L"seServiceLogonRight"},
         1,
         {L"seServiceLogonRight", L"SeServiceLogonRight"}},
        {"a longer name", {L"SeServiceLogonRightX"}, 1, {L"SeServiceLogonRightX", L"SeServiceLogonRight"}},
    };
    for (bool ext : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (ext ? " (Ext)" : ""));
            // Each case needs a fresh simulation: rights left on the account would change the
            // result, and earlier calls would spoil the counts below.
            winsim::reset();
            lsa().addAccount(L"TAVIK", L"svc").withRights(c.before);
            int result = ext ? QVTSetUserServiceLogonRightExt("TAVIK\\svc")
                             : QVTSetUserServiceLogonRight("TAVIK\\svc");
            EXPECT_EQ(ext ? 0 : c.expected, result);
            EXPECT_EQ(c.after, lsa().account(L"TAVIK\\svc").rights);
            // The right is added also when it is held already.
            EXPECT_EQ(1u, winsim::callCount("LsaAddAccountRights"));
            // An account without rights yields no list, so there is nothing to free; otherwise the
            // list is released once.
            EXPECT_EQ(c.before.empty() ? 0u : 1u, winsim::callCount("LsaFreeMemory"));
            EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
        }
    }
}

TEST_F(LogonRightTest, OpensTheLocalPolicyAndPassesTheCountedRightName)
{
    // Holding some other right makes the listing return memory, so the release shows up in the
    // sequence checked below.
    winsim::Account& account = lsa().addAccount(L"TAVIK", L"svc").withRights({L"SeBatchLogonRight"});
    std::string sid = winsim::sidText(account.sid.data());
    EXPECT_EQ(1, QVTSetUserServiceLogonRight("svc"));
    std::vector<std::string> lsaCalls;
    // Finding the prefix at position 0 selects the policy calls; the account lookup is added by
    // name, and heap calls and the like stay out of the comparison.
    for (const auto& call : winsim::calls())
        if (call.fn.rfind("Lsa", 0) == 0 || call.fn == "LookupAccountNameA") lsaCalls.push_back(call.str());
    // The handle is read from the closing call and then expected in the listing and the grant,
    // which proves that one handle serves the whole sequence.
    const std::string policy = winsim::calls("LsaClose").at(0).args.at(0);
    // Order matters here: the policy is opened before the name is looked up, the list is freed
    // before the right is added, and the handle is closed last. The release entry is copied from
    // the log because its address is not known in advance, so it checks position alone.
    EXPECT_EQ(
        (std::vector<std::string>{
            "LsaOpenPolicy(0/" + std::to_string(sizeof(WCHAR)) + " '', attributes zero, 0x00000810)",
            "LookupAccountNameA((null), svc, 128, 16)",
            "LsaEnumerateAccountRights(" + policy + ", " + sid + ")",
            winsim::callStrings("LsaFreeMemory").at(0),
            "LsaAddAccountRights(" + policy + ", " + sid + ", 'SeServiceLogonRight' " + kRightBytes + ", 1)",
            "LsaClose(" + policy + ")",
        }),
        lsaCalls);
    // Supplies what the copied entry cannot check: the pointer released was not null.
    EXPECT_NE("LsaFreeMemory(0x00000000)", lsaCalls[3]);
}

TEST_F(LogonRightTest, LongDomainNameGrowsBothBuffersOnce)
{
    // The first lookup offers 16 characters for the domain. A 16-letter name needs 17 with its
    // terminator, so it is the shortest that forces a second attempt; 300 letters need 301.
    for (size_t length : {16u, 40u, 300u})
    {
        SCOPED_TRACE(length);
        winsim::reset();
        std::wstring domain(length, L'D');
        winsim::Account& account = lsa().addAccount(domain, L"svc");
        std::string sidBytes = std::to_string(account.sid.size());
        std::string domainChars = std::to_string(length + 1);
        EXPECT_EQ(1, QVTSetUserServiceLogonRight("svc"));
        EXPECT_EQ((std::vector<std::string>{"LookupAccountNameA((null), svc, 128, 16)",
                                            "LookupAccountNameA((null), svc, " + sidBytes + ", " +
                                                domainChars + ")"}),
                  winsim::callStrings("LookupAccountNameA"));
        // Both blocks are resized to the sizes the first lookup reported, the SID block first. The
        // failure test relies on this order when it picks the first or second HeapReAlloc.
        EXPECT_EQ((std::vector<std::string>{"HeapReAlloc(0x00000000, " + sidBytes + ")",
                                            "HeapReAlloc(0x00000000, " + domainChars + ")"}),
                  winsim::callStrings("HeapReAlloc"));
        EXPECT_EQ(std::vector<std::wstring>{L"SeServiceLogonRight"}, account.rights);
        EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
    }
}

TEST_F(LogonRightTest, FailuresGiveZeroAndReleaseEverything)
{
    struct Case
    {
        const char* what;
        const char* fn; // fails on its `call`-th call; empty: the policy refuses to open
        // Counted from 1 per function: the first HeapAlloc is the SID block and the second the
        // domain buffer.
        int call;
        DWORD error;
        // Decides whether one LsaClose is expected. The policy is opened before any buffer is
        // allocated, so even a failed first allocation has a handle to close.
        bool policyOpened;
    };
    const Case cases[] = {
        {"policy cannot be opened", "", 0, 0, false},
        {"no SID block", "HeapAlloc", 1, 0, true},
        {"no domain buffer", "HeapAlloc", 2, 0, true},
        {"SID block cannot grow", "HeapReAlloc", 1, 0, true},
        {"domain buffer cannot grow", "HeapReAlloc", 2, 0, true},
        {"lookup fails otherwise", "LookupAccountNameA", 1, ERROR_ACCESS_DENIED, true},
        {"second lookup fails", "LookupAccountNameA", 2, ERROR_NOT_ENOUGH_MEMORY, true},
        {"adding is refused", "LsaAddAccountRights", 1, static_cast<DWORD>(winsim::kStatusAccessDenied),
         true},
    };
    for (bool ext : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (ext ? " (Ext)" : ""));
            winsim::reset();
            // A long domain name, so that every allocation path is taken.
            winsim::Account& account = lsa().addAccount(L"ENGINEERING-EUROPE", L"svc");
            // A refused opening is set through the simulated policy's status instead of an
            // injected fault.
            if (!*c.fn) lsa().openStatus = winsim::kStatusAccessDenied;
            // Optional because the first case injects nothing. Declared inside the loop, it is
            // destroyed before the next case sets up its own.
            std::optional<winsim::Fault> fault;
            if (*c.fn) fault.emplace(winsim::failCall(c.fn, c.call, c.error));
            int result = ext ? QVTSetUserServiceLogonRightExt("svc") : QVTSetUserServiceLogonRight("svc");
            // The two forms report failure with opposite values: the plain one gives 0, which is
            // the Ext form's success, and the Ext form gives 1.
            EXPECT_EQ(ext ? 1 : 0, result);
            EXPECT_TRUE(account.rights.empty());
            EXPECT_EQ(c.policyOpened ? 1u : 0u, winsim::callCount("LsaClose"));
            if (!c.policyOpened)
            {
                EXPECT_EQ(0u, winsim::callCount("LookupAccountNameA"));
            }
            EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
        }
    }
}

TEST_F(LogonRightTest, UnresolvableAccountOpensAndClosesThePolicy)
{
    lsa().addAccount(L"TAVIK", L"svc");
    EXPECT_EQ(0, QVTSetUserServiceLogonRight("nobody"));
    EXPECT_EQ(1, QVTSetUserServiceLogonRightExt("nobody"));
    // One opening per entry point: an unknown name is discovered only after the policy is open, so
    // both paths must still close it.
    EXPECT_EQ(2u, winsim::callCount("LsaOpenPolicy"));
    EXPECT_EQ(2u, winsim::callCount("LsaClose"));
    EXPECT_EQ(0u, winsim::callCount("LsaEnumerateAccountRights"));
    EXPECT_EQ(0u, winsim::callCount("LsaAddAccountRights"));
}

TEST_F(LogonRightTest, ListingFailureCountsAsNotHeld)
{
    winsim::Account& account = lsa().addAccount(L"TAVIK", L"svc").withRights({L"SeServiceLogonRight"});
    auto fault =
        winsim::failNext("LsaEnumerateAccountRights", static_cast<DWORD>(winsim::kStatusAccessDenied));
    // The account does hold the right, yet the result is 1 and not 2: a failed listing does not
    // stop the grant, it just loses the knowledge that the right was there.
    EXPECT_EQ(1, QVTSetUserServiceLogonRight("svc"));
    EXPECT_EQ(0u, winsim::callCount("LsaFreeMemory"));
    EXPECT_EQ(std::vector<std::wstring>{L"SeServiceLogonRight"}, account.rights);
}

TEST_F(LogonRightTest, NamesThatDoNotFitTheBufferAreRefusedUntouched)
{
    // With its terminator, a name of 255 characters takes 256; one more is refused.
    std::string fits(255, 'n');
    std::string tooLong(256, 'n');
    winsim::Account& account = lsa().addAccount(L"TAVIK", std::wstring(255, L'n'));
    // This account exists so that the refusal below comes from the length of the name and not from
    // a failed lookup.
    lsa().addAccount(L"TAVIK", std::wstring(256, L'n'));
    EXPECT_EQ(1, QVTSetUserServiceLogonRight(fits.c_str()));
    EXPECT_EQ(std::vector<std::wstring>{L"SeServiceLogonRight"}, account.rights);

    winsim::clearCalls();
    EXPECT_EQ(0, QVTSetUserServiceLogonRight(tooLong.c_str()));
    EXPECT_EQ(1, QVTSetUserServiceLogonRightExt(tooLong.c_str()));
    EXPECT_EQ(0, QVTSetUserServiceLogonRight(nullptr));
    // The length and null checks come before any system call, so not even the policy is opened.
    EXPECT_TRUE(winsim::calls().empty());
    EXPECT_TRUE(lsa().account(L"TAVIK\\" + std::wstring(256, L'n')).rights.empty());
}

// ".\name" is no form the system's lookup knows: it is tried once more under the computer's name.
// Every other name is looked up once, as before.
TEST_F(LogonRightTest, DotNamesAreLookedUpOnceMoreUnderTheComputerName)
{
    // Together with ".\" the name has 255 characters and is accepted, but with "WS01\" it would
    // have 258.
    const std::string longName(253, 'n'); // ".\" and it fill the 255 characters; "WS01\" and it do not
    struct Case
    {
        std::string name;
        int expected;
        // Names passed to the lookup, in order; a second entry appears when the first attempt
        // fails and the replaced form fits.
        std::vector<std::string> lookedUp;
    };
    // The prefix must be a dot and a backslash, so ".svc" gets no second attempt. The rest of the
    // name is carried over with its letter case, as "WS01\SVC" shows.
    const Case cases[] = {
        {".\\svc", 1, {".\\svc", "WS01\\svc"}},
        {".\\SVC", 1, {".\\SVC", "WS01\\SVC"}},
        {"svc", 1, {"svc"}},
        {"WS01\\svc", 1, {"WS01\\svc"}},
        {".\\nobody", 0, {".\\nobody", "WS01\\nobody"}},
        {".svc", 0, {".svc"}},
        {"nobody", 0, {"nobody"}},
        {".\\" + longName, 0, {".\\" + longName}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        winsim::reset();
        winsim::Account& account = lsa().addAccount(L"WS01", L"svc");
        // The long account is registered under the computer's name, so a second lookup would have
        // found it; the expected 0 therefore shows that none was made.
        lsa().addAccount(L"WS01", std::wstring(longName.begin(), longName.end()));
        EXPECT_EQ(c.expected, QVTSetUserServiceLogonRight(c.name.c_str()));
        std::vector<std::string> lookedUp;
        for (const auto& call : winsim::calls("LookupAccountNameA"))
            lookedUp.push_back(call.args.at(1));
        EXPECT_EQ(c.lookedUp, lookedUp);
        // The computer's name is requested once for the dot form, even for the long name whose
        // replacement then does not fit.
        EXPECT_EQ(c.name.rfind(".\\", 0) == 0 ? 1u : 0u, winsim::callCount("GetComputerNameA"));
        EXPECT_EQ(c.expected ? std::vector<std::wstring>{L"SeServiceLogonRight"}
                             : std::vector<std::wstring>{},
                  account.rights);
        EXPECT_EQ(1u, winsim::callCount("LsaClose"));
        EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
    }

    // Without the computer's name there is no second lookup to make.
    winsim::reset();
    lsa().addAccount(L"WS01", L"svc");
    winsim::sys().computerNameFails = true;
    EXPECT_EQ(0, QVTSetUserServiceLogonRight(".\\svc"));
    EXPECT_EQ(1, QVTSetUserServiceLogonRightExt(".\\svc"));
    // One lookup from each of the two entry points, both with the name as given.
    EXPECT_EQ(2u, winsim::callCount("LookupAccountNameA"));
    EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
}
} // namespace
