// The overlay's "DebugView" window: one Dear ImGui window per debug view
// that game code built (debug/DebugViews.h), with its sections and their
// controls, which read and write the game's variables through their debug
// references.
#pragma once

#include "debug/overlay/OverlayWindow.h"

class QBDebugViewWindow final : public QBOverlayWindow {
public:
    QBDebugViewWindow();
    // Every view in list order; it opens no window of its own, so the
    // background alpha PreDraw set applies to the first visible view.
    void Draw() override;
};

extern QBDebugViewWindow* pDebugView;
