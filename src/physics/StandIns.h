// Stand-ins for physics and particles, not built yet: they accept their
// calls and do no work (the registrars of their script functions register
// nothing).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void InitPhysicsFunctions();
void InitParticlesFunctions();

StandInTable PhysicsStandIns();
