// The account picker over the simulated object picker, domain role, accounts and message boxes.
#include "sim_test.h"

#include "services/account_picker.h"

#include <winsim/desktop.h>
#include <winsim/dialogs.h>
#include <winsim/domain.h>
#include <winsim/messages.h>
#include <winsim/msi.h>
#include <winsim/object_picker.h>

#include <cstring>

namespace
{
using winsim::objectPicker;
using Attribute = winsim::PickerSelection::Attribute;

// The hex escape gives the umlaut as the single byte 0xE4 whatever the encoding of the source
// file. It ends where it should because the next letter, h, is not a hex digit; a letter from a to
// f there would be swallowed into the escape.
const char kCaption[] = "Benutzer ausw\xE4hlen";

// Each test starts with the account TAVIK\svc in place. The loops that call winsim::reset() add
// the account they pick again afterwards, so a new looped test must do the same.
class AccountPickerTest : public SimTest
{
  protected:
    void SetUp() override
    {
        SimTest::SetUp();
        winsim::lsa().addAccount(L"TAVIK", L"svc");
    }
    // Finds the account by its qualified name at each call, so no reference is kept in the fixture
    // across a reset.
    const winsim::Account& svc() { return winsim::lsa().account(L"TAVIK\\svc"); }

    // The session action's frame, with the name of the receiving property in CustomActionData.
    MSIHANDLE session() { return winsim::installer().openSession({{"CustomActionData", "SERVICE_ACCOUNT"}}); }
    bool written(MSIHANDLE s) { return winsim::installer().hasProperty(s, "SERVICE_ACCOUNT"); }
};

// Builds the text expected in an error box: the message, two spaces, then the code as eight hex
// digits. E_FAIL with "Unspecified error" gives "Unspecified error  (0x80004005)". The cast is
// there because HRESULT is signed while %lX takes an unsigned long.
std::string BoxText(HRESULT hr, const char* message)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s  (0x%08lX)", message, static_cast<unsigned long>(hr));
    return text;
}

