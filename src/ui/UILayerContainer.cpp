/*
 * Keeps the room elements of UI layers and flex panels in step with a tree of Yoga nodes. A
 * container finds its child containers through its node's children, so creating, measuring,
 * placing and hiding all walk the Yoga tree. For a layout, layout_prepare comes first, Yoga then
 * calls measure_node on the leaves, and position afterwards reads the computed boxes. Trees come
 * either from chunk records, through BuildChunkChildren and the UILayerFlexPanel constructor that
 * call each other, or from a node that already exists.
 */
#include "ui/UILayerContainer.h"

#include <algorithm>
#include <cfloat>

#include "core/Array.h"
#include "core/Console.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "ui/FlexPanel.h"
#include "ui/FlexPanelStruct.h"

int32_t g_UILayerNextCreationOrder = 10;

namespace qb::uilayer {

template <typename F>
void ForEachChildContainer(YGNodeRef node, F&& f)
{
    // A null node counts as having no children; children without a container are passed over.
    const size_t n = node ? YGNodeGetChildCount(node) : 0;
    for (size_t i = 0; i < n; ++i)
        if (UILayerContainer* child = FLEXPANEL_Get_UILayer_Container(YGNodeGetChild(node, i))) f(child);
}

// Elements are destroyed from last to first.
UILayerContainer::~UILayerContainer()
{
    while (!m_elements.empty()) m_elements.pop_back();
}

void UILayerContainer::create_elements(CLayer* layer, bool runEvents)
{
    // Child panels create their elements before this container does, and hiding comes last,
    // because only elements that already exist in the room can be disabled.
    ForEachChildContainer(m_node, [&](UILayerContainer* c) { c->create_elements(layer, runEvents); });
    for (auto& e : m_elements) e->create_element(layer, runEvents);
    if (YGNodeStyleGetDisplay(m_node) == YGDisplayNone) set_visibility(false);
}

void UILayerContainer::layout_prepare()
{
    ForEachChildContainer(m_node, [](UILayerContainer* c) { c->layout_prepare(); });
    // Every layout measures every leaf again: element sizes may have
    // changed since the last one (a text, a sprite).
    if (YGNodeGetChildCount(m_node) > 0) {
        // Yoga allows a measure function only on a node without children, so one left from when
        // this node was a leaf is removed.
        YGNodeSetMeasureFunc(m_node, nullptr);
    } else {
        YGNodeSetMeasureFunc(m_node, &UILayerContainer::measure_node);
        // Yoga accepts this call only on a leaf that has a measure function, so it must follow the
        // line above.
        YGNodeMarkDirty(m_node);
    }
}

YGSize UILayerContainer::measure_node(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                      YGMeasureMode heightMode)
{
    auto* ref = const_cast<YGNodeRef>(node);
    // A measure function set for the node itself runs first, and its result replaces the offered
    // size; the modes stay as Yoga gave them.
    if (FLEXPANEL_NodeHasMeasureFunc(ref)) {
        const YGSize s = FLEXPANEL_NodeMeasureFunc(node, width, widthMode, height, heightMode);
        width = s.width, height = s.height;
    }
    // With an undefined mode the given size means nothing, so elements are offered unlimited room.
    const float availableWidth = widthMode == YGMeasureModeUndefined ? FLT_MAX : width;
    const float availableHeight = heightMode == YGMeasureModeUndefined ? FLT_MAX : height;
    float largestW = 0, largestH = 0;
    if (UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(ref)) {
        for (auto& e : c->m_elements) {
            const YGSize s = e->measure_item(node, availableWidth, availableHeight);
            largestW = std::max(largestW, s.width);
            largestH = std::max(largestH, s.height);
        }
    }
    // With 100 given and a largest element of 140, Exactly and AtMost give 100 and Undefined gives
    // 140. With a largest element of 60, AtMost gives 60.
    auto pick = [](YGMeasureMode mode, float given, float largest) {
        if (mode == YGMeasureModeExactly) return given;
        if (mode == YGMeasureModeAtMost) return std::min(given, largest);
        return largest;
    };
    return {pick(widthMode, width, largestW), pick(heightMode, height, largestH)};
}

void UILayerContainer::position(const tagQXRECT& p, const tagQXRECT& c, bool clip)
{
    const float left = YGNodeLayoutGetLeft(m_node), top = YGNodeLayoutGetTop(m_node);
    const float width = YGNodeLayoutGetWidth(m_node), height = YGNodeLayoutGetHeight(m_node);
    // Yoga's left and top are relative to the parent, so the parent's corner is added. Right and
    // bottom are inclusive: left 10 and width 100 end at 109.
    const tagQXRECT r{p.left + left, p.top + top, p.left + left + width - 1, p.top + top + height - 1};
    tagQXRECT clipRect = c;
    bool clipping = clip;
    // The clip area can only shrink on the way down: an inherited 0 to 99 and an own box of 50 to
    // 149 leave 50 to 99.
    if (m_clipContent) {
        clipRect = {std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
                    std::min(c.bottom, r.bottom)};
        clipping = true;
    }
    ForEachChildContainer(m_node, [&](UILayerContainer* child) { child->position(r, clipRect, clipping); });
    for (auto& e : m_elements) e->position(r, clipRect, clipping);
}

void UILayerContainer::set_visibility(bool visible)
{
    // A node with display "none" turns a request to show into hiding, for its children as well, so
    // showing a parent does not reveal it.
    if (YGNodeStyleGetDisplay(m_node) == YGDisplayNone) visible = false;
    ForEachChildContainer(m_node, [&](UILayerContainer* c) { c->set_visibility(visible); });
    if (!g_RunningRoom) return;
    for (auto& e : m_elements) {
        // An id of -1 means that there is no room element to look up.
        if (e->m_elementId == -1) continue;
        if (CLayerElementBase* room = CLayerManager::GetElementFromID(g_RunningRoom, e->m_elementId))
            room->m_enabled = visible;
    }
}

// Searches its own elements before the child containers and returns the first match; the container
// keeps ownership of it.
UILayerElement* UILayerContainer::find_element(int32_t elementId) const
{
    if (elementId == -1) return nullptr;
    for (auto& e : m_elements)
        if (e->m_elementId == elementId) return e.get();
    UILayerElement* found = nullptr;
    ForEachChildContainer(m_node, [&](UILayerContainer* c) {
        if (!found) found = c->find_element(elementId);
    });
    return found;
}

// Looks at this container's own elements only, and gives 0 when there are none or all orders are
// negative.
int32_t UILayerContainer::get_max_creation_order() const
{
    int32_t most = 0;
    for (auto& e : m_elements) most = std::max(most, e->m_creationOrder);
    return most;
}

void UILayerContainer::set_creation_order(int32_t delta)
{
    for (auto& e : m_elements) e->m_creationOrder += delta;
}

// Overwrites out without releasing it; entry i of the array describes element i.
void UILayerContainer::serialise_elements(RValue* out) const
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    out->pRefArray = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        RValue entry;
        m_elements[i]->serialise(&entry);
        SET_RValue_Array(out, &entry, nullptr, int32_t(i));
        RELEASE_RValue(&entry);
    }
}

