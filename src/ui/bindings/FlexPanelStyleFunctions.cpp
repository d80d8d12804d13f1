// The flex-panel functions that read and write one Yoga style property of
// one node. Yoga marks a node dirty itself when a value changes.
#include <cmath>
#include <limits>

#include "core/Error.h"
#include "core/ObjectBase.h"
#include "ui/FlexPanelStruct.h"
#include "ui/UILayerContainer.h"
#include "ui/bindings/FlexPanelArguments.h"
#include "ui/bindings/FlexPanelFunctionFamilies.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

// The answer for a number that does not exist: a value without a numeric unit, or an edge or
// gutter out of range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Number arguments, read as float or as real, as Yoga may store them (see
// FlexStyleNumber).
float Float(RValue* args, int index) { return FlexStyleNumber(QXGetFloat(args, index)); }
// Used for width, height, the size limits and a flex basis in points; the other numeric setters
// read through Float.
float Real(RValue* args, int index) { return FlexStyleNumber(QXGetReal(args, index)); }

// Yoga indexes its edge and gutter arrays with these: a number outside the
// range is never handed on.
bool IsEdge(int32_t edge) { return edge >= YGEdgeLeft && edge <= YGEdgeAll; }
// Gutters run from column through row to all, 0 to 2.
bool IsGutter(int32_t gutter) { return gutter >= YGGutterColumn && gutter <= YGGutterAll; }

// A value struct: "value" (NaN for undefined and auto), then "unit".
void SetValueStruct(RValue& result, YGValue v)
{
    // The struct is created in the result itself and then filled, so script code gets a fresh
    // struct from each call.
    QXObjectBase* o = JS_NewPlainStruct(&result);
    // Only points and percent carry a meaningful number: 50 percent becomes value 50 with unit 2,
    // while auto becomes NaN with its unit still telling it apart from undefined.
    const bool numbered = v.unit == YGUnitPoint || v.unit == YGUnitPercent;
    o->Add("value", numbered ? double(v.value) : double(kNaN), 0);
    o->Add("unit", double(v.unit), 0);
}

// --- getters ---------------------------------------------------------------

template <typename T, T (*Get)(YGNodeConstRef)>
void GetNumber(RValue& result, RValue* args)
{
    // The Yoga getter is a template argument, so one body serves enumerations and floats alike; an
    // enumerator is returned as its number, such as 1 for YGJustifyCenter. With no live node the
    // error has been raised and the result is left as it was.
    if (YGNodeRef node = FlexNodeArg(args, 0)) SetReal(&result, double(Get(node)));
}

// For properties that Yoga stores as a number with a unit; the answer is a struct instead of a
// plain number.
template <YGValue (*Get)(YGNodeConstRef)>
void GetValue(RValue& result, RValue* args)
{
    if (YGNodeRef node = FlexNodeArg(args, 0)) SetValueStruct(result, Get(node));
}

// As GetValue, for properties held per edge, with the edge number as the second argument.
template <YGValue (*Get)(YGNodeConstRef, YGEdge)>
void GetEdgeValue(RValue& result, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t edge = QXGetInt32(args, 1);
    // An edge out of range gives the same struct as an edge that was not set, value NaN and unit
    // 0, and raises no error. SetEdgeSpacing, by contrast, does raise one.
    SetValueStruct(result, IsEdge(edge) ? Get(node, YGEdge(edge)) : YGValue{kNaN, YGUnitUndefined});
}

// Wraps a body in the signature the function table expects. Body must be passed in parentheses,
// because the preprocessor would otherwise split its template arguments at the comma.
#define FLEX_GETTER(Handler, Body) \
    void Handler(RValue& result, CInstance*, CInstance*, int, RValue* args) { Body(result, args); }

