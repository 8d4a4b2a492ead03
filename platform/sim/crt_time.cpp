// The Windows C runtime's 64-bit time conversion and clock. The clock is the simulated machine's UTC
// time; local time follows the host's time-zone rules (a test sets TZ).
#define _FILE_OFFSET_BITS 64
#define _TIME_BITS 64
#include "winsim/system.h"

#include <time.h>

using namespace winsim;

namespace
{
// The largest time the Windows runtime converts: 3000-12-31 23:59:59 UTC.
constexpr __time64_t kMaxTime64 = 32535215999LL;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
} // namespace

extern "C" __time64_t _mktime64(struct tm* tm)
{
    logCall("_mktime64",
            {std::to_string(tm->tm_year), std::to_string(tm->tm_mon), std::to_string(tm->tm_mday),
             std::to_string(tm->tm_hour), std::to_string(tm->tm_min), std::to_string(tm->tm_sec),
             std::to_string(tm->tm_isdst)});
    static_assert(sizeof(time_t) == 8, "the host conversion must not wrap in 2038");
    struct tm copy = *tm;
    time_t t = mktime(&copy);
    // Outside 1970-01-01 00:00:00 UTC ... 3000-12-31 23:59:59 UTC the Windows runtime fails.
    if (t == static_cast<time_t>(-1) || t < 0 || t > kMaxTime64) return -1;
    *tm = copy;
    return t;
}

extern "C" __time64_t _time64(__time64_t* now)
{
    logCall("_time64");
    const SYSTEMTIME& st = sys().utcTime;
    __time64_t t =
        DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    if (now) *now = t;
    return t;
}
