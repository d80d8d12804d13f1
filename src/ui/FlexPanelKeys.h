// The member names of the flexpanel struct and its result structs, resolved
// once to variable slots (FLEXPANEL_InitHashes), and the name tables of the
// Yoga enumerations the struct spells out.
#pragma once

#include <cstdint>

enum FlexPanelKey : int32_t {
    kFpAlignContent, kFpAlignItems, kFpAlignSelf, kFpAspectRatio, kFpDisplay, kFpFlex, kFpFlexGrow, kFpFlexBasis,
    kFpFlexShrink, kFpFlexDirection, kFpFlexWrap, kFpGapColumn, kFpGapRow, kFpRowGap, kFpGap, kFpJustifyContent,
    kFpDirection, kFpMarginLeft, kFpMarginRight, kFpMarginTop, kFpMarginBottom, kFpMarginStart, kFpMarginEnd,
    kFpMarginHorizontal, kFpMarginVertical, kFpMargin, kFpMarginInline, kFpPaddingLeft, kFpPaddingRight,
    kFpPaddingTop, kFpPaddingBottom, kFpPaddingStart, kFpPaddingEnd, kFpPaddingHorizontal, kFpPaddingVertical,
    kFpPadding, kFpBorderLeft, kFpBorderRight, kFpBorderTop, kFpBorderBottom, kFpBorderStart, kFpBorderEnd,
    kFpBorderHorizontal, kFpBorderVertical, kFpBorder, kFpBorderWidth, kFpLeft, kFpRight, kFpTop, kFpBottom,
    kFpStart, kFpEnd, kFpHorizontal, kFpVertical, kFpPosition, kFpPositionType, kFpMinWidth, kFpMaxWidth,
    kFpMinHeight, kFpMaxHeight, kFpWidth, kFpHeight, kFpNodes, kFpName, kFpData, kFpHadOverflow, kFpValue,
    kFpUnit, kFpLayerElements, kFpClipContent,
    kFpKeyCount
};

// The names, in FlexPanelKey order.
extern const char* const g_flexpanelKeyNames[kFpKeyCount];
// Their variable slots, once resolved.
extern int32_t g_flexpanelKeySlots[kFpKeyCount];
// The slot of "nodes": -1 until the slots are resolved.
extern int32_t g_hashNodes;
// The key of a slot, or -1.
int32_t FLEXPANEL_KeyOfSlot(int32_t slot);
// Whether the resolved slots still name the keys: the variable tables go
// with a game, and the next game hands out its own slots.
bool FLEXPANEL_HashesCurrent();
// The name of a member slot, for messages.
const char* FLEXPANEL_SlotName(int32_t slot);

struct SFLEXPANEL_constant {
    const char* name;
    int32_t value;
};
struct FlexPanelEnumTable {
    const SFLEXPANEL_constant* entries;
    int32_t count;
};
extern const FlexPanelEnumTable g_alignType, g_displayType, g_flexDirectionType, g_wrapType, g_justifyType,
    g_directionType, g_positionType;

// The number of the first entry named exactly text; -1 when none.
int32_t FLEXPANEL_StringToEnum(const SFLEXPANEL_constant* table, int32_t count, const char* text);
// The name of the first entry with the number; "" when none.
const char* FLEXPANEL_EnumToString(const FlexPanelEnumTable& table, int32_t value);
