/*
 * Holds the switch values and the command-line tokens, and hands the tokens out by checked index.
 */
#include "core/RunSwitches.h"

RunnerSwitches g_Switches;
std::vector<std::string> g_CommandLineArgs;

int GameFile_ParamCount() { return int(g_CommandLineArgs.size()); }

const char* GameFile_ParamStr(int index)
{
    if (index < 0 || size_t(index) >= g_CommandLineArgs.size()) return nullptr;
    return g_CommandLineArgs[size_t(index)].c_str();
}
