// Objects, instances and events as the runner and the interpreter see them:
// the loading, preparation and shut-down hooks, the lookups by index and
// id, and the current event. The path table is object/PathTable.h; motion
// grids and the potential-field settings are object/MotionPlanningGrid.h and
// object/MotionPlanningSteps.h; the collision stage is in
// object/CollisionTree.h.
#pragma once

#include <cstdint>

#include "object/CollisionTree.h"
#include "object/EventDispatch.h"
#include "object/EventNames.h"
#include "object/InstanceIdTable.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "object/MotionPlanningGrid.h"
#include "object/MotionPlanningSteps.h"
#include "object/PathTable.h"
#include "object/WithIterator.h"

class QXObjectBase;

void FreeAllObjects();

// The instance with that id (100000 and up); null when there is none.
QXObjectBase* Instance_Find(int id);
