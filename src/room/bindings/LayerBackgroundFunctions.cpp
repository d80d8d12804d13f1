// The background element functions: finding, creating and removing a
// layer's background and reading and changing its settings.
#include <strings.h>

#include "core/RValue.h"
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

// Script calls find, create, destroy and adjust the background elements of a room's layers. The
// settings live in a separate data record that the element points to, and Background is the common
// way from an element id to that record, returning null when there is nothing to work on. Plain
// settings are handled by the SetField and GetField templates, which are given Background, a name
// and a member, while settings that need wrapping, a reference or a colour have handlers of their
// own. Creation fills a record first and then attaches it to an element taken from the layer
// manager.
constexpr uint32_t kSpriteRefType = REFCAT_ASSET << 24 | 1;

using Data = CLayerBackgroundData;

// The background record of the element argument 0 names; an element
// without its record counts as missing. The result is -1 until the count
// is right, then `missing`.
Data* Background(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    auto* e = ElementCall<CLayerBackgroundElement>(result, name, argc, wanted, args, -1, missing);
    // A null here means the result has already been set, either to -1 or to the missing value, so
    // callers can simply return.
    return e ? e->m_pBackground : nullptr;
}

// Looks by name first and then by type. Take a layer whose list holds a background with id 5, an
// instance, and a background with id 9. If the first element bearing the layer's name is the one
// with id 5, the answer is 5; if no element bears it, the walk from the end answers 9.
void F_LayerBackgroundGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_background_get_id", argc, 1)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    // A background loaded from the game data bears its layer's name; the
    // first element so named decides, when it is a background.
    CLayerElementBase* named = layer->m_name ? FirstElementNamed(layer, layer->m_name) : nullptr;
    // When the first element with that name is something other than a background, later ones of
    // the same name are not tried, and the search goes on by type.
    if (named && named->m_type == kElementBackground) {
        SetReal(&result, named->m_id);
        return;
    }
    // Starts at the last element, so with several backgrounds the one nearest the end of the list
    // is chosen. A layer without one keeps the preset -1.
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e; e = e->m_prev)
        if (e->m_type == kElementBackground) {
            SetReal(&result, e->m_id);
            return;
        }
}

// Takes the layer and the element. The type constant is what narrows the shared existence check to
// backgrounds.
void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExistsCall(result, "layer_background_exists", argc, args, kElementBackground);
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoom* room = nullptr;
    // Fills in room as well as returning the layer, and room is needed again when the element is
    // added. The last two texts are the errors for a wrong count and for an unknown layer.
    CLayer* layer = CreationLayer(result, argc, args, 2, "layer_background_create() - wrong number of arguments",
                                  "layer_background_create() - could not find specified layer in current room", room);
    if (!layer) return;
    // Read before anything is taken from the pool, so that a refused
    // argument leaves nothing behind.
    const int32_t sprite = QXGetInt32(args, 1);
    // The record starts out visible, opaque and at an image speed of 1, so a new background shows
    // without further calls.
    auto* data = new Data;
    data->m_visible = true;
    data->m_spriteIndex = sprite;
    // All 32 bits set, which as a signed number is -1: each of the four colour bytes is 255, so
    // the blend is white and leaves the sprite's colours unchanged.
    data->m_blend = int32_t(0xFFFFFFFF);
    data->m_alpha = 1;
    data->m_imageSpeed = 1;
    CLayerBackgroundElement* element = CLayerManager::GetNewBackgroundElement();
    // The record is attached before the element joins the layer, because Background treats an
    // element without a record as missing.
    element->m_pBackground = data;
    AddCreatedElement(result, room, layer, element);
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElementCall(result, "layer_background_destroy", argc, args);
}

// Also registered as layer_background_change, whose calls report this name.
void F_LayerBackgroundSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only the sprite changes. The image index stays as it was, and is wrapped to the new sprite's
    // frames at the next layer_background_index call.
    if (Data* b = Background(result, "layer_background_sprite", argc, 2, args, -1))
        b->m_spriteIndex = QXGetRef(args, 1, kSpriteRefType, 0, static_cast<void* const*>(nullptr), true, false);
}

