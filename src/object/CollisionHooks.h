// What instances ask of the collision trees and the bounding-box code.
// The trees and the box computation are not built yet: these keep their
// callers' contracts and do no tree or box work.
#pragma once

class CInstance;

// Whether every object's instances were added to the trees for queries on
// all instances.
extern bool g_fast_collision_add_all_objects;

// The instance's box changed: its tree entry needs refreshing.
void CollisionMarkDirty(CInstance* instance);
// Takes the instance out of the collision structures.
void CollisionRemove(CInstance* instance);
// Recomputes the bounding box and clears the instance's box-dirty flag;
// leaves the box as it is until masks and sprites exist.
void Compute_BoundingBox(CInstance* instance);
// Whether the point lies on the instance: within its bounding box, edges
// included, the box recomputed first when marked dirty. Masks and precise
// shapes come with sprites; until then precise tests the box as well.
bool Collision_Point(CInstance* instance, float x, float y, bool precise);
