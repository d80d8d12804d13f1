#include "object/StandIns.h"

#include <iterator>

CSkeletonInstance* MaskCollisionSkeleton(CInstance*) { return nullptr; }
bool CollisionIsRemoved(CInstance*) { return false; }

StandInTable ObjectStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(MaskCollisionSkeleton, "null: no skeleton data loads, so no mask skeleton is made"),
        SOLVANE_STAND_IN(CollisionIsRemoved, "false: removal from the trees is immediate"),
    };
    return {"object", kEntries, std::size(kEntries)};
}
