// What a flex-panel node of a UI layer holds besides its Yoga node: the
// container of the layer's or the panel's elements, with its clip flag.
// A UI layer's root node holds the layer's own container (is_ui_layer
// answers true); a panel inside a layer, or a script node given elements or
// a clip flag, holds a UILayerFlexPanel. Containers take part in three
// passes over their node's tree: creating the room elements, preparing the
// leaves for measuring, and positioning the elements in the rectangles
// Yoga computed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <yoga/Yoga.h>

#include "core/QXRect.h"
#include "ui/UILayerElement.h"
#include "ui/UILayerFlex.h"

struct CLayer;
struct RValue;
struct RefDynamicArrayOfRValue;

namespace qb::uilayer {

class UILayerContainer {
public:
    // Takes an existing node (its context will point here).
    explicit UILayerContainer(YGNodeRef node) : m_node(node) {}
    virtual ~UILayerContainer();
    UILayerContainer(const UILayerContainer&) = delete;
    UILayerContainer& operator=(const UILayerContainer&) = delete;

    virtual bool is_ui_layer() const { return false; }

    YGNodeRef get_node() const { return m_node; }
    // The node was freed under the container (a UI layer outliving the
    // flex panels at shut-down).
    void detach_node() { m_node = nullptr; }
    bool get_clip_content() const { return m_clipContent; }
    void set_clip_content(bool clip) { m_clipContent = clip; }
    const std::vector<std::unique_ptr<UILayerElement>>& elements() const { return m_elements; }
    void add_element(std::unique_ptr<UILayerElement> element) { m_elements.push_back(std::move(element)); }

    // The three passes, children first, then the own elements.
    void create_elements(CLayer* layer, bool runEvents);
    void layout_prepare();
    void position(const tagQXRECT& parent, const tagQXRECT& clipRect, bool clip);
    // Shows or hides the room elements of the subtree (a node whose display
    // is none stays hidden).
    void set_visibility(bool visible);

    // The element of the subtree whose room element has that id; null when
    // none has.
    UILayerElement* find_element(int32_t elementId) const;

    // The highest creation order among the own elements; 0 without.
    int32_t get_max_creation_order() const;
    // Adds delta to the creation order of every own element.
    void set_creation_order(int32_t delta);

    // A new array describing the elements, one struct each, into out.
    void serialise_elements(RValue* out) const;

    // Builds the children of a chunk node (panels and elements) below this
    // container's node; the chunk check has seen every record.
    void BuildChunkChildren(const uint8_t* node, const uint8_t* base);

    static YGSize measure_node(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                               YGMeasureMode heightMode);

protected:
    YGNodeRef m_node;
    bool m_clipContent = false;
    std::vector<std::unique_ptr<UILayerElement>> m_elements;
};

// A flex panel: a container made for one node below a UI layer's root, from
// the chunk or from a struct's element list and clip flag.
class UILayerFlexPanel : public UILayerContainer {
public:
    // From a struct: the node exists already.
    UILayerFlexPanel(YGNodeRef node, bool clipContent);
    // From a chunk node: makes the node, inserts it as the parent's last
    // child and builds the subtree.
    UILayerFlexPanel(UILayerContainer* parent, const uint8_t* panelNode, const uint8_t* base);
};

} // namespace qb::uilayer

// Chunk node kinds.
constexpr int32_t kUINodeLayer = 0;
constexpr int32_t kUINodePanel = 1;
constexpr int32_t kUINodeInstance = 3;
constexpr int32_t kUINodeSequence = 4;
constexpr int32_t kUINodeSprite = 5;
constexpr int32_t kUINodeText = 6;
constexpr uint32_t kUIPanelRecordSize = 200;
constexpr uint32_t kUILayerRecordSize = 76;

// The next creation order given to a chunk element (10, 20, 30 ... per layer).
extern int32_t g_UILayerNextCreationOrder;

// The elements a struct's "layerElements" array describes, added to the
// container; false after a script error was raised.
bool UILayerElements_Create(qb::uilayer::UILayerContainer* container, RefDynamicArrayOfRValue* descriptions);
