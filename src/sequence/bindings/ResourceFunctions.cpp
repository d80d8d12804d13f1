#include "gfx/bindings/TextureGroupFunctions.h"
#include "lib/ScriptResourceFunctions.h"
#include "object/bindings/ObjectResourceFunctions.h"
#include "object/bindings/PathResourceFunctions.h"
#include "room/bindings/EffectFunctions.h"
#include "room/bindings/RoomResourceFunctions.h"
#include "sequence/bindings/AssetFunctions.h"
#include "sequence/bindings/SequenceFunctions.h"
#include "sequence/bindings/TagFunctions.h"
#include "sequence/bindings/TimelineFunctions.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the resource functions in their fixed order: game code may name
// a built-in by its index, so each section appends its names after those of
// the one before.
void InitResourceFunctions()
{
    InitSpriteResourceFunctions();
    InitTextureFunctions();
    InitFontResourceFunctions();
    InitScriptResourceFunctions();
    InitPathResourceFunctions();
    InitTimelineFunctions();
    InitObjectResourceFunctions();
    InitRoomResourceFunctions();
    AddAssetFunctions();
    InitSequenceFunctions();
    InitEffectFunctions();
    InitTagFunctions();
}
