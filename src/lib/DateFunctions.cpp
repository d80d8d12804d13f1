/*
 * Gives game code its date functions, which work on date-time values: doubles that count days,
 * with the time of day as the fraction. Many of them follow one path: Date_Breakdown turns the
 * value into calendar fields, the function reads or changes a field, and Date_Compose with
 * SetSeconds turns changed fields back into a value. Spans and two of the comparisons skip that
 * path and work on the doubles directly. The time zone setting behind Date_Breakdown and
 * Date_Compose is shared by the whole process, so the same value can give other fields after it
 * changes. Templates produce the families of similar functions, and one table pairs them with
 * their names for registration.
 */
#include "lib/MiscFamilies.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/Saturate.h"
#include "lib/DateTime.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Limit for one formatted text, counted in wide characters on the wide path and in bytes on the
// narrow one.
constexpr int kTextBytes = 1024;

// Missing arguments read as 0: argument counts are not enforced.
double ValueArg(int argc, RValue* args, int i) { return i < argc ? QXGetReal(args, i) : 0.0; }
int32_t IntArg(int argc, RValue* args, int i) { return i < argc ? QXGetInt32(args, i) : 0; }

// A calendar field from a wider sum, saturated so that the C library
// refuses it instead of the sum wrapping around.
int Field(int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v); }

// The value carries the half second that Date_FromSeconds adds, so second 0 becomes slightly more
// than 25569.
void SetSeconds(RValue& result, int64_t seconds) { SetReal(&result, Date_FromSeconds(seconds)); }

// Widened before the addition, so a tm_year near the top of int cannot overflow.
int64_t Year(const tm& f) { return int64_t(f.tm_year) + 1900; }

// 1 for 1 January, from the month table.
int64_t DayOfYear(const tm& f)
{
    // Adds the lengths of the months before this one to the day of the month: 1 March 2024 gives 1
    // + 31 + 29 = 61.
    int64_t day = f.tm_mday;
    for (int m = 0; m < f.tm_mon && m < 12; ++m) day += Date_DaysInMonth(Year(f), m);
    return day;
}

// Runs from 0 at midnight; 13:30:15 gives 46800 + 1800 + 15 = 48615.
int64_t SecondOfDay(const tm& f) { return int64_t(f.tm_hour) * 3600 + int64_t(f.tm_min) * 60 + f.tm_sec; }

// Years before year 0 count nothing of the year.
int64_t SecondOfYear(const tm& f)
{
    if (Year(f) < 0) return 0;
    // The first day has no full day behind it, hence the minus 1: 2 January 01:00:00 gives 86400 +
    // 3600 = 90000.
    return (DayOfYear(f) - 1) * 86400 + SecondOfDay(f);
}

// The clock already counts universal time, so the time zone setting plays no part here.
void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*) { SetSeconds(result, time(nullptr)); }

// Builds a value from year, month, day, hour, minute and second, read under the time zone setting.
// Fields beyond their range are carried over by Date_Compose rather than refused: day 31 of month
// 4 becomes 1 May. F_DateValidDatetime is the strict check.
void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t year = IntArg(argc, args, 0);
    tm f{};
    // Years below 1900 count as 1900. Clamping before the subtraction also keeps it from
    // overflowing for very negative years.
    f.tm_year = (year < 1900 ? 1900 : year) - 1900;
    // Game code counts months from 1 and tm from 0. The subtraction is done in 64 bits because the
    // lowest int minus 1 would not fit.
    f.tm_mon = Field(int64_t(IntArg(argc, args, 1)) - 1);
    f.tm_mday = IntArg(argc, args, 2);
    f.tm_hour = IntArg(argc, args, 3);
    f.tm_min = IntArg(argc, args, 4);
    f.tm_sec = IntArg(argc, args, 5);
    // A negative flag makes mktime work out for itself whether daylight saving time applies on
    // that date.
    f.tm_isdst = -1;
    const int64_t seconds = Date_Compose(&f);
    if (seconds == -1) {
        QXError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetSeconds(result, seconds);
}

