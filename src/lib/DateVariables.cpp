// The built-in variables of the clock: the current time and its calendar
// fields, in the user's time zone setting.
#include <ctime>

#include "core/RValue.h"
#include "core/Timing.h"
#include "lib/DateTime.h"
#include "lib/DateVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

// Taken from Timing_Time and not from the calendar clock, so the time zone setting does not affect
// it.
bool GV_CurrentTime(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Timing_Time() / 1000));
    return true;
}

// Each read asks the clock again, so two fields read one after the other may fall on different
// sides of a second or of midnight. Offset turns the counting of tm into the calendar's: 124 +
// 1900 gives 2024, and month 0 + 1 gives January.
template <int std::tm::*Field, int Offset>
bool GV_CurrentField(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(CurrentTimeToTM().*Field + Offset));
    return true;
}

const BuiltinFill kDateVariables[] = {
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_CurrentField<&std::tm::tm_year, 1900>, nullptr},
    {"current_month", GV_CurrentField<&std::tm::tm_mon, 1>, nullptr},
    {"current_day", GV_CurrentField<&std::tm::tm_mday, 0>, nullptr},
    {"current_weekday", GV_CurrentField<&std::tm::tm_wday, 0>, nullptr},
    {"current_hour", GV_CurrentField<&std::tm::tm_hour, 0>, nullptr},
    {"current_minute", GV_CurrentField<&std::tm::tm_min, 0>, nullptr},
    {"current_second", GV_CurrentField<&std::tm::tm_sec, 0>, nullptr},
};

} // namespace

// Hands over the whole table in one call.
void InitDateVariables() { Variable_BuiltIn_FillAll(kDateVariables); }
