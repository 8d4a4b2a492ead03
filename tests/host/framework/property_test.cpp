// Reading and writing installer properties, and the frame of every session action.
#include "sim_test.h"

#include "framework/export_boundary.h"
#include "framework/property.h"

#include <stdexcept>
#include <winsim/msi.h>

namespace
{
using PropertyTest = SimTest;
using velmora::PropertyValue;
using velmora::ReadProperty;

TEST_F(PropertyTest, ValueLengthDecidesBetweenOneAndTwoCalls)
{
    struct Case
    {
        size_t length;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {"MsiGetPropertyA(P, 256)"}},
        {255, {"MsiGetPropertyA(P, 256)"}},
        {256, {"MsiGetPropertyA(P, 256)", "MsiGetPropertyA(P, 257)"}},
        {4096, {"MsiGetPropertyA(P, 256)", "MsiGetPropertyA(P, 4097)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        winsim::clearCalls();
        std::string value(c.length, 'v');
        MSIHANDLE session = winsim::installer().openSession({{"P", value}});
        PropertyValue read;
        EXPECT_EQ(ERROR_SUCCESS, ReadProperty(session, "P", read));
        EXPECT_EQ(value, read.c_str());
        EXPECT_EQ(c.calls, winsim::callStrings("MsiGetPropertyA"));
        // The first buffer is released before the second is taken.
        EXPECT_EQ(c.calls.size(), winsim::callCount("HeapAlloc"));
        EXPECT_EQ(c.calls.size() - 1, winsim::callCount("HeapFree"));
    }
}

TEST_F(PropertyTest, UnsetPropertyReadsAsEmptyAndSucceeds)
{
    MSIHANDLE session = winsim::installer().openSession();
    PropertyValue read;
    EXPECT_EQ(ERROR_SUCCESS, ReadProperty(session, "NEVER_SET", read));
    EXPECT_STREQ("", read.c_str());
}

TEST_F(PropertyTest, FailedReadsReturnTheirResultAndHoldNothing)
{
    MSIHANDLE session = winsim::installer().openSession({{"P", std::string(300, 'x')}});
    struct Case
    {
        const char* what;
        const char* fn;
        int call;
        DWORD error;
        UINT expected;
    };
    const Case cases[] = {
        {"first call fails", "MsiGetPropertyA", 1, ERROR_FUNCTION_FAILED, ERROR_FUNCTION_FAILED},
        {"value grew between the calls", "MsiGetPropertyA", 2, ERROR_MORE_DATA, ERROR_MORE_DATA},
        {"no first buffer", "HeapAlloc", 1, 0, ERROR_NOT_ENOUGH_MEMORY},
        {"no second buffer", "HeapAlloc", 2, 0, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        winsim::clearCalls();
        auto fault = winsim::failCall(c.fn, c.call, c.error);
        PropertyValue read;
        EXPECT_EQ(c.expected, ReadProperty(session, "P", read));
        EXPECT_STREQ("", read.c_str());
        EXPECT_EQ(0u, winsim::liveBlockCount());
    }
    // No third attempt, whatever the second call says.
    winsim::clearCalls();
    auto fault = winsim::failCall("MsiGetPropertyA", 2, ERROR_MORE_DATA);
    PropertyValue read;
    ReadProperty(session, "P", read);
    EXPECT_EQ(2u, winsim::callCount("MsiGetPropertyA"));
}

TEST_F(PropertyTest, InvalidSessionHandleIsTheReadsResult)
{
    PropertyValue read;
    EXPECT_EQ(ERROR_INVALID_HANDLE, ReadProperty(0x777, "P", read));
}

TEST_F(PropertyTest, WriteIsOneUnchangedCallWithItsResult)
{
    MSIHANDLE session = winsim::installer().openSession();
    EXPECT_EQ(ERROR_SUCCESS, velmora::WriteProperty(session, "OUT", " a b "));
    EXPECT_EQ(" a b ", winsim::installer().property(session, "OUT"));
    auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(ERROR_FUNCTION_FAILED, velmora::WriteProperty(session, "OUT", "x"));
    EXPECT_EQ(2u, winsim::callCount("MsiSetPropertyA"));
}

TEST_F(PropertyTest, SessionActionFrame)
{
    bool ran = false;
    EXPECT_EQ(ERROR_INVALID_HANDLE, velmora::RunSessionAction(0, [&] {
                  ran = true;
                  return 0u;
              }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(winsim::calls().empty());

    MSIHANDLE session = winsim::installer().openSession();
    EXPECT_EQ(42u, velmora::RunSessionAction(session, [] { return 42u; }));
    // Nothing escapes an export: an allocation failure becomes a Windows error code.
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY,
              velmora::RunSessionAction(session, []() -> UINT { throw std::bad_alloc(); }));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY,
              velmora::RunSessionAction(session, []() -> UINT { throw std::runtime_error("x"); }));
}

TEST_F(PropertyTest, AbortInstallationReturnsOneWhateverItIsGiven)
{
    MSIHANDLE session = winsim::installer().openSession();
    for (MSIHANDLE h : {MSIHANDLE(0), session, MSIHANDLE(0xFFFFFFFF)})
    {
        SCOPED_TRACE(h);
        EXPECT_EQ(1u, AbortInstallation(h));
    }
    EXPECT_TRUE(winsim::calls().empty());
}
} // namespace