// Tests each field against its range without composing a date, so nothing is carried over: 29
// February passes for 2024 and fails for 2023. A missing year, month or day reads as 0 and makes
// the answer 0.
void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t year = IntArg(argc, args, 0);
    const int32_t month = IntArg(argc, args, 1);
    const int32_t day = IntArg(argc, args, 2);
    const int32_t hour = IntArg(argc, args, 3);
    const int32_t minute = IntArg(argc, args, 4);
    const int32_t second = IntArg(argc, args, 5);
    // The order matters: the month is known to be 1 to 12 before month - 1 picks its length.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= Date_DaysInMonth(year, month - 1) && hour >= 0 && hour <= 23 && minute >= 0 &&
                       minute <= 59 && second >= 0 && second <= 59;
    SetReal(&result, valid ? 1.0 : 0.0);
}

// Moves one calendar field and lets the C library carry the overflow.
template <int tm::*Unit, int Multiplier>
void F_DateInc(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays as the answer when the value cannot be broken down or the moved field does not fit an
    // int.
    SetReal(&result, -1.0);
    tm f;
    if (!Date_Breakdown(ValueArg(argc, args, 0), &f)) return;
    // Computed in 64 bits, so neither the product nor the sum can wrap. One month after 31 January
    // 2023 gives 31 February, which Date_Compose carries to 3 March.
    const int64_t moved = int64_t(f.*Unit) + int64_t(IntArg(argc, args, 1)) * Multiplier;
    if (moved < INT_MIN || moved > INT_MAX) return;
    f.*Unit = int(moved);
    // The new date may lie on the other side of a daylight saving change. With the old flag kept,
    // mktime could shift the hour by one.
    f.tm_isdst = -1;
    SetSeconds(result, Date_Compose(&f));
}

using FieldReader = double (*)(const tm&);

// Read picks the figure and Failure is the answer for a value that cannot be broken down. The
// plain calendar fields use -1 there, since 0 is a real hour, minute, second or weekday.
template <FieldReader Read, int Failure>
void F_DateGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, Failure);
    tm f;
    if (Date_Breakdown(ValueArg(argc, args, 0), &f)) SetReal(&result, Read(f));
}

double GetYear(const tm& f) { return double(Year(f)); }
double GetMonth(const tm& f) { return f.tm_mon + 1; }
// Whole sevens of days passed, not a calendar week number: 1 to 6 January give 0, 7 January gives
// 1 and 31 December gives 52.
double GetWeek(const tm& f) { return Year(f) < 0 ? 0.0 : double(DayOfYear(f) / 7); }
double GetDay(const tm& f) { return f.tm_mday; }
double GetHour(const tm& f) { return f.tm_hour; }
double GetMinute(const tm& f) { return f.tm_min; }
double GetSecond(const tm& f) { return f.tm_sec; }
// 0 is Sunday and 6 is Saturday, as in tm.
double GetWeekday(const tm& f) { return f.tm_wday; }
double GetDayOfYear(const tm& f) { return Year(f) < 0 ? 0.0 : double(DayOfYear(f)); }
// Hours, minutes and seconds of the year count from 0, while the day of the year counts from 1.
double GetHourOfYear(const tm& f) { return double(SecondOfYear(f) / 3600); }
double GetMinuteOfYear(const tm& f) { return double(SecondOfYear(f) / 60); }
double GetSecondOfYear(const tm& f) { return double(SecondOfYear(f)); }
double GetDaysInMonth(const tm& f) { return Date_DaysInMonth(Year(f), f.tm_mon); }
double GetDaysInYear(const tm& f) { return Date_IsLeapYear(Year(f)) ? 366 : 365; }
double GetLeapYear(const tm& f) { return Date_IsLeapYear(Year(f)) ? 1 : 0; }

// The span's unit as a factor on days; a function rather than a floating
// template argument, which not every compiler of C++20 accepts yet.
constexpr double kSpanYearsPerDay = 0.0027378507871321013;
// Twelve times the yearly factor: a year counts as 365.25 days and a month as 30.4375, whatever
// the real months in between.
constexpr double kSpanMonthsPerDay = 0.03285420944558522;
constexpr double kSpanWeeksPerDay = 1.0 / 7.0;
constexpr double kSpanDaysPerDay = 1.0;
constexpr double kSpanHoursPerDay = 24.0;
constexpr double kSpanMinutesPerDay = 1440.0;
constexpr double kSpanSecondsPerDay = 86400.0;

