// The simulated COM runtime: apartments, class creation, reference counts and BSTRs, and the leaks and
// misuse that the fixture reports for them.
#include "sim_test.h"

#include <gtest/gtest-spi.h>
#include <winsim/com.h>

#include <thread>

namespace
{
// A dual interface of our own to exercise the runtime with.
const IID IID_IProbe = {0x6d1c0f1e, 0x4b7a, 0x4c55, {0x9e, 0x10, 0x27, 0x33, 0x5b, 0x8a, 0x01, 0x42}};
// Differs from the interface id in its first field only, which is enough to keep class and
// interface apart.
const CLSID CLSID_Probe = {0x6d1c0f1f, 0x4b7a, 0x4c55, {0x9e, 0x10, 0x27, 0x33, 0x5b, 0x8a, 0x01, 0x42}};

// Ping is the one method added to IDispatch, so a test can call an object and see whether the call
// was allowed.
struct IProbe : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE Ping(LONG* value) = 0;
};
} // namespace

// The specialization belongs to winsim's template, so the unnamed namespace is closed around it.
// It must stand before Probe, whose base class is built from IProbe.
template <> const IID& winsim::iidOf<IProbe>()
{
    return IID_IProbe;
}

namespace
{
// The base class supplies reference counting and interface lookup; Probe adds only the call that
// the tests make.
class Probe : public winsim::ComClass<IProbe>
{
  public:
    Probe() : ComClass("Probe") {}
    HRESULT STDMETHODCALLTYPE Ping(LONG* value) override
    {
        // Records a misuse, such as a call after CoUninitialize, but does not stop the method: the
        // value is still written.
        checkUse("IProbe::Ping");
        *value = 7;
        return S_OK;
    }
};

class SimComTest : public SimTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the registrations below are made on the prepared
        // simulation.
        SimTest::SetUp();
        // The factory runs for a creation request, so each one can get an object of its own.
        winsim::com().registerClass(CLSID_Probe, "Probe", [] { return winsim::com().make<Probe>(); });
        // The name given here is the one that recorded calls show in place of the id.
        winsim::com().registerInterface(IID_IProbe, "IProbe");
    }
    // Leaks and misuse as the fixture would report them, then a clean machine for TearDown.
    std::vector<std::string> takeLeaks()
    {
        std::vector<std::string> left = winsim::leaks();
        winsim::reset();
        return left;
    }
};

// Every successful join counts, S_FALSE included, and needs its own CoUninitialize. The refused
// third join does not count: the depth is 2, and after one CoUninitialize one join is left.
TEST_F(SimComTest, ApartmentJoinsCountAndMustBeBalanced)
{
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The extra flag does not change the kind of apartment, so this joins the existing one again.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(winsim::Apartment::SingleThreaded, winsim::com().apartment());
    EXPECT_EQ(2, winsim::com().depth());
    CoUninitialize();
    EXPECT_EQ(
        std::vector<std::string>{"apartment left joined: 1 CoInitializeEx not balanced by CoUninitialize"},
        winsim::leaks());
    CoUninitialize();
    EXPECT_EQ(winsim::Apartment::None, winsim::com().apartment());
    EXPECT_TRUE(winsim::leaks().empty());

    CoUninitialize();
    EXPECT_EQ(std::vector<std::string>{"COM misuse: CoUninitialize without a matching CoInitializeEx"},
              takeLeaks());
    int dummy;
    // The reserved pointer must be null. The refused call joins nothing, so there is nothing to
    // balance.
    EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&dummy, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(0, winsim::com().depth());
}

// Separates the membership that the test sets up from the joins made by the code under test; only
// the latter can leak.
TEST_F(SimComTest, ThreadInTheMultithreadedApartmentRefusesASingleThreadedJoin)
{
    winsim::com().joinApartment(winsim::Apartment::MultiThreaded);
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The same kind of apartment is joined again, so the result is S_FALSE and the CoUninitialize
    // below is due. The refused join before it needs none.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    EXPECT_TRUE(winsim::leaks().empty()) << "the test's own membership is no leak";

    // Apartments belong to threads: another thread starts outside any.
    HRESULT other = E_FAIL;
    // The new thread can join a single-threaded apartment although this one is multithreaded.
    // Joining the thread before reading its result makes the read safe from a race.
    std::thread(
        [&]
        {
            other = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            CoUninitialize();
        })
        .join();
    EXPECT_EQ(S_OK, other);

    CoUninitialize(); // the code leaves what the test joined
    EXPECT_EQ(
        std::vector<std::string>{
            "COM misuse: CoUninitialize left an apartment membership that the test had joined"},
        takeLeaks());
}

