// The flexpanel struct: a node tree described as a script struct (or its
// JSON text) with the node's name, data struct, the style properties that
// differ from Yoga's defaults, its child nodes and, for panels that show
// things, their layer elements and clip flag. The reader applies one to a
// node; the writer describes a node's tree.
#pragma once

#include <cstdint>

#include <yoga/Yoga.h>

struct RValue;

// Descriptions nested deeper than this many nodes are refused before any
// node is made: a struct can hold itself in its own "nodes".
constexpr int32_t kFlexPanelMaxDepth = 128;

// Applies the struct to the node and, through "nodes", to new children.
// False when some key was unknown (its text is in g_FLEXPANEL_InitError);
// other failures raise script errors.
bool FLEXPANEL_Init_From_Struct(YGNodeRef node, RValue* value);
// A struct or JSON text; the reader's failure is raised as a script error.
void FLEXPANEL_Handle_Struct(YGNodeRef node, RValue* value);
// A new struct describing the node and its subtree, into out (not released first).
void FLEXPANEL_GetStruct(YGNodeRef node, RValue* out);
// The struct of the node with that handle; unset when there is none.
void FLEXPANEL_GetStructForNodeId(int32_t handle, RValue* out);

// A style number as Yoga may store it: Yoga packs whole numbers by casting
// them to a 32-bit integer, which numbers beyond its range (infinities
// among them) cannot survive; they are held to +-1e9, far beyond any
// layout. NaN stays NaN (undefined).
inline float FlexStyleNumber(double d)
{
    constexpr double kLimit = 1e9;
    return float(d > kLimit ? kLimit : d < -kLimit ? -kLimit : d);
}

using FlexPointSetter = void (*)(YGNodeRef, float);
using FlexEdgeSetter = void (*)(YGNodeRef, YGEdge, float);
void SetCSSValue(YGNodeRef node, RValue* value, FlexPointSetter point, FlexPointSetter percent,
                 void (*autoSetter)(YGNodeRef));
void SetCSSValueEdge(YGNodeRef node, RValue* value, YGEdge edge, FlexEdgeSetter point, FlexEdgeSetter percent);
// One dimension member: a number for points, "N%" text for percentages.
void FLEXPANEL_YGValue_ToStruct(class QXObjectBase* object, const char* key, YGValue value);