// The distance has no sign, so the order of the two values does not matter, and it keeps its
// fraction: 36 hours apart is 1.5 days. Nothing is broken down, so the time zone setting has no
// effect.
template <const double& Factor>
void F_DateSpan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, std::fabs(ValueArg(argc, args, 0) - ValueArg(argc, args, 1)) * Factor);
}

template <typename T>
double Order(T a, T b)
{
    // Values that are neither greater nor less give 0, which for doubles includes a NaN on either
    // side.
    return a > b ? 1.0 : a < b ? -1.0 : 0.0;
}

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, Order(ValueArg(argc, args, 0), ValueArg(argc, args, 1)));
}

// Compares the values themselves, without Date_Breakdown, so the time zone setting does not move
// the day boundary as it does for F_DateDateOf.
void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, Order(TruncSaturated32(ValueArg(argc, args, 0)), TruncSaturated32(ValueArg(argc, args, 1))));
}

// A value that cannot be broken down counts as the second before midnight,
// so it sorts before every time of day.
int64_t SecondOfDayOf(double value)
{
    tm f;
    return Date_Breakdown(value, &f) ? SecondOfDay(f) : -1;
}

// The date is ignored: 18:00 of one day sorts after 06:00 of the next. The hours are those of the
// time zone setting, and two values that cannot be broken down compare as equal.
void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, Order(SecondOfDayOf(ValueArg(argc, args, 0)), SecondOfDayOf(ValueArg(argc, args, 1))));
}

// Gives midnight of the value's day under the time zone setting. With local time that is in
// general not a whole number of days, because values count from midnight UTC.
void F_DateDateOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    tm f;
    if (!Date_Breakdown(ValueArg(argc, args, 0), &f)) return;
    f.tm_hour = f.tm_min = f.tm_sec = 0;
    f.tm_isdst = -1;
    SetSeconds(result, Date_Compose(&f));
}

// Keeps the time of day and moves the date to 1 January 1970. With the UTC setting, 14:30 of any
// day gives 25569 plus 52200 / 86400, about 25569.604.
void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    tm f;
    if (!Date_Breakdown(ValueArg(argc, args, 0), &f)) return;
    f.tm_mday = 1;
    f.tm_mon = 0;
    f.tm_year = 70;
    // That day was a Thursday. The C library ignores the weekday and day of the year on input and
    // sets them itself.
    f.tm_wday = 4;
    f.tm_yday = 0;
    f.tm_isdst = -1;
    SetSeconds(result, Date_Compose(&f));
}

// The wide formats go through the process's character type; a text it
// cannot hold falls back to the narrow form of the same format.
template <const wchar_t* WideFormat, const char* NarrowFormat>
void F_DateText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm f;
    if (!Date_Breakdown(ValueArg(argc, args, 0), &f)) {
        QXCreateString(&result, "invalid time");
        return;
    }
    // One byte longer than any conversion may fill, so there is room for the terminator set below.
    char text[kTextBytes + 1] = {};
    bool done = false;
    // The date-only text passes no wide format, so this block is dropped and only strftime is
    // used.
    if constexpr (WideFormat != nullptr) {
        wchar_t wide[kTextBytes] = {};
        // After a return of 0 the buffer's contents are unspecified, so it is made an empty text
        // before the conversion.
        if (wcsftime(wide, kTextBytes, WideFormat, &f) == 0) wide[0] = L'\0';
        done = wcstombs(text, wide, kTextBytes) != size_t(-1);
        // wcstombs writes no terminator when the text fills all the bytes it was allowed.
        text[kTextBytes] = '\0';
    }
    // Runs only without a wide format or after a failed conversion, and overwrites what that
    // conversion left behind.
    if (!done && strftime(text, kTextBytes, NarrowFormat, &f) == 0) text[0] = '\0';
    QXCreateString(&result, text);
}

