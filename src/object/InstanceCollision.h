// An instance's collision geometry: its bounding box and the tests of
// whether it touches a point or another shape.
#pragma once

class CInstance;

// Recomputes the bounding box and clears the instance's box-dirty flag.
void Compute_BoundingBox(CInstance* instance);
// Whether the point lies on the instance, the box recomputed first when
// marked dirty.
bool Collision_Point(CInstance* instance, float x, float y, bool precise);
