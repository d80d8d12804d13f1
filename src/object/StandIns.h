// Stand-ins for the parts of the object model not built yet: the
// collision skeleton of an instance whose mask is a skeleton sprite.
#pragma once

#include "core/StandInTable.h"

class CInstance;
class CSkeletonInstance;

// Keeps, builds or drops the skeleton an instance's mask sprite poses for
// collisions; answers it.
CSkeletonInstance* MaskCollisionSkeleton(CInstance* instance);

StandInTable ObjectStandIns();
