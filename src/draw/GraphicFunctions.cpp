#include "draw/DisplayFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions; of them the display and window
// functions are built.
void InitGraphicFunctions() { AddDisplayFunctions(); }