TEST_F(AccountPickerTest, DialogConfigurationForDomainMemberAndWorkgroup)
{
    struct Scope
    {
        ULONG type;
        ULONG flags;
    };
    // The setup is a plain function pointer, so the lambdas in the table can capture nothing. They
    // change the simulator's global state instead, which is why they run after the reset.
    struct Case
    {
        const char* what;
        void (*setUp)();
        std::vector<Scope> scopes;
    };
    // A role query that succeeds without returning a block is expected to give the same scopes as
    // a domain member. In each row the low bit of the flags is set on the first scope only: 0x41
    // is 0x40 | 0x01, followed by a plain 0x40. For the first two rows the types 0x10 and 0x3EF do
    // not overlap and together make 0x3FF.
    const Case cases[] = {
        {"domain member",
         [] { winsim::domainRole().member(L"TAVIK", L"tavik.example"); },
         {{0x10, 0x41}, {0x3EF, 0x40}}},
        {"no answer block", [] { winsim::domainRole().noAnswerBlock = true; }, {{0x10, 0x41}, {0x3EF, 0x40}}},
        {"workgroup", [] { winsim::domainRole().workgroup(L"WORKGROUP"); }, {{0x1, 0x41}, {0x80, 0x40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        c.setUp();
        objectPicker().cancel();
        // The text is a marker: finding it intact after the call shows that a cancelled dialog
        // writes nothing to the caller's buffer, not even a terminator.
        char buffer[64] = "untouched";
        EXPECT_FALSE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
        EXPECT_STREQ("untouched", buffer);

        // Comparing the whole list of logged calls checks the arguments and also that the call was
        // made exactly once.
        EXPECT_EQ(std::vector<std::string>{"DsRoleGetPrimaryDomainInformation((null), 1)"},
                  winsim::callStrings("DsRoleGetPrimaryDomainInformation"));
        EXPECT_EQ(std::vector<std::string>{"CoInitializeEx((null), 0x00000002)"},
                  winsim::callStrings("CoInitializeEx"));
        EXPECT_EQ(
            std::vector<std::string>{"CoCreateInstance(DsObjectPicker, (null), 0x00000001, IDsObjectPicker)"},
            winsim::callStrings("CoCreateInstance"));
        ASSERT_EQ(1u, objectPicker().inits.size());
        const winsim::PickerInit& init = objectPicker().inits[0];
        // Seven members of four bytes make 28, which holds only where pointers are 32 bits wide.
        // The 40 bytes expected of each scope record below rest on the same pointer size.
        EXPECT_EQ(28u, init.size);
        EXPECT_EQ("(null)", init.targetComputer);
        EXPECT_EQ(0u, init.options); // one selection only
        EXPECT_EQ(std::vector<std::string>{"objectSID"}, init.attributes);
        // The count passed to the picker and the number of scopes recorded are checked separately.
        // Both are assertions that stop the test, because the loop below indexes the recorded
        // scopes by the expected count.
        ASSERT_EQ(c.scopes.size(), init.scopeCount);
        ASSERT_EQ(c.scopes.size(), init.scopes.size());
        for (size_t i = 0; i < c.scopes.size(); ++i)
        {
            SCOPED_TRACE(i);
            const DSOP_SCOPE_INIT_INFO& s = init.scopes[i];
            EXPECT_EQ(40u, s.cbSize);
            EXPECT_EQ(c.scopes[i].type, s.flType);
            EXPECT_EQ(c.scopes[i].flags, s.flScope);
            // This is 0x2 | 0x8, the uplevel values that the mapping test expects for the object
            // type bits 0x01 and 0x40.
            EXPECT_EQ(0xAu, s.FilterFlags.Uplevel.flBothModes);
            EXPECT_EQ(0u, s.FilterFlags.Uplevel.flMixedModeOnly);
            EXPECT_EQ(0u, s.FilterFlags.Uplevel.flNativeModeOnly);
            // The downlevel value for the same two bits: 0x80008001 | 0x80028000 is 0x80028001.
            EXPECT_EQ(0x80028001u, s.FilterFlags.flDownlevel);
            EXPECT_EQ(nullptr, s.pwzDcName);
            EXPECT_EQ(nullptr, s.pwzADsPath);
            EXPECT_EQ(S_OK, s.hr);
        }
        // Cancelled: no box, no selection fetched; the domain information freed when there was any.
        EXPECT_TRUE(winsim::dialogs().shown.empty());
        EXPECT_EQ(0u, winsim::callCount("IDataObject::GetData"));
        EXPECT_EQ(winsim::domainRole().noAnswerBlock ? 0u : 1u, winsim::callCount("DsRoleFreeMemory"));
        EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
    }
}

TEST_F(AccountPickerTest, LocationAndObjectTypeMappings)
{
    using namespace velmora;
    // With all seven location bits set, the result is the union of the single values below: 0x1,
    // 0x6, 0x8, 0x10, 0x60, 0x80 and 0x300 add up to 0x3FF without overlap.
    EXPECT_EQ(0x3FFu, ScopeTypesFor(0x7F));
    // The index is the number of the location bit. One location can stand for two scope types: bit
    // 1, mask 0x2, gives 0x6.
    const DWORD scopes[] = {0x1, 0x6, 0x8, 0x10, 0x60, 0x80, 0x300};
    for (int bit = 0; bit < 7; ++bit)
        EXPECT_EQ(scopes[bit], ScopeTypesFor(1u << bit)) << bit;

    struct Row
    {
        DWORD bit, uplevel, downlevel, defaultFlag;
    };
    // Different object types may share a default flag: 0x01 and 0x40 both give 0x40, while 0x02
    // and 0x20 both give 0x80. The uplevel values, in contrast, have no bits in common.
    const Row rows[] = {
        {0x01, 0x2, 0x80008001, 0x40},    {0x02, 0x3F0, 0x80008006, 0x80},   {0x04, 0x800, 0x80008008, 0x100},
        {0x08, 0x400, 0x80008000, 0x200}, {0x10, 0x1000, 0x80008000, 0x400}, {0x20, 0x4, 0, 0x80},
        {0x40, 0x8, 0x80028000, 0x40},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.bit);
        EXPECT_EQ(r.uplevel, UplevelFilterFor(r.bit, false));
        // The second argument adds the bit 0x1 to the uplevel filter and changes nothing else, so
        // 0x2 becomes 0x3.
        EXPECT_EQ(r.uplevel | 0x1, UplevelFilterFor(r.bit, true));
        EXPECT_EQ(r.downlevel, DownlevelFilterFor(r.bit));
        EXPECT_EQ(r.defaultFlag, DefaultFilterFlagsFor(r.bit));
    }
    // An empty mask gives 0x80008000, the same as bits 0x08 and 0x10, although bit 0x20 on its own
    // gives 0. Zero in the result therefore does not mean that no object type was asked for.
    EXPECT_EQ(0x80008000u, DownlevelFilterFor(0));
}

TEST_F(AccountPickerTest, ChosenAccountNameForms)
{
    struct Case
    {
        const wchar_t* domain;
        const wchar_t* name;
        const char* expected;
    };
    // The domain BUILTIN, in any mix of case, and an empty domain are both replaced by a dot.
    // BUILTINS keeps its name, which shows that the whole domain is compared and not just its
    // beginning. A computer name such as WS01 is kept like a domain name.
    const Case cases[] = {
        {L"TAVIK", L"svc", "TAVIK\\svc"},   {L"BUILTIN", L"Administrators", ".\\Administrators"},
        {L"builtin", L"Users", ".\\Users"}, {L"BuiltIn", L"Guests", ".\\Guests"},
        {L"", L"Everyone", ".\\Everyone"},  {L"BUILTINS", L"x", "BUILTINS\\x"},
        {L"WS01", L"admin", "WS01\\admin"}, {L"A", L"svc", "A\\svc"},
    };
    for (bool ext : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.expected) + (ext ? " (Ext)" : ""));
            // Resetting inside the inner loop leaves one run in the call log and one account in
            // the list. The exact call lists below depend on the first, and taking the last
            // account's SID depends on the second.
            winsim::reset();
            objectPicker().pick(winsim::lsa().addAccount(c.domain, c.name));
            if (ext)
            {
                MSIHANDLE s = session();
                EXPECT_EQ(ERROR_SUCCESS, SelectUserAccountExt(s));
                EXPECT_EQ(c.expected, winsim::installer().property(s, "SERVICE_ACCOUNT"));
                // The name is converted once, and with the same arguments for every row, however
                // long the name is.
                EXPECT_EQ(std::vector<std::string>{"WideCharToMultiByte(0, -1, 255)"},
                          winsim::callStrings("WideCharToMultiByte"));
            }
            else
            {
                char buffer[64];
                // Filling the buffer with x leaves no terminator in it, so the comparison succeeds
                // only if the call writes its own.
                std::memset(buffer, 'x', sizeof buffer);
                EXPECT_TRUE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
                EXPECT_STREQ(c.expected, buffer);
            }
            // Clipboard formats get their numbers at run time, so the expected text is built from
            // the number the simulated desktop gave out and not from a constant.
            EXPECT_EQ(std::vector<std::string>{"IDataObject::GetData(" +
                                               winsim::hex(winsim::desktop().clipboardFormat(
                                                   "CFSTR_DSOP_DS_SELECTION_LIST")) +
                                               ", (null), 1, -1, 1)"},
                      winsim::callStrings("IDataObject::GetData"));
            EXPECT_EQ(std::vector<std::string>{"LookupAccountSidW((null), " +
                                               winsim::sidText(winsim::lsa().accounts.back().sid.data()) +
                                               ", 256, 256)"},
                      winsim::callStrings("LookupAccountSidW"));
            EXPECT_TRUE(winsim::dialogs().shown.empty());
            EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
        }
    }
}

