/*
 * Pairs a do-nothing registrar with the table that lists it.
 */
#include "audio/StandIns.h"

#include <iterator>


void InitSoundFunctions() {}

StandInTable AudioStandIns()
{
    // Static, so the entries outlive this call.
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(InitSoundFunctions, "nothing: no sound functions are registered"),
    };
    return {"audio", kEntries, std::size(kEntries)};
}