// Offsets are followed without range tests, so the chunk must have passed UILayerChunk_Check
// before. The child count stands at byte 8 of the node and the child offsets follow from byte 12.
void UILayerContainer::BuildChunkChildren(const uint8_t* node, const uint8_t* base)
{
    const uint32_t count = ReadU32(node + 8);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(node + 12 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* child = base + offset;
        const int32_t kind = ReadS32(child);
        if (kind == kUINodePanel) {
            // The panel belongs to its node's context from here on.
            new UILayerFlexPanel(this, child, base);
        } else if (kind >= kUINodeInstance && kind <= kUINodeText) {
            // The counter is global and starts at 10, so successive elements get 10, 20, 30 and so
            // on, across containers too.
            add_element(UILayerElement_FromChunk(child, base, g_UILayerNextCreationOrder));
            g_UILayerNextCreationOrder += 10;
        } else {
            DebugConsoleOutput("Unexpected node type %d in UILR chunk\n", kind);
        }
    }
}

UILayerFlexPanel::UILayerFlexPanel(YGNodeRef node, bool clipContent) : UILayerContainer(node)
{
    m_clipContent = clipContent;
}

namespace {

// The third member is the setter for auto, null for the minimum and maximum sizes and for
// positions.
const FlexValueSetters kWidth{YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto};
const FlexValueSetters kHeight{YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto};
const FlexValueSetters kMinWidth{YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr};
const FlexValueSetters kMinHeight{YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr};
const FlexValueSetters kMaxWidth{YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr};
const FlexValueSetters kMaxHeight{YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr};
const FlexEdgeSetters kPosition{YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, nullptr};
const FlexEdgeSetters kMargin{YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent, YGNodeStyleSetMarginAuto};

} // namespace

