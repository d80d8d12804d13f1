// What instances tell the collision trees: a box or solid setting changed,
// a box was recomputed, an instance joined or left the room. The trees and
// their queries are in object/CollisionTree.h.
#pragma once

class CInstance;
struct tagQXRECT;

// Whether every object's instances were added to the trees for queries on
// all instances.
extern bool g_fast_collision_add_all_objects;

// The instance's collision state changed: its box is brought up to date
// before the next search, and the next collision stage searches for it
// when its object has collision events.
void CollisionMarkDirty(CInstance* instance);
// A new instance of the room: its box is computed (which enters it in its
// tree) and it is queued for the next collision stage.
void CollisionInsert(CInstance* instance);
// The box was recomputed (oldBox is the box before): moves the instance in
// its tree, or enters it there when it may be in one.
void CollisionUpdate(CInstance* instance, const tagQXRECT& oldBox);
// Takes the instance out of its tree and off both collision lists.
void CollisionRemove(CInstance* instance);
// Removal is immediate: never true.
bool CollisionIsRemoved(CInstance* instance);

// Callers of these hooks also test instances against shapes.
#include "object/InstanceCollision.h"
