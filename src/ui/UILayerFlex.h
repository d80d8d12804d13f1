// The flex properties of UI-layer nodes and elements as the "UILR" chunk
// stores them: a container's (alignment, direction, wrap, gaps, paddings,
// justification), a panel's own size, position, margins and grow/shrink,
// and an element's anchor and stretch flags. Values carry Yoga's unit
// numbering: 0 undefined, 1 point, 2 percent, 3 auto.
#pragma once

#include <cstdint>

#include <yoga/Yoga.h>

namespace qb::uilayer {

struct FlexValue {
    float value = 0;
    int32_t unit = 0;
};

// Which setters a flex value may reach; a unit without one, or outside
// 0..3, leaves the style as it was.
struct FlexValueSetters {
    void (*point)(YGNodeRef, float) = nullptr;
    void (*percent)(YGNodeRef, float) = nullptr;
    void (*autoValue)(YGNodeRef) = nullptr;
};
struct FlexEdgeSetters {
    void (*point)(YGNodeRef, YGEdge, float) = nullptr;
    void (*percent)(YGNodeRef, YGEdge, float) = nullptr;
    void (*autoValue)(YGNodeRef, YGEdge) = nullptr;
};
void ApplyFlexValue(YGNodeRef node, const FlexValue& v, const FlexValueSetters& setters);
void ApplyFlexEdgeValue(YGNodeRef node, YGEdge edge, const FlexValue& v, const FlexEdgeSetters& setters);

struct ContainerFlexProperties {
    int32_t alignItems = 0;
    int32_t flexDirection = 0;
    int32_t flexWrap = 0;
    int32_t alignContent = 0;
    float rowGap = 0;
    float columnGap = 0;
    FlexValue paddingLeft, paddingRight, paddingTop, paddingBottom;
    int32_t justifyContent = 0;
    int32_t direction = 0;

    static constexpr uint32_t kRecordSize = 64;
    // From a 64-byte record the caller has checked.
    static ContainerFlexProperties Read(const uint8_t* record);
    void apply_flex_properties_to_node(YGNodeRef node) const;
};

// Anchor points of an element in its node's rectangle.
enum Anchor : int32_t {
    kAnchorTopLeft, kAnchorTopCentre, kAnchorTopRight, kAnchorMiddleLeft, kAnchorMiddleCentre,
    kAnchorMiddleRight, kAnchorBottomLeft, kAnchorBottomCentre, kAnchorBottomRight, kAnchorCustom,
};
extern const char* const kAnchorNames[10];

struct InstanceFlexProperties {
    bool visible = true;
    int32_t anchor = kAnchorTopLeft;
    bool stretchWidth = false;
    bool stretchHeight = false;
    bool tileHorizontal = false;
    bool tileVertical = false;
    bool keepAspect = false;

    static constexpr uint32_t kRecordSize = 28;
    static InstanceFlexProperties Read(const uint8_t* record);
    bool stretches() const { return stretchWidth || stretchHeight; }
};

// Little-endian reads of records already checked to lie inside the file.
int32_t ReadS32(const uint8_t* p);
inline uint32_t ReadU32(const uint8_t* p) { return uint32_t(ReadS32(p)); }
float ReadF32(const uint8_t* p);
inline FlexValue ReadFlexValue(const uint8_t* p) { return {ReadF32(p), ReadS32(p + 4)}; }

} // namespace qb::uilayer
