// The platform layer has no stand-ins left; its register is empty.
#pragma once

#include "core/StandInTable.h"

StandInTable PlatformStandIns();
