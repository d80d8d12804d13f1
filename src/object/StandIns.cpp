#include "object/StandIns.h"

#include <iterator>

CSkeletonInstance* MaskCollisionSkeleton(CInstance*) { return nullptr; }

StandInTable ObjectStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(MaskCollisionSkeleton, "null: skeleton collision masks are not built yet"),
    };
    return {"object", kEntries, std::size(kEntries)};
}
