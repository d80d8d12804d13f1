#include "vm/FunctionRegistrars.h"

#include "draw/ColourFunctions.h"
#include "draw/PrimitiveFunctions.h"
#include "draw/TextureCoordinateFunctions.h"

// Registers the drawing families' script functions.
void InitGraphicFunctions()
{
    AddColourFunctions();
    AddPrimitiveFunctions();
    AddTextureCoordinateFunctions();
}
