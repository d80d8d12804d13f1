// The object model has no stand-ins left; its register is empty.
#pragma once

#include "core/StandInTable.h"

StandInTable ObjectStandIns();