TEST_F(AccountPickerTest, OnlyTheFirstSelectionIsRead)
{
    // The second account is a real one that would resolve, so a single lookup in the log shows
    // that it was passed over and did not merely fail.
    winsim::Account& other = winsim::lsa().addAccount(L"TAVIK", L"other");
    objectPicker().pick(svc()).pick(other);
    char buffer[64];
    EXPECT_TRUE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
    EXPECT_STREQ("TAVIK\\svc", buffer);
    EXPECT_EQ(1u, winsim::callCount("LookupAccountSidW"));
}

// The first `n` bytes of a SID (zeros past its end), byte `at` replaced by `value` when given.
std::vector<BYTE> SidBytes(const winsim::Account& a, size_t n, int at = -1, BYTE value = 0)
{
    // Works on a copy, so the account's own SID stays valid. The byte is replaced before the
    // resize, so its index must lie within the original SID even when the result is longer.
    std::vector<BYTE> bytes = a.sid;
    if (at >= 0) bytes[at] = value;
    bytes.resize(n);
    return bytes;
}

TEST_F(AccountPickerTest, SelectionWithoutAUsableSidGivesNoNameSilently)
{
    using Picker = winsim::ObjectPicker;
    using winsim::Account;
    constexpr VARTYPE kBytes = VT_ARRAY | VT_UI1;
    // The account is passed to the script as an argument because it is created anew after each
    // reset, when the table already exists, and the function pointers cannot capture it.
    struct Case
    {
        const char* what;
        void (*script)(winsim::ObjectPicker&, const winsim::Account&);
        const char* failing; // a call that fails, or nothing
        bool lookedUp;       // the value is a whole SID: handed to the lookup, which finds nothing
    };
    // The account's SID is 28 bytes: revision 1, five sub-authorities.
    const Case cases[] = {
        {"no selection", [](Picker&, const Account&) {}, nullptr, false},
        {"empty attribute", [](Picker& p, const Account&) { p.pickWithout(Attribute::Empty); }, nullptr,
         false},
        {"missing attribute", [](Picker& p, const Account&) { p.pickWithout(Attribute::Missing); }, nullptr,
         false},
        {"array not accessible", [](Picker& p, const Account& a) { p.pick(a); }, "SafeArrayAccessData",
         false},
        {"SID does not resolve", [](Picker& p, const Account& a) { p.pick(a); }, "LookupAccountSidW", true},
        // What the directory hands back is not trusted to be a SID in a byte array.
        {"SID bytes as 32-bit integers",
         [](Picker& p, const Account& a) { p.pickValue(VT_ARRAY | VT_I4, a.sid); }, nullptr, false},
        {"SID bytes as a string", [](Picker& p, const Account& a) { p.pickValue(VT_BSTR, a.sid); }, nullptr,
         false},
        {"a single byte", [](Picker& p, const Account& a) { p.pickValue(VT_UI1, a.sid); }, nullptr, false},
        {"byte array type without an array",
         [](Picker& p, const Account&) { p.pickWithout(Attribute::NullArray); }, nullptr, false},
        {"empty byte array", [](Picker& p, const Account&) { p.pickValue(kBytes, {}); }, nullptr, false},
        {"shorter than a SID's header",
         [](Picker& p, const Account& a) { p.pickValue(kBytes, SidBytes(a, 7)); }, nullptr, false},
        {"a header only, claiming five sub-authorities",
         [](Picker& p, const Account& a) { p.pickValue(kBytes, SidBytes(a, 8)); }, nullptr, false},
        {"one byte short of the length it claims",
         [](Picker& p, const Account& a) { p.pickValue(kBytes, SidBytes(a, 27)); }, nullptr, false},
        {"revision 2", [](Picker& p, const Account& a) { p.pickValue(kBytes, SidBytes(a, 28, 0, 2)); },
         nullptr, false},
        {"16 sub-authorities",
         [](Picker& p, const Account& a) { p.pickValue(kBytes, SidBytes(a, 72, 1, 16)); }, nullptr, false},
    };
    for (bool ext : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (ext ? " (Ext)" : ""));
            winsim::reset();
            winsim::Account& account = winsim::lsa().addAccount(L"TAVIK", L"svc");
            c.script(objectPicker(), account);
            // The optional keeps the fault object alive until the end of the pass, past the call
            // under test, and leaves it out altogether for rows that name no failing call.
            std::optional<winsim::Fault> fault;
            // The first letter of the name picks the kind of error: SafeArrayAccessData returns an
            // HRESULT, while LookupAccountSidW reports a Win32 code. The unlock count below uses
            // the same letter, so another failing call starting with S would be taken for the
            // array lock in both places.
            if (c.failing)
                fault.emplace(
                    winsim::failNext(c.failing, c.failing[0] == 'S' ? E_UNEXPECTED : ERROR_NONE_MAPPED));
            if (ext)
            {
                MSIHANDLE s = session();
                // To the installer, a selection without a usable SID counts as success, the same
                // result as a cancelled dialog. The missing property is the only sign that no name
                // was chosen.
                EXPECT_EQ(ERROR_SUCCESS, SelectUserAccountExt(s));
                EXPECT_FALSE(written(s));
                EXPECT_EQ(0u, winsim::callCount("MsiSetPropertyA")) << "not even an empty value";
            }
            else
            {
                char buffer[64] = "untouched";
                EXPECT_FALSE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
                EXPECT_STREQ("untouched", buffer);
            }
            // Only a whole, valid SID is looked up: a lookup reads the SID as far as its header says.
            EXPECT_EQ(c.lookedUp ? 1u : 0u, winsim::callCount("LookupAccountSidW"));
            // The selection was fetched and released; the array unlocked when it was locked.
            EXPECT_EQ(1u, winsim::callCount("ReleaseStgMedium"));
            // A failed lock is logged too but must not be unlocked, hence the subtraction: 1 - 1 =
            // 0 unlocks for that row, 1 for rows whose array was locked, and 0 where the value was
            // turned down before locking.
            EXPECT_EQ(winsim::callCount("SafeArrayAccessData") - (c.failing && c.failing[0] == 'S' ? 1 : 0),
                      winsim::callCount("SafeArrayUnaccessData"));
            EXPECT_TRUE(winsim::dialogs().shown.empty());
            EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
        }
    }
}

