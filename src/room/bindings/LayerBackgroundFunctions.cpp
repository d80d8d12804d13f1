// The background element functions: finding, creating and removing a
// layer's background and reading and changing its settings.
#include <strings.h>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerUpdate.h"
#include "room/bindings/LayerElementCalls.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "sprite/Sprite.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr uint32_t kSpriteRefType = REFCAT_ASSET << 24 | 1;

// The background record of the background element of argument 0 (C1-C6
// steps of ElementCall); an element without its record counts as missing.
CLayerBackgroundData* Background(RValue& result, const char* name, int argc, int wanted, RValue* args,
                                 double missing = -1)
{
    auto* e = ElementCall<CLayerBackgroundElement>(result, name, argc, wanted, args, -1, missing);
    return e ? e->m_pBackground : nullptr;
}

void F_LayerBackgroundGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_background_get_id", argc, 1)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    // A background loaded from the game data bears its layer's name; the
    // first element so named decides, when it is a background.
    if (layer->m_name)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
            if (!e->m_name || strcasecmp(e->m_name, layer->m_name) != 0) continue;
            if (e->m_type == kElementBackground) {
                SetReal(&result, e->m_id);
                return;
            }
            break;
        }
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e; e = e->m_prev)
        if (e->m_type == kElementBackground) {
            SetReal(&result, e->m_id);
            return;
        }
}

void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (!LayerArgCount("layer_background_exists", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    SetReal(&result, LayerHoldsElementOfKind(layer, QXGetInt32(args, 1), kElementBackground) ? 1 : 0);
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_background_create", argc, 2)) return;
    CRoom* room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        QXErrorC("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // Read before anything is taken from the pool, so that a refused
    // argument leaves nothing behind.
    const int32_t sprite = QXGetInt32(args, 1);
    auto* data = new CLayerBackgroundData;
    data->m_visible = true;
    data->m_spriteIndex = sprite;
    data->m_blend = int32_t(0xFFFFFFFF);
    data->m_alpha = 1;
    data->m_imageSpeed = 1;
    CLayerBackgroundElement* element = CLayerManager::GetNewBackgroundElement();
    element->m_pBackground = data;
    SetReal(&result, CLayerManager::AddNewElement(room, layer, element, room == g_RunningRoom));
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElementCall(result, "layer_background_destroy", argc, args);
}

void F_LayerBackgroundVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_visible", argc, 2, args)) b->m_visible = QXGetBool(args, 1);
}
void F_LayerBackgroundHtiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_htiled", argc, 2, args)) b->m_htiled = QXGetBool(args, 1);
}
void F_LayerBackgroundVtiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_vtiled", argc, 2, args)) b->m_vtiled = QXGetBool(args, 1);
}
void F_LayerBackgroundStretch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_stretch", argc, 2, args)) b->m_stretch = QXGetBool(args, 1);
}
void F_LayerBackgroundXscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_xscale", argc, 2, args)) b->m_xscale = QXGetFloat(args, 1);
}
void F_LayerBackgroundYscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_yscale", argc, 2, args)) b->m_yscale = QXGetFloat(args, 1);
}
void F_LayerBackgroundBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_blend", argc, 2, args)) b->m_blend = QXGetInt32(args, 1);
}
void F_LayerBackgroundAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_alpha", argc, 2, args)) b->m_alpha = QXGetFloat(args, 1);
}
void F_LayerBackgroundSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_speed", argc, 2, args)) b->m_imageSpeed = QXGetFloat(args, 1);
}
// Also registered as layer_background_change, whose calls report this name.
void F_LayerBackgroundSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_sprite", argc, 2, args))
        b->m_spriteIndex = QXGetRef(args, 1, kSpriteRefType, 0, static_cast<void* const*>(nullptr), true, false);
}
void F_LayerBackgroundIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_index", argc, 2, args))
        b->m_imageIndex = fwrap(QXGetFloat(args, 1), float(_GetSpriteFrames(b->m_spriteIndex)));
}

