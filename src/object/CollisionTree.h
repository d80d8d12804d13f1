// The broad phase of collision: one R-tree of instance boxes per collision
// domain (0, 1, 2; 3 means every domain in queries), the lists of instances
// whose boxes are out of date or that the next collision stage must search
// for, and the tree queries used by the collision and placement commands.
//
// Queries: call UpdateTree() first so that boxes are current, then search
// through CollisionSearchRect / CollisionSearchLine (they set the tree's
// searching flag, so box recomputations inside a callback leave that tree
// alone). A callback returns false to stop the search.
#pragma once

#include <cstdint>

class CInstance;
class CObjectQB;
class RTree;

// An axis-aligned box with min <= max on each axis.
struct RTreeRect {
    float minX;
    float minY;
    float maxX;
    float maxY;
};

// Called for each entry whose box meets the query; false stops the search.
using RTreeCallback = bool (*)(CInstance* instance, void* context);
// Line searches also give the segment clipped to the entry's box.
using RTreeLineCallback = bool (*)(CInstance* instance, void* context, float x0, float y0, float x1, float y1);

// Instance flags that keep an instance out of the trees when they are
// filled: dead, deactivated, in a tree, provisionally dead (and managed
// while a rollback game runs).
extern uint32_t CollisionTestFlags;
// Rollback multiplayer: managed instances stay out of the trees and collide
// through the collision-pair set.
extern bool enableManagedObjects;

// The tree of a domain (0 .. 2), created when absent; null for any other
// domain.
RTree* GetCollisionTreeForDomain(int domain);
// Brings the box of every dirty instance up to date and empties the list.
void UpdateTree();
// Replaces the three trees by empty ones and fills them from the running
// room; forgetFastQueryObjects clears object flag 0x20 on every object first.
void RebuildTree(bool forgetFastQueryObjects);
// Replaces the three trees by empty ones and empties both lists (room end,
// game end).
void CleanCollisions();
// Deletes the three trees, leaving the slots empty.
void DeleteCollisionTrees();
// A removal pass over more than 250 marked instances needs no call: the
// first of them to leave a tree drops the trees, and they are filled again
// from the room before their next use (RebuildTree(false)).

// The domain of the instance, else of the running code's self, else 0.
int GetCollisionDomainForContext(CInstance* instance);
// Whether the instance is on the domain: always for domain 3.
bool OnCollisionDomain(CInstance* instance, int domain);

// Enters the instance in its domain's tree with its current box (computed
// first when out of date); nothing when it is already in a tree.
void CollisionTreeAdd(CInstance* instance);

// The number of node levels above the leaves of the domain's tree (0 for a
// tree that is one leaf).
int CollisionTreeLevel(int domain);
// Searches the domain's tree (every tree for domain 3) for entries whose
// box meets rect (touching counts). False when a callback stopped it.
bool CollisionSearchRect(int domain, const RTreeRect& rect, RTreeCallback callback, void* context);
// Searches for entries whose box the segment from (x0, y0) to (x1, y1)
// crosses, with the box's right and bottom pixel included.
bool CollisionSearchLine(int domain, float x0, float y0, float x1, float y1, RTreeLineCallback callback,
                         void* context);

// The collision stage of the frame: finds the pairs whose objects have
// collision events and runs their events, with the solid rule.
void HandleCollision();
