/*
 * Reads a script struct or JSON text into a tree of Yoga nodes, and writes such a tree back as a
 * struct. FLEXPANEL_Init_From_Struct resolves the key slots, checks the depth and then runs
 * InitFromStruct, which passes style members to ApplyStyle and calls itself for each entry of
 * "nodes". Unknown keys are noted and the reading goes on to a false result, while a raised script
 * error sets g_raised and ends the reading at every level. FLEXPANEL_GetStruct goes the other way,
 * child by child, leaving out values that equal the defaults it compares with.
 */
#include "ui/FlexPanelStruct.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <json-c/json.h>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "data/Json.h"
#include "ui/FlexPanel.h"
#include "ui/FlexPanelKeys.h"
#include "ui/UILayerContainer.h"
#include "vm/ArgumentReaders.h"
#include "vm/StructRuntime.h"

namespace {

// The struct of a value, or null when it holds none (instances included).
QXObjectBase* StructOf(RValue* value)
{
    // The kind is tested before pObj is read, so a number or a text never gets as far as the
    // m_kind test.
    if (value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
    return value->pObj->m_kind == OBJECT_KIND_INSTANCE ? nullptr : value->pObj;
}

// Both paths end in FlexStyleNumber, so 5e12 arrives in Yoga as 1e9.
float Number(RValue* value) { return FlexStyleNumber(value->Kind() == VALUE_REAL ? value->val : REAL_RValue_Ex(value)); }

// A name member: read as text, looked up in the table; -1 when no entry.
int32_t EnumOf(RValue* value, const FlexPanelEnumTable& table)
{
    // Callers test the result for >= 0 before casting it, so an unknown name never becomes a Yoga
    // enumeration value.
    return FLEXPANEL_StringToEnum(table.entries, table.count, QXGetString(value, 0));
}

// A dimension text: "auto..." (when auto is allowed), else strtod's number,
// a percentage when "%" follows it.
enum class CssUnit { Point, Percent, Auto };
// Values that are not text count as points. For text, the character where strtod stops decides:
// "50%" stops at "%" and gives 50 percent, "12px" stops at "p" and gives 12 points, and "50 %"
// stops at the space and gives 50 points. For Auto, *number is not written.
CssUnit ParseCss(RValue* value, bool autoAllowed, float* number)
{
    if (value->Kind() != VALUE_STRING) {
        *number = Number(value);
        return CssUnit::Point;
    }
    // The text calls below need a real pointer, so a missing text is replaced by an empty one.
    const char* text = value->pRefString && value->pRefString->m_thing ? value->pRefString->m_thing : "";
    // When auto is not allowed, the text "auto" goes on to strtod, which finds no number in it and
    // yields 0 points.
    if (autoAllowed && std::strncmp(text, "auto", 4) == 0) return CssUnit::Auto;
    char* end = nullptr;
    *number = FlexStyleNumber(std::strtod(text, &end));
    return end && *end == '%' ? CssUnit::Percent : CssUnit::Point;
}

void SetMinWidthPercent(YGNodeRef n, float v) { YGNodeStyleSetMinWidthPercent(n, v); }

// "nodes" deeper than kFlexPanelMaxDepth: refused before anything is made.
bool DepthWithin(RValue* value, int32_t depth)
{
    // The root counts as depth 0, so nodes down to depth 128 pass and one at 129 is refused. This
    // limit also ends the walk of a struct that holds itself. An entry that is no struct passes,
    // because InitFromStruct reads nothing from it.
    QXObjectBase* object = StructOf(value);
    if (!object) return true;
    if (depth > kFlexPanelMaxDepth) return false;
    RValue* nodes = object->InternalReadQXVar(g_hashNodes);
    // A "nodes" member of the wrong kind passes here, since InitFromStruct raises the error for
    // it.
    if (!nodes || nodes->Kind() != VALUE_ARRAY || !nodes->pRefArray) return true;
    RefDynamicArrayOfRValue* a = nodes->pRefArray;
    for (int32_t i = 0; i < a->m_length; ++i)
        if (!DepthWithin(&a->m_pItems[i], depth + 1)) return false;
    return true;
}

// g_FLEXPANEL_InitError points into this string, which therefore has to outlive the reading that
// filled it.
std::string g_initErrorText;
// A script error was raised by this reading (where errors are shown rather
// than thrown, the reading still ends there, and reports nothing more).
bool g_raised = false;

// Returns false so that a caller can leave with "return Raise(...)". The flag is set before
// QXError, because that call may throw and not come back.
bool Raise(const char* message)
{
    g_raised = true;
    QXError("%s", message);
    return false;
}

// Applies one style key; false for a key that is no style key.
bool ApplyStyle(YGNodeRef node, int32_t key, RValue* v)
{
    int32_t e;
    // The switch takes the keys that need a setter of their own; the regular edge families are
    // handled by key range after it. A known key returns true even when its value is an unknown
    // name: the style then stays as it was and no unknown key is reported.
    switch (key) {
    case kFpAlignContent:
        if ((e = EnumOf(v, g_alignType)) >= 0) YGNodeStyleSetAlignContent(node, YGAlign(e));
        return true;
    case kFpAlignItems:
        if ((e = EnumOf(v, g_alignType)) >= 0) YGNodeStyleSetAlignItems(node, YGAlign(e));
        return true;
    case kFpAlignSelf:
        if ((e = EnumOf(v, g_alignType)) >= 0) YGNodeStyleSetAlignSelf(node, YGAlign(e));
        return true;
    case kFpAspectRatio: YGNodeStyleSetAspectRatio(node, Number(v)); return true;
    case kFpDisplay:
        if ((e = EnumOf(v, g_displayType)) >= 0) YGNodeStyleSetDisplay(node, YGDisplay(e));
        return true;
    case kFpFlex: YGNodeStyleSetFlex(node, Number(v)); return true;
    case kFpFlexGrow: YGNodeStyleSetFlexGrow(node, Number(v)); return true;
    case kFpFlexShrink: YGNodeStyleSetFlexShrink(node, Number(v)); return true;
    case kFpFlexBasis:
        // Passing an auto setter is what makes the text "auto" valid for this key.
        SetCSSValue(node, v, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto);
        return true;
    case kFpFlexDirection:
        if ((e = EnumOf(v, g_flexDirectionType)) >= 0) YGNodeStyleSetFlexDirection(node, YGFlexDirection(e));
        return true;
    case kFpFlexWrap:
        if ((e = EnumOf(v, g_wrapType)) >= 0) YGNodeStyleSetFlexWrap(node, YGWrap(e));
        return true;
    case kFpGapColumn: YGNodeStyleSetGap(node, YGGutterColumn, Number(v)); return true;
    // Both spellings set the same gutter, so when a struct has both, the one visited last wins.
    case kFpGapRow:
    case kFpRowGap: YGNodeStyleSetGap(node, YGGutterRow, Number(v)); return true;
    case kFpGap: YGNodeStyleSetGap(node, YGGutterAll, Number(v)); return true;
    case kFpJustifyContent:
        if ((e = EnumOf(v, g_justifyType)) >= 0) YGNodeStyleSetJustifyContent(node, YGJustify(e));
        return true;
    case kFpDirection:
        if ((e = EnumOf(v, g_directionType)) >= 0) YGNodeStyleSetDirection(node, YGDirection(e));
        return true;
    // Sets the left and right edges, not start and end. The key stands after kFpMargin in the
    // enumeration, outside the range tested below, so it needs its own case.
    case kFpMarginInline:
        SetCSSValueEdge(node, v, YGEdgeLeft, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        SetCSSValueEdge(node, v, YGEdgeRight, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        return true;
    // Has the same effect as the "border" key, which reaches YGEdgeAll through the edge table.
    case kFpBorderWidth: YGNodeStyleSetBorder(node, YGEdgeAll, Number(v)); return true;
    case kFpPosition:
    case kFpPositionType:
        if ((e = EnumOf(v, g_positionType)) >= 0) YGNodeStyleSetPositionType(node, YGPositionType(e));
        return true;
    // The null auto setter makes ParseCss treat "auto" as an ordinary text; the same goes for the
    // other minimum and maximum sizes.
    case kFpMinWidth: SetCSSValue(node, v, YGNodeStyleSetMinWidth, SetMinWidthPercent, nullptr); return true;
    case kFpMaxWidth: SetCSSValue(node, v, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr); return true;
    case kFpMinHeight:
        SetCSSValue(node, v, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr);
        return true;
    case kFpMaxHeight:
        SetCSSValue(node, v, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr);
        return true;
    case kFpWidth: SetCSSValue(node, v, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto); return true;
    case kFpHeight:
        SetCSSValue(node, v, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto);
        return true;
    default: break;
    }
    // The edge families, in key order: left, right, top, bottom, start,
    // end, horizontal, vertical, all.
    static constexpr YGEdge kEdges[9] = {YGEdgeLeft,  YGEdgeRight,      YGEdgeTop,      YGEdgeBottom, YGEdgeStart,
                                         YGEdgeEnd,   YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
    // The distance from the family's first key is the index into kEdges: kFpMarginTop -
    // kFpMarginLeft is 2, which is YGEdgeTop. The keys of each family must therefore stay together
    // and in this order in FlexPanelKey.
    if (key >= kFpMarginLeft && key <= kFpMargin) {
        SetCSSValueEdge(node, v, kEdges[key - kFpMarginLeft], YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        return true;
    }
    if (key >= kFpPaddingLeft && key <= kFpPadding) {
        SetCSSValueEdge(node, v, kEdges[key - kFpPaddingLeft], YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent);
        return true;
    }
    // Border setters take plain numbers only, so no text is examined for a percentage.
    if (key >= kFpBorderLeft && key <= kFpBorder) {
        YGNodeStyleSetBorder(node, kEdges[key - kFpBorderLeft], Number(v));
        return true;
    }
    // This family has eight keys and ends at vertical, index 7; kFpPosition comes next in the
    // enumeration and was taken by the switch as a position type.
    if (key >= kFpLeft && key <= kFpVertical) {
        SetCSSValueEdge(node, v, kEdges[key - kFpLeft], YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent);
        return true;
    }
    return false;
}

// A panel made by a description takes the place of the node's old panel,
// which goes with its elements; a UI layer's own container stays.
void ReplaceContainer(SFLEXPANEL_context* context, qb::uilayer::UILayerContainer* panel)
{
    // The panel belongs to this function from the call on: it is either deleted here or stored in
    // the context, so the caller must not use it after a refusal.
    if (!context || (context->container && context->container->is_ui_layer())) {
        delete panel;
        return;
    }
    // Deleting a null pointer does nothing, so a node that had no panel takes this path too.
    delete context->container;
    context->container = panel;
}

// Applies styles, name and data while walking the members, but only notes the layer elements, clip
// flag, hiding and child nodes. These are handled after the loop in a fixed order, so the result
// does not depend on the order in which the struct holds them. False means an unknown key in this
// struct or below it, or a raised error when g_raised is set.
bool InitFromStruct(YGNodeRef node, RValue* value)
{
    QXObjectBase* object = StructOf(value);
    // An entry of "nodes" that is no struct, or has no members, still leaves its child node in the
    // tree with default styles.
    if (!object || !object->m_pVars) return true;
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    bool ok = true;
    RValue* nodes = nullptr;
    RValue* layerElements = nullptr;
    bool clip = false;
    bool hide = false;
    for (auto& member : *object->m_pVars) {
        RValue* v = member.v;
        // A member that exists but is unset counts as absent, so it neither changes a style nor is
        // reported as unknown.
        if (!v || v->Kind() == VALUE_UNSET) continue;
        const int32_t key = FLEXPANEL_KeyOfSlot(member.k);
        switch (key) {
        // The continue statements in this switch move on to the next member and skip the style
        // handling below it.
        case kFpNodes: nodes = v; continue;
        case kFpLayerElements: layerElements = v; continue;
        case kFpClipContent: clip = QXGetBool(v, 0); continue;
        case kFpName: FLEXPANEL_Set_Name(node, QXGetString(v, 0)); continue;
        case kFpData:
            // StructOf gives null for instances as well, so they are refused as data. Members
            // visited before this one stay applied.
            if (!StructOf(v)) return Raise("flexpanel data must be a struct");
            FLEXPANEL_Set_Data(node, v->pObj);
            continue;
        // Handled here and not in ApplyStyle, because "none" must also hide the container, which
        // may not have been made yet.
        case kFpDisplay: {
            const int32_t display = EnumOf(v, g_displayType);
            if (display >= 0) YGNodeStyleSetDisplay(node, YGDisplay(display));
            if (display == YGDisplayNone) hide = true;
            continue;
        }
        default: break;
        }
        // Style keys are those before kFpNodes. A name with no key (-1) and keys such as kFpValue
        // or kFpUnit, which have no case above, are reported as unknown.
        if (key >= 0 && key < kFpNodes && ApplyStyle(node, key, v)) continue;
        // The reading continues after an unknown key. Each one is printed, but the string keeps
        // only the last.
        g_initErrorText = std::string("unknown flexpanel style key ") + FLEXPANEL_SlotName(member.k);
        DebugConsoleOutput("%s\n", g_initErrorText.c_str());
        // The pointer is taken again after every assignment, since assigning can move the string's
        // buffer.
        g_FLEXPANEL_InitError = g_initErrorText.c_str();
        ok = false;
    }
    if (layerElements) {
        if (layerElements->Kind() != VALUE_ARRAY)
            return Raise("'layerElements' property in flexpanel data must be an array");
        // The unique_ptr frees the new panel on an early return or an exception; release() then
        // hands it to ReplaceContainer, which decides its fate.
        auto panel = std::make_unique<qb::uilayer::UILayerFlexPanel>(node, clip);
        if (!UILayerElements_Create(panel.get(), layerElements->pRefArray)) {
            g_raised = true;
            return false;
        }
        ReplaceContainer(context, panel.release());
    } else if (clip) {
        // The clip flag is stored in a panel, so a node that clips needs one even without layer
        // elements. A false flag alone makes no panel.
        ReplaceContainer(context, new qb::uilayer::UILayerFlexPanel(node, true));
    }
    // Waits until the container is settled, since "display" may be met before "layerElements" in
    // the loop. A node without a container has nothing to hide.
    if (hide && context && context->container) context->container->set_visibility(false);
    if (nodes) {
        if (nodes->Kind() != VALUE_ARRAY) return Raise("'nodes' property in flexpanel data must be an array");
        // Old children are detached only when the struct brings a "nodes" array; a description
        // without one leaves them in place.
        YGNodeRemoveAllChildren(node);
        // The array may change while its elements are read (a name read
        // runs no code, but keep a reference all the same).
        RValue hold = *nodes;
        RefDynamicArrayOfRValue* a = hold.pRefArray;
        const int32_t count = a ? a->m_length : 0;
        // The count taken at the start keeps entries appended later from being read, and the test
        // against m_length stops the loop if the array shrinks.
        for (int32_t j = 0; j < count && j < a->m_length; ++j) {
            YGNodeRef child = FLEXPANEL_Create_Node(nullptr);
            if (!child) break;
            // Each earlier turn inserted exactly one child, so j is also the next free position.
            // The child joins the tree before its entry is read, and stays there if that reading
            // raises an error.
            YGNodeInsertChild(node, child, size_t(j));
            // An unknown key in one child is remembered while its siblings are still read.
            if (!InitFromStruct(child, &a->m_pItems[j])) ok = false;
            // Every level makes this test after its recursive call, so a raised error unwinds the
            // whole tree.
            if (g_raised) return false;
        }
    }
    return ok;
}

} // namespace

// The presence of autoSetter decides whether ParseCss may answer Auto, so a null one is never
// called.
void SetCSSValue(YGNodeRef node, RValue* value, FlexPointSetter point, FlexPointSetter percent,
                 void (*autoSetter)(YGNodeRef))
{
    float number = 0;
    switch (ParseCss(value, autoSetter != nullptr, &number)) {
    case CssUnit::Auto: autoSetter(node); break;
    case CssUnit::Percent: percent(node, number); break;
    case CssUnit::Point: point(node, number); break;
    }
}

// Edge values are read without an auto form, which leaves two outcomes: a percentage, or points
// for everything else.
void SetCSSValueEdge(YGNodeRef node, RValue* value, YGEdge edge, FlexEdgeSetter point, FlexEdgeSetter percent)
{
    float number = 0;
    if (ParseCss(value, false, &number) == CssUnit::Percent)
        percent(node, edge, number);
    else
        point(node, edge, number);
}

// Returns false only when unknown keys were found and no error was raised, so a caller can report
// false without repeating an error.
bool FLEXPANEL_Init_From_Struct(YGNodeRef node, RValue* value)
{
    // Must come before DepthWithin, which finds "nodes" through g_hashNodes; that slot is -1 until
    // the names are resolved.
    if (!FLEXPANEL_HashesCurrent()) FLEXPANEL_InitHashes();
    g_raised = false;
    if (!DepthWithin(value, 0)) {
        // Raise takes a fixed text only, so the flag is set by hand for this formatted message.
        g_raised = true;
        QXError("flexpanel data is nested more than %d nodes deep", kFlexPanelMaxDepth);
        // True here means "already reported": FLEXPANEL_Handle_Struct would otherwise raise a
        // second error.
        return true;
    }
    const bool ok = InitFromStruct(node, value);
    // A raised error is the reading's only report.
    return ok || g_raised;
}

// A struct is applied directly. Any other value is read as text and parsed as JSON into a
// temporary value, which takes the same path and is released whether or not the reading throws.
void FLEXPANEL_Handle_Struct(YGNodeRef node, RValue* value)
{
    bool ok;
    if (StructOf(value)) {
        ok = FLEXPANEL_Init_From_Struct(node, value);
    } else {
        const char* text = QXGetString(value, 0);
        json_tokener_error error = json_tokener_success;
        json_object* json = json_tokener_parse_verbose(text ? text : "", &error);
        if (error != json_tokener_success) {
            // The object is released before QXError, which may throw past any later cleanup.
            if (json) json_object_put(json);
            QXError("json parsing error - %s", json_tokener_error_desc(error));
            return;
        }
        RValue parsed;
        SetUndefined(&parsed);
        // The reviver and the keep-strings flag are globals that json_parse_ext works under. They
        // are cleared for this parse and put back after it, so that an outer JSON parse finds its
        // own settings again.
        RValue* reviver = g_JsonReviver;
        const bool keepStrings = g_JsonKeepStrings;
        g_JsonReviver = nullptr;
        g_JsonKeepStrings = false;
        json_parse_ext(&parsed, nullptr, json);
        g_JsonReviver = reviver;
        g_JsonKeepStrings = keepStrings;
        // The values are in parsed by now, so the json-c tree can go before the reading starts.
        json_object_put(json);
        try {
            ok = FLEXPANEL_Init_From_Struct(node, &parsed);
        } catch (...) {
            RELEASE_RValue(&parsed);
            throw;
        }
        RELEASE_RValue(&parsed);
    }
    // Only unknown keys lead here, as a raised error makes the reader return true.
    if (!ok) QXError("%s", g_FLEXPANEL_InitError ? g_FLEXPANEL_InitError : "");
}

// Points become a number and percentages a text, the two forms ParseCss reads back. With any other
// unit, such as auto or undefined, no member is added.
void FLEXPANEL_YGValue_ToStruct(QXObjectBase* object, const char* key, YGValue value)
{
    if (value.unit == YGUnitPoint) {
        object->Add(key, double(value.value), 0);
    } else if (value.unit == YGUnitPercent) {
        std::string text;
        const double d = value.value;
        // Whole percentages are written as integers, so 50 gives "50%", while 12.5 goes through
        // the general number text. The 1e15 bound keeps the cast within the range of long long.
        if (d == std::floor(d) && std::fabs(d) < 1e15) {
            text = std::to_string(static_cast<long long>(d));
        } else {
            RValue number;
            SetReal(&number, d);
            text = STRING_RValueText(&number);
        }
        text += "%";
        object->Add(key, text.c_str(), 0);
    }
}

namespace {

// Yoga uses NaN for a number that was not set.
bool Defined(float f) { return !std::isnan(f); }
// The unit is tested as well, so that auto is left out of the struct.
bool Defined(YGValue v) { return !std::isnan(v.value) && (v.unit == YGUnitPoint || v.unit == YGUnitPercent); }

// The default passed must be the value the node has when nothing was set, or a setting would
// vanish from the struct without notice.
void AddEnum(QXObjectBase* o, const char* key, const FlexPanelEnumTable& table, int32_t value, int32_t defaultValue)
{
    if (value != defaultValue) o->Add(key, FLEXPANEL_EnumToString(table, value), 0);
}

// The caller decides whether to write, because "not set" differs: NaN for aspectRatio, 0 for
// flexGrow.
void AddNumber(QXObjectBase* o, const char* key, float value, bool written)
{
    if (written) o->Add(key, double(value), 0);
}

void AddValue(QXObjectBase* o, const char* key, YGValue value)
{
    if (Defined(value)) FLEXPANEL_YGValue_ToStruct(o, key, value);
}

// Writer's edge order: left, right, bottom, top, start, end, horizontal,
// vertical, all.
constexpr YGEdge kWriteEdges[9] = {YGEdgeLeft, YGEdgeRight,      YGEdgeBottom,   YGEdgeTop, YGEdgeStart,
                                   YGEdgeEnd,  YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};

} // namespace

// Describes the children by calling itself for each one, and fills out without releasing what it
// held. Members at their defaults are left out, so a plain leaf without a context gives an empty
// struct.
void FLEXPANEL_GetStruct(YGNodeRef node, RValue* out)
{
    QXObjectBase* o = JS_NewPlainStruct(out);
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    if (context && context->name) o->Add("name", context->name, 0);
    if (context && context->data) o->Add("data", context->data, 0);
    AddEnum(o, "alignContent", g_alignType, YGNodeStyleGetAlignContent(node), YGAlignFlexStart);
    AddEnum(o, "alignItems", g_alignType, YGNodeStyleGetAlignItems(node), YGAlignStretch);
    AddEnum(o, "alignSelf", g_alignType, YGNodeStyleGetAlignSelf(node), YGAlignAuto);
    const float aspect = YGNodeStyleGetAspectRatio(node);
    AddNumber(o, "aspectRatio", aspect, Defined(aspect));
    AddEnum(o, "display", g_displayType, YGNodeStyleGetDisplay(node), YGDisplayFlex);
    const float flex = YGNodeStyleGetFlex(node);
    AddNumber(o, "flex", flex, Defined(flex));
    const float grow = YGNodeStyleGetFlexGrow(node);
    // Zero stands for "not set" here and for flexShrink, so a 0 set on purpose is left out too.
    AddNumber(o, "flexGrow", grow, grow != 0);
    const float shrink = YGNodeStyleGetFlexShrink(node);
    AddNumber(o, "flexShrink", shrink, shrink != 0);
    AddValue(o, "flexBasis", YGNodeStyleGetFlexBasis(node));
    AddEnum(o, "flexDirection", g_flexDirectionType, YGNodeStyleGetFlexDirection(node), YGFlexDirectionColumn);
    AddEnum(o, "flexWrap", g_wrapType, YGNodeStyleGetFlexWrap(node), YGWrapNoWrap);
    const float gapColumn = YGNodeStyleGetGap(node, YGGutterColumn);
    AddNumber(o, "gapColumn", gapColumn, Defined(gapColumn));
    const float gapRow = YGNodeStyleGetGap(node, YGGutterRow);
    AddNumber(o, "gapRow", gapRow, Defined(gapRow));
    const float gap = YGNodeStyleGetGap(node, YGGutterAll);
    AddNumber(o, "gap", gap, Defined(gap));
    AddEnum(o, "justifyContent", g_justifyType, YGNodeStyleGetJustifyContent(node), YGJustifyFlexStart);
    AddEnum(o, "direction", g_directionType, YGNodeStyleGetDirection(node), YGDirectionInherit);
    // The names must follow kWriteEdges, where bottom comes before top, unlike the reader's
    // kEdges: index 2 pairs "marginBottom" with YGEdgeBottom. The three name tables below keep the
    // same order.
    static const char* const kMargins[9] = {"marginLeft",  "marginRight", "marginBottom",     "marginTop",     "marginStart",
                                            "marginEnd",   "marginHorizontal", "marginVertical", "margin"};
    for (int i = 0; i < 9; ++i) AddValue(o, kMargins[i], YGNodeStyleGetMargin(node, kWriteEdges[i]));
    static const char* const kPaddings[9] = {"paddingLeft", "paddingRight", "paddingBottom",      "paddingTop",     "paddingStart",
                                             "paddingEnd",  "paddingHorizontal", "paddingVertical", "padding"};
    for (int i = 0; i < 9; ++i) AddValue(o, kPaddings[i], YGNodeStyleGetPadding(node, kWriteEdges[i]));
    static const char* const kPositions[9] = {"left", "right",      "bottom",   "top",     "start",
                                              "end",  "horizontal", "vertical", "position"};
    for (int i = 0; i < 9; ++i) AddValue(o, kPositions[i], YGNodeStyleGetPosition(node, kWriteEdges[i]));
    static const char* const kBorders[9] = {"borderLeft", "borderRight", "borderBottom",     "borderTop",     "borderStart",
                                            "borderEnd",  "borderHorizontal", "borderVertical", "border"};
    for (int i = 0; i < 9; ++i) {
        // Yoga returns a border as a plain float with no unit, so AddNumber with a NaN test is
        // used in place of AddValue.
        const float border = YGNodeStyleGetBorder(node, kWriteEdges[i]);
        AddNumber(o, kBorders[i], border, Defined(border));
    }
    AddEnum(o, "positionType", g_positionType, YGNodeStyleGetPositionType(node), YGPositionTypeRelative);
    AddValue(o, "minWidth", YGNodeStyleGetMinWidth(node));
    AddValue(o, "maxWidth", YGNodeStyleGetMaxWidth(node));
    AddValue(o, "minHeight", YGNodeStyleGetMinHeight(node));
    AddValue(o, "maxHeight", YGNodeStyleGetMaxHeight(node));
    AddValue(o, "width", YGNodeStyleGetWidth(node));
    AddValue(o, "height", YGNodeStyleGetHeight(node));
    const size_t n = YGNodeGetChildCount(node);
    // A leaf gets no "nodes" member at all, not an empty array.
    if (n > 0) {
        RValue nodes;
        nodes.pRefArray = ARRAY_RefAlloc();
        nodes.flags = 0;
        nodes.kind = VALUE_ARRAY;
        for (size_t i = 0; i < n; ++i) {
            RValue child;
            SetUndefined(&child);
            FLEXPANEL_GetStruct(YGNodeGetChild(node, i), &child);
            SET_RValue_Array(&nodes, &child, nullptr, int32_t(i));
            // The local value is released on every turn, and the array once it has been added, so
            // this function keeps no reference of its own.
            RELEASE_RValue(&child);
        }
        o->Add("nodes", nodes, 0);
        RELEASE_RValue(&nodes);
    }
    // Any node with a container gets both members, even when its element list is empty or its clip
    // flag is false.
    if (context && context->container) {
        RValue elements;
        SetUndefined(&elements);
        context->container->serialise_elements(&elements);
        o->Add("layerElements", elements, 0);
        RELEASE_RValue(&elements);
        o->Add("clipContent", context->container->get_clip_content(), 0);
    }
}

void FLEXPANEL_GetStructForNodeId(int32_t handle, RValue* out)
{
    // out is overwritten, not released, so it must not hold a counted value on entry. It is made
    // unset first, and stays so when the handle has no node.
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    if (YGNodeRef node = FLEXPANEL_Node(handle)) FLEXPANEL_GetStruct(node, out);
}
