// Stand-ins for parts of rooms not built yet: none at present.
#pragma once

#include "core/StandInTable.h"

StandInTable RoomStandIns();
