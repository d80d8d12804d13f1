// The sprite element functions: finding, creating and removing sprite
// elements and reading and changing their settings.
#include "core/RValue.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/bindings/LayerElementCalls.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Sprite = CLayerSpriteElement;

// The sprite element argument 0 names; the result is -1 until the count is
// right, then `missing`.
Sprite* Find(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    // As a template argument of SetField and GetField, this function must keep the signature those
    // templates call.
    return ElementCall<Sprite>(result, name, argc, wanted, args, -1, missing);
}

// Argument 0 is the layer and argument 1 the element's name.
void F_LayerSpriteGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_sprite_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    CLayerElementBase* e = FirstElementNamed(layer, QXGetString(args, 1));
    // The kind is tested after the name. An element of another kind found under that name gives
    // -1, with no search for a later sprite of the same name.
    if (e && e->m_type == kElementSprite) SetReal(&result, e->m_id);
}

void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The kind is passed along so that the shared check can tell sprite elements from others.
    ElementExistsCall(result, "layer_sprite_exists", argc, args, kElementSprite);
}

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // CreationLayer fills this in through its last parameter, and AddCreatedElement needs it at
    // the end.
    CRoom* room = nullptr;
    CLayer* layer = CreationLayer(result, argc, args, 4, "layer_sprite_create() - wrong number of arguments",
                                  "layer_sprite_create() - could not find specified layer in current room\n", room);
    // A wrong count or a missing layer has been dealt with inside CreationLayer, which was given
    // both messages.
    if (!layer) return;
    // Read before anything is taken from the pool, so that a refused
    // argument leaves nothing behind.
    const int32_t sprite = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 1);
    const float y = QXGetFloat(args, 2);
    Sprite* element = CLayerManager::GetNewSpriteElement();
    // The settings are in place before the element is added to the layer, so the layer never holds
    // a half-filled one.
    element->m_spriteIndex = sprite;
    element->m_x = x;
    element->m_y = y;
    AddCreatedElement(result, room, layer, element);
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No kind is passed here, in contrast to the existence check.
    DestroyElementCall(result, "layer_sprite_destroy", argc, args);
}

// A sprite that carries a sequence with frame keys has its index wrapped
// into those keys, and the element's place in the sequence follows: the
// start of key k plus the fraction of it. Any other sprite keeps the index
// as given, however large or negative.
void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Calls ElementCall directly because Find fixes the answer for a wrong count at -1, while this
    // function answers 0 there as well as for a missing element.
    Sprite* e = ElementCall<Sprite>(result, "layer_sprite_index", argc, 2, args, 0, 0);
    if (!e) return;
    float index = QXGetFloat(args, 1);
    const CSpriteSequence* sequence = SpriteSequence_Of(Sprite_Data(e->m_spriteIndex));
    // Zero stands for a sprite without a sequence and for a sequence without frame keys alike. A
    // count above zero therefore also proves that `sequence` isn't null in the block below.
    const int32_t keys = sequence ? sequence->frames->getKeyframeCount() : 0;
    if (keys > 0) {
        // With 4 keys, an index of 5.5 wraps to 1.5. That is key 1 and a fraction of 0.5; if key 1
        // starts at 10 and has a length of 4, the sequence position becomes 10 + 0.5 * 4 = 12.
        index = fwrap(index, float(keys));
        // A value that is not a finite number wraps to no key at all.
        if (index >= 0.0f && index < float(keys)) {
            // The range test above makes the cast a plain rounding down and keeps k between 0 and
            // keys - 1, so it is a valid key number.
            const int32_t k = int32_t(index);
            const Keyframe<CSpriteFramesTrackKey>* key = sequence->frames->At(k);
            e->m_sequencePos = key->m_key + (index - float(k)) * key->m_length;
        }
    }
    // Holds the wrapped index for a sprite with frame keys. For other sprites it is the argument
    // itself, and the sequence position isn't touched.
    e->m_imageIndex = index;
}

void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing element reads as 0. The colour is written by SetColourResult, which is why this
    // getter isn't built from GetField.
    if (Sprite* e = Find(result, "layer_sprite_get_blend", argc, 1, args, 0)) SetColourResult(result, e->m_blend);
}

// Named arrays serve both as template arguments, where a literal isn't allowed, and as the names
// registered below.
constexpr char kSpriteX[] = "layer_sprite_x", kSpriteY[] = "layer_sprite_y";
constexpr char kSpriteChange[] = "layer_sprite_change", kSpriteSpeed[] = "layer_sprite_speed",
               kSpriteXscale[] = "layer_sprite_xscale", kSpriteYscale[] = "layer_sprite_yscale", kSpriteAngle[] = "layer_sprite_angle",
               kSpriteBlend[] = "layer_sprite_blend", kSpriteAlpha[] = "layer_sprite_alpha";
constexpr char kSpriteGetSprite[] = "layer_sprite_get_sprite", kSpriteGetIndex[] = "layer_sprite_get_index",
               kSpriteGetSpeed[] = "layer_sprite_get_speed", kSpriteGetXscale[] = "layer_sprite_get_xscale",
               kSpriteGetYscale[] = "layer_sprite_get_yscale", kSpriteGetAngle[] = "layer_sprite_get_angle",
               kSpriteGetAlpha[] = "layer_sprite_get_alpha", kSpriteGetX[] = "layer_sprite_get_x", kSpriteGetY[] = "layer_sprite_get_y";

