/*
 * Serves scripts by id: each call looks its source up in one id map, checks that its type allows
 * the operation and hands the work to the source. The map owns nothing, so an id is erased before
 * its source is deleted. Delayed calls hang under a root of their own and are reached through that
 * tree instead. Time arrives in two stages: ticks collect on the global and delayed-call roots,
 * and the step passes them down, feeds the game root, then runs the checks that fire callbacks.
 * The roots must be initialized first.
 */
#include "sequence/TimeSourceModule.h"

#include <limits>
#include <unordered_map>

#include "core/Console.h"
#include "sequence/TimeSource.h"

// While positive, this many microseconds replace the measured time of each tick and step; at 0 or
// below the measured time is used.
int64_t g_TimeSourceFixedFeed = 0;

namespace {

CTimeSource* s_globalRoot = nullptr;
CStatefulTimeSource* s_gameRoot = nullptr;
CTimeSource* s_callLaterRoot = nullptr;
// Ids of the global and game roots and of every source scripts made; the
// call-later root and the delayed calls are never in it.
std::unordered_map<int32_t, CTimeSource*>* s_timeSourceIds = nullptr;

constexpr const char* kUnknownTimeSource = "Error: Index %d does not correspond to an existing time source\n";
constexpr const char* kBuiltInNotDestroyed = "Error: Cannot destroy a built-in time source\n";
constexpr const char* kNoCallLaterRoot = "Error: Failed to find the self-destructing time source parent\n";

// The source with that id, or null after saying so.
CTimeSource* TimeSourceOf(int32_t id)
{
    if (s_timeSourceIds) {
        auto it = s_timeSourceIds->find(id);
        if (it != s_timeSourceIds->end()) return it->second;
    }
    DebugConsoleOutput(kUnknownTimeSource, id);
    return nullptr;
}

bool IsConfigurableTimeSource(const CTimeSource* source)
{
    // The static casts in this file rest on this test, so a further configurable type has to be
    // added here or it is treated as a root.
    return source->GetType() == TIMESOURCE_TYPE_CONFIGURABLE || source->GetType() == TIMESOURCE_TYPE_SELF_DESTRUCTING;
}

// A configurable source with that id, or null (said so only when unknown).
CConfigurableTimeSource* ConfigurableTimeSourceOf(int32_t id)
{
    CTimeSource* source = TimeSourceOf(id);
    return source && IsConfigurableTimeSource(source) ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// A source with a state, or null after saying why not.
CStatefulTimeSource* StatefulTimeSourceOf(int32_t id)
{
    CTimeSource* source = TimeSourceOf(id);
    if (!source) return nullptr;
    // Types other than the base one derive from the stateful class, which is what makes the cast
    // below valid.
    if (source->GetType() == TIMESOURCE_TYPE_BASE) {
        DebugConsoleOutput("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// A configurable source, or null after the message for a root.
CConfigurableTimeSource* ConfigurableTimeSourceOrSay(int32_t id, const char* refusal)
{
    CTimeSource* source = TimeSourceOf(id);
    if (!source) return nullptr;
    if (!IsConfigurableTimeSource(source)) {
        DebugConsoleOutput("%s", refusal);
        return nullptr;
    }
    return static_cast<CConfigurableTimeSource*>(source);
}

// Deletes the source now (its parent, or for a root the root itself,
// removes it), or marks it for the check pass when a callback in it runs.
void DestroyTimeSourceNowOrMark(CTimeSource* source, bool wholeTree)
{
    // HandleExpiry still uses its source after the callback returns, to unlock it, so a locked
    // source must outlive the call. The single form casts without a test: callers pass it
    // configurable sources only.
    if (wholeTree ? source->FindLockedSource() != nullptr
                  : static_cast<CConfigurableTimeSource*>(source)->IsLocked()) {
        source->MarkForDestruction(wholeTree);
        return;
    }
    // A configurable source ignores Destroy on itself, so the request has to go to its parent. A
    // root gets itself as the argument, which deletes its children and leaves the root in place.
    source->GetDestroyingSource()->Destroy(source);
}

TimeSourceSettings TimeSourceSettingsOf(double period, int32_t units, const RValue* callback, const RValue* arguments,
                              int64_t repetitions, int32_t expiryType)
{
    // Filled by position, so the order must match the fields of the struct.
    return TimeSourceSettings{period, units, callback, arguments, repetitions, expiryType};
}

int64_t TimeSourceFedTime(int64_t measured) { return g_TimeSourceFixedFeed > 0 ? g_TimeSourceFixedFeed : measured; }

} // namespace

void INITIALIZE_Time_Main()
{
    // Built in rising id order, because a root's constructor sets the id counter to its own id +
    // 1. Ending with root 2 leaves the counter at 3; ending with root 0 would hand out 1, the game
    // root's id.
    if (!s_globalRoot) s_globalRoot = new CTimeSource(TIMESOURCE_GLOBAL);
    if (!s_gameRoot) s_gameRoot = new CStatefulTimeSource(TIMESOURCE_GAME);
    if (!s_callLaterRoot) s_callLaterRoot = new CTimeSource(TIMESOURCE_CALL_LATER);
    if (!s_timeSourceIds) {
        s_timeSourceIds = new std::unordered_map<int32_t, CTimeSource*>();
        (*s_timeSourceIds)[TIMESOURCE_GLOBAL] = s_globalRoot;
        (*s_timeSourceIds)[TIMESOURCE_GAME] = s_gameRoot;
    }
}

void FINALIZE_Time_Main()
{
    // Each root takes its subtree with it. The map's pointers dangle from here on, but deleting
    // the map doesn't follow them.
    delete s_globalRoot;
    s_globalRoot = nullptr;
    delete s_gameRoot;
    s_gameRoot = nullptr;
    delete s_callLaterRoot;
    s_callLaterRoot = nullptr;
    delete s_timeSourceIds;
    s_timeSourceIds = nullptr;
}

void TimeSources_Tick(int64_t elapsedMicros)
{
    const int64_t fed = TimeSourceFedTime(elapsedMicros);
    // A root only adds this up: two ticks of 8000 before a step give its children one tick of
    // 16000. The game root gets its time in the step.
    if (s_globalRoot) s_globalRoot->Tick(fed);
    if (s_callLaterRoot) s_callLaterRoot->Tick(fed);
}

void TimeSources_HandleStep(int64_t deltaMicros)
{
    if (!s_globalRoot || !s_gameRoot || !s_callLaterRoot) return;
    // Frame-based sources count 1 for each of these passes, however many ticks came before.
    s_globalRoot->TickChildren();
    s_callLaterRoot->TickChildren();
    s_gameRoot->Tick(TimeSourceFedTime(deltaMicros));
    s_gameRoot->TickChildren();
    // Checks start only after all three trees have ticked, so a callback sees every tree at the
    // same step. A source it creates has elapsed 0 and begins counting with the next step.
    s_globalRoot->CheckChildren();
    s_callLaterRoot->CheckChildren();
    s_gameRoot->CheckChildren();
}

int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    // Id 2 is refused as a parent, since the delayed-call root isn't in the map.
    CTimeSource* owner = TimeSourceOf(parent);
    if (!owner) return -1;
    // The new source stays in state initial and doesn't count until it is started.
    CConfigurableTimeSource* source =
        owner->AddChild(TimeSourceSettingsOf(period, units, callback, arguments, repetitions, expiryType));
    (*s_timeSourceIds)[source->GetId()] = source;
    return source->GetId();
}

void TimeSource_Destroy(int32_t id)
{
    CConfigurableTimeSource* source = ConfigurableTimeSourceOrSay(id, kBuiltInNotDestroyed);
    if (!source) return;
    // Deleting the source would delete its children too, while their ids stayed in the map.
    if (source->GetNumChildren() > 0) {
        DebugConsoleOutput("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                           id);
        return;
    }
    // From here the id is unknown to scripts, even if the source lives on until its callback
    // returns and a check deletes it.
    s_timeSourceIds->erase(id);
    DestroyTimeSourceNowOrMark(source, false);
}

void TimeSource_DestroyTree(int32_t id)
{
    CTimeSource* source = TimeSourceOf(id);
    if (!source) return;
    if (source->GetId() != TIMESOURCE_GLOBAL && source->GetId() != TIMESOURCE_GAME) s_timeSourceIds->erase(id);
    // Has to run while the subtree still exists, as the walk reads each id from its source.
    source->ForEachDescendant([](CConfigurableTimeSource* s) { s_timeSourceIds->erase(s->GetId()); });
    DestroyTimeSourceNowOrMark(source, true);
}

void TimeSource_Start(int32_t id)
{
    if (CStatefulTimeSource* source = StatefulTimeSourceOf(id)) source->Start();
}

void TimeSource_Pause(int32_t id)
{
    // Children count by their own state, so a pause has to reach each active descendant. Resume
    // then wakes all paused ones, including those paused separately beforehand.
    if (CStatefulTimeSource* source = StatefulTimeSourceOf(id)) source->Pause();
}

void TimeSource_Resume(int32_t id)
{
    if (CStatefulTimeSource* source = StatefulTimeSourceOf(id)) source->Resume();
}

void TimeSource_Stop(int32_t id)
{
    if (CConfigurableTimeSource* source = ConfigurableTimeSourceOrSay(id, "Error: Cannot stop a built-in time source\n"))
        source->Stop();
}

void TimeSource_Reset(int32_t id)
{
    if (CConfigurableTimeSource* source = ConfigurableTimeSourceOrSay(id, "Error: Cannot reset a built-in time source\n"))
        source->Reset();
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    // A callback may do this to its own source. Its counts were updated before the call, so the
    // reset holds, and the replaced callback and arguments are released after it returns.
    if (CConfigurableTimeSource* source = ConfigurableTimeSourceOrSay(id, "Error: Cannot reset a built-in time source\n"))
        source->Reconfigure(TimeSourceSettingsOf(period, units, callback, arguments, repetitions, expiryType));
}

double TimeSource_GetPeriod(int32_t id)
{
    const CConfigurableTimeSource* source = ConfigurableTimeSourceOf(id);
    return source ? source->GetPeriod() : -1.0;
}

int64_t TimeSource_GetRepsCompleted(int32_t id)
{
    const CConfigurableTimeSource* source = ConfigurableTimeSourceOf(id);
    return source ? source->GetRepsCompleted() : -1;
}

int64_t TimeSource_GetRepsRemaining(int32_t id)
{
    const CConfigurableTimeSource* source = ConfigurableTimeSourceOf(id);
    // An endless source gives -1 as well: its count starts there and expiry lowers only positive
    // counts.
    return source ? source->GetRepsRemaining() : -1;
}

int32_t TimeSource_GetUnits(int32_t id)
{
    const CConfigurableTimeSource* source = ConfigurableTimeSourceOf(id);
    return source ? source->GetUnits() : -1;
}

double TimeSource_GetTimeRemaining(int32_t id)
{
    const CConfigurableTimeSource* source = ConfigurableTimeSourceOf(id);
    // Can exceed the period after an early expiry: a 1 s source fired at 995000 microseconds goes
    // on from -5000, leaving 1.005 s.
    return source ? source->GetTimeRemaining() : -1.0;
}

int32_t TimeSource_GetState(int32_t id)
{
    CTimeSource* source = TimeSourceOf(id);
    if (!source || source->GetType() == TIMESOURCE_TYPE_BASE) return -1;
    return static_cast<CStatefulTimeSource*>(source)->GetState();
}

int32_t TimeSource_GetParent(int32_t id)
{
    const CConfigurableTimeSource* source = ConfigurableTimeSourceOf(id);
    return source ? source->GetParent()->GetId() : -1;
}

const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id)
{
    CTimeSource* source = TimeSourceOf(id);
    // This is the source's own list, not a copy, so it changes with the tree and is gone once the
    // source is deleted.
    return source ? &source->GetChildren() : nullptr;
}

bool TimeSource_Exists(int32_t id) { return s_timeSourceIds && s_timeSourceIds->count(id) != 0; }

int32_t CallLater(double period, int32_t units, const RValue* callback, bool loop)
{
    if (!s_callLaterRoot) {
        DebugConsoleOutput("%s", kNoCallLaterRoot);
        return -1;
    }
    // The id stays out of the map because a finished call is deleted by the check, which would
    // leave a dangling entry. Only CallCancel accepts it.
    return s_callLaterRoot->AddChild(period, units, callback, loop)->GetId();
}

void CallCancel(int32_t id)
{
    if (!s_callLaterRoot) {
        DebugConsoleOutput("%s", kNoCallLaterRoot);
        return;
    }
    CTimeSource* source = s_callLaterRoot->FindSourceWithId(id);
    if (!source) {
        DebugConsoleOutput(kUnknownTimeSource, id);
        return;
    }
    // The search tests the root itself first, so id 2 ends up here.
    if (!IsConfigurableTimeSource(source)) {
        DebugConsoleOutput("%s", kBuiltInNotDestroyed);
        return;
    }
    DestroyTimeSourceNowOrMark(source, false);
}

void CallLater_DestroyAll()
{
    if (s_callLaterRoot) DestroyTimeSourceNowOrMark(s_callLaterRoot, true);
}

double Time_SecondsToBPM(double seconds)
{
    // 120 gives 0.5 and 0.5 gives 120, so one formula serves both directions. Zero, negative and
    // NaN input gives infinity.
    return seconds > 0.0 ? 60.0 / seconds : std::numeric_limits<double>::infinity();
}

double Time_BPMToSeconds(double bpm) { return Time_SecondsToBPM(bpm); }

int32_t CountTimeSources()
{
    if (!s_callLaterRoot || !s_timeSourceIds) return 0;
    // The 2 are the global and game roots in the map: 3 script sources and 1 delayed call give 1 +
    // 5 - 2 = 4.
    return s_callLaterRoot->GetNumChildren() + int32_t(s_timeSourceIds->size()) - 2;
}