TEST_F(AccountPickerTest, ByteArrayLongerThanTheSidItHoldsIsRead)
{
    // Three extra bytes make the array 31 long while the header still claims 28. Too many bytes
    // are accepted, whereas one too few is rejected in the test above.
    std::vector<BYTE> bytes = svc().sid;
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
    objectPicker().pickValue(VT_ARRAY | VT_UI1, bytes);
    char buffer[64];
    EXPECT_TRUE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
    EXPECT_STREQ("TAVIK\\svc", buffer);
    EXPECT_EQ(std::vector<std::string>{"LookupAccountSidW((null), " + winsim::sidText(svc().sid.data()) +
                                       ", 256, 256)"},
              winsim::callStrings("LookupAccountSidW"));
    EXPECT_EQ(1u, winsim::callCount("SafeArrayUnaccessData"));
}

TEST_F(AccountPickerTest, OwnerWindowFallsBackToTheActiveThenTheForegroundWindow)
{
    struct Case
    {
        const char* what;
        bool givenIsWindow;
        bool active;
        bool foreground;
        int expectedOwner; // 0 given, 1 active, 2 foreground, 3 none
    };
    const Case cases[] = {
        {"a window given", true, true, true, 0},
        {"no window given", false, true, true, 1},
        {"no active window", false, false, true, 2},
        {"none at all", false, false, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        winsim::Desktop& desktop = winsim::desktop();
        HWND given = desktop.createWindow();
        // The handle is destroyed, not null, so these rows show that a stale handle is also
        // treated as no window.
        if (!c.givenIsWindow) desktop.destroyWindow(given);
        if (c.active) desktop.active = desktop.createWindow();
        if (c.foreground) desktop.foreground = desktop.createWindow();
        // The order must match the codes in expectedOwner, which index this array. It is filled
        // after the windows are created, since the desktop's values would be out of date
        // otherwise.
        HWND expected[] = {given, desktop.active, desktop.foreground, nullptr};
        // A failing dialog, so that the error box shows its owner too.
        objectPicker().invokeResult = E_FAIL;
        winsim::dialogs().answer(IDOK);
        EXPECT_FALSE(QVTSelectUserAccount(given, nullptr, 0));
        EXPECT_EQ(std::vector<HWND>{expected[c.expectedOwner]}, objectPicker().dialogOwners);
        ASSERT_EQ(1u, winsim::dialogs().shown.size());
        EXPECT_EQ(expected[c.expectedOwner], winsim::dialogs().shown[0].owner);
        // The foreground window is asked for only when there is no active one, that is for the
        // codes 2 and 3.
        EXPECT_EQ(c.expectedOwner >= 2 ? 1u : 0u, winsim::callCount("GetForegroundWindow"));
    }
}

TEST_F(AccountPickerTest, SessionActionHasNoOwnerWindow)
{
    winsim::desktop().active = winsim::desktop().createWindow();
    objectPicker().cancel();
    MSIHANDLE s = session();
    EXPECT_EQ(ERROR_SUCCESS, SelectUserAccountExt(s));
    // The action passes a null owner and takes the same fallback path as the exported function, so
    // the dialog ends up owned by the active window.
    EXPECT_EQ(std::vector<std::string>{"IsWindow(0x00000000)"}, winsim::callStrings("IsWindow"));
    EXPECT_EQ(std::vector<HWND>{winsim::desktop().active}, objectPicker().dialogOwners);
    EXPECT_FALSE(written(s));
}

TEST_F(AccountPickerTest, ComFailuresShowTheErrorBoxAndReleaseEverything)
{
    struct Case
    {
        const char* what;
        void (*setUp)();
        HRESULT hr;
        const char* message;
    };
    // The text depends on the code. 0x80040205 is 5 above 0x80040200, where the interface-defined
    // codes begin, and so becomes "IDispatch error #5". 0x80040064 lies below that start and has
    // no system text, which leaves the "Unknown error" form.
    const Case cases[] = {
        {"picker not installed", [] { winsim::com().setUnavailable(CLSID_DsObjectPicker); },
         REGDB_E_CLASSNOTREG, "Class not registered"},
        {"Initialize fails", [] { objectPicker().initializeResult = E_FAIL; }, E_FAIL, "Unspecified error"},
        {"InvokeDialog fails", [] { objectPicker().invokeResult = E_ACCESSDENIED; }, E_ACCESSDENIED,
         "Access is denied."},
        {"no data object", [] { objectPicker().nullDataObject = true; }, E_INVALIDARG,
         "The parameter is incorrect."},
        {"GetData fails", [] { objectPicker().getDataResult = static_cast<HRESULT>(0x80040064); },
         static_cast<HRESULT>(0x80040064), "Unknown error 0x80040064"},
        {"interface-defined code", [] { objectPicker().invokeResult = static_cast<HRESULT>(0x80040205); },
         static_cast<HRESULT>(0x80040205), "IDispatch error #5"},
        {"GlobalLock fails", [] {}, E_POINTER, "Invalid pointer"},
    };
    for (bool ext : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (ext ? " (Ext)" : ""));
            winsim::reset();
            winsim::Account& account = winsim::lsa().addAccount(L"TAVIK", L"svc");
            // A pick that would succeed is scripted first, so the failure set up next is the only
            // reason for the call to give no name.
            objectPicker().pick(account);
            c.setUp();
            std::optional<winsim::Fault> lock;
            // The GlobalLock row has an empty setup and is recognised by its result, E_POINTER.
            // The fault has to outlive a setup function, so it is created here.
            if (c.hr == E_POINTER) lock.emplace(winsim::failNext("GlobalLock", ERROR_INVALID_HANDLE));
            HWND owner = winsim::desktop().foreground = winsim::desktop().createWindow();
            winsim::dialogs().answer(IDOK);
            if (ext)
            {
                MSIHANDLE s = session();
                // Even a failed dialog gives the installer success; the user learns of the error
                // from the box alone. A failed domain query, in contrast, is returned as an error.
                EXPECT_EQ(ERROR_SUCCESS, SelectUserAccountExt(s));
                EXPECT_FALSE(written(s));
            }
            else
            {
                char buffer[64] = "untouched";
                EXPECT_FALSE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
                EXPECT_STREQ("untouched", buffer);
            }
            ASSERT_EQ(1u, winsim::dialogs().shown.size());
            const winsim::MessageBoxRecord& box = winsim::dialogs().shown[0];
            EXPECT_EQ(BoxText(c.hr, c.message), box.text);
            EXPECT_EQ(kCaption, box.caption);
            EXPECT_EQ(static_cast<UINT>(MB_OK), box.style);
            EXPECT_EQ(owner, box.owner);
            // The box comes before the interfaces are released and the apartment is left.
            std::vector<std::string> names = winsim::callNames();
            // The searches below stop at the box and return that position when they find nothing.
            // Equality therefore means that no such call came before the box.
            auto boxAt = std::find(names.begin(), names.end(), "MessageBoxA");
            EXPECT_EQ(boxAt, std::find(names.begin(), boxAt, "CoUninitialize"));
            EXPECT_EQ(boxAt, std::find(names.begin(), boxAt, "Release"));
            EXPECT_EQ(1u, winsim::callCount("CoUninitialize"));
            EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
        }
    }
}

