#include "product/due_date.h"

#include "framework/export_boundary.h"
#include "framework/property.h"

#include <cstdlib>
#include <cstring>
#include <time.h>

namespace velmora
{
namespace
{
constexpr char kShowDueDateDialog[] = "TAVIK_SHOW_DUEDATE_DLG";

int FieldValue(const char* text, size_t count)
{
    char field[5] = {};
    std::memcpy(field, text, count);
    return std::atoi(field);
}
} // namespace

bool ParseDueDate(const char* text, CalendarDate& date)
{
    if (!text || std::strlen(text) != 8) return false;
    date.year = FieldValue(text, 4);
    date.month = FieldValue(text + 4, 2);
    date.day = FieldValue(text + 6, 2);
    return date.year > 0 && date.month > 0 && date.day > 0;
}

bool IsBeforeDueDate(const char* dueDate)
{
    CalendarDate date;
    if (!ParseDueDate(dueDate, date)) return false;
    struct tm start = {};
    start.tm_year = date.year - 1900;
    start.tm_mon = date.month - 1; // month 13 and day 32 roll over into the next year or month
    start.tm_mday = date.day;
    start.tm_isdst = 0; // standard time: in summer the day starts at 01:00 on the local clock
    // The 64-bit conversion and clock: the 32-bit ones of the runtime stop in 2038.
    __time64_t due = _mktime64(&start);
    if (due == 0 || due == -1) return false;
    __time64_t now = _time64(nullptr);
    return now < due;
}
} // namespace velmora

using namespace velmora;

namespace
{
// A date that has come is the answer; a text that is no date is refused.
BOOL AnswerPreDueDate(const char* dueDate, const InstallLog& log)
{
    CalendarDate date;
    if (!ParseDueDate(dueDate, date))
        LogRejected(log, "due date", dueDate ? "no date YYYYMMDD" : "null pointer", dueDate);
    return IsBeforeDueDate(dueDate) ? TRUE : FALSE;
}

UINT FlagDueDateDialog(const InstallLog& log)
{
    PropertyValue dueDate;
    if (UINT result = ReadProperty(log, kCustomActionData, dueDate)) return result;
    // Not before the due date, or no valid date: the property keeps what it had.
    if (!IsBeforeDueDate(dueDate.c_str())) return ERROR_SUCCESS;
    return WriteProperty(log, kShowDueDateDialog, "True");
}
} // namespace

VELMORA_EXPORT BOOL WINAPI IsPreDueDate(const char* dueDate)
{
    return GuardExport(FALSE, AnswerPreDueDate, dueDate, DebugTrace("IsPreDueDate"));
}

VELMORA_EXPORT UINT WINAPI IsPreDueDateExt(MSIHANDLE session)
{
    return RunSessionAction(session, "IsPreDueDateExt", FlagDueDateDialog);
}
