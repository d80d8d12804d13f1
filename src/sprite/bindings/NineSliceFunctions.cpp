// The nine-slice settings of sprites as live script structs: getting them
// (made and attached when the sprite has none), setting, sharing and
// removing them, and new unattached ones.
#include "core/Console.h"
#include "core/Error.h"
#include "sprite/NineSlice.h"
#include "sprite/NineSliceObject.h"
#include "sprite/Sprite.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Exposes a sprite's nine-slice settings to scripts as structs that share one reference-counted
// CNineSliceData with the sprite. Set_NineSliceData takes over a reference from its caller, while
// NineSlice_ToValue gives the struct a reference of its own. Each handler therefore has to balance
// its count by where the settings came from: new, taken from a struct, or handed out.
void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (argc != 1) return QXError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    // The new object's first reference passes to the sprite, so there is no Release here.
    if (!s->m_nineSlice) s->Set_NineSliceData(new CNineSliceData());
    NineSlice_ToValue(s->m_nineSlice, &result);
}

void F_SpriteSetNineSlice(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) return QXError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    if (CNineSliceData* settings = NineSlice_FromValue(&args[1])) {
        // The struct keeps its reference, so the sprite needs one more to take over.
        settings->Retain();
        s->Set_NineSliceData(settings);
        return;
    }
    // The kind is tested first so that an object is never read as a number; -1 removes the
    // settings.
    if (args[1].Kind() != VALUE_OBJECT && QXGetReal(args, 1) == -1) return s->Set_NineSliceData(nullptr);
    DebugConsoleOutput("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    auto* settings = new CNineSliceData();
    NineSlice_ToValue(settings, &result);
    settings->Release();  // the struct holds its own reference
}

} // namespace

void AddNineSliceFunctions()
{
    Function_Add("sprite_get_nineslice", F_SpriteGetNineSlice, 1, true);
    Function_Add("sprite_set_nineslice", F_SpriteSetNineSlice, 2, true);
    Function_Add("sprite_nineslice_create", F_SpriteNineSliceCreate, 0, true);
}
