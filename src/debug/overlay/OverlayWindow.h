// The base of every overlay window, and the list the overlay frame drives.
//
// How a window joins the overlay:
//   1. Derive from QBOverlayWindow; give the constructor its menu name (the
//      entry in the "Debug" menu) and its bit in the two mask words
//      (GraphicsPerf::ms_DisplayFlags / ms_MinimisedFlags; never bit 30).
//   2. Override Draw. A window with a Dear ImGui window of its own begins it
//      after PreDraw has set the collapsed state and background alpha, and
//      calls SyncCollapsed() after its content, before ImGui::End().
//   3. Add its maker to kWindowMakers in OverlayWindows.cpp, in list order
//      (FPS, Log, Audio, Memory, Texture Groups, Texture, FlexPanel,
//      DebugView), and, when other code needs it, keep it in its global
//      there (pLog, ...).
// Windows are made on the overlay's first frame and live for the run; the
// overlay calls SyncOpen on all of them, PreDraw/Draw/PostDraw on the open
// ones, and StoreOpen on all of them after Dear ImGui has rendered.
#pragma once

#include <cstdint>

class QBOverlayWindow {
public:
    QBOverlayWindow(const char* name, uint32_t bit);
    QBOverlayWindow(const QBOverlayWindow&) = delete;
    QBOverlayWindow& operator=(const QBOverlayWindow&) = delete;

    // open follows the open mask.
    virtual void SyncOpen();
    // The next Dear ImGui window takes the collapsed mask's state and the
    // overlay's background alpha.
    virtual void PreDraw();
    virtual void Draw() = 0;
    virtual void PostDraw() {}
    // The collapsed mask follows Dear ImGui's current window.
    virtual void SyncCollapsed();
    // The open mask follows open (the menu and close buttons edit open).
    virtual void StoreOpen();

    QBOverlayWindow* next = nullptr;
    char* name;
    bool open = false;
    uint32_t bit;

protected:
    // Windows live for the whole run; the list never deletes one.
    ~QBOverlayWindow();
};

// The overlay's windows in list order; null before the first overlay frame.
extern QBOverlayWindow* pDebugWindows;

// Makes the windows and links them (first overlay frame only).
void OverlayWindows_Create();
