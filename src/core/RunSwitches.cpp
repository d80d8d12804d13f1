#include "core/RunSwitches.h"

RunnerSwitches g_Switches;
std::vector<std::string> g_CommandLineArgs;
