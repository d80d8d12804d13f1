#include "gfx/bindings/TextureGroupFunctions.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the resource functions built so far, in their fixed order.
void InitResourceFunctions()
{
    InitSpriteResourceFunctions();
    InitTextureGroupFunctions();
    InitFontResourceFunctions();
}
