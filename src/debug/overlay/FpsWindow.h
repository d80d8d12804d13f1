// The overlay's "FPS" window: the frame's timing markers as a bar under the
// title and as scrolling plots (Dear ImGui's own plot widgets draw them).
#pragma once

#include <vector>

#include "debug/OverlayHistories.h"
#include "debug/overlay/OverlayWindow.h"

class QBFpsWindow final : public QBOverlayWindow {
public:
    QBFpsWindow();
    void Draw() override;
    const FrameTimeHistories& Histories() const { return m_histories; }

private:
    void DrawTimelineBar(const char* title);
    void DrawPlot();

    FrameTimeHistories m_histories;
    float m_historyLength = 10;  // seconds shown
    bool m_stacked = false;
    int32_t m_startupCountdown = 5;  // shows on its sixth drawn frame
    bool m_sized = false;
    // Reused each frame: drawing allocates nothing once they have grown.
    std::vector<MarkerSpan> m_spans;
    std::vector<float> m_values;
};

extern QBFpsWindow* pFPS;