TEST_F(AccountPickerTest, ErrorBoxWithoutSystemText)
{
    // No text for the code, and no memory for the system's text of another: the fallback both times.
    for (HRESULT hr : {static_cast<HRESULT>(0x80040200), E_FAIL})
    {
        // 0x80040200 is the very start of the interface-defined range, so its offset is 0 and it
        // gets the "Unknown error" text and not "IDispatch error #0". E_FAIL does have a system
        // text, and only the failing second lookup brings it to the fallback.
        SCOPED_TRACE(winsim::hex(hr));
        winsim::reset();
        objectPicker().invokeResult = hr;
        // The first lookup is the failure line's; the second is the box's.
        auto fault = winsim::failCall("FormatMessageA", 2, ERROR_NOT_ENOUGH_MEMORY);
        winsim::dialogs().answer(IDOK);
        EXPECT_FALSE(QVTSelectUserAccount(nullptr, nullptr, 0));
        ASSERT_EQ(1u, winsim::dialogs().shown.size());
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "Unknown error 0x%0lX", static_cast<unsigned long>(hr));
        EXPECT_EQ(BoxText(hr, fallback), winsim::dialogs().shown[0].text);
    }
}

TEST_F(AccountPickerTest, OverlongSystemTextGivesWayToTheFallback)
{
    // The text is 1102 characters long with its line break. The box is expected to drop it
    // entirely and not to show a shortened piece. The code then appears twice, once in the
    // fallback and once in the part the box adds.
    winsim::systemMessages().texts[0x80070099] = std::string(1100, 'm') + "\r\n";
    objectPicker().invokeResult = static_cast<HRESULT>(0x80070099);
    winsim::dialogs().answer(IDOK);
    EXPECT_FALSE(QVTSelectUserAccount(nullptr, nullptr, 0));
    ASSERT_EQ(1u, winsim::dialogs().shown.size());
    EXPECT_EQ("Unknown error 0x80070099  (0x80070099)", winsim::dialogs().shown[0].text);
}