// The body has to match what Yoga returns: GetNumber for enumerations and plain floats, GetValue
// for a value with a unit, GetEdgeValue when an edge is needed too. The first argument of
// GetNumber is the getter's exact return type.
FLEX_GETTER(F_FlexboxNodeGetStyleAlignContent, (GetNumber<YGAlign, YGNodeStyleGetAlignContent>))
FLEX_GETTER(F_FlexboxNodeGetStyleAlignItems, (GetNumber<YGAlign, YGNodeStyleGetAlignItems>))
FLEX_GETTER(F_FlexboxNodeGetStyleAlignSelf, (GetNumber<YGAlign, YGNodeStyleGetAlignSelf>))
FLEX_GETTER(F_FlexboxNodeGetStyleAspectRatio, (GetNumber<float, YGNodeStyleGetAspectRatio>))
FLEX_GETTER(F_FlexboxNodeGetStyleDisplay, (GetNumber<YGDisplay, YGNodeStyleGetDisplay>))
FLEX_GETTER(F_FlexboxNodeGetStyleFlex, (GetNumber<float, YGNodeStyleGetFlex>))
FLEX_GETTER(F_FlexboxNodeGetStyleFlexGrow, (GetNumber<float, YGNodeStyleGetFlexGrow>))
FLEX_GETTER(F_FlexboxNodeGetStyleFlexShrink, (GetNumber<float, YGNodeStyleGetFlexShrink>))
FLEX_GETTER(F_FlexboxNodeGetStyleFlexBasis, (GetValue<YGNodeStyleGetFlexBasis>))
FLEX_GETTER(F_FlexboxNodeGetStyleFlexDirection, (GetNumber<YGFlexDirection, YGNodeStyleGetFlexDirection>))
FLEX_GETTER(F_FlexboxNodeGetStyleFlexWrap, (GetNumber<YGWrap, YGNodeStyleGetFlexWrap>))
FLEX_GETTER(F_FlexboxNodeGetStylePosition, (GetEdgeValue<YGNodeStyleGetPosition>))
FLEX_GETTER(F_FlexboxNodeGetStyleJustifyContent, (GetNumber<YGJustify, YGNodeStyleGetJustifyContent>))
FLEX_GETTER(F_FlexboxNodeGetStyleDirection, (GetNumber<YGDirection, YGNodeStyleGetDirection>))
FLEX_GETTER(F_FlexboxNodeGetStyleMargin, (GetEdgeValue<YGNodeStyleGetMargin>))
FLEX_GETTER(F_FlexboxNodeGetStylePadding, (GetEdgeValue<YGNodeStyleGetPadding>))
FLEX_GETTER(F_FlexboxNodeGetStylePositionType, (GetNumber<YGPositionType, YGNodeStyleGetPositionType>))
FLEX_GETTER(F_FlexboxNodeGetStyleMinWidth, (GetValue<YGNodeStyleGetMinWidth>))
FLEX_GETTER(F_FlexboxNodeGetStyleMaxWidth, (GetValue<YGNodeStyleGetMaxWidth>))
FLEX_GETTER(F_FlexboxNodeGetStyleMinHeight, (GetValue<YGNodeStyleGetMinHeight>))
FLEX_GETTER(F_FlexboxNodeGetStyleMaxHeight, (GetValue<YGNodeStyleGetMaxHeight>))
FLEX_GETTER(F_FlexboxNodeGetStyleWidth, (GetValue<YGNodeStyleGetWidth>))
FLEX_GETTER(F_FlexboxNodeGetStyleHeight, (GetValue<YGNodeStyleGetHeight>))

void F_FlexboxNodeGetStyleGap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Gap is written out because it takes an index but returns a bare float, a combination the
    // templates above do not cover.
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t gutter = QXGetInt32(args, 1);
    // An invalid gutter gives NaN; Yoga is not called with it.
    SetReal(&result, IsGutter(gutter) ? double(YGNodeStyleGetGap(node, YGGutter(gutter))) : double(kNaN));
}

// Borders have no unit in Yoga, so the answer is a plain number, not the struct that margin and
// padding give.
void F_FlexboxNodeGetStyleBorder(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t edge = QXGetInt32(args, 1);
    SetReal(&result, IsEdge(edge) ? double(YGNodeStyleGetBorder(node, YGEdge(edge))) : double(kNaN));
}

