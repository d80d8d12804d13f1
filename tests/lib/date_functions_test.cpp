// Date functions: the value format and the time-zone setting, breaking
// values down into calendar fields, validity, arithmetic that carries into
// larger fields (also across daylight-saving changes), spans, comparisons,
// texts, the failure results, and the built-in date variables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DateFixture.h"
#include "core/Array.h"
#include "core/ScriptErrorLog.h"
#include "runner/BuiltinVariables.h"
#include "vm/BuiltinVariables.h"

namespace {

// Gives these tests their own suite name. From the fixture, Make builds a value from calendar
// fields under the current setting, At builds one from Unix seconds, and Num calls a function and
// returns its number.
class DateFunctions : public DateFixture {};

// NaN and the infinities serve as values that no calendar can hold.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fixes the number format itself, which the later tests rely on when they compare values with
// exact equality.
TEST_F(DateFunctions, ValuesCountUniversalDaysFrom1899PlusHalfASecond)
{
    Utc(true);
    // 1 January 1970 is day 25569, and the half second is added as 0.5 / 86400 of a day.
    EXPECT_EQ(Make(1970, 1, 1), 25569.0 + 0.5 / 86400.0);
    EXPECT_EQ(Make(2024, 3, 5, 13, 14, 15), At(1709644455));
    // Fields out of range are carried over by the calendar.
    EXPECT_EQ(Make(2023, 13, 1), Make(2024, 1, 1));
    // Day 0 of March is the day before 1 March, which is the 29th in the leap year 2024.
    EXPECT_EQ(Make(2024, 3, 0), Make(2024, 2, 29));
    // Years before 1900 count as 1900; earlier than 1970 still keeps its second.
    EXPECT_EQ(Make(1800, 6, 1), Make(1900, 6, 1));
    // 1900-01-01 lies 25567 days before 1970: 25567 * 86400 = 2208988800 seconds.
    EXPECT_EQ(Make(1900, 1, 1), At(-2208988800));
    EXPECT_EQ(Make(1969, 12, 31, 23, 59, 50), At(-10));
    // Ten seconds before 1970 is 23:59:50, so the seconds must be counted up from the minute
    // before and not come out negative.
    EXPECT_EQ(Num("date_get_second", {At(-10)}), 50);

    // Local fields name the same instant: Berlin is an hour ahead in winter
    // and two in summer.
    const double summerUtc = Make(2024, 7, 1, 12);
    // summerUtc was made while the setting was still UTC; the zone and the setting change after
    // it, so noon UTC can be compared with 14:00 in Berlin.
    Zone(kBerlin);
    Utc(false);
    EXPECT_EQ(Make(2024, 3, 5, 14, 14, 15), At(1709644455));
    EXPECT_EQ(Make(2024, 7, 1, 14), summerUtc);
}

TEST_F(DateFunctions, FieldsOfAValue)
{
    Utc(true);
    const double t = At(1709644455);  // Tuesday 2024-03-05 13:14:15 UTC
    // Day of year counts from 1, but hours, minutes and seconds of the year count from 0. 5 March
    // 2024 is day 31 + 29 + 5 = 65, so 64 full days precede it: hour 64 * 24 + 13 = 1549, minute
    // 1549 * 60 + 14 = 92954, second 92954 * 60 + 15 = 5577255. Weekday 2 is Tuesday, counting
    // from Sunday as 0.
    const struct {
        const char* function;
        double expected;
    } fields[] = {
        {"date_get_year", 2024},           {"date_get_month", 3},
        {"date_get_day", 5},               {"date_get_hour", 13},
        {"date_get_minute", 14},           {"date_get_second", 15},
        {"date_get_weekday", 2},           {"date_get_day_of_year", 65},
        {"date_get_week", 9},              {"date_get_hour_of_year", 64 * 24 + 13},
        {"date_get_minute_of_year", 92954}, {"date_get_second_of_year", 5577255},
        {"date_days_in_month", 31},        {"date_days_in_year", 366},
        {"date_leap_year", 1},
    };
    for (const auto& f : fields) EXPECT_EQ(Num(f.function, {t}), f.expected) << f.function;

    // The week is the day of the year divided by 7 with the remainder dropped, whatever the
    // weekday: 6 January gives 0, 7 January 1, and day 365 gives 52. The century years check the
    // leap rule, where 2000 is a leap year but 1900 and 2100 are not.
    const struct {
        int y, mo, d, h, mi, s;
        const char* function;
        double expected;
    } edges[] = {
        {2023, 1, 6, 12, 0, 0, "date_get_week", 0},
        {2023, 1, 7, 0, 0, 0, "date_get_week", 1},
        {2023, 12, 31, 0, 0, 0, "date_get_week", 52},
        {2023, 1, 1, 0, 0, 0, "date_get_day_of_year", 1},
        {2023, 1, 1, 0, 0, 0, "date_get_hour_of_year", 0},
        {2023, 1, 1, 0, 59, 59, "date_get_minute_of_year", 59},
        {2024, 12, 31, 23, 59, 59, "date_get_second_of_year", 366 * 86400 - 1},
        {2023, 12, 31, 0, 0, 0, "date_get_day_of_year", 365},
        {2023, 2, 10, 0, 0, 0, "date_days_in_month", 28},
        {2000, 2, 10, 0, 0, 0, "date_days_in_month", 29},
        {2100, 2, 10, 0, 0, 0, "date_days_in_month", 28},
        {2023, 4, 10, 0, 0, 0, "date_days_in_month", 30},
        {1900, 6, 1, 0, 0, 0, "date_days_in_year", 365},
        {1900, 6, 1, 0, 0, 0, "date_leap_year", 0},
        {2000, 6, 1, 0, 0, 0, "date_leap_year", 1},
    };
    for (const auto& e : edges)
        EXPECT_EQ(Num(e.function, {Make(e.y, e.mo, e.d, e.h, e.mi, e.s)}), e.expected)
            << e.function << " " << e.y << "-" << e.mo << "-" << e.d;

    // The setting decides which calendar a value is read in.
    Zone(kBerlin);
    const double lateUtc = At(1709681400);  // 2024-03-05 23:30 UTC
    // The zone is already Berlin, but with the setting still on UTC it must have no influence.
    EXPECT_EQ(Num("date_get_day", {lateUtc}), 5);
    EXPECT_EQ(Num("date_get_hour", {lateUtc}), 23);
    // Read as local time, the same value is 00:30 on 6 March, an hour ahead of UTC.
    Utc(false);
    EXPECT_EQ(Num("date_get_day", {lateUtc}), 6);
    EXPECT_EQ(Num("date_get_hour", {lateUtc}), 0);
}

// Each function has its own answer for a value that cannot be broken down into fields, so a caller
// cannot rely on a single error number.
TEST_F(DateFunctions, ValuesOutsideTheCalendarGiveEachFunctionsFailureResult)
{
    // Mostly -1, but the counts within a year and the yes-or-no functions give 0, and
    // date_days_in_year gives 365 like an ordinary year.
    const struct {
        const char* function;
        double expected;
    } failures[] = {
        {"date_get_year", -1},          {"date_get_month", -1},         {"date_get_week", -1},
        {"date_get_day", -1},           {"date_get_hour", -1},          {"date_get_minute", -1},
        {"date_get_second", -1},        {"date_get_weekday", -1},       {"date_get_day_of_year", 0},
        {"date_get_hour_of_year", 0},   {"date_get_minute_of_year", 0}, {"date_get_second_of_year", 0},
        {"date_days_in_month", 0},      {"date_days_in_year", 365},     {"date_leap_year", 0},
        {"date_is_today", 0},           {"date_date_of", -1},           {"date_time_of", -1},
    };
    const char* const increments[] = {"date_inc_year",   "date_inc_month",  "date_inc_week",  "date_inc_day",
                                      "date_inc_hour",   "date_inc_minute", "date_inc_second"};
    const char* const texts[] = {"date_datetime_string", "date_date_string", "date_time_string"};
    // Repeated for both settings, so reading in UTC and in local time must fail alike.
    for (bool utc : {true, false}) {
        Zone(kBerlin);
        Utc(utc);
        // The last two are finite numbers of days, yet far too large for a calendar year.
        for (double bad : {kNaN, kInf, -kInf, 1e13, -1e300}) {
            for (const auto& f : failures) EXPECT_EQ(Num(f.function, {bad}), f.expected) << f.function << " " << bad;
            for (const char* inc : increments) EXPECT_EQ(Num(inc, {bad, 1}), -1) << inc << " " << bad;
            for (const char* text : texts) EXPECT_EQ(Text(text, bad), "invalid time") << text << " " << bad;
        }
    }
    // A step that leaves the calendar fields' range fails the same way.
    Utc(true);
    // The starting value is valid here. Adding 2147483647 years to 2024 exceeds what the year
    // field can hold, and the result is -1 with no wrapped date.
    EXPECT_EQ(Num("date_inc_year", {Make(2024, 1, 1), 2147483647}), -1);
}

// Nothing is carried over here, unlike in date_create_datetime: month 13, day 0, hour 24 and
// second 60 are invalid. Dates before 1970 are invalid as well, although a value can be created
// for them.
TEST_F(DateFunctions, Validity)
{
    const struct {
        int y, mo, d, h, mi, s;
        double valid;
    } cases[] = {
        {2000, 2, 29, 0, 0, 0, 1},   {2024, 12, 31, 23, 59, 59, 1}, {1970, 1, 1, 0, 0, 0, 1},
        {1900, 2, 29, 0, 0, 0, 0},   {2023, 2, 29, 0, 0, 0, 0},     {1969, 12, 31, 0, 0, 0, 0},
        {2023, 4, 31, 0, 0, 0, 0},   {2023, 0, 1, 0, 0, 0, 0},      {2023, 13, 1, 0, 0, 0, 0},
        {2023, 1, 0, 0, 0, 0, 0},    {2023, 1, 1, 24, 0, 0, 0},     {2023, 1, 1, 0, 60, 0, 0},
        {2023, 1, 1, 0, 0, 60, 0},   {2023, 1, 1, -1, 0, 0, 0},     {-5, 1, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Num("date_valid_datetime", {double(c.y), double(c.mo), double(c.d), double(c.h), double(c.mi),
                                              double(c.s)}),
                  c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST_F(DateFunctions, IncrementsCarryIntoLargerFields)
{
    // Must come before the table, whose from and to values are computed by Make under the setting
    // in force.
    Utc(true);
    // The field is changed first and the excess days then carry over. 31 January plus a month is
    // 31 February, which becomes 3 March in 2023 (31 - 28) and 2 March in 2024 (31 - 29). In the
    // same way 29 February plus a year becomes 1 March 2025.
    const struct {
        const char* function;
        double from;
        int amount;
        double to;
    } cases[] = {
        {"date_inc_month", Make(2023, 1, 31), 1, Make(2023, 3, 3)},
        {"date_inc_month", Make(2024, 1, 31), 1, Make(2024, 3, 2)},
        {"date_inc_month", Make(2024, 1, 31), -1, Make(2023, 12, 31)},
        {"date_inc_year", Make(2024, 2, 29), 1, Make(2025, 3, 1)},
        {"date_inc_week", Make(2024, 12, 28), 1, Make(2025, 1, 4)},
        {"date_inc_day", Make(2024, 3, 1), -1, Make(2024, 2, 29)},
        {"date_inc_hour", Make(2024, 12, 31, 23), 2, Make(2025, 1, 1, 1)},
        {"date_inc_minute", Make(2024, 12, 31, 23, 59), 1, Make(2025, 1, 1)},
        {"date_inc_second", Make(2024, 12, 31, 23, 59, 59), 1, Make(2025, 1, 1)},
        {"date_inc_second", Make(2024, 1, 1), -86400, Make(2023, 12, 31)},
    };
    for (const auto& c : cases) EXPECT_EQ(Num(c.function, {c.from, double(c.amount)}), c.to) << c.function;
}

TEST_F(DateFunctions, ArithmeticAcrossDaylightSavingKeepsTheWallClock)
{
    Zone(kBerlin);
    Utc(false);
    // Elapsed hours between two values, which shows the real length of a calendar day.
    auto hours = [](double a, double b) { return Num("date_hour_span", {a, b}); };

    // Spring forward: a calendar day of 23 hours, and one of 25 in autumn.
    const double saturday = Make(2024, 3, 30, 12);
    // Adds to the day field and keeps 12:00 on the clock, so the instant moves by 23 hours, not
    // 24.
    const double sunday = Num("date_inc_day", {saturday, 1});
    EXPECT_EQ(sunday, Make(2024, 3, 31, 12));
    EXPECT_NEAR(hours(saturday, sunday), 23, 1e-6);
    const double autumn = Make(2024, 10, 26, 12);
    EXPECT_NEAR(hours(autumn, Num("date_inc_day", {autumn, 1})), 25, 1e-6);
    const double thursday = Make(2024, 3, 28, 12);
    // The week also crosses the March change, and noon stays noon.
    EXPECT_EQ(Num("date_inc_week", {thursday, 1}), Make(2024, 4, 4, 12));

    // An hour added to 01:30 passes the missing hour: 03:30, one hour later.
    const double early = Make(2024, 3, 31, 1, 30);
    // Hours are added as elapsed time, unlike days: the clock jumps from 02:00 to 03:00, so 01:30
    // becomes 03:30 after 3600 seconds.
    const double later = Num("date_inc_hour", {early, 1});
    EXPECT_EQ(Num("date_get_hour", {later}), 3);
    EXPECT_EQ(Num("date_get_minute", {later}), 30);
    EXPECT_NEAR(Num("date_second_span", {early, later}), 3600, 1e-3);

    // Midnight of the short day is eleven hours before its noon.
    const double midnight = Num("date_date_of", {sunday});
    // The start of the day is found in the local calendar. The clock reads 12 hours later at noon,
    // less the hour that was skipped.
    EXPECT_EQ(midnight, Make(2024, 3, 31));
    EXPECT_NEAR(hours(midnight, sunday), 11, 1e-6);

    // In UTC every day has 24 hours.
    Utc(true);
    // saturday still names the same instant; only the calendar used for adding the day has
    // changed.
    EXPECT_NEAR(hours(saturday, Num("date_inc_day", {saturday, 1})), 24, 1e-6);
}

TEST_F(DateFunctions, SpansAndComparisons)
{
    // The values lie 1.5 days apart, and the expected spans below follow from that.
    const double a = 45000.25, b = 45001.75;
    // Spans are the day difference scaled by fixed factors, with a year of 365.25 days and a month
    // a twelfth of that. Real month lengths play no part.
    const struct {
        const char* function;
        double expected;
    } spans[] = {
        {"date_year_span", 1.5 / 365.25}, {"date_month_span", 1.5 * 12 / 365.25}, {"date_week_span", 1.5 / 7},
        {"date_day_span", 1.5},           {"date_hour_span", 36},                 {"date_minute_span", 2160},
        {"date_second_span", 129600},
    };
    for (const auto& s : spans) {
        EXPECT_DOUBLE_EQ(Num(s.function, {a, b}), s.expected) << s.function;
        // Swapping the arguments changes nothing, so a span never tells which date is later.
        EXPECT_EQ(Num(s.function, {a, b}), Num(s.function, {b, a})) << s.function;
    }

    // The date and time comparisons break values into fields, so the calendar has to be fixed
    // before they run.
    Utc(true);
    // Comparing dates ignores the time of day: 25569.9 and 25569.1 are equal, while 25570.1 and
    // 25569.9 differ though they are just 0.2 days apart. Comparing times ignores the date, so
    // 10:00 in 2024 is later than 09:00 in 2020.
    const struct {
        const char* function;
        double a, b, expected;
    } compares[] = {
        {"date_compare_datetime", 1.5, 2.5, -1},
        {"date_compare_datetime", 2.5, 1.5, 1},
        {"date_compare_datetime", 2.5, 2.5, 0},
        {"date_compare_date", 25569.9, 25569.1, 0},
        {"date_compare_date", 25570.1, 25569.9, 1},
        {"date_compare_date", 25569.9, 25570.1, -1},
        {"date_compare_time", Make(2024, 1, 1, 10), Make(2020, 5, 5, 9), 1},
        {"date_compare_time", Make(2020, 5, 5, 9), Make(2024, 1, 1, 10), -1},
        {"date_compare_time", Make(2024, 1, 1, 10, 5), Make(1999, 5, 5, 10, 5), 0},
        // A value without a calendar comes before every time of day.
        {"date_compare_time", kNaN, Make(2024, 1, 1), -1},
        {"date_compare_time", kNaN, kInf, 0},
    };
    for (const auto& c : compares)
        EXPECT_EQ(Num(c.function, {c.a, c.b}), c.expected) << c.function << "(" << c.a << ", " << c.b << ")";
}

TEST_F(DateFunctions, DateOfAndTimeOf)
{
    Utc(true);
    const double t = Make(2024, 3, 5, 13, 14, 15);
    EXPECT_EQ(Num("date_date_of", {t}), Make(2024, 3, 5));
    // The time of day is moved to 1 January 1970, giving 13:14:15 as 47655 seconds after the start
    // of that day.
    EXPECT_EQ(Num("date_time_of", {t}), At(13 * 3600 + 14 * 60 + 15));

    // Local time of day on 1 January 1970, when Berlin was an hour ahead:
    // times before 01:00 land on the last day of 1969.
    Zone(kBerlin);
    Utc(false);
    // The offset that counts is that of January 1970, one hour, not the two hours of the July
    // date. Local 13:14:15 is therefore 12:14:15 UTC.
    EXPECT_EQ(Num("date_time_of", {Make(2024, 7, 1, 13, 14, 15)}), At(12 * 3600 + 14 * 60 + 15));
    const double justBefore = Num("date_time_of", {Make(2024, 7, 1, 0, 30)});
    // 00:30 less one hour is 1800 seconds before 1970 began in UTC.
    EXPECT_EQ(justBefore, At(-1800));
    EXPECT_LT(justBefore, 25569.0);
}

// The expected texts are those of the C locale: the day padded with a space in the long form, and
// month, day and two-digit year in the short one.
TEST_F(DateFunctions, TextsFollowTheTimeLocale)
{
    Utc(true);
    const double t = At(1709644455);
    EXPECT_EQ(Text("date_datetime_string", t), "Tue Mar  5 13:14:15 2024");
    EXPECT_EQ(Text("date_date_string", t), "03/05/24");
    EXPECT_EQ(Text("date_time_string", t), "13:14:15");
}

TEST_F(DateFunctions, TodayAndTheCurrentTime)
{
    for (bool utc : {true, false}) {
        // In the POSIX notation the sign is reversed, so this zone is 14 hours ahead of UTC and
        // its date often differs from the UTC date.
        Zone("XYZ-14");
        Utc(utc);
        // The clock is read before and after the call, and the result must lie between the two
        // readings, so no fixed time is needed.
        const double before = At(time(nullptr));
        const double now = Num("date_current_datetime", {});
        EXPECT_GE(now, before);
        EXPECT_LE(now, At(time(nullptr)));
        EXPECT_EQ(Num("date_is_today", {now}), 1);
        EXPECT_EQ(Num("date_is_today", {now - 1}), 0);
        // 366 days later is the same day and month whenever a 29 February lies between, so the
        // year has to be compared too.
        EXPECT_EQ(Num("date_is_today", {now + 366}), 0);
    }
}

TEST_F(DateFunctions, TheTimeZoneSettingIsInvertedForScripts)
{
    EXPECT_EQ(Num("date_get_timezone", {}), 0) << "local time to start with";
    // A nonzero number selects UTC and reads back as 1, so 5 and -1 are not kept. Date_LocalTime
    // holds the opposite and is true exactly when the script reads 0.
    const struct {
        double set, get;
    } steps[] = {{1, 1}, {0, 0}, {5, 1}, {-1, 1}, {0, 0}};
    for (const auto& s : steps) {
        EXPECT_EQ(Num("date_set_timezone", {s.set}), 0);
        EXPECT_EQ(Num("date_get_timezone", {}), s.get) << s.set;
        EXPECT_EQ(Date_LocalTime(), s.get == 0);
    }
}

// Year and month at the largest 32-bit value cannot be carried into a date. Creation then returns
// undefined and raises an error, where the increment functions return -1.
TEST_F(DateFunctions, CreateRefusesFieldsTheCalendarCannotHold)
{
    // Must exist before the call so that it can collect the error.
    ScriptErrorLog log;
    Utc(true);
    const RValue result = Call("date_create_datetime", {2147483647, 2147483647, 1, 0, 0, 0});
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{"invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"});
}

TEST_F(DateFunctions, RegisteredInOrderWithTheirArgumentCounts)
{
    // Clears what the fixture registered, so the table holds just the date functions and starts at
    // index 0.
    FINALIZE_Code_Function();
    AddDateFunctions();
    const std::vector<std::pair<std::string, int>> expected = {
        {"date_current_datetime", 0},   {"date_create_datetime", 6},  {"date_valid_datetime", 6},
        {"date_inc_year", 2},           {"date_inc_month", 2},        {"date_inc_week", 2},
        {"date_inc_day", 2},            {"date_inc_hour", 2},         {"date_inc_minute", 2},
        {"date_inc_second", 2},         {"date_get_year", 1},         {"date_get_month", 1},
        {"date_get_week", 1},           {"date_get_day", 1},          {"date_get_hour", 1},
        {"date_get_minute", 1},         {"date_get_second", 1},       {"date_get_weekday", 1},
        {"date_get_day_of_year", 1},    {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1},
        {"date_get_second_of_year", 1}, {"date_year_span", 2},        {"date_month_span", 2},
        {"date_week_span", 2},          {"date_day_span", 2},         {"date_hour_span", 2},
        {"date_minute_span", 2},        {"date_second_span", 2},      {"date_compare_datetime", 2},
        {"date_compare_date", 2},       {"date_compare_time", 2},     {"date_date_of", 1},
        {"date_time_of", 1},            {"date_datetime_string", 1},  {"date_date_string", 1},
        {"date_time_string", 1},        {"date_days_in_month", 1},    {"date_days_in_year", 1},
        {"date_leap_year", 1},          {"date_is_today", 1},         {"date_set_timezone", 1},
        {"date_get_timezone", 0},
    };
    std::vector<std::pair<std::string, int>> registered;
    for (int i = 0; i < g_FunctionCount; ++i)
        registered.emplace_back(g_pFunctions[i].f_name, g_pFunctions[i].f_argnumb);
    // Comparing whole lists catches a wrong order and a missing or extra function as well as a
    // wrong argument count.
    EXPECT_EQ(registered, expected);
}

// The built-in date variables read the current time under the setting.
class DateVariables : public DateFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the variables live entirely
        // within it.
        DateFixture::SetUp();
        InitBuiltinVariables();
    }
    void TearDown() override
    {
        FINALIZE_Variable_Main();
        DateFixture::TearDown();
    }
    // Reads a built-in variable through its name and index, with no instance and no array index. A
    // failed read is reported by EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static double Read(const char* name)
    {
        RValue out;
        SetUndefined(&out);
        EXPECT_TRUE(Variable_BuiltIn_Get(Variable_BuiltIn_Find(name), nullptr, ARRAY_INDEX_NO_INDEX, &out)) << name;
        return out.val;
    }
};

TEST_F(DateVariables, FollowTheTimeZoneSetting)
{
    Zone("XYZ-14");
    // Retried when the hour turns between the readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Utc(true);
        const double utcHour = Read("current_hour");
        Utc(false);
        const double localHour = Read("current_hour");
        Utc(true);
        // UTC is read on both sides of the local reading; if the two differ, the hour turned and
        // the comparison would mean nothing.
        if (Read("current_hour") != utcHour) continue;
        // Adding 24 before the remainder keeps the difference positive past midnight: UTC 15 and
        // local 5 give 5 - 15 + 24 = 14.
        EXPECT_EQ(std::fmod(localHour - utcHour + 24, 24), 14);
        break;
    }
    // The loop leaves the setting on UTC, so these fields and the variables read below use the
    // same calendar.
    const tm utc = CurrentTimeToTM();
    EXPECT_EQ(Read("current_year"), utc.tm_year + 1900);
    EXPECT_GE(Read("current_month"), 1);
    EXPECT_LE(Read("current_month"), 12);
}

} // namespace