// The index is wrapped into the sprite's frames (kept when it has none).
void F_LayerBackgroundIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Wraps against the sprite the background holds at this moment, so a script changing both
    // should set the sprite first. With 4 frames an index of 5.5 becomes 1.5, keeping its
    // fraction.
    if (Data* b = Background(result, "layer_background_index", argc, 2, args, -1))
        b->m_imageIndex = fwrap(QXGetFloat(args, 1), float(_GetSpriteFrames(b->m_spriteIndex)));
}

void F_LayerBackgroundGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Data* b = Background(result, "layer_background_get_sprite", argc, 1, args, -1);
    // A missing background answers a sprite reference to -1 rather than a plain number, so the
    // answer has the same kind either way. With a wrong count the result from Background is left
    // alone. In the reference type the shift binds before the or, which puts the category in the
    // bits from 24 up and the 1 at the bottom.
    if (argc == 1) SetRef(&result, kSpriteRefType, b ? b->m_spriteIndex : -1);
}

void F_LayerBackgroundGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The blend goes through SetColourResult instead of GetField, since it is held as a signed
    // 32-bit number and white would otherwise read as -1. A missing background answers 0.
    if (Data* b = Background(result, "layer_background_get_blend", argc, 1, args, 0)) SetColourResult(result, b->m_blend);
}

// The names are arrays because a string literal cannot be a template argument, while an array with
// static storage can. Using the same array at registration keeps the name in error texts and the
// registered name alike.
constexpr char kVisible[] = "layer_background_visible", kHtiled[] = "layer_background_htiled",
               kVtiled[] = "layer_background_vtiled", kStretch[] = "layer_background_stretch",
               kXscale[] = "layer_background_xscale", kYscale[] = "layer_background_yscale",
               kBlend[] = "layer_background_blend", kAlpha[] = "layer_background_alpha",
               kSpeed[] = "layer_background_speed";
constexpr char kGetVisible[] = "layer_background_get_visible", kGetHtiled[] = "layer_background_get_htiled",
               kGetVtiled[] = "layer_background_get_vtiled", kGetStretch[] = "layer_background_get_stretch",
               kGetXscale[] = "layer_background_get_xscale", kGetYscale[] = "layer_background_get_yscale",
               kGetAlpha[] = "layer_background_get_alpha", kGetIndex[] = "layer_background_get_index",
               kGetSpeed[] = "layer_background_get_speed";

