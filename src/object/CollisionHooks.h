// What instances ask of the collision trees. The trees are not built yet:
// these keep their callers' contracts and do no tree work.
#pragma once

class CInstance;

// Whether every object's instances were added to the trees for queries on
// all instances.
extern bool g_fast_collision_add_all_objects;

// The instance's box changed: its tree entry needs refreshing.
void CollisionMarkDirty(CInstance* instance);
// Takes the instance out of the collision structures.
void CollisionRemove(CInstance* instance);

#include "object/InstanceCollision.h"
