// The steps the element functions of the background, sprite and text
// families share: the default result, the argument count and the element of
// argument 0 in the target room; the handlers of one field; creating,
// finding and removing elements.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/RValue.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "vm/ArgumentReaders.h"

class CInstance;
class CRoom;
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

// The handlers of one field. `Find` is the family's lookup: it sets the
// result to the call's default, checks for `wanted` arguments, sets the
// result to `missing` and answers the record holding the fields of the
// element argument 0 names, or null:
//   Record* Find(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
template <typename T>
T FieldArg(RValue* args, int index)
{
    if constexpr (std::is_same_v<T, float>) return QXGetFloat(args, index);
    else if constexpr (std::is_same_v<T, bool>) return QXGetBool(args, index);
    else return QXGetInt32(args, index);
}
// NAME(element, value) stores the value, read as the field's type asks; the
// result stays -1.
template <auto Find, const char* Name, auto Field>
void SetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* r = Find(result, Name, argc, 2, args, -1)) {
        using T = std::remove_reference_t<decltype(r->*Field)>;
        r->*Field = FieldArg<T>(args, 1);
    }
}
// NAME(element) answers the field as a number, or `Missing` (a whole number:
// not every compiler of C++20 takes a floating template argument yet).
template <auto Find, const char* Name, auto Field, int Missing>
void GetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* r = Find(result, Name, argc, 1, args, Missing)) SetReal(&result, double(r->*Field));
}

// For an element of a UI layer's room layer that the UI layer placed: lays
// the UI layer out again, so that `place` (the element's x or y) is where
// the layout puts it now, then moves the element's offset in its panel by
// value - *place; the element itself reaches value at the UI layer's next
// layout. False for any other element, which the caller moves itself.
bool MoveUIPlaced(CLayerElementBase* element, const float* place, float value, bool vertical);

// The position and scale calls that take no count of their own: more
// arguments are ignored, fewer than they read are refused; the result is 0.
template <typename Element, const char* Name, auto Field>
void SetPlaced(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = ElementCallAtLeast<Element>(result, Name, argc, 2, args, 0)) e->*Field = QXGetFloat(args, 1);
}
// The x and y calls: an element that a UI layer placed is moved through
// its UI item instead (see MoveUIPlaced).
template <typename Element, const char* Name, auto Field, bool Vertical>
void SetPlacedPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* e = ElementCallAtLeast<Element>(result, Name, argc, 2, args, 0);
    if (!e) return;
    const float value = QXGetFloat(args, 1);
    if (!MoveUIPlaced(e, &(e->*Field), value, Vertical)) e->*Field = value;
}
template <typename Element, const char* Name, auto Field>
void GetPlaced(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = ElementCallAtLeast<Element>(result, Name, argc, 1, args, 0)) SetReal(&result, e->*Field);
}

// The start of every create call: result -1, the count (else countText), the
// layer argument 0 names in the target room (else missingText). Null when
// refused; `room` is the target room.
CLayer* CreationLayer(RValue& result, int argc, RValue* args, int wanted, const char* countText,
                      const char* missingText, CRoom*& room);
// Adds a new element to the layer with the next element id (building its
// run-time data when the room is running) and answers that id.
void AddCreatedElement(RValue& result, CRoom* room, CLayer* layer, CLayerElementBase* element);

// NAME(layer, id): 1 when the first element of the layer with that id is of
// that kind, else 0.
void ElementExistsCall(RValue& result, const char* name, int argc, RValue* args, int32_t kind);

// Removes the element whose id argument 0 holds, of any kind: at once in a
// room that is not running, after the current frame stage in the running
// one (marked meanwhile, so that no family finds it). The result stays -1.
void DestroyElementCall(RValue& result, const char* name, int argc, RValue* args);

// The first element of the layer's list named `name` (ASCII case ignored,
// elements without a name skipped), or null.
CLayerElementBase* FirstElementNamed(const CLayer* layer, const char* name);

// A 32-bit colour word as the unsigned number scripts read back.
inline void SetColourResult(RValue& result, int32_t colour) { SetReal(&result, double(uint32_t(colour))); }