// Whatever the reason for a failure, the output pointer must be set to null.
TEST_F(SimComTest, CreationFailsAsWindowsDoes)
{
    // A non-null start value proves that the call itself cleared the pointer. It is set again
    // before later calls for the same reason.
    IProbe* probe = reinterpret_cast<IProbe*>(0x1);
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe,
                                                    reinterpret_cast<void**>(&probe)));
    EXPECT_EQ(nullptr, probe);

    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Serves twice: as a class that is not registered and as an interface that Probe does not
    // have.
    const CLSID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    struct Case
    {
        const char* what;
        const CLSID& clsid;
        // A non-null outer object asks for aggregation. The address of a local variable is enough
        // for that case, as the request is refused.
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"unknown class", unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe, REGDB_E_CLASSNOTREG},
        {"local server only", CLSID_Probe, nullptr, CLSCTX_LOCAL_SERVER, IID_IProbe, REGDB_E_CLASSNOTREG},
        {"aggregation", CLSID_Probe, reinterpret_cast<IUnknown*>(&probe), CLSCTX_INPROC_SERVER, IID_IProbe,
         CLASS_E_NOAGGREGATION},
        {"interface it lacks", CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, unknown, E_NOINTERFACE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        probe = reinterpret_cast<IProbe*>(0x1);
        EXPECT_EQ(c.expected,
                  CoCreateInstance(c.clsid, c.outer, c.context, c.iid, reinterpret_cast<void**>(&probe)));
        EXPECT_EQ(nullptr, probe);
    }
    // A broken server: success, and no object to go with it.
    winsim::com().setCreatesNothing(CLSID_Probe);
    // S_OK does not guarantee an object here, so callers have to check the pointer as well as the
    // result.
    probe = reinterpret_cast<IProbe*>(0x1);
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe,
                                     reinterpret_cast<void**>(&probe)));
    EXPECT_EQ(nullptr, probe);
    // This setting wins over the one made for the same class above: the call now fails with the
    // given code.
    winsim::com().setUnavailable(CLSID_Probe, E_ACCESSDENIED);
    EXPECT_EQ(E_ACCESSDENIED, CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe,
                                               reinterpret_cast<void**>(&probe)));
    EXPECT_EQ(nullptr, probe);
    EXPECT_TRUE(winsim::com().liveObjects().empty()) << "a failed creation leaves no object";
    EXPECT_EQ("CoCreateInstance(Probe, (null), 0x00000001, IProbe)",
              winsim::callStrings("CoCreateInstance").back());
    CoUninitialize();
}

// Creation gives one reference and each QueryInterface adds one, which makes 3. Release returns
// what remains: 2, then 1, then 0.
TEST_F(SimComTest, ObjectsCountReferencesAndReportWhatIsLeft)
{
    winsim::com().joinApartment(winsim::Apartment::SingleThreaded);
    IProbe* probe = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe,
                                     reinterpret_cast<void**>(&probe)));
    ASSERT_NE(nullptr, probe);
    LONG value = 0;
    EXPECT_EQ(S_OK, probe->Ping(&value));
    EXPECT_EQ(7, value);

    IDispatch* dispatch = nullptr;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, probe->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    EXPECT_EQ(S_OK, probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(static_cast<IDispatch*>(probe), dispatch);
    EXPECT_EQ(3u, winsim::com().liveObjects().at(0)->refCount());
    EXPECT_EQ(2u, dispatch->Release());
    EXPECT_EQ(1u, unknown->Release());
    // One reference is still held through probe, and the report gives the object's name and the
    // count left.
    EXPECT_EQ(std::vector<std::string>{"COM object Probe with 1 references left"}, winsim::leaks());
    EXPECT_EQ(0u, probe->Release());
    EXPECT_TRUE(winsim::leaks().empty());

    // The simulated object can still be called after its count reached zero, which is how the
    // extra Release gets recorded.
    probe->Release(); // a pointer kept after its last Release
    EXPECT_EQ(std::vector<std::string>{"COM misuse: Release of Probe after its last Release"}, takeLeaks());
}

