// The networking subsystem has no stand-ins left; its register is empty.
#pragma once

#include "core/StandInTable.h"

StandInTable NetStandIns();
