// The first hour of a due day in summer time: run by the ctest wine_due_date_day_start, whose script
// (due_date_day_start.sh) starts Wine in a zone made for the moment, with summer time in effect and
// its clock at about 00:30. The day then begins at 01:00 on that clock (00:00 standard time), so it
// has not begun yet; a day taken to begin at 00:00 on the summer-time clock would have. The script
// passes the zone's biases in VELMORA_DAYSTART_BIAS and VELMORA_DAYSTART_DAYLIGHT_BIAS (minutes).
// Every expected answer comes from those and the system clock, and the checks first make sure the run
// is in that hour, so they cannot pass outside it.
#include "../harness.h"
#include "../wine_helpers.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
using wine::NowUtc;
using wine::RuntimeUsesTheSystemZone;

struct Zone
{
    long long bias = 0;         // minutes, UTC = standard time + bias
    long long daylightBias = 0; // minutes added to the bias in summer time
    long long summerOffset() const { return -(bias + daylightBias) * 60; } // seconds east of UTC
};

bool ReadMinutes(const char* name, long long& value)
{
    char text[32];
    DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    if (length == 0 || length >= sizeof text) return false;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *end == '\0';
}

// The calendar date of a day counted from 1970-01-01, as YYYYMMDD (the system's calendar, not the
// product's conversion).
std::string DateText(long long days)
{
    unsigned long long ticks = static_cast<unsigned long long>(days * 86400 + 11644473600LL) * 10000000ULL;
    FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME date = {};
    FileTimeToSystemTime(&time, &date);
    return wine::DateText(date.wYear, date.wMonth, date.wDay);
}

// The zone the script meant, summer time in effect, and the summer-time clock in the first hour of
// the day, 25 minutes from either end of it; false (after failing) otherwise.
bool InTheFirstSummerHour(Zone& zone)
{
    bool passed = ReadMinutes("VELMORA_DAYSTART_BIAS", zone.bias) &&
                  ReadMinutes("VELMORA_DAYSTART_DAYLIGHT_BIAS", zone.daylightBias);
    if (!PRECONDITION(passed)) return false; // set by due_date_day_start.sh
    TIME_ZONE_INFORMATION info = {};
    DWORD which = GetTimeZoneInformation(&info);
    SYSTEMTIME clock = {};
    GetLocalTime(&clock);
    bool meant = which == TIME_ZONE_ID_DAYLIGHT && info.Bias == zone.bias && info.StandardBias == 0 &&
                 info.DaylightBias == zone.daylightBias;
    bool firstHour = clock.wHour == 0 && clock.wMinute >= 5 && clock.wMinute <= 55;
    PRECONDITION(meant, "not the zone meant: zone %lu, bias %ld, standard bias %ld, daylight bias %ld", which,
                 info.Bias, info.StandardBias, info.DaylightBias);
    PRECONDITION(firstHour, "not in the first hour of the day: local clock %02u:%02u", clock.wHour,
                 clock.wMinute);
    // The clock that the check computes with shows the same date as the system's.
    std::string computed = DateText((NowUtc() + zone.summerOffset()) / 86400);
    std::string shown = wine::DateText(clock.wYear, clock.wMonth, clock.wDay);
    bool sameDate =
        PRECONDITION(computed == shown, "computed %s, the system shows %s", computed.c_str(), shown.c_str());
    return meant && firstHour && sameDate;
}
} // namespace

// The runtime sees the zone as the system does, its summer time included: the wrong reading (a day
// from 00:00 on the summer-time clock) would give another start than the right one here. Wine's
// runtime, not the library: preconditions of the suite.
WINE_CHECK_ON_REQUEST(DueDateDayStart, TheRuntimeKeepsTheZonesSummerTime)
{
    RuntimeUsesTheSystemZone();
    Zone zone;
    if (!InTheFirstSummerHour(zone)) return;
    PRECONDITION_EQ(zone.bias * 60, _timezone);
    PRECONDITION(_daylight != 0);
    PRECONDITION_EQ(zone.daylightBias * 60, _dstbias);
    __time64_t now = _time64(nullptr);
    struct tm local = *_localtime64(&now);
    PRECONDITION_EQ(0, local.tm_hour);
    PRECONDITION(local.tm_isdst > 0);
    long long midnightOnTheClock = (NowUtc() + zone.summerOffset()) / 86400 * 86400 - zone.summerOffset();
    for (int flag : {0, -1, 1})
    {
        struct tm start = {};
        start.tm_year = local.tm_year;
        start.tm_mon = local.tm_mon;
        start.tm_mday = local.tm_mday;
        start.tm_isdst = flag;
        long long converted = _mktime64(&start);
        PRECONDITION_EQ(midnightOnTheClock + (flag == 0 ? 3600 : 0), converted);
    }
}

WINE_CHECK_ON_REQUEST(DueDateDayStart, TodayHasNotBegunBeforeOneOnTheSummerClock)
{
    auto isPreDueDate = EXPORT_OF(IsPreDueDate);
    auto isPreDueDateExt = EXPORT_OF(IsPreDueDateExt);
    if (!isPreDueDate || !isPreDueDateExt) return;
    RuntimeUsesTheSystemZone();
    Zone zone;
    if (!InTheFirstSummerHour(zone)) return;
    long long now = NowUtc();
    long long today = (now + zone.summerOffset()) / 86400;
    // A due day starts at 00:00 standard time: UTC = that time + bias.
    long long todayStarts = today * 86400 + zone.bias * 60;
    long long yesterdayStarts = todayStarts - 86400;
    PRECONDITION(now < todayStarts && now >= yesterdayStarts);

    std::string todayText = DateText(today), yesterdayText = DateText(today - 1);
    BOOL beforeToday = isPreDueDate(todayText.c_str());
    OK(beforeToday == TRUE, "%s: IsPreDueDate gave %d at %lld, the day starts at %lld (UTC seconds)",
       todayText.c_str(), beforeToday, now, todayStarts);
    EXPECT_EQ(FALSE, isPreDueDate(yesterdayText.c_str()));

    harness::Session notBegun({{"CustomActionData", todayText}});
    EXPECT_EQ(0, isPreDueDateExt(notBegun.handle()));
    EXPECT_TEXT("True", notBegun.get("TAVIK_SHOW_DUEDATE_DLG"));
    harness::Session begun({{"CustomActionData", yesterdayText}, {"TAVIK_SHOW_DUEDATE_DLG", "Earlier"}});
    EXPECT_EQ(0, isPreDueDateExt(begun.handle()));
    EXPECT_TEXT("Earlier", begun.get("TAVIK_SHOW_DUEDATE_DLG"));
}
