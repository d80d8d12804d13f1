#include "core/StandIns.h"

#include <iterator>

void INITIALIZE_Support_File() {}
void FINALIZE_Support_File() {}
void JobManager_Start() {}
// No jobs run yet, so the whole budget is left for the frame wait to sleep.
int64_t JobManager_Process(int64_t budgetMicros) { return budgetMicros > 0 ? budgetMicros : 0; }
bool JobManager_Exists() { return true; }

ResourceNameHook g_ResourceGetNameHook = nullptr;

StandInTable CoreStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(INITIALIZE_Support_File, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Support_File, "nothing"),
        SOLVANE_STAND_IN(JobManager_Start, "nothing: no worker threads"),
        SOLVANE_STAND_IN(JobManager_Process, "the whole budget (no jobs run), 0 for a negative one"),
        SOLVANE_STAND_IN(JobManager_Exists, "true"),
        SOLVANE_STAND_IN(g_ResourceGetNameHook, "unset: asset references print their index"),
    };
    return {"core", kEntries, std::size(kEntries)};
}
