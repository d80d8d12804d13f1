// The time-source functions: making, destroying, starting, pausing,
// resuming, stopping, resetting and reconfiguring time sources, reading
// their settings and counts, delayed calls, and the beats-per-minute
// conversions. A source is named by a time-source reference or a plain id;
// creators answer a reference (index -1 when nothing was made) and getters
// undefined where the module answers -1.
#include <cstdint>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ResultArrays.h"
#include "core/RValue.h"
#include "sequence/TimeSource.h"
#include "sequence/TimeSourceModule.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

// The type word that goes into each reference answered here and that QXGetRef is told to expect
// when one comes back, so creators and readers must keep sharing it.
constexpr uint32_t kTimeSourceRef = REFCAT_HANDLE << 24 | 5;

// The common reader for an argument that names a source or a parent. F_TimeSourceExists calls
// QXGetRef itself because it needs a different last flag.
int32_t TimeSourceArg(RValue* args, int i) { return QXGetRef(args, i, kTimeSourceRef, nullptr, true, false); }

// The settings after the source or parent, its period and its units:
// callback, then optionally the argument array, repetitions and expiry type.
struct TimeSourceCallArgs {
    // Period and units have no left-out case: ReadTimeSourceCallArgs overwrites both, and these
    // zeros are never what a caller sees.
    double period = 0;
    int32_t units = 0;
    // Points into the caller's argument list, as does arguments, so neither may be kept past the
    // call. A null arguments means the array was left out.
    const RValue* callback = nullptr;
    const RValue* arguments = nullptr;
    int64_t repetitions = 1;
    int32_t expiryType = TIMESOURCE_EXPIRY_AFTER;
};

// Whether the count suits a call whose settings start at first: checked
// before any argument is read.
bool TimeSourceCallCountFits(const char* name, int argc, int first)
{
    // Three settings are required and three more are optional. With first at 1 for the leading
    // source or parent, 4 to 7 arguments pass.
    if (argc >= first + 3 && argc <= first + 6) return true;
    QXError("%s: %d-%d arguments are required", name, first + 3, first + 6);
    return false;
}

// The settings from first on, the ones left out at their defaults.
TimeSourceCallArgs ReadTimeSourceCallArgs(int argc, RValue* args, int first)
{
    // Optional settings go by position, so a later one can be given only along with those before
    // it. With first at 1, five arguments set the argument array from args[4], while repetitions
    // stay 1 and the expiry type stays TIMESOURCE_EXPIRY_AFTER.
    TimeSourceCallArgs out{};
    out.period = QXGetReal(args, first);
    out.units = QXGetInt32(args, first + 1);
    out.callback = &args[first + 2];
    if (argc > first + 3) out.arguments = &args[first + 3];
    if (argc > first + 4) out.repetitions = QXGetInt64(args, first + 4);
    if (argc > first + 5) out.expiryType = QXGetInt32(args, first + 5);
    return out;
}

void F_TimeSourceCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // Set before the checks so that a wrong argument count still answers a reference, with index
    // -1.
    SetRef(&r, kTimeSourceRef, -1);
    if (!TimeSourceCallCountFits("time_source_create", argc, 1)) return;
    const int32_t parent = TimeSourceArg(a, 0);
    const TimeSourceCallArgs c = ReadTimeSourceCallArgs(argc, a, 1);
    SetRef(&r, kTimeSourceRef,
           TimeSource_Create(parent, c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiryType));
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    // Takes the same argument layout as time_source_create, but the first argument is the source
    // to change, not a parent. The result is left untouched.
    if (!TimeSourceCallCountFits("time_source_reconfigure", argc, 1)) return;
    const int32_t id = TimeSourceArg(a, 0);
    const TimeSourceCallArgs c = ReadTimeSourceCallArgs(argc, a, 1);
    TimeSource_Reconfigure(id, c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiryType);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    // Any count is registered; without a source there is nothing to read.
    if (argc < 1 || argc > 2) return QXError("time_source_destroy: 1-2 arguments are required");
    const int32_t id = TimeSourceArg(a, 0);
    // Only a second argument that reads as true takes the whole tree. Left out or false, the call
    // goes to TimeSource_Destroy.
    if (argc > 1 && QXGetBool(a, 1))
        TimeSource_DestroyTree(id);
    else
        TimeSource_Destroy(id);
}

// The operation is a template argument, so each instantiation is a plain function with the
// signature the table takes. It reads a[0] without looking at the count and relies on being
// registered with exactly one argument.
template <void (*Operation)(int32_t)>
void F_TimeSourceAct(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    Operation(TimeSourceArg(a, 0));
}

// A getter's answer: the number, or undefined for -1.
template <typename T, T (*Getter)(int32_t)>
void F_TimeSourceGet(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    // The comparison is made in the getter's own type, before the conversion to a real. A genuine
    // value of -1 therefore can't be told from "no answer" and also becomes undefined.
    const T value = Getter(TimeSourceArg(a, 0));
    if (value == T(-1))
        SetUndefined(&r);
    else
        SetReal(&r, double(value));
}