UILayerFlexPanel::UILayerFlexPanel(UILayerContainer* parent, const uint8_t* panelNode, const uint8_t* base)
    : UILayerContainer(FLEXPANEL_Create_Node(this))
{
    if (!m_node) return;  // Yoga gave no node: nothing refers to this panel
    // Appending at the end keeps the panels in chunk order among the parent's children.
    YGNodeInsertChild(parent->get_node(), m_node, YGNodeGetChildCount(parent->get_node()));
    BuildChunkChildren(panelNode, base);
    const uint8_t* d = base + ReadU32(panelNode + 4);
    m_clipContent = ReadS32(d + 84) != 0;
    ContainerFlexProperties::Read(d + 136).apply_flex_properties_to_node(m_node);
    if (const uint32_t name = ReadU32(d)) FLEXPANEL_Set_Name(m_node, reinterpret_cast<const char*>(base + name));
    ApplyFlexValue(m_node, ReadFlexValue(d + 4), kWidth);
    ApplyFlexValue(m_node, ReadFlexValue(d + 12), kHeight);
    ApplyFlexValue(m_node, ReadFlexValue(d + 20), kMinWidth);
    ApplyFlexValue(m_node, ReadFlexValue(d + 28), kMinHeight);
    ApplyFlexValue(m_node, ReadFlexValue(d + 36), kMaxWidth);
    ApplyFlexValue(m_node, ReadFlexValue(d + 44), kMaxHeight);
    ApplyFlexEdgeValue(m_node, YGEdgeLeft, ReadFlexValue(d + 52), kPosition);
    ApplyFlexEdgeValue(m_node, YGEdgeRight, ReadFlexValue(d + 60), kPosition);
    ApplyFlexEdgeValue(m_node, YGEdgeTop, ReadFlexValue(d + 68), kPosition);
    ApplyFlexEdgeValue(m_node, YGEdgeBottom, ReadFlexValue(d + 76), kPosition);
    // Both numbers are tested against the Yoga enumeration's range before the cast; a number
    // outside it leaves the style unchanged.
    const int32_t positionType = ReadS32(d + 88), alignSelf = ReadS32(d + 92);
    if (positionType >= 0 && positionType <= YGPositionTypeAbsolute)
        YGNodeStyleSetPositionType(m_node, YGPositionType(positionType));
    if (alignSelf >= 0 && alignSelf <= YGAlignSpaceEvenly) YGNodeStyleSetAlignSelf(m_node, YGAlign(alignSelf));
    ApplyFlexEdgeValue(m_node, YGEdgeLeft, ReadFlexValue(d + 96), kMargin);
    ApplyFlexEdgeValue(m_node, YGEdgeRight, ReadFlexValue(d + 104), kMargin);
    ApplyFlexEdgeValue(m_node, YGEdgeTop, ReadFlexValue(d + 112), kMargin);
    ApplyFlexEdgeValue(m_node, YGEdgeBottom, ReadFlexValue(d + 120), kMargin);
    // File numbers pass through the same limit as script numbers, so neither can exceed 1e9 in
    // size.
    YGNodeStyleSetFlexGrow(m_node, FlexStyleNumber(ReadF32(d + 128)));
    YGNodeStyleSetFlexShrink(m_node, FlexStyleNumber(ReadF32(d + 132)));
}

} // namespace qb::uilayer
