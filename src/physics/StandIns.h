// Stand-ins for physics, not built yet: they accept their calls and do no
// work (the registrar of its script functions registers nothing).
#pragma once

#include "core/StandInTable.h"

void InitPhysicsFunctions();

StandInTable PhysicsStandIns();
