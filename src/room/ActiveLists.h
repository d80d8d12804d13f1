// The changes made during a frame stage, applied after it.
#pragma once

class CRoom;

// Applies the deferred activations, object changes, depth changes and
// element removals of the running room.
void UpdateActiveLists();
// Moves the instances whose activation changed between the room's lists.
void ApplyPendingActivations(CRoom* room);
// What the particle systems move after each stage (their depth changes):
// set by the particle code at start-up.
void ActiveLists_SetParticleDepthHook(void (*hook)());
