#include "lib/DateTime.h"

#include <cmath>
#include <ctime>

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Process-wide: survives room changes and game restarts.
bool g_localTime = true;

} // namespace

bool Date_LocalTime() { return g_localTime; }
void Date_SetLocalTime(bool local) { g_localTime = local; }

double Date_FromSeconds(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kDateUnixEpoch; }

bool Date_Breakdown(double value, tm* fields)
{
    // Rounded down rather than toward zero, so that values before 1970 keep
    // their second through a round trip as later ones do.
    const double seconds = std::floor((value - kDateUnixEpoch) * kSecondsPerDay);
    // Also refuses NaN and the infinities.
    if (!(seconds >= -9.2e18 && seconds <= 9.2e18)) return false;
    const time_t t = static_cast<time_t>(seconds);
    tm out{};
    const tm* done = g_localTime ? localtime_r(&t, &out) : gmtime_r(&t, &out);
    if (!done) return false;
    *fields = out;
    return true;
}

int64_t Date_Compose(tm* fields) { return g_localTime ? mktime(fields) : timegm(fields); }

tm CurrentTimeToTM()
{
    const time_t now = time(nullptr);
    tm fields{};
    if (g_localTime)
        localtime_r(&now, &fields);
    else
        gmtime_r(&now, &fields);
    return fields;
}

bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int Date_DaysInMonth(int64_t year, int month)
{
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11) return 0;
    return month == 1 && Date_IsLeapYear(year) ? 29 : kLengths[month];
}
