#include "vm/FunctionRegistrars.h"

// Registers this family's script functions (none yet).
void InitSoundFunctions() {}
