// The room's collision and placement queries: which instances lie at a
// point, in a rectangle or ellipse, on a line or under an instance placed
// somewhere, how many instances an object has, which is nearest or furthest,
// and the simple moves built on them (snap, move towards, move until contact
// or until free, bounce).
//
// Targets: -3 every instance, 0..99999 an object with its descendants, from
// 100000 an instance id. Skipped: instances flagged dead, deactivated or
// provisionally dead, and self when notme is set. Without a list the first
// hit is returned; with one every hit is appended and null returned.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CObjectQB;

// The hits of a list query, in the order found. Script lists (ds_list) are
// not built yet; the script functions convert these when they are.
using CollisionList = std::vector<CInstance*>;

// Search strategy for a target: 1 the collision tree, 2 a direct scan, -1
// nothing can match. Puts objects into the trees the first time they are
// asked for; *object gets the object of an object target.
int ShouldUseFastCollision(int32_t target, CObjectQB** object);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CollisionList* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int domain,
                                      int32_t target, bool precise, bool notme, CollisionList* list);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CollisionList* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int domain, int32_t target,
                                 bool precise, bool notme, CollisionList* list);
// Instances of the domain (3: any) whose mask holds the point; no self.
CInstance* Command_InstancePosition(float x, float y, int domain, int32_t target, CollisionList* list);
// Instances of the target that self would meet placed at (x, y).
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionList* list);
bool Command_IsMeeting(CInstance* self, int32_t target, float x, float y);
// No instance of the target (solid or not) meets self placed at (x, y).
bool Command_IsEmpty(CInstance* self, float x, float y, int32_t target);
// No solid instance meets self placed at (x, y).
bool Command_IsFree(CInstance* self, float x, float y);
bool Command_ObjectAt(float x, float y, int domain, int32_t target);

int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);

// Destroys (changes) every active instance whose mask holds the point.
void Command_DestroyAt(float x, float y);
void Command_ChangeAt(float x, float y, int objectIndex, bool runEvents);

void Command_Snap(CInstance* self, float hsnap, float vsnap);
void Command_MoveTowards(CInstance* self, float x, float y, float speed);
// Both answer the last place test's result.
bool Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_Bounce(CInstance* self, bool precise, bool all);

