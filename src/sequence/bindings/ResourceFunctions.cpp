#include "gfx/bindings/TextureGroupFunctions.h"
#include "lib/ScriptResourceFunctions.h"
#include "object/bindings/ObjectResourceFunctions.h"
#include "object/bindings/PathResourceFunctions.h"
#include "room/bindings/EffectFunctions.h"
#include "room/bindings/RoomResourceFunctions.h"
#include "sequence/bindings/SequenceFunctions.h"
#include "sequence/bindings/TagFunctions.h"
#include "sequence/bindings/TimelineFunctions.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the resource functions built so far, in their fixed order: each
// section's registrar appends its names after those of the one before.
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
    InitSequenceFunctions();
    InitEffectFunctions();
    InitTagFunctions();
}
