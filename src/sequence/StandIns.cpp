/*
 * Defines a Tags_Load that reports success without reading its arguments and lists it under
 * "sequence".
 */
#include "sequence/StandIns.h"

#include <iterator>

bool Tags_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

StandInTable SequenceStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Tags_Load, "true, the chunk unread"),
    };
    return {"sequence", kEntries, std::size(kEntries)};
}