void F_TimeSourceGetChildren(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const std::vector<CConfigurableTimeSource*>* children = TimeSource_GetChildren(TimeSourceArg(a, 0));
    // No list leaves the result as the caller preset it, while an existing but empty list answers
    // an empty array.
    if (!children) return;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    const int32_t count = int32_t(children->size());
    // The length is raised only once the room is reserved, so the loop can't write past the items.
    // If the reservation fails, the array is still answered, without children.
    if (count > 0 && ArrayReserveExact(array, count)) {
        array->m_length = count;
        // Children are answered as plain ids, not references; TimeSourceArg reads either form.
        for (int32_t i = 0; i < count; ++i) SetReal(&array->m_pItems[i], double((*children)[size_t(i)]->GetId()));
    }
    r.pRefArray = array;
    r.flags = 0;
    r.kind = VALUE_ARRAY;
}

void F_TimeSourceExists(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    // The last flag differs from the one in TimeSourceArg. A negative id answers false without
    // asking the module.
    const int32_t id = QXGetRef(a, 0, kTimeSourceRef, nullptr, true, true);
    SetBool(&r, id >= 0 && TimeSource_Exists(id));
}

void F_TimeSecondsToBPM(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(&r, Time_SecondsToBPM(QXGetReal(a, 0)));
}

void F_TimeBPMToSeconds(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(&r, Time_BPMToSeconds(QXGetReal(a, 0)));
}

void F_CallLater(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // The same preset as in time_source_create: a wrong count answers index -1.
    SetRef(&r, kTimeSourceRef, -1);
    if (argc < 3 || argc > 4) return QXError("call_later: 3-4 arguments are required");
    const double period = QXGetReal(a, 0);
    const int32_t units = QXGetInt32(a, 1);
    // The loop flag is read only when a fourth argument is there; three arguments mean a single
    // call.
    const bool loop = argc > 3 && QXGetBool(a, 3);
    // The callback goes on as a pointer to the caller's own argument, not read or checked here.
    SetRef(&r, kTimeSourceRef, CallLater(period, units, &a[2], loop));
}

// Takes the reference call_later answered, which has the same type word as any time source.
void F_CallCancel(RValue&, CInstance*, CInstance*, int, RValue* a) { CallCancel(TimeSourceArg(a, 0)); }

} // namespace

void InitTimeFunctions()
{
    // A count of -1 hands the check to the function, so the four entries registered this way test
    // argc themselves. The entries registered with 1 read a[0] unchecked, so their count must not
    // be loosened.
    Function_Add("time_source_create", F_TimeSourceCreate, -1, false);
    Function_Add("time_source_destroy", F_TimeSourceDestroy, -1, false);
    Function_Add("time_source_start", F_TimeSourceAct<TimeSource_Start>, 1, false);
    Function_Add("time_source_stop", F_TimeSourceAct<TimeSource_Stop>, 1, false);
    Function_Add("time_source_pause", F_TimeSourceAct<TimeSource_Pause>, 1, false);
    Function_Add("time_source_resume", F_TimeSourceAct<TimeSource_Resume>, 1, false);
    Function_Add("time_source_reset", F_TimeSourceAct<TimeSource_Reset>, 1, false);
    Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1, false);
    // The type given here must be the getter's exact return type, or the template argument won't
    // match.
    Function_Add("time_source_get_period", F_TimeSourceGet<double, TimeSource_GetPeriod>, 1, false);
    Function_Add("time_source_get_reps_completed", F_TimeSourceGet<int64_t, TimeSource_GetRepsCompleted>, 1, false);
    Function_Add("time_source_get_reps_remaining", F_TimeSourceGet<int64_t, TimeSource_GetRepsRemaining>, 1, false);
    Function_Add("time_source_get_units", F_TimeSourceGet<int32_t, TimeSource_GetUnits>, 1, false);
    Function_Add("time_source_get_time_remaining", F_TimeSourceGet<double, TimeSource_GetTimeRemaining>, 1, false);
    Function_Add("time_source_get_state", F_TimeSourceGet<int32_t, TimeSource_GetState>, 1, false);
    Function_Add("time_source_get_parent", F_TimeSourceGet<int32_t, TimeSource_GetParent>, 1, false);
    Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1, false);
    Function_Add("time_source_exists", F_TimeSourceExists, 1, false);
    Function_Add("time_seconds_to_bpm", F_TimeSecondsToBPM, 1, false);
    Function_Add("time_bpm_to_seconds", F_TimeBPMToSeconds, 1, false);
    Function_Add("call_later", F_CallLater, -1, false);
    Function_Add("call_cancel", F_CallCancel, 1, false);
}