// --- setters ---------------------------------------------------------------

// An enumeration: a number outside Yoga's range changes nothing (Yoga keeps
// enumerations in narrow fields and switches over them).
template <typename E, void (*Set)(YGNodeRef, E), int32_t Last>
void SetEnum(RValue* args)
{
    // Last is the highest enumerator accepted. The range test relies on the enumeration starting
    // at 0 without holes.
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t value = QXGetInt32(args, 1);
    // With YGWrapWrapReverse, which is 2, as Last, the numbers 0 to 2 are set, while 3 or -1
    // leaves the style unchanged without an error.
    if (value >= 0 && value <= Last) Set(node, E(value));
}

template <void (*Set)(YGNodeRef, float)>
void SetNumber(RValue* args)
{
    // The number is passed on without a range check here; the second argument is read only once
    // the node is known to be live.
    if (YGNodeRef node = FlexNodeArg(args, 0)) Set(node, Float(args, 1));
}

// The result parameter has no name because setters return nothing: whatever the caller put there
// stays.
#define FLEX_SETTER(Handler, Body) \
    void Handler(RValue&, CInstance*, CInstance*, int, RValue* args) { Body(args); }

// The third template argument must be the last enumerator of its type. Should an enumeration gain
// a member, its bound here has to move too, or the new member is silently ignored.
FLEX_SETTER(F_FlexboxNodeSetAlignContent, (SetEnum<YGAlign, YGNodeStyleSetAlignContent, YGAlignSpaceEvenly>))
FLEX_SETTER(F_FlexboxNodeSetAlignItems, (SetEnum<YGAlign, YGNodeStyleSetAlignItems, YGAlignSpaceEvenly>))
FLEX_SETTER(F_FlexboxNodeSetStyleAlignSelf, (SetEnum<YGAlign, YGNodeStyleSetAlignSelf, YGAlignSpaceEvenly>))
FLEX_SETTER(F_FlexboxNodeSetFlexDirection, (SetEnum<YGFlexDirection, YGNodeStyleSetFlexDirection, YGFlexDirectionRowReverse>))
FLEX_SETTER(F_FlexboxNodeSetFlexWrap, (SetEnum<YGWrap, YGNodeStyleSetFlexWrap, YGWrapWrapReverse>))
FLEX_SETTER(F_FlexboxNodeSetStyleJustifyContent, (SetEnum<YGJustify, YGNodeStyleSetJustifyContent, YGJustifySpaceEvenly>))
FLEX_SETTER(F_FlexboxNodeSetStyleDirection, (SetEnum<YGDirection, YGNodeStyleSetDirection, YGDirectionRTL>))
FLEX_SETTER(F_FlexboxNodeSetStylePositionType, (SetEnum<YGPositionType, YGNodeStyleSetPositionType, YGPositionTypeAbsolute>))
FLEX_SETTER(F_FlexboxNodeSetStyleAspectRatio, (SetNumber<YGNodeStyleSetAspectRatio>))
FLEX_SETTER(F_FlexboxNodeSetStyleFlex, (SetNumber<YGNodeStyleSetFlex>))
FLEX_SETTER(F_FlexboxNodeSetStyleFlexGrow, (SetNumber<YGNodeStyleSetFlexGrow>))
FLEX_SETTER(F_FlexboxNodeSetStyleFlexShrink, (SetNumber<YGNodeStyleSetFlexShrink>))

void F_FlexboxNodeSetStyleDisplay(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Written out instead of using SetEnum because a change of display must also reach the UI
    // layer container.
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t value = QXGetInt32(args, 1);
    // Only flex (0) and none (1) are accepted; with another number neither the style nor the
    // container's visibility changes.
    if (value < YGDisplayFlex || value > YGDisplayNone) return;
    YGNodeStyleSetDisplay(node, YGDisplay(value));
    // Yoga drops a hidden node from the layout but knows nothing of room elements, so the
    // container is told separately. A node that belongs to no UI layer has no container and needs
    // only the style.
    if (qb::uilayer::UILayerContainer* container = FLEXPANEL_Get_UILayer_Container(node))
        container->set_visibility(value != YGDisplayNone);
}