// The two positions go through SetPlacedPosition and not SetField. The last argument tells the
// axes apart, false for x and true for y, and must match the member given.
constexpr TRoutine F_LayerSpriteX = SetPlacedPosition<Sprite, kSpriteX, &Sprite::m_x, false>;
constexpr TRoutine F_LayerSpriteY = SetPlacedPosition<Sprite, kSpriteY, &Sprite::m_y, true>;
// Only the sprite index is handed to the setter, so the image index isn't wrapped anew for the new
// sprite's keys; that happens in layer_sprite_index.
constexpr TRoutine F_LayerSpriteChange = SetField<Find, kSpriteChange, &Sprite::m_spriteIndex>;
constexpr TRoutine F_LayerSpriteSpeed = SetField<Find, kSpriteSpeed, &Sprite::m_imageSpeed>;
constexpr TRoutine F_LayerSpriteXscale = SetField<Find, kSpriteXscale, &Sprite::m_xscale>;
constexpr TRoutine F_LayerSpriteYscale = SetField<Find, kSpriteYscale, &Sprite::m_yscale>;
constexpr TRoutine F_LayerSpriteAngle = SetField<Find, kSpriteAngle, &Sprite::m_angle>;
constexpr TRoutine F_LayerSpriteBlend = SetField<Find, kSpriteBlend, &Sprite::m_blend>;
constexpr TRoutine F_LayerSpriteAlpha = SetField<Find, kSpriteAlpha, &Sprite::m_alpha>;
// The last argument is the answer for a missing element, and it differs by field: -1 for the
// sprite and the image index, 1 for the scales, 0 for the rest. A missing element thus reads as
// unscaled, with an alpha of 0.
constexpr TRoutine F_LayerSpriteGetSprite = GetField<Find, kSpriteGetSprite, &Sprite::m_spriteIndex, -1>;
constexpr TRoutine F_LayerSpriteGetIndex = GetField<Find, kSpriteGetIndex, &Sprite::m_imageIndex, -1>;
constexpr TRoutine F_LayerSpriteGetSpeed = GetField<Find, kSpriteGetSpeed, &Sprite::m_imageSpeed, 0>;
constexpr TRoutine F_LayerSpriteGetXscale = GetField<Find, kSpriteGetXscale, &Sprite::m_xscale, 1>;
constexpr TRoutine F_LayerSpriteGetYscale = GetField<Find, kSpriteGetYscale, &Sprite::m_yscale, 1>;
constexpr TRoutine F_LayerSpriteGetAngle = GetField<Find, kSpriteGetAngle, &Sprite::m_angle, 0>;
constexpr TRoutine F_LayerSpriteGetAlpha = GetField<Find, kSpriteGetAlpha, &Sprite::m_alpha, 0>;
constexpr TRoutine F_LayerSpriteGetX = GetField<Find, kSpriteGetX, &Sprite::m_x, 0>;
constexpr TRoutine F_LayerSpriteGetY = GetField<Find, kSpriteGetY, &Sprite::m_y, 0>;

} // namespace

// The count given with each name is 1 where the element alone is passed, 2 where a value, name or
// second id follows, and 4 for creating (layer, x, y, sprite). It must change together with the
// count in the handler.
void AddSpriteLayerFunctions()
{
    Function_Add("layer_sprite_get_id", F_LayerSpriteGetID, 2, true);
    Function_Add("layer_sprite_exists", F_LayerSpriteExists, 2, true);
    Function_Add("layer_sprite_create", F_LayerSpriteCreate, 4, true);
    Function_Add("layer_sprite_destroy", F_LayerSpriteDestroy, 1, true);
    Function_Add(kSpriteChange, F_LayerSpriteChange, 2, true);
    Function_Add("layer_sprite_index", F_LayerSpriteIndex, 2, true);
    Function_Add(kSpriteSpeed, F_LayerSpriteSpeed, 2, true);
    Function_Add(kSpriteXscale, F_LayerSpriteXscale, 2, true);
    Function_Add(kSpriteYscale, F_LayerSpriteYscale, 2, true);
    Function_Add(kSpriteAngle, F_LayerSpriteAngle, 2, true);
    Function_Add(kSpriteBlend, F_LayerSpriteBlend, 2, true);
    Function_Add(kSpriteAlpha, F_LayerSpriteAlpha, 2, true);
    Function_Add(kSpriteX, F_LayerSpriteX, 2, true);
    Function_Add(kSpriteY, F_LayerSpriteY, 2, true);
    Function_Add(kSpriteGetSprite, F_LayerSpriteGetSprite, 1, true);
    Function_Add(kSpriteGetIndex, F_LayerSpriteGetIndex, 1, true);
    Function_Add(kSpriteGetSpeed, F_LayerSpriteGetSpeed, 1, true);
    Function_Add(kSpriteGetXscale, F_LayerSpriteGetXscale, 1, true);
    Function_Add(kSpriteGetYscale, F_LayerSpriteGetYscale, 1, true);
    Function_Add(kSpriteGetAngle, F_LayerSpriteGetAngle, 1, true);
    Function_Add("layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, true);
    Function_Add(kSpriteGetAlpha, F_LayerSpriteGetAlpha, 1, true);
    Function_Add(kSpriteGetX, F_LayerSpriteGetX, 1, true);
    Function_Add(kSpriteGetY, F_LayerSpriteGetY, 1, true);
}
