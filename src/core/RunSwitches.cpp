#include "core/RunSwitches.h"

RunnerSwitches g_Switches;
