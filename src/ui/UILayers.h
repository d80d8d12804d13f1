// The UI layers of a game: room layers whose content is a tree of flex
// panels laid out by Yoga, described by the game data's "UILR" chunk. They
// are read at load, given room layers at the first room start (and then
// travel from room to room), laid out whenever the room is drawn, destroyed
// at game end and read again from the kept chunk at a restart.
#pragma once

#include <cstdint>
#include <string>

#include "core/QXRect.h"
#include "ui/UILayerContainer.h"

struct CLayer;
struct CLayerElementBase;

namespace qb::uilayer {

class UILayer : public UILayerContainer {
public:
    // From a layer node and its data record, both checked.
    UILayer(const uint8_t* node, const uint8_t* base);
    // An empty layer of that name and space (1 GUI, 2 view), made by the
    // runtime's own code rather than read from the game data.
    UILayer(const char* name, int32_t space);
    // Frees the layer's node tree with the panels it holds.
    ~UILayer() override;

    bool is_ui_layer() const override { return true; }

    void create_layer(int32_t depth);
    void destroy_layer();
    // Lays the tree out in the rectangle for the space flag (2 view, 4 GUI)
    // and positions the elements.
    void layout(const tagQXRECT& rect, int32_t flags);
    // The same with (x, y, width, height).
    void layout(float x, float y, float width, float height, int32_t flags)
    {
        layout(tagQXRECT{x, y, x + width, y + height}, flags);
    }

    const std::string& name() const { return m_name; }
    int32_t space() const { return m_space; }
    CLayer* get_layer() const { return m_layer; }
    YGNodeRef get_flexpanel_node() const { return m_node; }
    float get_xoffset() const { return m_xOffset; }
    float get_yoffset() const { return m_yOffset; }
    void set_xoffset(float x) { m_xOffset = x; }
    void set_yoffset(float y) { m_yOffset = y; }
    // Layouts run so far and the space flag of the last.
    int32_t layoutCount() const { return m_layoutCount; }
    int32_t lastLayoutSpace() const { return m_keptFlags; }
    const tagQXRECT& keptRect() const { return m_keptRect; }
    bool fromChunk() const { return m_fromChunk; }

private:
    ContainerFlexProperties m_rootProperties;
    std::string m_name;
    int32_t m_space = 1;
    bool m_visible = true;
    bool m_laidOut = false;
    CLayer* m_layer = nullptr;
    tagQXRECT m_keptRect{0, 0, 0, 0};
    int32_t m_keptFlags = 0;
    float m_xOffset = 0;
    float m_yOffset = 0;
    int32_t m_layoutCount = 0;
    bool m_fromChunk = false;
};

} // namespace qb::uilayer

// Reads the chunk (every count, offset and nesting depth checked before
// any node is made); false, with the reason logged, for a damaged chunk.
bool UILayers_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Builds the layers again from the kept chunk (a restart).
void UILayers_Reload();
// Gives every layer its room layer in the running room, once a game run.
void UILayers_Create();
// Lays out every layer of that space flag.
void UILayers_Layout(const tagQXRECT& rect, int32_t flags);
// Lays the layer out again in its last rectangle; nothing for null.
void UILayer_UpdateLayout(qb::uilayer::UILayer* layer);
// Lays the layer out as its room start does: a view-space layer in the
// initial view rectangle, a GUI-space one in the GUI rectangle.
void UILayer_LayoutInItsSpace(qb::uilayer::UILayer* layer);
// Removes the room layers and frees every layer.
void UILayers_Destroy();
// As UILayers_Destroy, and forgets the kept chunk: the game file it lies in
// goes when the runner shuts down, and a later game without UI layers must
// not rebuild them from it at its restart.
void UILayers_Unload();
// The first layer of exactly that name; null when none.
qb::uilayer::UILayer* UILayers_Get_By_Name(const char* name);
qb::uilayer::UILayer* UILayers_Get_By_Layer(const CLayer* layer);
// The UI layer element that placed that room element; null when none did.
qb::uilayer::UILayerElement* UILayers_Find_Element(const CLayerElementBase* element);
// The rectangle view-space layers are first laid out in: from the running
// room, or before the first room start from the room the game starts in.
tagQXRECT UILayers_Calculate_Initial_View_Rect();
// Adds an empty layer of that name and space that the game data did not
// describe: the room start gives it no room layer and the game end leaves
// it (the layer functions' tests make their own).
qb::uilayer::UILayer* UILayers_Add(const char* name, int32_t space = 1);
// The kept chunk's data and the file base its offsets count from; null
// when the game has no UI layer chunk.
const uint8_t* UILayers_KeptChunk(const uint8_t** base);
// Frees every layer and forgets the chunk.
void UILayers_Clear();
