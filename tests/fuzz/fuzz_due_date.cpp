// The due-date test: the parse of YYYYMMDD and the comparison of now with the start of the due day in
// local standard time, over arbitrary texts and clocks between 1970 and 3100.
#include "fuzz_common.h"

#include "product/due_date.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <winsim/system.h>

namespace
{
using fuzz::require;

// Central European time; the due day starts at 00:00 standard time, 23:00 UTC the day before, in
// summer too.
constexpr char kZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr long long kStandardOffset = 3600;
constexpr long long kLastTime = 32535215999LL; // 3000-12-31 23:59:59 UTC, the runtime's last time

long long DaysFromCivil(long long y, long long m, long long d)
{
    // Month and day past their ends roll over, as the calendar conversion does.
    y += (m - 1) / 12;
    m = (m - 1) % 12 + 1;
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

int Field(const std::string& text, size_t at, size_t count)
{
    return std::atoi(text.substr(at, count).c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", kZone, 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::textMachine(in.byte());
    WORD year = static_cast<WORD>(1970 + (in.byte() | (in.byte() << 8)) % 1131);
    WORD month = static_cast<WORD>(1 + in.byte() % 12);
    WORD day = static_cast<WORD>(1 + in.byte() % 28);
    WORD hour = static_cast<WORD>(in.byte() % 24);
    WORD minute = static_cast<WORD>(in.byte() % 60);
    winsim::sys().utcTime = {year, month, 0, day, hour, minute, 0, 0};
    std::string text = in.text();
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);

    velmora::CalendarDate date{};
    bool parsed = velmora::ParseDueDate(exact.get(), date);
    bool wellFormed =
        text.size() == 8 && Field(text, 0, 4) > 0 && Field(text, 4, 2) > 0 && Field(text, 6, 2) > 0;
    require(parsed == wellFormed, "parsed exactly when eight characters give three fields above 0");
    if (parsed)
        require(date.year == Field(text, 0, 4) && date.month == Field(text, 4, 2) &&
                    date.day == Field(text, 6, 2),
                "the fields are the numbers of their characters");

    bool before = velmora::IsBeforeDueDate(exact.get());
    bool expected = false;
    if (parsed)
    {
        long long due = DaysFromCivil(date.year, date.month, date.day) * 86400 - kStandardOffset;
        long long now = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
        expected = due > 0 && due <= kLastTime && now < due;
    }
    require(before == expected, "before exactly when now lies before the due day's start");
    return 0;
}
