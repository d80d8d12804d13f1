// The instance script functions (registered by the game-function registrar)
// and the destroy and activation helpers they share.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Destroys one instance: with execute its destroy and clean-up events run
// (once); without, only the clean-up event. Dead or deactivated: nothing.
// A managed instance in a rollback session is destroyed provisionally
// unless forced.
void DoDestroy(CInstance* instance, bool execute, bool force);
// The same for every instance a target names.
void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool execute, bool force);

// Activation lists of a collision domain (3: every domain). With a callback
// each listed instance is handed to it and the list returned empty.
using InstanceCallback = void (*)(CInstance* instance);
struct InstanceList {
    CInstance** items;
    int32_t count;
};
// Live instances of the active list (and pending activations).
InstanceList GetActiveList(int domain, InstanceCallback callback);
// Deactivated, not dead instances (and pending deactivations).
InstanceList GetDeactiveList(int domain, InstanceCallback callback);
void QXQBL_instance_activate_object(CInstance* self, CInstance* other, int32_t target, int domain);

// Self placed at (x, y) against a target argument (object, instance,
// target, tilemap handle or an array of them): true with the first hit's
// reference in hit.
bool PerformColTest(CInstance* instance, float x, float y, RValue& target, RValue& hit);

#define SOLVANE_INSTANCE_FUNCTION(Name) \
    void F_##Name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Finding and counting.
SOLVANE_INSTANCE_FUNCTION(InstanceFind);
SOLVANE_INSTANCE_FUNCTION(InstanceExists);
SOLVANE_INSTANCE_FUNCTION(InstanceNumber);
SOLVANE_INSTANCE_FUNCTION(InstanceNearest);
SOLVANE_INSTANCE_FUNCTION(InstanceFurthest);
SOLVANE_INSTANCE_FUNCTION(InstanceIdGet);
// Points and places.
SOLVANE_INSTANCE_FUNCTION(InstancePosition);
SOLVANE_INSTANCE_FUNCTION(InstancePositionList);
SOLVANE_INSTANCE_FUNCTION(InstancePlace);
SOLVANE_INSTANCE_FUNCTION(InstancePlaceList);
SOLVANE_INSTANCE_FUNCTION(PositionEmpty);
SOLVANE_INSTANCE_FUNCTION(PositionMeeting);
// Creation, copies, destruction and object changes.
SOLVANE_INSTANCE_FUNCTION(InstanceCreateDepth);
SOLVANE_INSTANCE_FUNCTION(InstanceCreateLayer);
SOLVANE_INSTANCE_FUNCTION(InstanceCopy);
SOLVANE_INSTANCE_FUNCTION(InstanceChange);
SOLVANE_INSTANCE_FUNCTION(InstanceDestroy);
SOLVANE_INSTANCE_FUNCTION(PositionDestroy);
SOLVANE_INSTANCE_FUNCTION(PositionChange);
// Activation.
SOLVANE_INSTANCE_FUNCTION(InstanceDeactivateAll);
SOLVANE_INSTANCE_FUNCTION(InstanceDeactivateObject);
SOLVANE_INSTANCE_FUNCTION(InstanceDeactivateRegion);
SOLVANE_INSTANCE_FUNCTION(InstanceActivateAll);
SOLVANE_INSTANCE_FUNCTION(InstanceActivateObject);
SOLVANE_INSTANCE_FUNCTION(InstanceActivateRegion);

#undef SOLVANE_INSTANCE_FUNCTION
