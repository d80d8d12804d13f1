// The steps the element functions of the background, sprite and text
// families share: the default result, the argument count, the element of
// argument 0 in the target room, and removing an element by id.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "room/bindings/LayerFunctionCommon.h"

struct CLayer;
struct CLayerElementBase;

// Sets the result to `initial`, checks for exactly `wanted` arguments, sets
// the result to `missing` (what the call answers when nothing is found) and
// finds the element of that kind that argument 0 names. Null after a wrong
// count or when the room or such an element is missing.
CLayerElementBase* ElementCall(RValue& result, const char* name, int argc, int wanted, RValue* args, double initial,
                               double missing, int32_t kind);
template <typename Element>
Element* ElementCall(RValue& result, const char* name, int argc, int wanted, RValue* args, double initial,
                     double missing)
{
    return static_cast<Element*>(ElementCall(result, name, argc, wanted, args, initial, missing, Element::kKind));
}

// For the calls that take their element and a value without a count of
// their own: at least `wanted` arguments (more are ignored), so that no
// argument beyond those passed is read; fewer raise the usual count error.
template <typename Element>
Element* ElementCallAtLeast(RValue& result, const char* name, int argc, int wanted, RValue* args, double initial)
{
    SetReal(&result, initial);
    if (argc < wanted) {
        LayerArgCount(name, argc, wanted);
        return nullptr;
    }
    return static_cast<Element*>(ElementArg(LayerTargetRoom(), args, 0, Element::kKind));
}

// Removes the element whose id argument 0 holds, of any kind: at once in a
// room that is not running, after the current frame stage in the running
// one (marked meanwhile, so that no family finds it). The result stays -1.
void DestroyElementCall(RValue& result, const char* name, int argc, RValue* args);

// The id of the first element of the layer's list with that id: whether it
// is of that kind.
bool LayerHoldsElementOfKind(const CLayer* layer, int32_t id, int32_t kind);

// The first element of the layer's list named `name` (ASCII case ignored,
// elements without a name skipped), or null.
CLayerElementBase* FirstElementNamed(const CLayer* layer, const char* name);

// A 32-bit colour word as the unsigned number scripts read back.
inline void SetColourResult(RValue& result, int32_t colour) { SetReal(&result, double(uint32_t(colour))); }
