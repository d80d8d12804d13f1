// The time-source module: the three roots, the map from id to source that
// scripts name sources through, the frame's feeding and stepping of the
// tree, and the operations the time-source functions call. Misuse (an
// unknown id, a built-in root where it cannot serve) is a line on the debug
// console and the call's failure value; unusable settings raise script
// errors.
#pragma once

#include <cstdint>
#include <vector>

struct RValue;
class CConfigurableTimeSource;

// Makes the missing roots and the id map (ids 0 and 1 in it); deletes them
// again, with every source.
void INITIALIZE_Time_Main();
void FINALIZE_Time_Main();

// Top of the frame: the real microseconds since the previous frame's top
// go into the global root and the delayed calls' root, where they add up
// until a step hands them on.
void TimeSources_Tick(int64_t elapsedMicros);
// The step's time-source stage: hands the global root's and the delayed
// calls' time to their children, ticks the game root by the step's delta
// time, then fires the due sources of all three.
void TimeSources_HandleStep(int64_t deltaMicros);

// Test tooling: when above 0, every frame feeds exactly this many
// microseconds (at the top of the frame and to the game root in the step)
// in place of the measured times, so that a run's firings are exact. 0 in
// normal runs.
extern int64_t g_TimeSourceFixedFeed;

// A new source under the parent (any source in the map), in state initial;
// its id, or -1. arguments: an array value or null.
int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType);
// Refused for a source with children.
void TimeSource_Destroy(int32_t id);
// The source and every descendant; for a root, every descendant.
void TimeSource_DestroyTree(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType);
// The getters answer -1 for an unknown id or a source of the wrong type.
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetState(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
// The source's children, or null for an unknown id.
const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id);
// Whether the id names a source in the map (never a delayed call).
bool TimeSource_Exists(int32_t id);

// A delayed call under the hidden root, running at once; its id, or -1.
int32_t CallLater(double period, int32_t units, const RValue* callback, bool loop);
void CallCancel(int32_t id);
// The end of a game: every delayed call goes (a restarted game must not
// run the callbacks of the one that ended). Sources made by scripts stay.
void CallLater_DestroyAll();

// 60 / x for x > 0, else +infinity (both directions are the same formula).
double Time_SecondsToBPM(double seconds);
double Time_BPMToSeconds(double bpm);

// Delayed calls plus the sources in the map, the two roots there left out.
int32_t CountTimeSources();
