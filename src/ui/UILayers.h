// The UI layers the room's layer functions reach: a register of named UI
// layers, each with its offsets, the handle of its root flex-panel node and
// its last layout. Loading them from the game data and laying out their
// flex panels are not built yet, so only the runtime's own code adds them.
#pragma once

#include <cstdint>
#include <string>

namespace qb::uilayer {

class UILayer {
public:
    UILayer(std::string name, int32_t flexPanelNode) : m_name(std::move(name)), m_flexPanelNode(flexPanelNode) {}
    virtual ~UILayer() = default;

    const std::string& name() const { return m_name; }
    void set_xoffset(float x) { m_xOffset = x; }
    void set_yoffset(float y) { m_yOffset = y; }
    float get_xoffset() const { return m_xOffset; }
    float get_yoffset() const { return m_yOffset; }
    int32_t get_flexpanel_node() const { return m_flexPanelNode; }

    // Lays the layer out in the rectangle (x, y, width, height) of a space:
    // 2 view space, 4 GUI space. Only the request is recorded for now.
    virtual void layout(float x, float y, float width, float height, int32_t space);
    int32_t layoutCount() const { return m_layoutCount; }
    int32_t lastLayoutSpace() const { return m_lastSpace; }

private:
    std::string m_name;
    int32_t m_flexPanelNode;
    float m_xOffset = 0;
    float m_yOffset = 0;
    int32_t m_layoutCount = 0;
    int32_t m_lastSpace = 0;
};

} // namespace qb::uilayer

// The UI layer of exactly that name (case counts); null when none.
qb::uilayer::UILayer* UILayers_Get_By_Name(const char* name);
// Adds a UI layer (a name already taken is replaced); answers it.
qb::uilayer::UILayer* UILayers_Add(const char* name, int32_t flexPanelNode);
// Removes every UI layer.
void UILayers_Clear();

// The handle game code holds for a flex-panel node.
inline int32_t FLEXPANEL_Get_Index(int32_t node) { return node; }