void F_FlexboxNodeSetGap(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t gutter = QXGetInt32(args, 1);
    // The value is read before the gutter is tested, so the argument is read even when the gutter
    // turns out to be invalid and nothing is set.
    const float value = Float(args, 2);
    if (IsGutter(gutter)) YGNodeStyleSetGap(node, YGGutter(gutter), value);
}

// Takes the edge and then the width, with no unit argument. An edge out of range is ignored
// without an error.
void F_FlexboxNodeSetStyleBorder(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t edge = QXGetInt32(args, 1);
    const float value = Float(args, 2);
    if (IsEdge(edge)) YGNodeStyleSetBorder(node, YGEdge(edge), value);
}

// The Yoga calls for one dimension, so that width and height share the same argument handling.
struct SizeSetters {
    void (*point)(YGNodeRef, float);
    void (*percent)(YGNodeRef, float);
    // Auto has no number, so this call takes the node alone.
    void (*automatic)(YGNodeRef);
};

// Width and height: value first; unit 1 points, 2 percent, any other auto.
void SetSizeOrAuto(RValue* args, const SizeSetters& s)
{
    // The node is checked first; without one, neither the value nor the unit is read.
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    // Read before the unit is known, so script code has to pass a value even for auto, where it is
    // then dropped.
    const float value = Real(args, 1);
    const int32_t unit = QXGetInt32(args, 2);
    // Arguments (node, 50, 2) set 50 percent, and (node, 50, 1) sets 50 points. Unit 0 also ends
    // in auto, so there is no way here to set a size to undefined.
    if (unit == YGUnitPoint)
        s.point(node, value);
    else if (unit == YGUnitPercent)
        s.percent(node, value);
    else
        s.automatic(node);
}

void F_FlexboxNodeSetStyleWidth(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetSizeOrAuto(args, {YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto});
}

void F_FlexboxNodeSetStyleHeight(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetSizeOrAuto(args, {YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto});
}

// Differs from SetSizeOrAuto in two ways: a unit that is not points, percent or auto changes
// nothing, and the value is read only when the unit needs it.
void F_FlexboxNodeSetStyleFlexBasis(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t unit = QXGetInt32(args, 2);
    // Points are read as real but percent as float; merging the two branches would change how one
    // of them reads its argument.
    if (unit == YGUnitPoint)
        YGNodeStyleSetFlexBasis(node, Real(args, 1));
    else if (unit == YGUnitPercent)
        YGNodeStyleSetFlexBasisPercent(node, Float(args, 1));
    else if (unit == YGUnitAuto)
        YGNodeStyleSetFlexBasisAuto(node);
}

// The limits: an undefined unit clears the limit (max height reads its
// value even then); else unit 0 clears it (except for min width), 1 points,
// 2 percent, any other nothing.
struct LimitSetters {
    // Doubles as the way to clear a limit, by passing YGUndefined.
    void (*point)(YGNodeRef, float);
    void (*percent)(YGNodeRef, float);
    // Whether unit 0 removes the limit; when false, unit 0 leaves the present limit in place.
    bool zeroClears;
    // Whether the value argument is read before the unit is looked at, and so even when the call
    // only clears the limit.
    bool valueAlwaysRead;
};