void F_LayerBackgroundGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_visible", argc, 1, args, 1))
        SetReal(&result, b->m_visible ? 1 : 0);
}
void F_LayerBackgroundGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* b = Background(result, "layer_background_get_sprite", argc, 1, args);
    if (argc == 1) SetRef(&result, kSpriteRefType, b ? b->m_spriteIndex : -1);
}
void F_LayerBackgroundGetHtiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_htiled", argc, 1, args, 0))
        SetReal(&result, b->m_htiled ? 1 : 0);
}
void F_LayerBackgroundGetVtiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_vtiled", argc, 1, args, 0))
        SetReal(&result, b->m_vtiled ? 1 : 0);
}
void F_LayerBackgroundGetStretch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_stretch", argc, 1, args, 0))
        SetReal(&result, b->m_stretch ? 1 : 0);
}
void F_LayerBackgroundGetXscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_xscale", argc, 1, args, 1)) SetReal(&result, b->m_xscale);
}
void F_LayerBackgroundGetYscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_yscale", argc, 1, args, 1)) SetReal(&result, b->m_yscale);
}
void F_LayerBackgroundGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_blend", argc, 1, args, 0))
        SetColourResult(result, b->m_blend);
}
void F_LayerBackgroundGetAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_alpha", argc, 1, args, 0)) SetReal(&result, b->m_alpha);
}
void F_LayerBackgroundGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_index", argc, 1, args, -1))
        SetReal(&result, b->m_imageIndex);
}
void F_LayerBackgroundGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = Background(result, "layer_background_get_speed", argc, 1, args, 0))
        SetReal(&result, b->m_imageSpeed);
}

} // namespace

void AddBackgroundLayerFunctions()
{
    Function_Add("layer_background_get_id", F_LayerBackgroundGetID, 1, true);
    Function_Add("layer_background_exists", F_LayerBackgroundExists, 2, true);
    Function_Add("layer_background_create", F_LayerBackgroundCreate, 2, true);
    Function_Add("layer_background_destroy", F_LayerBackgroundDestroy, 1, true);
    Function_Add("layer_background_visible", F_LayerBackgroundVisible, 2, true);
    Function_Add("layer_background_htiled", F_LayerBackgroundHtiled, 2, true);
    Function_Add("layer_background_vtiled", F_LayerBackgroundVtiled, 2, true);
    Function_Add("layer_background_xscale", F_LayerBackgroundXscale, 2, true);
    Function_Add("layer_background_yscale", F_LayerBackgroundYscale, 2, true);
    Function_Add("layer_background_stretch", F_LayerBackgroundStretch, 2, true);
    Function_Add("layer_background_blend", F_LayerBackgroundBlend, 2, true);
    Function_Add("layer_background_alpha", F_LayerBackgroundAlpha, 2, true);
    Function_Add("layer_background_index", F_LayerBackgroundIndex, 2, true);
    Function_Add("layer_background_speed", F_LayerBackgroundSpeed, 2, true);
    Function_Add("layer_background_sprite", F_LayerBackgroundSprite, 2, true);
    Function_Add("layer_background_change", F_LayerBackgroundSprite, 2, true);
    Function_Add("layer_background_get_visible", F_LayerBackgroundGetVisible, 1, true);
    Function_Add("layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, true);
    Function_Add("layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1, true);
    Function_Add("layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1, true);
    Function_Add("layer_background_get_xscale", F_LayerBackgroundGetXscale, 1, true);
    Function_Add("layer_background_get_yscale", F_LayerBackgroundGetYscale, 1, true);
    Function_Add("layer_background_get_stretch", F_LayerBackgroundGetStretch, 1, true);
    Function_Add("layer_background_get_blend", F_LayerBackgroundGetBlend, 1, true);
    Function_Add("layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1, true);
    Function_Add("layer_background_get_index", F_LayerBackgroundGetIndex, 1, true);
    Function_Add("layer_background_get_speed", F_LayerBackgroundGetSpeed, 1, true);
}
