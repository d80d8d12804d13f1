// Per-event object lists and the collision-pair set, built at every game
// start. The frame stages walk obj_has_event[type][subtype] (the first
// obj_numb_event[type][subtype] entries, in ascending object index) to find
// the objects that have an event; the collision stage and the physics world
// read the pair set.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

constexpr int kEventTypeCount = 15;
constexpr int kEventSubtypeCount = 256;

extern int32_t* obj_has_event[kEventTypeCount][kEventSubtypeCount];
extern int32_t obj_numb_event[kEventTypeCount][kEventSubtypeCount];

// Pair keys: the smaller object index in the low word, the larger in the high word.
using CollisionPairSet = CHashMap<unsigned long long, uint8_t, 6>;
extern CollisionPairSet* g_col_pairs;

constexpr uint64_t CollisionPairKey(int32_t a, int32_t b)
{
    return a < b ? uint64_t(uint32_t(b)) << 32 | uint32_t(a) : uint64_t(uint32_t(a)) << 32 | uint32_t(b);
}

void Create_Object_Lists();
// Rebuilds the lists of one event type for subtypes 0 .. highest.
void CreateList(int type, int highestSubtype);
// Marks the objects that take part in collision events (flag 0x8) and, in
// pair mode (a managed object, a physics object or header function class
// bit 57), fills the pair set.
void CreateColPairs();
void FINALIZE_Object_Lists();
