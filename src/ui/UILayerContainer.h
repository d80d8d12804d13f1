// What a flex-panel node of a UI layer holds besides its Yoga node: the
// container of the layer's or the panel's elements, with its clip flag,
// visibility and element creation orders. A UI layer's root node holds the
// layer's own container (is_ui_layer answers true), a panel inside a layer
// or a script node given elements or a clip flag holds a UILayerFlexPanel.
#pragma once

#include <cstdint>

#include <yoga/Yoga.h>

struct RValue;
struct RefDynamicArrayOfRValue;

namespace qb::uilayer {

class UILayerContainer {
public:
    explicit UILayerContainer(YGNodeRef node) : m_node(node) {}
    virtual ~UILayerContainer() = default;
    UILayerContainer(const UILayerContainer&) = delete;
    UILayerContainer& operator=(const UILayerContainer&) = delete;

    virtual bool is_ui_layer() const { return false; }

    YGNodeRef get_node() const { return m_node; }
    bool get_clip_content() const { return m_clipContent; }
    void set_clip_content(bool clip) { m_clipContent = clip; }
    bool get_visibility() const { return m_visible; }
    void set_visibility(bool visible) { m_visible = visible; }

    // The highest creation order among the container's elements; 0 without.
    int32_t get_max_creation_order() const { return m_maxCreationOrder; }
    // Adds delta to the creation order of every element.
    void set_creation_order(int32_t delta);

    // A new array describing the elements, one struct each, into out.
    void serialise_elements(RValue* out) const;

private:
    YGNodeRef m_node;
    bool m_clipContent = false;
    bool m_visible = true;
    int32_t m_maxCreationOrder = 0;
};

// A flex panel: a container made for one node from a list of element
// descriptions and a clip flag.
class UILayerFlexPanel : public UILayerContainer {
public:
    UILayerFlexPanel(YGNodeRef node, RefDynamicArrayOfRValue* elements, bool clipContent);
};

} // namespace qb::uilayer