// An object must not be used after the code's own CoUninitialize, even where an outer membership
// keeps the thread in its apartment and would hide the mistake.
TEST_F(SimComTest, ReleaseAfterCoUninitializeIsRecordedEvenInsideAnOuterMembership)
{
    struct Case
    {
        const char* what;
        bool outerJoin;
    } cases[] = {{"first join", false}, {"S_FALSE join", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // takeLeaks resets the simulation at the end of each round, so the class and the interface
        // are registered anew here.
        SetUp();
        // The outer join must come first, so that the code's CoInitializeEx is the one that merely
        // joins again.
        if (c.outerJoin) winsim::com().joinApartment(winsim::Apartment::SingleThreaded);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IProbe* probe = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe,
                                         reinterpret_cast<void**>(&probe)));
        CoUninitialize();
        LONG value;
        probe->Ping(&value);
        probe->Release();
        // The late Release is recorded as an ordinary call too, besides being reported as misuse.
        EXPECT_EQ((std::vector<std::string>{"Release(Probe)"}), winsim::callStrings("Release"));
        EXPECT_EQ((std::vector<std::string>{"COM misuse: IProbe::Ping called on Probe after CoUninitialize",
                                            "COM misuse: Release of Probe after CoUninitialize"}),
                  takeLeaks());
    }
}

// A BSTR knows its length, so embedded nulls count, and it is tracked from allocation to its
// single free.
TEST_F(SimComTest, BstrsCarryTheirLengthAndMustBeFreedOnce)
{
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    BSTR s = SysAllocString(L"Tavik");
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(L"Tavik", s);
    EXPECT_EQ(5u, SysStringLen(s));
    EXPECT_EQ(5u * sizeof(OLECHAR), SysStringByteLen(s));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    // The explicit length keeps all three characters; a search for the terminator would stop after
    // the first.
    BSTR embedded = SysAllocStringLen(L"a\0b", 3);
    EXPECT_EQ(3u, SysStringLen(embedded));
    SysFreeString(embedded);
    // Freeing null is allowed and must not show up as misuse in the report below.
    SysFreeString(nullptr);
    EXPECT_EQ(std::vector<std::string>{"BSTR not freed: 'Tavik'"}, winsim::leaks());
    SysFreeString(s);
    EXPECT_TRUE(winsim::leaks().empty());
    // The second free of the same pointer is recorded as misuse.
    SysFreeString(s);
    EXPECT_EQ(std::vector<std::string>{"COM misuse: SysFreeString of a pointer that is no live BSTR"},
              takeLeaks());

    // SysAllocString has no result code to return, so the injected failure shows only as a null
    // pointer, and no string may be counted as live.
    auto fault = winsim::failNext("SysAllocString", E_OUTOFMEMORY);
    EXPECT_EQ(nullptr, SysAllocString(L"x"));
    EXPECT_EQ(0u, winsim::com().liveBstrCount());
}

// A string put into a variant belongs to it, so VariantClear frees it and a separate SysFreeString
// would be one too many.
TEST_F(SimComTest, VariantClearFreesWhatTheVariantOwns)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(VT_EMPTY, v.vt);
    // The type tells VariantClear that there is a string to free, so it has to match the member
    // filled in next.
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"held");
    EXPECT_EQ(S_OK, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_EQ(0u, winsim::com().liveBstrCount());
}

// Reading the leaks does not clear them: the second check finds the same state as the first, and
// each looks for its own text.
TEST_F(SimComTest, LeaksFailTheTestThatTookThem)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BSTR s = SysAllocString(L"kept");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "apartment left joined");
    EXPECT_NONFATAL_FAILURE(winsim::test::ExpectNoLeaks(), "BSTR not freed: 'kept'");
    // Everything is given back after the checks, so that the fixture finds nothing left when the
    // test ends.
    SysFreeString(s);
    CoUninitialize();
}
} // namespace
