// The overlay's "Texture" window (any texture of the texture table with its
// facts, a checkerboard behind it, an alpha view and a magnifying tooltip),
// "Texture Groups" window (the groups' load state, loading and unloading
// them) and "FlexPanel" window (flex-panel JSON on the left, its computed
// layout drawn as boxes on the right).
#pragma once

#include <imgui.h>
#include <yoga/Yoga.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debug/TextureViewGeometry.h"
#include "debug/overlay/OverlayWindow.h"

class QBTextureView final : public QBOverlayWindow {
public:
    QBTextureView();
    void Draw() override;

    // Draw-list callbacks: the GPU states around the image (nearest
    // sampling; drawing that multiplies what lies below by its alpha), each
    // given the window as its data.
    static void setNoTexFilter(const ImDrawList* list, const ImDrawCmd* cmd);
    static void storeDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void setDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void restoreDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void restoreTexFilter(const ImDrawList* list, const ImDrawCmd* cmd);

    int textureIndex = 0;
    bool gridEnabled = true;
    bool drawAlpha = false;
    bool tooltipZoom = true;
    int zoom = 1;
    float dark[3] = {0.125f, 0.125f, 0.125f};
    float light[3] = {0.5f, 0.5f, 0.5f};
    // The image's size on screen in the last drawn frame.
    TextureDisplay Shown() const { return m_shown; }

private:
    void DrawChecker(ImDrawList* list, ImVec2 origin, float width, float height, float square);
    uint32_t m_savedBlend[4] = {};
    uint32_t m_savedFilter[2] = {};
    TextureDisplay m_shown;
    bool m_sized = false;
};

class QBTextureGroupWindow final : public QBOverlayWindow {
public:
    QBTextureGroupWindow();
    void Draw() override;

private:
    std::vector<uint8_t> m_prefetch;  // one per texture group
    bool m_sized = false;
};

class QBFlexPanelWindow final : public QBOverlayWindow {
public:
    static constexpr int kCapacity = 16384;
    QBFlexPanelWindow();
    void Draw() override;

    // The editor's text (edited in place) and the last parse's error text
    // ("ok" when none).
    char* Source() { return m_source.data(); }
    void SourceChanged() { m_needsParse = true; }
    const std::string& Status() const { return m_error; }
    YGNodeRef Root() const { return m_root; }
    // The boxes drawn in the last frame: (left, top, width, height) on screen.
    const std::vector<ImVec4>& Boxes() const { return m_boxes; }

private:
    void Parse();
    void DrawLayout();
    std::vector<char> m_source;
    YGNodeRef m_root = nullptr;
    std::string m_error = "ok";
    bool m_needsParse = true;
    bool m_sized = false;
    std::vector<ImVec4> m_boxes;
};

extern QBTextureView* pTextureView;
extern QBTextureGroupWindow* pTextureGroupView;
extern QBFlexPanelWindow* pFlexPanelView;
