// Stand-ins for parts of physics not built yet: none at present.
#pragma once

#include "core/StandInTable.h"

StandInTable PhysicsStandIns();
