// Objects, instances and events as the runner and the interpreter see them:
// the loading, preparation and shut-down hooks, the lookups by index and
// id, and the current event. Paths and motion grids are stand-ins
// (object/StandIns.h); the collision stage is in object/CollisionTree.h.
#pragma once

#include <cstdint>

#include "object/CollisionTree.h"
#include "object/EventDispatch.h"
#include "object/EventNames.h"
#include "object/InstanceIdTable.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "object/StandIns.h"

class QXObjectBase;

void FreeAllObjects();

// The instance with that id (100000 and up); null when there is none.
QXObjectBase* Instance_Find(int id);
// The first record the with-iterator yields for a target whose instance
// flags have neither 0x1 nor 0x100000 set: -1 self, -2 other, -5 the global
// object, an id that instance, -3 and object indices their instances.
QXObjectBase* WithObj_FirstLive(int target, QXObjectBase* self, QXObjectBase* other);