// Shared by the four limits, whose small differences lie in the two flags of LimitSetters. Minimum
// and maximum are not compared with each other here.
void SetLimit(RValue* args, const LimitSetters& s)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    float value = 0;
    // The value is read exactly once on the paths that use it: here when the flag is set,
    // otherwise after the undefined test.
    if (s.valueAlwaysRead) value = Real(args, 1);
    // Looks at the argument's kind before it is read as a number, so an undefined unit is told
    // apart from unit 0, which min width treats differently. The argument must exist, as argc is
    // not consulted.
    if (args[2].Kind() == VALUE_UNDEFINED) {
        // YGUndefined is NaN, which Yoga takes as no limit at all; 0 would instead be a real limit
        // of zero points.
        s.point(node, YGUndefined);
        return;
    }
    if (!s.valueAlwaysRead) value = Real(args, 1);
    const int32_t unit = QXGetInt32(args, 2);
    // For (node, 30, 0) max width is cleared, while min width fails this test and the two below,
    // so its limit stays. For (node, 30, 2) both get 30 percent.
    if (unit == YGUnitUndefined && s.zeroClears)
        s.point(node, YGUndefined);
    else if (unit == YGUnitPoint)
        s.point(node, value);
    else if (unit == YGUnitPercent)
        s.percent(node, value);
}

void F_FlexboxNodeSetStyleMinWidth(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Both flags are off: only an undefined unit clears min width, and the value is not read in
    // that case.
    SetLimit(args, {YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, false, false});
}
void F_FlexboxNodeSetStyleMinHeight(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Unit 0 clears this limit, unlike min width.
    SetLimit(args, {YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, true, false});
}
void F_FlexboxNodeSetStyleMaxWidth(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetLimit(args, {YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, true, false});
}
void F_FlexboxNodeSetStyleMaxHeight(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The one limit with valueAlwaysRead set: its value argument is read even when the unit is
    // undefined.
    SetLimit(args, {YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, true, true});
}

// Margin and padding: (node, edge, value, [unit]), unit 1 when left out.
void SetEdgeSpacing(int argc, RValue* args, const char* name, void (*point)(YGNodeRef, YGEdge, float),
                    void (*percent)(YGNodeRef, YGEdge, float), void (*automatic)(YGNodeRef, YGEdge))
{
    // The arguments are read in order, node, edge, value and unit, before the edge or unit is
    // judged.
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t edge = QXGetInt32(args, 1);
    const float value = Float(args, 2);
    // The fourth argument may be touched only when argc says it is there; a call with three means
    // points.
    const int32_t unit = argc >= 4 ? QXGetInt32(args, 3) : YGUnitPoint;
    // Edges run from 0 to 8, so 9 raises the error. The edge is judged before the unit, so a call
    // with both wrong reports only the edge.
    if (!IsEdge(edge)) {
        QXError("%s() - invalid edge parameter value", name);
        return;
    }
    // A null automatic function makes the auto unit fall through to the unit error, which is how
    // padding refuses auto while margin takes it.
    if (unit == YGUnitPoint)
        point(node, YGEdge(edge), value);
    else if (unit == YGUnitPercent)
        percent(node, YGEdge(edge), value);
    else if (unit == YGUnitAuto && automatic)
        automatic(node, YGEdge(edge));
    else
        QXError("%s() - invalid unit parameter value", name);
}

void F_FlexboxNodeSetStyleMargin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The name is used only in the error messages and should match the one registered in
    // AddFlexPanelStyleSetters.
    SetEdgeSpacing(argc, args, "flexpanel_node_style_set_margin", YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent,
                   YGNodeStyleSetMarginAuto);
}

void F_FlexboxNodeSetStylePadding(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Yoga has no automatic padding, hence the null in the last place.
    SetEdgeSpacing(argc, args, "flexpanel_node_style_set_padding", YGNodeStyleSetPadding,
                   YGNodeStyleSetPaddingPercent, nullptr);
}