TEST_F(AccountPickerTest, ApartmentIsLeftOnlyWhenJoined)
{
    struct Case
    {
        const char* what;
        winsim::Apartment testsOwn; // the thread's membership before the call
        bool initFails;
        BOOL expected;
        size_t uninitializes;
    };
    // CoInitializeEx must be balanced whenever it succeeds, and S_FALSE is a success, so the
    // second row expects one CoUninitialize. On a multithreaded thread the call fails without
    // joining, so nothing is left, yet the picker still works in the apartment the thread already
    // has.
    const Case cases[] = {
        {"fresh thread", winsim::Apartment::None, false, TRUE, 1},
        {"already single-threaded (S_FALSE)", winsim::Apartment::SingleThreaded, false, TRUE, 1},
        {"multithreaded thread", winsim::Apartment::MultiThreaded, false, TRUE, 0},
        {"joining fails", winsim::Apartment::None, true, FALSE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::reset();
        objectPicker().pick(winsim::lsa().addAccount(L"TAVIK", L"svc"));
        if (c.testsOwn != winsim::Apartment::None) winsim::com().joinApartment(c.testsOwn);
        std::optional<winsim::Fault> fault;
        if (c.initFails)
        {
            fault.emplace(winsim::failNext("CoInitializeEx", static_cast<DWORD>(E_OUTOFMEMORY)));
            winsim::dialogs().answer(IDOK); // creation then fails outside an apartment
        }
        char buffer[64];
        EXPECT_EQ(c.expected, QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
        EXPECT_EQ(c.uninitializes, winsim::callCount("CoUninitialize"));
        if (c.initFails)
        {
            ASSERT_EQ(1u, winsim::dialogs().shown.size());
            EXPECT_EQ(BoxText(CO_E_NOTINITIALIZED, "Unknown error 0x800401F0"),
                      winsim::dialogs().shown[0].text);
        }
        EXPECT_TRUE(winsim::leaks().empty()) << winsim::describe();
        // The test leaves its own apartment only after the count is checked, so that the count
        // covers just the code under test.
        if (c.testsOwn != winsim::Apartment::None) winsim::com().leaveApartment();
    }
}

TEST_F(AccountPickerTest, SelectUserAccountReturnsTheNameOnlyWhenItFitsTheBuffer)
{
    // "TAVIK\svc" is 9 characters: 10 bytes with its terminator.
    struct Case
    {
        int size;
        BOOL expected;
        const char* buffer;
    };
    // Ten bytes is the exact fit. Sizes 9 and 1 fail but leave an empty string, never a cut name,
    // while 0 and -1 leave the buffer as it was because there is no room even for a terminator.
    const Case cases[] = {
        {64, TRUE, "TAVIK\\svc"}, {10, TRUE, "TAVIK\\svc"}, {9, FALSE, ""},
        {1, FALSE, ""},           {0, FALSE, "untouched"},  {-1, FALSE, "untouched"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        winsim::reset();
        objectPicker().pick(winsim::lsa().addAccount(L"TAVIK", L"svc"));
        char buffer[64] = "untouched";
        EXPECT_EQ(c.expected, QVTSelectUserAccount(nullptr, buffer, c.size));
        EXPECT_STREQ(c.buffer, buffer);
        // The size is no reason to skip the dialog: the user is asked even when the answer cannot
        // be returned.
        EXPECT_EQ(1u, winsim::callCount("IDsObjectPicker::InvokeDialog"));
    }
}

TEST_F(AccountPickerTest, NullBufferStillShowsTheDialog)
{
    // The selection is still fetched and its SID resolved. Only the conversion into the caller's
    // buffer is left out, and the result is FALSE in spite of a valid pick.
    objectPicker().pick(svc());
    EXPECT_FALSE(QVTSelectUserAccount(nullptr, nullptr, 64));
    EXPECT_EQ(1u, winsim::callCount("IDsObjectPicker::InvokeDialog"));
    EXPECT_EQ(1u, winsim::callCount("LookupAccountSidW"));
    EXPECT_EQ(0u, winsim::callCount("WideCharToMultiByte"));
}

TEST_F(AccountPickerTest, DomainQueryFailureShowsNoDialog)
{
    // Unlike a successful query without a block, a failing one ends the call before COM is joined.
    // Nothing was handed out, so nothing may be freed either.
    winsim::domainRole().failure = ERROR_ACCESS_DENIED;
    char buffer[64] = "untouched";
    EXPECT_FALSE(QVTSelectUserAccount(nullptr, buffer, sizeof buffer));
    MSIHANDLE s = session();
    EXPECT_EQ(static_cast<UINT>(ERROR_ACCESS_DENIED), SelectUserAccountExt(s));
    EXPECT_FALSE(written(s));
    EXPECT_STREQ("untouched", buffer);
    EXPECT_EQ(0u, winsim::callCount("CoInitializeEx"));
    EXPECT_EQ(0u, winsim::callCount("DsRoleFreeMemory"));
}

TEST_F(AccountPickerTest, SessionActionResults)
{
    // Without a session, and when CustomActionData cannot be read: nothing else happens.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), SelectUserAccountExt(0));
    MSIHANDLE s = session();
    {
        // The braces end the fault's life before the same session is used again below.
        auto fault = winsim::failNext("MsiGetPropertyA", ERROR_FUNCTION_FAILED);
        EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), SelectUserAccountExt(s));
    }
    // The count covers both calls above: neither got as far as the domain query.
    EXPECT_EQ(0u, winsim::callCount("DsRoleGetPrimaryDomainInformation"));

    // A pick whose write fails gives the write's result.
    objectPicker().pick(svc());
    {
        auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
        EXPECT_EQ(static_cast<UINT>(ERROR_FUNCTION_FAILED), SelectUserAccountExt(s));
    }
    // This is checked before the next call, which would add a second entry. The failed write is
    // logged as well, with the property name taken from CustomActionData.
    EXPECT_EQ(std::vector<std::string>{"MsiSetPropertyA(SERVICE_ACCOUNT, TAVIK\\svc)"},
              winsim::callStrings("MsiSetPropertyA"));
    // The scripted pick is still in place, so the same session now succeeds without a new one.
    EXPECT_EQ(ERROR_SUCCESS, SelectUserAccountExt(s));
    EXPECT_EQ("TAVIK\\svc", winsim::installer().property(s, "SERVICE_ACCOUNT"));
}
} // namespace
