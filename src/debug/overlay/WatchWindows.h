// The overlay's "Audio" window (the final mix plotted, the audio library's
// voices listed) and "Memory" window (heap use plotted, the collector's
// figures, and buttons that steer it). Both sample only while drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CollectorFigures.h"
#include "debug/OverlayHistories.h"
#include "debug/overlay/OverlayWindow.h"

// One row of the voices table as shown.
struct AudioVoiceRow {
    int32_t voice, buffer, syncGroup, queued, gain;
    std::string name;
    uint32_t position;
    uint32_t colour;
};

class QBAudioWindow final : public QBOverlayWindow {
public:
    QBAudioWindow();
    void Draw() override;
    // The rows of the last drawn table.
    const std::vector<AudioVoiceRow>& Rows() const { return m_rows; }

private:
    void DrawMix();
    void DrawVoices();
    bool m_placed = false;
    bool m_debugModeOn = false;
    int32_t m_lastFrames = 0;
    double m_minimum = 0, m_maximum = 0;
    std::vector<AudioVoiceRow> m_rows;
    std::vector<float> m_channel;
};

// The figures of the last drawn frame.
struct MemoryShown {
    int64_t used = 0, free = 0;
    CollectorFigures collector;
    bool enabled = false;
};

class QBMemoryWindow final : public QBOverlayWindow {
public:
    QBMemoryWindow();
    void Draw() override;
    const MemoryShown& Shown() const { return m_shown; }
    const MemoryHistories& Histories() const { return m_histories; }

private:
    MemoryHistories m_histories;
    MemoryShown m_shown;
    bool m_sized = false;
    std::vector<float> m_plot;
};

extern QBAudioWindow* pAudio;
extern QBMemoryWindow* pGCView;
