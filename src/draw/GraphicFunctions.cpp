#include "draw/ScreenCaptureFunctions.h"
#include "draw/SurfaceFunctions.h"
#include "draw/TextureFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions.
void InitGraphicFunctions()
{
    AddScreenCaptureFunctions();
    AddTextureFunctions();
    AddSurfaceFunctions();
}
