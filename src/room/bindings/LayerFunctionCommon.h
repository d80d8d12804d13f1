// What every layer script function shares: the reference types they return,
// the argument-count check, the room they act on, and finding the layer and
// the element an argument names. Each handler sets its default result
// first, so that every early exit below leaves that default in place.
#pragma once

#include <cstdint>

struct RValue;
class CRoom;
struct CLayer;
struct CLayerElementBase;

constexpr uint32_t kLayerRefType = 0x8000006;
constexpr uint32_t kFlexPanelRefType = 0x8000007;
constexpr uint32_t kScriptRefType = 0x1000005;
constexpr uint32_t kShaderRefType = 0x1000008;
constexpr uint32_t kInstanceRefType = 0x4000001;
// The id that names no instance.
constexpr int32_t kNoone = -4;

// Raises "NAME() - wrong number of arguments" and answers false unless
// argc is exactly `wanted`.
bool LayerArgCount(const char* name, int argc, int wanted);
// The same with the function's own error text.
bool LayerArgCountText(int argc, int wanted, const char* text);
// At least `wanted` arguments, else the text is raised.
bool LayerArgCountAtLeast(int argc, int wanted, const char* text);

// The room the layer functions act on (null before the first room exists).
CRoom* LayerTargetRoom();

// The layer args[index] names: a string by name (ASCII case ignored), a
// layer reference or a number by id. A wrong kind is reported by the
// reader; null when the room has no such layer (or there is no room).
CLayer* LayerArg(CRoom* room, RValue* args, int index);

// The element whose id args[index] holds, when it is of that kind (0: any
// kind). An element of another kind, or one waiting for removal, counts as
// missing: null.
CLayerElementBase* ElementArg(CRoom* room, RValue* args, int index, int32_t kind);
template <typename Element>
Element* ElementArg(CRoom* room, RValue* args, int index)
{
    return static_cast<Element*>(ElementArg(room, args, index, Element::kKind));
}

// Result setters for the values the functions hand back.
void SetLayerRef(RValue& result, int32_t layerId);

// result becomes a new array with room for `capacity` values and length 0;
// answers the array, whose items the caller fills with AppendNumber and
// AppendLayerRef (never beyond the capacity).
struct RefDynamicArrayOfRValue;
RefDynamicArrayOfRValue* NewResultArray(RValue& result, int32_t capacity);
void AppendNumber(RefDynamicArrayOfRValue* array, double value);
void AppendLayerRef(RefDynamicArrayOfRValue* array, int32_t layerId);