// Takes node, edge, value and unit. Unlike margin and padding, an invalid edge or unit is ignored
// without an error, and an auto unit changes nothing.
void F_FlexboxNodeSetStylePosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const int32_t edge = QXGetInt32(args, 1);
    // An undefined unit unsets the edge and the value is not read. The fourth argument is looked
    // at without consulting argc, so it must be present.
    if (args[3].Kind() == VALUE_UNDEFINED) {
        if (IsEdge(edge)) YGNodeStyleSetPosition(node, YGEdge(edge), YGUndefined);
        return;
    }
    const int32_t unit = QXGetInt32(args, 3);
    // Unit 0 has the same effect as an undefined unit.
    if (unit == YGUnitUndefined) {
        if (IsEdge(edge)) YGNodeStyleSetPosition(node, YGEdge(edge), YGUndefined);
    } else if (unit == YGUnitPoint || unit == YGUnitPercent) {
        // The value is read before the edge is tested, so it is read even if the edge is then
        // refused.
        const float value = Float(args, 2);
        if (!IsEdge(edge)) return;
        if (unit == YGUnitPoint)
            YGNodeStyleSetPosition(node, YGEdge(edge), value);
        else
            YGNodeStyleSetPositionPercent(node, YGEdge(edge), value);
    }
}

} // namespace

// The number after each handler is its argument count: 1 for the node alone, 2 where an edge or
// gutter is read as well. A handler that starts reading another argument needs its count changed
// here.
void AddFlexPanelStyleGetters()
{
    Function_Add("flexpanel_node_style_get_align_content", F_FlexboxNodeGetStyleAlignContent, 1, false);
    Function_Add("flexpanel_node_style_get_align_items", F_FlexboxNodeGetStyleAlignItems, 1, false);
    Function_Add("flexpanel_node_style_get_align_self", F_FlexboxNodeGetStyleAlignSelf, 1, false);
    Function_Add("flexpanel_node_style_get_aspect_ratio", F_FlexboxNodeGetStyleAspectRatio, 1, false);
    Function_Add("flexpanel_node_style_get_display", F_FlexboxNodeGetStyleDisplay, 1, false);
    Function_Add("flexpanel_node_style_get_flex", F_FlexboxNodeGetStyleFlex, 1, false);
    Function_Add("flexpanel_node_style_get_flex_grow", F_FlexboxNodeGetStyleFlexGrow, 1, false);
    Function_Add("flexpanel_node_style_get_flex_shrink", F_FlexboxNodeGetStyleFlexShrink, 1, false);
    Function_Add("flexpanel_node_style_get_flex_basis", F_FlexboxNodeGetStyleFlexBasis, 1, false);
    Function_Add("flexpanel_node_style_get_flex_direction", F_FlexboxNodeGetStyleFlexDirection, 1, false);
    Function_Add("flexpanel_node_style_get_flex_wrap", F_FlexboxNodeGetStyleFlexWrap, 1, false);
    // Gap, position, margin, padding and border read args[1] without checking argc, which is why
    // they are registered with 2.
    Function_Add("flexpanel_node_style_get_gap", F_FlexboxNodeGetStyleGap, 2, false);
    Function_Add("flexpanel_node_style_get_position", F_FlexboxNodeGetStylePosition, 2, false);
    Function_Add("flexpanel_node_style_get_justify_content", F_FlexboxNodeGetStyleJustifyContent, 1, false);
    Function_Add("flexpanel_node_style_get_direction", F_FlexboxNodeGetStyleDirection, 1, false);
    Function_Add("flexpanel_node_style_get_margin", F_FlexboxNodeGetStyleMargin, 2, false);
    Function_Add("flexpanel_node_style_get_padding", F_FlexboxNodeGetStylePadding, 2, false);
    Function_Add("flexpanel_node_style_get_border", F_FlexboxNodeGetStyleBorder, 2, false);
    Function_Add("flexpanel_node_style_get_position_type", F_FlexboxNodeGetStylePositionType, 1, false);
    Function_Add("flexpanel_node_style_get_min_width", F_FlexboxNodeGetStyleMinWidth, 1, false);
    Function_Add("flexpanel_node_style_get_max_width", F_FlexboxNodeGetStyleMaxWidth, 1, false);
    Function_Add("flexpanel_node_style_get_min_height", F_FlexboxNodeGetStyleMinHeight, 1, false);
    Function_Add("flexpanel_node_style_get_max_height", F_FlexboxNodeGetStyleMaxHeight, 1, false);
    Function_Add("flexpanel_node_style_get_width", F_FlexboxNodeGetStyleWidth, 1, false);
    Function_Add("flexpanel_node_style_get_height", F_FlexboxNodeGetStyleHeight, 1, false);
}

