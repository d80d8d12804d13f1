// The families the physics-function registrar adds, each from its own file,
// in the order their names take in the built-in table.
#pragma once

#include "core/RValue.h"

class CInstance;

// physics_world_*, physics_pause_enable and the debug switches and drawing.
void AddPhysicsWorldFunctions();
// physics_fixture_*.
void AddPhysicsFixtureFunctions();
// The calling instance's body: mass, forces, overlap, its fixtures.
void AddPhysicsBodyFunctions();
// physics_joint_*.
void AddPhysicsJointFunctions();
// physics_particle_*.
void AddPhysicsParticleFunctions();
// physics_raycast.
void AddPhysicsRaycastFunctions();

// The debug functions, which the world family registers in their places.
void F_PhysicsWorldDrawDebug(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PhysicsSetDebugMode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PhysicsDrawDebug(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
