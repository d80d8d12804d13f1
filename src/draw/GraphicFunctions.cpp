#include "draw/ColourFunctions.h"
#include "draw/DisplayFunctions.h"
#include "draw/PrimitiveFunctions.h"
#include "draw/TextureCoordinateFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers the drawing families' script functions.
void InitGraphicFunctions()
{
    AddColourFunctions();
    AddPrimitiveFunctions();
    AddTextureCoordinateFunctions();
    AddDisplayFunctions();
}
