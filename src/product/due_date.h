// The due-date question: does now lie before the start of a given day?
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
struct CalendarDate
{
    int year;
    int month;
    int day;
};

// Splits YYYYMMDD into its three fields, each converted like atoi. False unless the text has exactly
// eight characters and every field is above 0; upper bounds are left to the calendar conversion.
bool ParseDueDate(const char* text, CalendarDate& date);

// True when the current time lies strictly before 00:00:00 local standard time of the due day.
bool IsBeforeDueDate(const char* dueDate);
} // namespace velmora
