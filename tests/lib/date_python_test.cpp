// Dates against an independent calendar: python3's datetime picks random
// wall-clock times in several zones (with and without daylight saving, also
// before 1970), gives their instants, weekdays, days of the year and the
// instant a number of calendar days later; the date functions must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "DateFixture.h"

namespace {

// Hour 2 is skipped: in these zones it is missing or doubled on change days,
// where the libraries may pick different instants.
const char* const kScript = R"(
import os, random, time
from datetime import datetime, timedelta, timezone
random.seed(20240331)
zones = ["UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3"]
for mode in ["local", "utc"]:
    for zone in zones:
        os.environ["TZ"] = zone
        time.tzset()
        for _ in range(150):
            y = random.randint(1901, 2100)
            mo = random.randint(1, 12)
            d = random.randint(1, 28)
            h = random.choice([0, 1] + list(range(3, 24)))
            mi = random.randint(0, 59)
            s = random.randint(0, 59)
            k = random.choice([random.randint(-400, 400), random.randint(-3, 3)])
            tz = timezone.utc if mode == "utc" else None
            wall = datetime(y, mo, d, h, mi, s, tzinfo=tz)
            later = wall + timedelta(days=k)
            print(mode, zone, y, mo, d, h, mi, s, int(wall.timestamp()), (wall.weekday() + 1) % 7,
                  wall.timetuple().tm_yday, k, int(later.timestamp()))
)";

// Adds nothing of its own: the zone, the UTC switch and the conversions used below come from
// DateFixture.
class DatesAgainstPython : public DateFixture {};

TEST_F(DatesAgainstPython, InstantsFieldsAndDaySteps)
{
    const std::string path = ::testing::TempDir() + "date_cases.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 opens it.
    std::ofstream(path) << kScript;
    // popen starts a shell, so a missing python3 normally still gives a pipe; that case shows up
    // below as a non-zero status.
    FILE* pipe = popen(("python3 '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) GTEST_SKIP() << "python3 cannot be started";
    std::string output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    // pclose waits for the child, so the script is removed only after python3 has finished with
    // it.
    const int status = pclose(pipe);
    std::remove(path.c_str());
    if (status != 0 || output.empty()) GTEST_SKIP() << "python3 is not available";

    std::istringstream lines(output);
    std::string line;
    int cases = 0, failures = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string mode, zone;
        int y, mo, d, h, mi, s, weekday, yday, k;
        int64_t instant, later;
        // The order must match the script's print call. The zone strings hold no spaces, so each
        // stays one field.
        if (!(in >> mode >> zone >> y >> mo >> d >> h >> mi >> s >> instant >> weekday >> yday >> k >> later)) {
            ADD_FAILURE() << "unreadable line: " << line;
            continue;
        }
        // Both settings must be in place before Make turns the wall-clock fields into an instant.
        // The zone is set in utc mode too, where the expected values do not depend on it.
        Zone(zone.c_str());
        Utc(mode == "utc");
        const double value = Make(y, mo, d, h, mi, s);
        const std::map<std::string, double> got = {
            {"instant", value},
            {"year", Num("date_get_year", {value})},
            {"month", Num("date_get_month", {value})},
            {"day", Num("date_get_day", {value})},
            {"hour", Num("date_get_hour", {value})},
            {"minute", Num("date_get_minute", {value})},
            {"second", Num("date_get_second", {value})},
            {"weekday", Num("date_get_weekday", {value})},
            {"day of year", Num("date_get_day_of_year", {value})},
            {"days later", Num("date_inc_day", {value, double(k)})},
        };
        // Compared exactly. The script's (weekday() + 1) % 7 moves Python's Sunday from 6 to 0. In
        // local mode the later instant keeps the wall-clock time, so one day across the spring
        // change in CET is 82800 seconds, not 86400.
        const std::map<std::string, double> want = {
            {"instant", At(instant)},   {"year", y},         {"month", mo},          {"day", d},
            {"hour", h},                {"minute", mi},      {"second", s},          {"weekday", weekday},
            {"day of year", yday},      {"days later", At(later)},
        };
        ++cases;
        // Every mismatch is counted, but only the first ten are described.
        if (got != want && ++failures <= 10) {
            std::string diff;
            for (const auto& [key, expected] : want)
                if (got.at(key) != expected)
                    diff += " " + key + " " + std::to_string(got.at(key)) + " != " + std::to_string(expected);
            ADD_FAILURE() << line << ":" << diff;
        }
    }
    // Two modes, four zones and 150 draws give 2 * 4 * 150 = 1200. Unreadable lines are not
    // counted, so they fail here as well.
    EXPECT_EQ(cases, 1200);
    EXPECT_EQ(failures, 0);
}

} // namespace
