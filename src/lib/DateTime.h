// Date-time values: doubles counting days since 1899-12-30 00:00 UTC, the
// time of day as the fraction. A value always counts universal time; one
// process-wide setting decides whether calendar fields are read and written
// as local time (the start value) or as UTC.
#pragma once

#include <cstdint>

struct tm;

// 1970-01-01 00:00 UTC as a value.
constexpr double kDateUnixEpoch = 25569.0;

bool Date_LocalTime();
void Date_SetLocalTime(bool local);

// Seconds since 1970 to a value, half a second added so that the way back
// lands inside the same second.
double Date_FromSeconds(int64_t seconds);
// The calendar fields of a value under the setting; false (fields untouched)
// for a value outside the years the C library can represent.
bool Date_Breakdown(double value, tm* fields);
// Fields (normalised in place) back to seconds under the setting; -1 when
// the C library cannot represent them.
int64_t Date_Compose(tm* fields);

// The calendar fields of the current time under the setting.
tm CurrentTimeToTM();

bool Date_IsLeapYear(int64_t year);
// Days of a month (0-11) in a year.
int Date_DaysInMonth(int64_t year, int month);
