/*
 * Turns fixed-size little-endian records into flex property structs and hands a container's
 * properties to a Yoga node. The Read methods pick fields by byte offset through ReadS32 and
 * ReadF32 and check no lengths, so the caller must supply 64 bytes for a container and 28 for an
 * element. They keep enumerations as raw numbers; these are checked only when applied to the node.
 * Lengths that carry a unit go through the Apply functions, which choose the setter by that unit.
 */
#include "ui/UILayerFlex.h"

#include <cstring>

#include "ui/FlexPanelStruct.h"

namespace qb::uilayer {

const char* const kAnchorNames[10] = {"TopLeft",    "TopCentre",    "TopRight",   "MiddleLeft",   "MiddleCentre",
                                      "MiddleRight", "BottomLeft", "BottomCentre", "BottomRight", "Custom"};

int32_t ReadS32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
    // overflow a signed int. Going byte by byte also makes the result independent of alignment and
    // host byte order.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float f;
    // Copying the bits avoids the aliasing trouble of a pointer cast: bytes 00 00 80 3F make
    // 0x3F800000, which is 1.0.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Every number from the chunk goes to Yoga as FlexStyleNumber holds it:
// Yoga packs whole numbers through a 32-bit integer.
void ApplyFlexValue(YGNodeRef node, const FlexValue& v, const FlexValueSetters& setters)
{
    switch (v.unit) {
    case YGUnitPoint:
        if (setters.point) setters.point(node, FlexStyleNumber(v.value));
        break;
    case YGUnitPercent:
        if (setters.percent) setters.percent(node, FlexStyleNumber(v.value));
        break;
    case YGUnitAuto:
        if (setters.autoValue) setters.autoValue(node);
        break;
    default: break;
    }
}

void ApplyFlexEdgeValue(YGNodeRef node, YGEdge edge, const FlexValue& v, const FlexEdgeSetters& setters)
{
    switch (v.unit) {
    case YGUnitPoint:
        if (setters.point) setters.point(node, edge, FlexStyleNumber(v.value));
        break;
    case YGUnitPercent:
        if (setters.percent) setters.percent(node, edge, FlexStyleNumber(v.value));
        break;
    case YGUnitAuto:
        if (setters.autoValue) setters.autoValue(node, edge);
        break;
    default: break;
    }
}

ContainerFlexProperties ContainerFlexProperties::Read(const uint8_t* r)
{
    ContainerFlexProperties p;
    p.alignItems = ReadS32(r);
    p.flexDirection = ReadS32(r + 4);
    p.flexWrap = ReadS32(r + 8);
    p.alignContent = ReadS32(r + 12);
    p.rowGap = ReadF32(r + 16);
    p.columnGap = ReadF32(r + 20);
    // A flex value takes eight bytes, the number and then its unit, hence the steps of 8. The
    // record's order is left, right, top, bottom, which differs from Yoga's edge numbering.
    p.paddingLeft = ReadFlexValue(r + 24);
    p.paddingRight = ReadFlexValue(r + 32);
    p.paddingTop = ReadFlexValue(r + 40);
    p.paddingBottom = ReadFlexValue(r + 48);
    p.justifyContent = ReadS32(r + 56);
    p.direction = ReadS32(r + 60);
    return p;
}

namespace {

// Yoga's enumerations are checked on the way in; a value outside one
// (damaged data) leaves that style as Yoga made it.
template <typename E>
bool InRange(int32_t v, E last)
{
    // The last enumerator is itself allowed, so callers must pass the highest one Yoga defines for
    // that style.
    return v >= 0 && v <= int32_t(last);
}

// Yoga has no automatic padding, so that unit has no setter and leaves the edge untouched.
const FlexEdgeSetters kPaddingSetters{YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr};

} // namespace

void ContainerFlexProperties::apply_flex_properties_to_node(YGNodeRef node) const
{
    if (InRange(alignItems, YGAlignSpaceEvenly)) YGNodeStyleSetAlignItems(node, YGAlign(alignItems));
    if (InRange(flexDirection, YGFlexDirectionRowReverse))
        YGNodeStyleSetFlexDirection(node, YGFlexDirection(flexDirection));
    if (InRange(flexWrap, YGWrapWrapReverse)) YGNodeStyleSetFlexWrap(node, YGWrap(flexWrap));
    if (InRange(alignContent, YGAlignSpaceEvenly)) YGNodeStyleSetAlignContent(node, YGAlign(alignContent));
    YGNodeStyleSetGap(node, YGGutterRow, FlexStyleNumber(rowGap));
    YGNodeStyleSetGap(node, YGGutterColumn, FlexStyleNumber(columnGap));
    ApplyFlexEdgeValue(node, YGEdgeLeft, paddingLeft, kPaddingSetters);
    ApplyFlexEdgeValue(node, YGEdgeRight, paddingRight, kPaddingSetters);
    ApplyFlexEdgeValue(node, YGEdgeTop, paddingTop, kPaddingSetters);
    ApplyFlexEdgeValue(node, YGEdgeBottom, paddingBottom, kPaddingSetters);
    if (InRange(justifyContent, YGJustifySpaceEvenly)) YGNodeStyleSetJustifyContent(node, YGJustify(justifyContent));
    if (InRange(direction, YGDirectionRTL)) YGNodeStyleSetDirection(node, YGDirection(direction));
}

InstanceFlexProperties InstanceFlexProperties::Read(const uint8_t* r)
{
    InstanceFlexProperties p;
    p.visible = ReadS32(r) != 0;
    // Flags are whole 32-bit words where nonzero means true, but the anchor is stored unchecked,
    // so its users must cope with values outside the enumeration.
    p.anchor = ReadS32(r + 4);
    p.stretchWidth = ReadS32(r + 8) != 0;
    p.stretchHeight = ReadS32(r + 12) != 0;
    p.tileHorizontal = ReadS32(r + 16) != 0;
    p.tileVertical = ReadS32(r + 20) != 0;
    p.keepAspect = ReadS32(r + 24) != 0;
    return p;
}

} // namespace qb::uilayer
