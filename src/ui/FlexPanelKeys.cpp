/*
 * Translates between the words scripts use for flex panels and the numbers the program works with.
 * Property names are held in one array and their variable slots in a second with the same indices,
 * so a slot can be turned back into a key by its position. The slots hold only as long as the
 * variable table gives the same answers, which can be checked before they are used. Style words
 * have small tables of their own, searched by word when reading and by number when writing.
 */
#include "ui/FlexPanelKeys.h"

#include <cstring>
#include <iterator>

#include "core/VariableSlots.h"
#include "vm/VariableTable.h"

// The position of a name is its kFp key index, so the order must match the key enum. A name moved
// alone would make lookups such as kFpWidth read another property.
const char* const g_flexpanelKeyNames[kFpKeyCount] = {
    "alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex", "flexGrow", "flexBasis",
    "flexShrink", "flexDirection", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap", "justifyContent",
    "direction", "marginLeft", "marginRight", "marginTop", "marginBottom", "marginStart", "marginEnd",
    "marginHorizontal", "marginVertical", "margin", "marginInline", "paddingLeft", "paddingRight", "paddingTop",
    "paddingBottom", "paddingStart", "paddingEnd", "paddingHorizontal", "paddingVertical", "padding",
    "borderLeft", "borderRight", "borderTop", "borderBottom", "borderStart", "borderEnd", "borderHorizontal",
    "borderVertical", "border", "borderWidth", "left", "right", "top", "bottom", "start", "end", "horizontal",
    "vertical", "position", "positionType", "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height",
    "nodes", "name", "data", "hadOverflow", "value", "unit", "layerElements", "clipContent",
};

int32_t g_flexpanelKeySlots[kFpKeyCount];
int32_t g_hashNodes = -1;

int32_t FLEXPANEL_KeyOfSlot(int32_t slot)
{
    for (int32_t k = 0; k < kFpKeyCount; ++k)
        if (g_flexpanelKeySlots[k] == slot) return k;
    return -1;
}

// The cheap test on g_hashNodes comes first, then every name is looked up again; a single changed
// slot makes the whole set stale.
bool FLEXPANEL_HashesCurrent()
{
    if (g_hashNodes == -1) return false;
    for (int32_t k = 0; k < kFpKeyCount; ++k)
        if (Code_Variable_Find_Slot_From_Name(nullptr, g_flexpanelKeyNames[k]) != g_flexpanelKeySlots[k]) return false;
    return true;
}

const char* FLEXPANEL_SlotName(int32_t slot)
{
    // Names handed out at run time sit in the instance name list whatever
    // the game's format.
    const int32_t i = slot - kFirstGameVariableSlot;
    // Slots from kFirstGameVariableSlot up index this list after subtracting that base, so base +
    // 3 reads entry 3. Outside the list, or at a null entry, the general lookup decides.
    if (i >= 0 && i < VarNamesInstance.m_used && VarNamesInstance.m_names[i]) return VarNamesInstance.m_names[i];
    return Code_Variable_Find_Name(0, slot);
}

namespace {

// The numbers are Yoga's YGAlign values. "stretch" and "initial" share 4, and the earlier entry
// wins on the way back, so 4 is written as "stretch".
constexpr SFLEXPANEL_constant kAlign[] = {
    {"auto", 0}, {"stretch", 4}, {"center", 2}, {"flex-start", 1}, {"flex-end", 3},
    {"space-between", 6}, {"space-around", 7}, {"space-evenly", 8}, {"initial", 4},
};
constexpr SFLEXPANEL_constant kDisplay[] = {{"flex", 0}, {"none", 1}};
constexpr SFLEXPANEL_constant kFlexDirection[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
// Here "initial" stands before "no-wrap", so 0 reads back as "initial".
constexpr SFLEXPANEL_constant kWrap[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
// The same words have other numbers than in kAlign: "center" is 1 here and 2 there, so the tables
// can't be swapped.
constexpr SFLEXPANEL_constant kJustify[] = {
    {"flex-start", 0}, {"flex-end", 2}, {"center", 1}, {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5},
};
constexpr SFLEXPANEL_constant kDirection[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
constexpr SFLEXPANEL_constant kPosition[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

} // namespace

const FlexPanelEnumTable g_alignType{kAlign, int32_t(std::size(kAlign))};
const FlexPanelEnumTable g_displayType{kDisplay, int32_t(std::size(kDisplay))};
const FlexPanelEnumTable g_flexDirectionType{kFlexDirection, int32_t(std::size(kFlexDirection))};
const FlexPanelEnumTable g_wrapType{kWrap, int32_t(std::size(kWrap))};
const FlexPanelEnumTable g_justifyType{kJustify, int32_t(std::size(kJustify))};
const FlexPanelEnumTable g_directionType{kDirection, int32_t(std::size(kDirection))};
const FlexPanelEnumTable g_positionType{kPosition, int32_t(std::size(kPosition))};

// The match is exact, including case. Null or unknown text gives -1, a number that no table here
// uses.
int32_t FLEXPANEL_StringToEnum(const SFLEXPANEL_constant* table, int32_t count, const char* text)
{
    if (!text) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, text) == 0) return table[i].value;
    return -1;
}

// Returns the first entry with the value, or an empty string and never null when there is none.
const char* FLEXPANEL_EnumToString(const FlexPanelEnumTable& table, int32_t value)
{
    for (int32_t i = 0; i < table.count; ++i)
        if (table.entries[i].value == value) return table.entries[i].name;
    return "";
}
