#include "vm/FunctionRegistrars.h"

#include "draw/ColourFunctions.h"
#include "draw/PrimitiveFunctions.h"

// Registers the drawing families' script functions.
void InitGraphicFunctions()
{
    AddColourFunctions();
    AddPrimitiveFunctions();
}
