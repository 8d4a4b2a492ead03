// The due date in a zone with summer time, on the real C runtime's 64-bit conversion: run by the
// ctest wine_due_date_summer_time with Wine's server started under TZ=CET-1CEST,M3.5.0,M10.5.0/3.
// Every expected answer comes from the calendar here (a due day starts at 00:00 standard time,
// UTC+1, in summer too), so a check cannot pass in another zone; the first one asserts the zone.
// Only the real clock can be compared with: a case that tells summer from winter rules (the first
// hour of a summer day on the local clock) decides differently only while the clock is in that
// hour, and is otherwise checked for the answer that the current time gives.
#include "../harness.h"
#include "../wine_helpers.h"

#include <ctime>
#include <string>
#include <vector>

namespace
{
using wine::DateText;
using wine::NowUtc;
using wine::RuntimeUsesTheSystemZone;

constexpr long long kStandardOffset = 3600;    // CET is UTC+1
constexpr long long kLastSecond = 32535215999; // 3000-12-31 23:59:59 UTC

struct Date
{
    int year, month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
long long DaysFromCivil(long long y, int m, int d)
{
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date CivilFromDays(long long z)
{
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The start of the due day in UTC seconds, fields rolled over as the conversion does; -1 outside
// 1970-01-01 00:00:00 UTC to 3000-12-31 23:59:59 UTC.
long long DueStart(int year, int month, int day)
{
    long long y = year + (month - 1) / 12;
    int m = (month - 1) % 12 + 1;
    long long start = (DaysFromCivil(y, m, 1) + day - 1) * 86400 - kStandardOffset;
    return start < 0 || start > kLastSecond ? -1 : start;
}

// Summer time of the zone: from the last Sunday of March to the last Sunday of October, 01:00 UTC.
long long LastSundayAtOneUtc(int year, int month)
{
    long long last = DaysFromCivil(year, month + 1, 1) - 1;
    long long weekday = (last + 4) % 7; // 1970-01-01 was a Thursday; 0 is Sunday
    return (last - weekday) * 86400 + 3600;
}

bool IsSummer(long long utc)
{
    int year = CivilFromDays(utc / 86400).year;
    return utc >= LastSundayAtOneUtc(year, 3) && utc < LastSundayAtOneUtc(year, 10);
}

// The zone that Wine's server took from TZ: standard time UTC+1, summer time one hour on.
bool InCentralEuropeanTime()
{
    TIME_ZONE_INFORMATION zone = {};
    GetTimeZoneInformation(&zone);
    return zone.Bias == -60 && zone.StandardBias == 0 && zone.DaylightBias == -60;
}

int DaysInMonth(int year, int month)
{
    return static_cast<int>(DaysFromCivil(month == 12 ? year + 1 : year, month % 12 + 1, 1) -
                            DaysFromCivil(year, month, 1));
}

struct Case
{
    std::string text;
    int year, month, day; // the fields as the text gives them
};

// A date written as it is, with its month rolled over a year, with its day rolled over a month, and both.
void AddForms(std::vector<Case>& cases, const Date& date)
{
    int prevMonth = date.month == 1 ? 12 : date.month - 1;
    int prevYear = date.month == 1 ? date.year - 1 : date.year;
    int rolledDay = date.day + DaysInMonth(prevYear, prevMonth);
    for (Case c :
         {Case{"", date.year, date.month, date.day}, Case{"", date.year - 1, date.month + 12, date.day},
          Case{"", prevYear, prevMonth, rolledDay}, Case{"", prevYear - 1, prevMonth + 12, rolledDay}})
    {
        c.text = DateText(c.year, c.month, c.day);
        cases.push_back(c);
    }
}
} // namespace

// What Wine and its runtime made of TZ: preconditions of the suite, no behaviour of the library.
WINE_CHECK_ON_REQUEST(DueDateSummerTime, TheZoneIsCentralEuropean)
{
    TIME_ZONE_INFORMATION zone = {};
    DWORD which = GetTimeZoneInformation(&zone);
    PRECONDITION_EQ(-60, zone.Bias);
    PRECONDITION_EQ(0, zone.StandardBias);
    PRECONDITION_EQ(-60, zone.DaylightBias);
    PRECONDITION_EQ(3, zone.DaylightDate.wMonth);
    PRECONDITION_EQ(10, zone.StandardDate.wMonth);
    PRECONDITION_EQ(IsSummer(NowUtc()) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD, which);
    // The runtime's own view, which its conversion uses.
    RuntimeUsesTheSystemZone();
    PRECONDITION_EQ(-3600, _timezone);
    PRECONDITION(_daylight != 0);
    PRECONDITION_EQ(-3600, _dstbias);
}

WINE_CHECK_ON_REQUEST(DueDateSummerTime, DueDaysStartAtMidnightStandardTime)
{
    auto isPreDueDate = EXPORT_OF(IsPreDueDate);
    auto isPreDueDateExt = EXPORT_OF(IsPreDueDateExt);
    if (!isPreDueDate || !isPreDueDateExt) return;
    RuntimeUsesTheSystemZone();
    if (!PRECONDITION(InCentralEuropeanTime())) return; // the expected answers hold in this zone only
    long long now = NowUtc();
    long long standardDays = (now + kStandardOffset) / 86400;
    long long clockDays = (now + kStandardOffset + (IsSummer(now) ? 3600 : 0)) / 86400;

    std::vector<Case> cases;
    // Yesterday, today and tomorrow in standard time, and the date that the local clock shows (one
    // day on in the first hour of a summer day, which then has not begun yet).
    for (long long days : {standardDays - 1, standardDays, standardDays + 1, clockDays})
        AddForms(cases, CivilFromDays(days));
    // Summer days of next year, the fields rolled over the year's end and the end of February, and the
    // ends of the converted range.
    int year = CivilFromDays(standardDays).year;
    AddForms(cases, {year + 1, 7, 1});
    for (Case c :
         {Case{"20251301", 2025, 13, 1}, Case{"20250230", 2025, 2, 30}, Case{"20400101", 2040, 1, 1},
          Case{"30001231", 3000, 12, 31}, Case{"30010102", 3001, 1, 2}, Case{"19700101", 1970, 1, 1}})
        cases.push_back(c);
    cases.push_back({DateText(year + 1, 13, 1), year + 1, 13, 1});
    cases.push_back({DateText(year + 1, 2, 30), year + 1, 2, 30});

    int before = 0;
    for (const Case& c : cases)
    {
        long long start = DueStart(c.year, c.month, c.day);
        bool expected = start != -1 && NowUtc() < start;
        BOOL actual = isPreDueDate(c.text.c_str());
        OK((actual != FALSE) == expected,
           "%s: IsPreDueDate gave %d, the day starts at %lld (UTC seconds), now is %lld", c.text.c_str(),
           actual, start, NowUtc());
        before += expected;
    }
    EXPECT_TRUE(before > 0 && before < static_cast<int>(cases.size())); // both answers are asked for

    // The session action applies the same test: tomorrow (a rolled form) sets the property, today not.
    Date tomorrow = CivilFromDays(standardDays + 1);
    harness::Session future(
        {{"CustomActionData", DateText(tomorrow.year - 1, tomorrow.month + 12, tomorrow.day)}});
    EXPECT_EQ(0, isPreDueDateExt(future.handle()));
    EXPECT_TEXT("True", future.get("TAVIK_SHOW_DUEDATE_DLG"));
    Date today = CivilFromDays(standardDays);
    harness::Session past({{"CustomActionData", DateText(today.year, today.month, today.day)},
                           {"TAVIK_SHOW_DUEDATE_DLG", "Earlier"}});
    EXPECT_EQ(0, isPreDueDateExt(past.handle()));
    EXPECT_TEXT("Earlier", past.get("TAVIK_SHOW_DUEDATE_DLG"));
}
