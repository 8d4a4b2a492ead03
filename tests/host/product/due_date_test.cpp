// The due-date question, in a time zone with daylight-saving time.
#include "sim_test.h"

#include "product/due_date.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <winsim/msi.h>
#include <winsim/system.h>

namespace
{
// Central European time: UTC+1, summer time UTC+2 from the last Sunday of March to that of October.
constexpr char kZoneWithSummerTime[] = "CET-1CEST,M3.5.0,M10.5.0/3";

class DueDateTest : public SimTest
{
  protected:
    void SetUp() override
    {
        SimTest::SetUp();
        if (const char* tz = std::getenv("TZ")) savedZone_ = tz;
        setenv("TZ", kZoneWithSummerTime, 1);
        tzset();
    }
    void TearDown() override
    {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        SimTest::TearDown();
    }
    static void SetUtcClock(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
    {
        winsim::sys().utcTime = {year, month, 0, day, hour, minute, second, 0};
    }

  private:
    std::optional<std::string> savedZone_;
};

TEST_F(DueDateTest, DatesAroundTodayAndMalformedTexts)
{
    SetUtcClock(2025, 3, 31, 10, 0, 0); // 12:00 summer time in the zone
    struct Case
    {
        const char* date;
        BOOL before;
    };
    const Case cases[] = {
        {"20250401", TRUE},   // tomorrow
        {"20250331", FALSE},  // today
        {"20250330", FALSE},  // yesterday
        {"2025041", FALSE},   // seven characters
        {"202504011", FALSE}, // nine characters
        {"2025-4-1", FALSE},  // month "-4"
        {"20250001", FALSE},  // month 0
        {"20250400", FALSE},  // day 0
        {"19600101", FALSE},  // before 1970: the conversion fails
        {"19700101", FALSE},  // 1969-12-31 23:00 UTC: still before 1970 in UTC
        {"20251301", TRUE},   // month 13: January 2026
        {"20250332", TRUE},   // day 32: 1 April
        {"2030+1+1", TRUE},   // a sign is part of the number
        {"20301x01", TRUE},   // the field's number ends at the first non-digit
        {"abcd0101", FALSE},  // no digits: year 0
        {"20400101", TRUE},   // past 2038
        {"30010101", TRUE},   // 3000-12-31 23:00 UTC, the last hour the conversion takes
        {"30010102", FALSE},  // after 3000-12-31 23:59:59 UTC: the conversion fails
        {"", FALSE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(c.before, IsPreDueDate(c.date));
    }
    EXPECT_FALSE(IsPreDueDate(nullptr));
}

TEST_F(DueDateTest, DayStartsAtMidnightStandardTimeWinterAndSummer)
{
    // Both days start at 23:00 UTC the day before: 00:00 standard time, which in summer is 01:00
    // on the local clock.
    struct Case
    {
        const char* date;
        WORD month, day;
    };
    const Case cases[] = {{"20250115", 1, 14}, {"20250701", 6, 30}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.date);
        SetUtcClock(2025, c.month, c.day, 22, 59, 59);
        EXPECT_TRUE(IsPreDueDate(c.date));
        SetUtcClock(2025, c.month, c.day, 23, 0, 0);
        EXPECT_FALSE(IsPreDueDate(c.date));
    }
    // 00:30 summer time on the due day itself is still before it.
    SetUtcClock(2025, 6, 30, 22, 30, 0);
    EXPECT_TRUE(IsPreDueDate("20250701"));
    // The thirteenth month is January of the next year, to the second.
    SetUtcClock(2025, 12, 31, 22, 59, 59);
    EXPECT_TRUE(IsPreDueDate("20251301"));
    SetUtcClock(2025, 12, 31, 23, 0, 0);
    EXPECT_FALSE(IsPreDueDate("20251301"));
}

TEST_F(DueDateTest, MalformedTextIsNeverConverted)
{
    for (const char* date : {"2025041", "2025-4-1", "20250400"})
    {
        SCOPED_TRACE(date);
        winsim::clearCalls();
        EXPECT_FALSE(IsPreDueDate(date));
        EXPECT_EQ(0u, winsim::callCount("_mktime64"));
    }
    winsim::clearCalls();
    IsPreDueDate("20250401");
    // Midnight of the day, in standard time.
    EXPECT_EQ(std::vector<std::string>{"_mktime64(125, 3, 1, 0, 0, 0, 0)"}, winsim::callStrings("_mktime64"));
}

TEST_F(DueDateTest, SessionFormWritesTrueOnlyBeforeTheDueDate)
{
    SetUtcClock(2025, 3, 31, 10, 0, 0);
    struct Case
    {
        const char* date;
        const char* property; // value afterwards; it starts as "Earlier"
    };
    const Case cases[] = {{"20250401", "True"},
                          {"20250331", "Earlier"},
                          {"20250330", "Earlier"},
                          {"2025-4-1", "Earlier"},
                          {"", "Earlier"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.date);
        MSIHANDLE session = winsim::installer().openSession(
            {{"CustomActionData", c.date}, {"TAVIK_SHOW_DUEDATE_DLG", "Earlier"}});
        EXPECT_EQ(ERROR_SUCCESS, IsPreDueDateExt(session));
        EXPECT_EQ(c.property, winsim::installer().property(session, "TAVIK_SHOW_DUEDATE_DLG"));
    }
}

TEST_F(DueDateTest, SessionFormFailures)
{
    SetUtcClock(2025, 3, 31, 10, 0, 0);
    EXPECT_EQ(ERROR_INVALID_HANDLE, IsPreDueDateExt(0));
    EXPECT_EQ(0u, winsim::calls().size());

    MSIHANDLE session = winsim::installer().openSession({{"CustomActionData", "20250401"}});
    {
        auto fault = winsim::failNext("MsiGetPropertyA", ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ERROR_INVALID_PARAMETER, IsPreDueDateExt(session));
        EXPECT_EQ(0u, winsim::callCount("MsiSetPropertyA"));
    }
    auto fault = winsim::failNext("MsiSetPropertyA", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(ERROR_FUNCTION_FAILED, IsPreDueDateExt(session));
    EXPECT_EQ((std::vector<std::string>{"MsiSetPropertyA(TAVIK_SHOW_DUEDATE_DLG, True)"}),
              winsim::callStrings("MsiSetPropertyA"));
}
} // namespace
