// Stand-ins for physics, not built yet: the soft-body particle functions,
// registered in their places, refuse their calls until the particle solver
// exists.
#pragma once

#include "core/StandInTable.h"

struct RValue;
class CInstance;

// The handler of every physics_particle_* function: raises "<name>:
// soft-body particles are not available" and reads no argument.
void F_PhysicsParticleUnavailable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

StandInTable PhysicsStandIns();
