// The sprite element functions: finding, creating and removing sprite
// elements and reading and changing their settings.
#include "core/Error.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/bindings/LayerElementCalls.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// A setter: result -1, exactly two arguments, the sprite element of argument 0.
CLayerSpriteElement* Setter(RValue& result, const char* name, int argc, RValue* args)
{
    return ElementCall<CLayerSpriteElement>(result, name, argc, 2, args, -1, -1);
}
// A getter: result -1 until the count is right, then `missing`.
CLayerSpriteElement* Getter(RValue& result, const char* name, int argc, RValue* args, double missing)
{
    return ElementCall<CLayerSpriteElement>(result, name, argc, 1, args, -1, missing);
}

void F_LayerSpriteGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_sprite_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    CLayerElementBase* e = FirstElementNamed(layer, QXGetString(args, 1));
    if (e && e->m_type == kElementSprite) SetReal(&result, e->m_id);
}

void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (!LayerArgCount("layer_sprite_exists", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    SetReal(&result, LayerHoldsElementOfKind(layer, QXGetInt32(args, 1), kElementSprite) ? 1 : 0);
}

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_sprite_create", argc, 4)) return;
    CRoom* room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXErrorC("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Read before anything is taken from the pool, so that a refused
    // argument leaves nothing behind.
    const int32_t sprite = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 1);
    const float y = QXGetFloat(args, 2);
    CLayerSpriteElement* element = CLayerManager::GetNewSpriteElement();
    element->m_spriteIndex = sprite;
    element->m_x = x;
    element->m_y = y;
    SetReal(&result, CLayerManager::AddNewElement(room, layer, element, room == g_RunningRoom));
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElementCall(result, "layer_sprite_destroy", argc, args);
}

void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_change", argc, args)) e->m_spriteIndex = QXGetInt32(args, 1);
}
void F_LayerSpriteSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_speed", argc, args)) e->m_imageSpeed = QXGetFloat(args, 1);
}
void F_LayerSpriteXscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_xscale", argc, args)) e->m_xscale = QXGetFloat(args, 1);
}
void F_LayerSpriteYscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_yscale", argc, args)) e->m_yscale = QXGetFloat(args, 1);
}
void F_LayerSpriteAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_angle", argc, args)) e->m_angle = QXGetFloat(args, 1);
}
void F_LayerSpriteBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_blend", argc, args)) e->m_blend = QXGetInt32(args, 1);
}
void F_LayerSpriteAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Setter(result, "layer_sprite_alpha", argc, args)) e->m_alpha = QXGetFloat(args, 1);
}
// Sprites carry no frames sequence of their own yet (none is built from the
// game data), so the index is stored as given, however large or negative.
void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = ElementCall<CLayerSpriteElement>(result, "layer_sprite_index", argc, 2, args, 0, 0))
        e->m_imageIndex = QXGetFloat(args, 1);
}
void F_LayerSpriteX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = ElementCallAtLeast<CLayerSpriteElement>(result, "layer_sprite_x", argc, 2, args, 0))
        e->m_x = QXGetFloat(args, 1);
}
void F_LayerSpriteY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = ElementCallAtLeast<CLayerSpriteElement>(result, "layer_sprite_y", argc, 2, args, 0))
        e->m_y = QXGetFloat(args, 1);
}

void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_sprite", argc, args, -1)) SetReal(&result, e->m_spriteIndex);
}
void F_LayerSpriteGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_index", argc, args, -1)) SetReal(&result, e->m_imageIndex);
}
void F_LayerSpriteGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_speed", argc, args, 0)) SetReal(&result, e->m_imageSpeed);
}
void F_LayerSpriteGetXscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_xscale", argc, args, 1)) SetReal(&result, e->m_xscale);
}
void F_LayerSpriteGetYscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_yscale", argc, args, 1)) SetReal(&result, e->m_yscale);
}
void F_LayerSpriteGetAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_angle", argc, args, 0)) SetReal(&result, e->m_angle);
}
void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_blend", argc, args, 0)) SetColourResult(result, e->m_blend);
}
void F_LayerSpriteGetAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_alpha", argc, args, 0)) SetReal(&result, e->m_alpha);
}
void F_LayerSpriteGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_x", argc, args, 0)) SetReal(&result, e->m_x);
}
void F_LayerSpriteGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Getter(result, "layer_sprite_get_y", argc, args, 0)) SetReal(&result, e->m_y);
}

} // namespace

void AddSpriteLayerFunctions()
{
    Function_Add("layer_sprite_get_id", F_LayerSpriteGetID, 2, true);
    Function_Add("layer_sprite_exists", F_LayerSpriteExists, 2, true);
    Function_Add("layer_sprite_create", F_LayerSpriteCreate, 4, true);
    Function_Add("layer_sprite_destroy", F_LayerSpriteDestroy, 1, true);
    Function_Add("layer_sprite_change", F_LayerSpriteChange, 2, true);
    Function_Add("layer_sprite_index", F_LayerSpriteIndex, 2, true);
    Function_Add("layer_sprite_speed", F_LayerSpriteSpeed, 2, true);
    Function_Add("layer_sprite_xscale", F_LayerSpriteXscale, 2, true);
    Function_Add("layer_sprite_yscale", F_LayerSpriteYscale, 2, true);
    Function_Add("layer_sprite_angle", F_LayerSpriteAngle, 2, true);
    Function_Add("layer_sprite_blend", F_LayerSpriteBlend, 2, true);
    Function_Add("layer_sprite_alpha", F_LayerSpriteAlpha, 2, true);
    Function_Add("layer_sprite_x", F_LayerSpriteX, 2, true);
    Function_Add("layer_sprite_y", F_LayerSpriteY, 2, true);
    Function_Add("layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1, true);
    Function_Add("layer_sprite_get_index", F_LayerSpriteGetIndex, 1, true);
    Function_Add("layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1, true);
    Function_Add("layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1, true);
    Function_Add("layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1, true);
    Function_Add("layer_sprite_get_angle", F_LayerSpriteGetAngle, 1, true);
    Function_Add("layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, true);
    Function_Add("layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1, true);
    Function_Add("layer_sprite_get_x", F_LayerSpriteGetX, 1, true);
    Function_Add("layer_sprite_get_y", F_LayerSpriteGetY, 1, true);
}