// Counts follow what the handlers read: 2 for node and value, 3 where an edge, gutter or unit is
// added. Script code finds the functions by these names, so a renamed handler must keep its
// string.
void AddFlexPanelStyleSetters()
{
    Function_Add("flexpanel_node_style_set_align_content", F_FlexboxNodeSetAlignContent, 2, false);
    Function_Add("flexpanel_node_style_set_align_items", F_FlexboxNodeSetAlignItems, 2, false);
    Function_Add("flexpanel_node_style_set_align_self", F_FlexboxNodeSetStyleAlignSelf, 2, false);
    Function_Add("flexpanel_node_style_set_aspect_ratio", F_FlexboxNodeSetStyleAspectRatio, 2, false);
    Function_Add("flexpanel_node_style_set_display", F_FlexboxNodeSetStyleDisplay, 2, false);
    Function_Add("flexpanel_node_style_set_flex", F_FlexboxNodeSetStyleFlex, 2, false);
    Function_Add("flexpanel_node_style_set_flex_grow", F_FlexboxNodeSetStyleFlexGrow, 2, false);
    Function_Add("flexpanel_node_style_set_flex_shrink", F_FlexboxNodeSetStyleFlexShrink, 2, false);
    Function_Add("flexpanel_node_style_set_flex_basis", F_FlexboxNodeSetStyleFlexBasis, 3, false);
    Function_Add("flexpanel_node_style_set_flex_direction", F_FlexboxNodeSetFlexDirection, 2, false);
    Function_Add("flexpanel_node_style_set_flex_wrap", F_FlexboxNodeSetFlexWrap, 2, false);
    Function_Add("flexpanel_node_style_set_gap", F_FlexboxNodeSetGap, 3, false);
    // Four arguments, because the handler inspects args[3] on every call with a live node.
    Function_Add("flexpanel_node_style_set_position", F_FlexboxNodeSetStylePosition, 4, false);
    Function_Add("flexpanel_node_style_set_justify_content", F_FlexboxNodeSetStyleJustifyContent, 2, false);
    Function_Add("flexpanel_node_style_set_direction", F_FlexboxNodeSetStyleDirection, 2, false);
    // Registered with 3 although SetEdgeSpacing also reads a fourth: the unit is optional for
    // margin and padding.
    Function_Add("flexpanel_node_style_set_margin", F_FlexboxNodeSetStyleMargin, 3, false);
    Function_Add("flexpanel_node_style_set_padding", F_FlexboxNodeSetStylePadding, 3, false);
    Function_Add("flexpanel_node_style_set_border", F_FlexboxNodeSetStyleBorder, 3, false);
    Function_Add("flexpanel_node_style_set_position_type", F_FlexboxNodeSetStylePositionType, 2, false);
    // The limits, width and height are registered with 3 because their handlers read the unit from
    // args[2] without looking at argc.
    Function_Add("flexpanel_node_style_set_min_width", F_FlexboxNodeSetStyleMinWidth, 3, false);
    Function_Add("flexpanel_node_style_set_max_width", F_FlexboxNodeSetStyleMaxWidth, 3, false);
    Function_Add("flexpanel_node_style_set_min_height", F_FlexboxNodeSetStyleMinHeight, 3, false);
    Function_Add("flexpanel_node_style_set_max_height", F_FlexboxNodeSetStyleMaxHeight, 3, false);
    Function_Add("flexpanel_node_style_set_width", F_FlexboxNodeSetStyleWidth, 3, false);
    Function_Add("flexpanel_node_style_set_height", F_FlexboxNodeSetStyleHeight, 3, false);
}
