/*
 * Gathers the registration of the drawing families behind one call: InitGraphicFunctions runs each
 * family's registrar once, such as AddPrimitiveFunctions and AddScreenCaptureFunctions, which bind
 * script names to their handlers through Function_Add. The light and matrix families are not among
 * these calls, so AddLightFunctions and AddMatrixFunctions need a caller of their own.
 */
#include "draw/ColourFunctions.h"
#include "draw/ConvexHullFunctions.h"
#include "draw/DebugViewFunctions.h"
#include "draw/DisplayFunctions.h"
#include "draw/FontGlyphFunctions.h"
#include "draw/FontInfoFunctions.h"
#include "draw/PrimitiveFunctions.h"
#include "draw/ScreenCaptureFunctions.h"
#include "draw/SpriteDrawFunctions.h"
#include "draw/SpriteInfoFunctions.h"
#include "draw/SurfaceFunctions.h"
#include "draw/TextFunctions.h"
#include "draw/TextureCoordinateFunctions.h"
#include "draw/TextureFunctions.h"
#include "draw/TextureGroupAddFunctions.h"
#include "sprite/bindings/SkeletonFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers the drawing families' script functions, family by family in
// their fixed order.
void InitGraphicFunctions()
{
    AddColourFunctions();
    AddPrimitiveFunctions();
    AddTextureCoordinateFunctions();
    AddTextFunctions();
    AddFontInfoFunctions();
    AddScreenCaptureFunctions();
    AddSurfaceFunctions();
    AddTextureFunctions();
    AddDisplayFunctions();
    AddSpriteDrawFunctions();
    AddSpriteInfoFunctions();
    AddConvexHullFunctions();
    AddTextureGroupAddFunctions();
    AddFontGlyphFunctions();
    AddSkeletonFunctions();
    AddDebugViewFunctions();
}
