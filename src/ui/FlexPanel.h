// Flex-panel nodes: every flex panel is one Yoga node made with the one
// configuration they all share. Scripts name nodes by handle (a reference
// of type kFlexPanelNodeRefType); handles are issued from 0 upward and never
// reused, and a deleted node's table entry stays null. Each node carries its
// SFLEXPANEL_context in Yoga's context pointer. Main thread only.
#pragma once

#include <cstdint>

#include <yoga/Yoga.h>

#include "core/RValue.h"

class QXObjectBase;
namespace qb::uilayer {
class UILayerContainer;
}

// Flex-panel references: category 8 (handles), item 7, named "flexpanel".
constexpr uint32_t kFlexPanelNodeRefType = 0x08000007;

struct SFLEXPANEL_context {
    char* name;  // owned; null while unnamed
    QXObjectBase* data;  // a struct kept alive as a global object, or null
    int32_t hash;  // the name's variable slot; 0 while unnamed
    int32_t index;  // the handle
    qb::uilayer::UILayerContainer* container;  // owned, or null
};

extern YGNodeRef* g_flexpanelArray;
extern int32_t g_flexpanelCount;  // handles ever issued: the next handle
extern int32_t g_flexpanelCapacity;
// One value per handle: undefined, or the node's measure method as given.
extern RefDynamicArrayOfRValue* g_flexpanelMeasureFuncsArray;
extern RValue g_varFlexPanelMeasureFuncsArray;
// The shared configuration (made on first use, released by FINALIZE_Yoga).
extern YGConfigRef g_flexpanelConfig;
YGConfigRef FLEXPANEL_Config();
// The text of the struct reader's last unknown-key failure.
extern const char* g_FLEXPANEL_InitError;

// A new node for the container (null: a plain node), or null when Yoga
// gives none.
YGNodeRef FLEXPANEL_Create_Node(qb::uilayer::UILayerContainer* container);
// Frees the node (and, when recursive, its whole subtree); children left
// attached by a plain delete become parentless roots with their handles.
void FLEXPANEL_Delete_Node(YGNodeRef node, bool recursive);
SFLEXPANEL_context* FLEXPANEL_Context(YGNodeRef node);
qb::uilayer::UILayerContainer* FLEXPANEL_Get_UILayer_Container(YGNodeRef node);
int32_t FLEXPANEL_Get_Index(YGNodeRef node);
// The live node of a handle, or null.
YGNodeRef FLEXPANEL_Node(int32_t handle);
// Replaces the name (copied) and its hash.
void FLEXPANEL_Set_Name(YGNodeRef node, const char* text);
// Pre-order search from the node itself: by name when text is given, else
// by hash.
YGNodeRef FLEXPANEL_Find_Child(YGNodeRef node, const char* text, int32_t hash);
// Replaces the node's data struct (null: none), keeping it alive.
void FLEXPANEL_Set_Data(YGNodeRef node, QXObjectBase* data);
// The node's parent, or null for a root.
inline YGNodeRef FLEXPANEL_Parent(YGNodeRef node) { return YGNodeGetParent(node); }

// Measure methods.
bool FLEXPANEL_NodeHasMeasureFunc(YGNodeRef node);
// The stored measure value of a handle (undefined when none).
RValue* FLEXPANEL_MeasureValue(int32_t handle);
// Stores value (undefined removes it) as the handle's measure value.
void FLEXPANEL_SetMeasureValue(int32_t handle, RValue* value);
YGSize FLEXPANEL_NodeMeasureFunc(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode);

// Raises depth to the highest element creation order of the containers in
// the node's subtree (the node's own container not counted).
void YGNodeGetDepthRecursive(YGNodeRef node, int32_t& depth);

// Lays the node's tree out (Yoga's YGNodeCalculateLayout), marking the
// layout as running meanwhile.
void FLEXPANEL_CalculateLayout(YGNodeRef node, float width, float height, YGDirection direction);

// While a layout runs (its measure methods call game code), the trees may
// not change: the tree functions refuse.
extern int32_t g_flexpanelLayoutDepth;

void FLEXPANEL_InitHashes();
void FINALIZE_Yoga();