// Named arrays, because a string literal cannot be a template argument. The layout that %c, %x and
// %X produce follows the C library's current locale.
constexpr wchar_t kWideDateTime[] = L"%c";
constexpr wchar_t kWideTime[] = L"%X";
constexpr char kDateTime[] = "%c";
constexpr char kDate[] = "%x";
constexpr char kTime[] = "%X";

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0.0);
    tm f;
    if (!Date_Breakdown(ValueArg(argc, args, 0), &f)) return;
    const tm now = CurrentTimeToTM();
    // Both sides were broken down under the same setting, so the day runs from midnight to
    // midnight in that zone.
    const bool today = f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday;
    SetReal(&result, today ? 1.0 : 0.0);
}

// 0 chooses local time and any other number UTC. It affects each later call that breaks down or
// composes a date, while values already stored keep their meaning.
void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Date_SetLocalTime(IntArg(argc, args, 0) == 0);
    SetReal(&result, 0.0);
}

// Uses the same coding as the setter, so the result can be passed back to restore the setting.
void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, Date_LocalTime() ? 0.0 : 1.0);
}

struct DateEntry {
    const char* name;
    TRoutine routine;
    int argc;
};

// Weeks have no field of their own in tm, so date_inc_week moves the day of the month by 7 for
// each week.
constexpr DateEntry kDateFunctions[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_inc_year", F_DateInc<&tm::tm_year, 1>, 2},
    {"date_inc_month", F_DateInc<&tm::tm_mon, 1>, 2},
    {"date_inc_week", F_DateInc<&tm::tm_mday, 7>, 2},
    {"date_inc_day", F_DateInc<&tm::tm_mday, 1>, 2},
    {"date_inc_hour", F_DateInc<&tm::tm_hour, 1>, 2},
    {"date_inc_minute", F_DateInc<&tm::tm_min, 1>, 2},
    {"date_inc_second", F_DateInc<&tm::tm_sec, 1>, 2},
    {"date_get_year", F_DateGet<GetYear, -1>, 1},
    {"date_get_month", F_DateGet<GetMonth, -1>, 1},
    {"date_get_week", F_DateGet<GetWeek, -1>, 1},
    {"date_get_day", F_DateGet<GetDay, -1>, 1},
    {"date_get_hour", F_DateGet<GetHour, -1>, 1},
    {"date_get_minute", F_DateGet<GetMinute, -1>, 1},
    {"date_get_second", F_DateGet<GetSecond, -1>, 1},
    {"date_get_weekday", F_DateGet<GetWeekday, -1>, 1},
    {"date_get_day_of_year", F_DateGet<GetDayOfYear, 0>, 1},
    {"date_get_hour_of_year", F_DateGet<GetHourOfYear, 0>, 1},
    {"date_get_minute_of_year", F_DateGet<GetMinuteOfYear, 0>, 1},
    {"date_get_second_of_year", F_DateGet<GetSecondOfYear, 0>, 1},
    {"date_year_span", F_DateSpan<kSpanYearsPerDay>, 2},
    {"date_month_span", F_DateSpan<kSpanMonthsPerDay>, 2},
    {"date_week_span", F_DateSpan<kSpanWeeksPerDay>, 2},
    {"date_day_span", F_DateSpan<kSpanDaysPerDay>, 2},
    {"date_hour_span", F_DateSpan<kSpanHoursPerDay>, 2},
    {"date_minute_span", F_DateSpan<kSpanMinutesPerDay>, 2},
    {"date_second_span", F_DateSpan<kSpanSecondsPerDay>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateText<kWideDateTime, kDateTime>, 1},
    {"date_date_string", F_DateText<nullptr, kDate>, 1},
    {"date_time_string", F_DateText<kWideTime, kTime>, 1},
    {"date_days_in_month", F_DateGet<GetDaysInMonth, 0>, 1},
    {"date_days_in_year", F_DateGet<GetDaysInYear, 365>, 1},
    {"date_leap_year", F_DateGet<GetLeapYear, 0>, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

} // namespace

// Registers one function for each row, so a new date function needs only its row in the table.
void AddDateFunctions()
{
    for (const DateEntry& e : kDateFunctions) Function_Add(e.name, e.routine, e.argc, true);
}
