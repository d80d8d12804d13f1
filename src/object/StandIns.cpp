#include "object/StandIns.h"

#include <iterator>

CSkeletonInstance* MaskCollisionSkeleton(CInstance*) { return nullptr; }

StandInTable ObjectStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(MaskCollisionSkeleton, "null: no skeleton data loads, so no mask skeleton is made"),
    };
    return {"object", kEntries, std::size(kEntries)};
}
