#include "draw/ScreenCaptureFunctions.h"
#include "draw/SurfaceFunctions.h"
#include "draw/TextureFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions, family by family in their fixed
// order.
void InitGraphicFunctions()
{
    AddScreenCaptureFunctions();
    AddSurfaceFunctions();
    AddTextureFunctions();
}