// Each line makes one handler at compile time from the record finder, the name to report and the
// member to write. A new plain setting needs a name, a line here and a registration below.
constexpr TRoutine F_LayerBackgroundVisible = SetField<Background, kVisible, &Data::m_visible>;
constexpr TRoutine F_LayerBackgroundHtiled = SetField<Background, kHtiled, &Data::m_htiled>;
constexpr TRoutine F_LayerBackgroundVtiled = SetField<Background, kVtiled, &Data::m_vtiled>;
constexpr TRoutine F_LayerBackgroundStretch = SetField<Background, kStretch, &Data::m_stretch>;
constexpr TRoutine F_LayerBackgroundXscale = SetField<Background, kXscale, &Data::m_xscale>;
constexpr TRoutine F_LayerBackgroundYscale = SetField<Background, kYscale, &Data::m_yscale>;
constexpr TRoutine F_LayerBackgroundBlend = SetField<Background, kBlend, &Data::m_blend>;
constexpr TRoutine F_LayerBackgroundAlpha = SetField<Background, kAlpha, &Data::m_alpha>;
constexpr TRoutine F_LayerBackgroundSpeed = SetField<Background, kSpeed, &Data::m_imageSpeed>;
// The last argument is the answer for a missing background. It differs by setting: 1 for
// visibility and the two scales, -1 for the image index and 0 for the others.
constexpr TRoutine F_LayerBackgroundGetVisible = GetField<Background, kGetVisible, &Data::m_visible, 1>;
constexpr TRoutine F_LayerBackgroundGetHtiled = GetField<Background, kGetHtiled, &Data::m_htiled, 0>;
constexpr TRoutine F_LayerBackgroundGetVtiled = GetField<Background, kGetVtiled, &Data::m_vtiled, 0>;
constexpr TRoutine F_LayerBackgroundGetStretch = GetField<Background, kGetStretch, &Data::m_stretch, 0>;
constexpr TRoutine F_LayerBackgroundGetXscale = GetField<Background, kGetXscale, &Data::m_xscale, 1>;
constexpr TRoutine F_LayerBackgroundGetYscale = GetField<Background, kGetYscale, &Data::m_yscale, 1>;
constexpr TRoutine F_LayerBackgroundGetAlpha = GetField<Background, kGetAlpha, &Data::m_alpha, 0>;
// Reading needs no wrapping, since layer_background_index wraps the number as it stores it; the
// setter is therefore written by hand while this getter comes from the template.
constexpr TRoutine F_LayerBackgroundGetIndex = GetField<Background, kGetIndex, &Data::m_imageIndex, -1>;
constexpr TRoutine F_LayerBackgroundGetSpeed = GetField<Background, kGetSpeed, &Data::m_imageSpeed, 0>;

} // namespace

// The counts given here match those the handlers ask for: setters take the element and a value,
// getters the element alone. A changed count has to be altered in both places.
void AddBackgroundLayerFunctions()
{
    Function_Add("layer_background_get_id", F_LayerBackgroundGetID, 1, true);
    Function_Add("layer_background_exists", F_LayerBackgroundExists, 2, true);
    Function_Add("layer_background_create", F_LayerBackgroundCreate, 2, true);
    Function_Add("layer_background_destroy", F_LayerBackgroundDestroy, 1, true);
    Function_Add(kVisible, F_LayerBackgroundVisible, 2, true);
    Function_Add(kHtiled, F_LayerBackgroundHtiled, 2, true);
    Function_Add(kVtiled, F_LayerBackgroundVtiled, 2, true);
    Function_Add(kXscale, F_LayerBackgroundXscale, 2, true);
    Function_Add(kYscale, F_LayerBackgroundYscale, 2, true);
    Function_Add(kStretch, F_LayerBackgroundStretch, 2, true);
    Function_Add(kBlend, F_LayerBackgroundBlend, 2, true);
    Function_Add(kAlpha, F_LayerBackgroundAlpha, 2, true);
    Function_Add("layer_background_index", F_LayerBackgroundIndex, 2, true);
    Function_Add(kSpeed, F_LayerBackgroundSpeed, 2, true);
    Function_Add("layer_background_sprite", F_LayerBackgroundSprite, 2, true);
    Function_Add("layer_background_change", F_LayerBackgroundSprite, 2, true);
    Function_Add(kGetVisible, F_LayerBackgroundGetVisible, 1, true);
    Function_Add("layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, true);
    Function_Add(kGetHtiled, F_LayerBackgroundGetHtiled, 1, true);
    Function_Add(kGetVtiled, F_LayerBackgroundGetVtiled, 1, true);
    Function_Add(kGetXscale, F_LayerBackgroundGetXscale, 1, true);
    Function_Add(kGetYscale, F_LayerBackgroundGetYscale, 1, true);
    Function_Add(kGetStretch, F_LayerBackgroundGetStretch, 1, true);
    Function_Add("layer_background_get_blend", F_LayerBackgroundGetBlend, 1, true);
    Function_Add(kGetAlpha, F_LayerBackgroundGetAlpha, 1, true);
    Function_Add(kGetIndex, F_LayerBackgroundGetIndex, 1, true);
    Function_Add(kGetSpeed, F_LayerBackgroundGetSpeed, 1, true);
}
