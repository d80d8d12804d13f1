/*
 * Records each frame's timing markers and shows them in two ways: as coloured blocks in the title
 * bar and as a plot of the last seconds. Draw copies the markers into spans and adds them to the
 * histories before the window opens, so the plot includes the current frame. DrawTimelineBar reads
 * the markers directly and also runs for a collapsed window, while DrawPlot takes its values from
 * the histories and needs the window expanded.
 */
#include "debug/overlay/FpsWindow.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "debug/GraphicsPerf.h"
#include "gfx/Texture.h"
#include "gfx/VertexBatch.h"

QBFpsWindow* pFPS = nullptr;

namespace fps_window {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The y value at a time, from the history's points (0 before the first).
float ValueAt(const PlotHistory& history, float time)
{
    // The low start lets the first point at or before the time win. The result is a step, not an
    // interpolation: points (1, 5) and (2, 7) give 5 at time 1.9. All points are scanned, so their
    // order does not matter.
    float value = 0, latest = -1e30f;
    const int32_t n = history.Size();
    for (int32_t i = 0; i < n; ++i) {
        const float x = history.Xs()[2 * i];
        if (x <= time && x > latest) {
            latest = x;
            value = history.Ys()[2 * i];
        }
    }
    return value;
}

} // namespace
} // namespace fps_window

QBFpsWindow::QBFpsWindow() : QBOverlayWindow("FPS", 2) {}

void QBFpsWindow::Draw()
{
    // The skipped frames are not added to the histories either.
    if (m_startupCountdown > 0) {
        --m_startupCountdown;
        return;
    }
    const int count = GraphicsPerf::WholeFrameMarkerCount();
    const PerfMarker* markers = GraphicsPerf::WholeFrameMarkers();
    m_spans.resize(size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k) m_spans[size_t(k)] = {int64_t(markers[k].start), int64_t(markers[k].end)};
    m_histories.AddFrame(ImGui::GetIO().DeltaTime, m_spans.data(), count);

    if (!m_sized) {
        // Dear ImGui 1.86 takes no "keep this axis" size: the height fits the
        // controls and the graph.
        ImGui::SetNextWindowSize(ImVec2(0.8f * ImGui::GetIO().DisplaySize.x, 270));
        m_sized = true;
    }
    char title[160];
    // Dear ImGui makes the window's id from what follows "###" alone, so the changing numbers do
    // not make a new window each frame.
    snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", numTextureSwaps, numVertexBatches,
             int(GraphicsPerf::RealFrameRate()), name);
    const bool expanded = ImGui::Begin(title, &open);
    DrawTimelineBar(title);
    if (expanded && !ImGui::IsWindowCollapsed()) {
        ImGui::BeginGroup();
        ImGui::Checkbox("Stacked", &m_stacked);
        ImGui::SameLine();
        ImGui::TextUnformatted("       ");
        ImGui::SameLine();
        ImGui::SliderFloat("History", &m_historyLength, 1, 30, "%.1f s");
        ImGui::EndGroup();
        DrawPlot();
    }
    SyncCollapsed();
    ImGui::End();
}

// The bar sits in the title bar right of the title's text: it is clipped to
// the whole window, not to the window's content.
void QBFpsWindow::DrawTimelineBar(const char* title)
{
    const int count = GraphicsPerf::WholeFrameMarkerCount();
    const PerfMarker* markers = GraphicsPerf::WholeFrameMarkers();
    if (count < 1) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetWindowPos();
    const float windowWidth = ImGui::GetWindowWidth();
    const float top = pos.y + ImGui::GetStyle().FramePadding.y;
    const float height = ImGui::GetTextLineHeight();
    const ImVec2 titleSize = ImGui::CalcTextSize(title, nullptr, true);
    // Rounds up past the title to a multiple of 75, so the bar does not shift with each digit:
    // widths 300 and 310 both give 375.
    const int m = (int(titleSize.x) + 75) / 75 * 75;
    const float x0 = float(int(pos.x + float(m)));
    // The pixels that stand for one budget; 75 stay free at the right. A window 800 wide with m at
    // 375 leaves 350.
    const float u = float(int(windowWidth - 75 - float(m)));
    if (u <= 0) return;
    const double frameStart = double(markers[0].start);
    const double budget = GraphicsPerf::ms_Resolution;
    list->PushClipRect(pos, ImVec2(pos.x + windowWidth, pos.y + ImGui::GetWindowHeight()), false);
    // Marker 0 only gives the zero point. A marker that starts half a budget later begins at u /
    // 2, and one past the budget runs on until the window's edge clips it.
    for (int k = 1; k < count; ++k) {
        const PerfMarker& marker = markers[k];
        const float left = x0 + float((double(marker.start) - frameStart) / budget * u);
        const float right = x0 + float((double(marker.end) - frameStart) / budget * u);
        list->AddRectFilled(ImVec2(left, top), ImVec2(right, top + height), marker.colour);
    }
    const int quarter = int(u) / 4;
    for (int j = 0; j <= 4; ++j) {
        const float x = x0 + float(j * quarter);
        list->AddLine(ImVec2(x, top), ImVec2(x, top + height), fps_window::kWhite, 1.0f);
    }
    list->PopClipRect();
}

// Dear ImGui's line plots take evenly spaced values: the histories are
// sampled over the shown span of time, one value a pixel column.
void QBFpsWindow::DrawPlot()
{
    const auto& histories = m_histories.Histories();
    if (histories.empty()) return;
    const float elapsed = m_histories.Elapsed();
    const float yMax = float(m_histories.YMaximum() > 0 ? m_histories.YMaximum() : 1.0 / 30.0);
    // The lower limit keeps columns - 1 above zero; the upper one bounds the work, as each column
    // scans a whole history.
    const int columns = std::clamp(int(ImGui::GetContentRegionAvail().x), 16, 2000);
    std::vector<float>& values = m_values;
    values.resize(size_t(columns));
    auto sample = [&](const PlotHistory& history) {
        for (int c = 0; c < columns; ++c) {
            // With 12 seconds elapsed and 10 shown, the columns run from time 2 to 12.
            const float t = elapsed - m_historyLength + m_historyLength * float(c) / float(columns - 1);
            values[size_t(c)] = fps_window::ValueAt(history, t);
        }
    };
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.2f, 0.2f, 0.2f, GraphicsPerf::ms_debugAlpha));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    sample(histories[0]);
    ImGui::PlotLines("##Scrolling", values.data(), columns, 0, "FrameTime", 0.0f, yMax,
                     ImVec2(ImGui::GetContentRegionAvail().x, 200));
    if (m_stacked && histories.size() > 1) {
        // Each marker's running sum as a line over the same frame.
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 size = ImGui::GetItemRectSize();
        for (size_t k = 1; k < histories.size(); ++k) {
            // Overwrites the values of the plot above, which PlotLines has already turned into
            // vertices.
            sample(histories[k]);
            // History k takes the colour of marker k, so both must keep the same order.
            const uint32_t colour = GraphicsPerf::WholeFrameMarkers()[k].colour;
            for (int c = 1; c < columns; ++c) {
                auto at = [&](int i) {
                    return ImVec2(origin.x + size.x * float(i) / float(columns - 1),
                                  origin.y + size.y * (1.0f - std::min(values[size_t(i)] / yMax, 1.0f)));
                };
                list->AddLine(at(c - 1), at(c), colour, 1.0f);
            }
        }
    }
    ImGui::PopStyleColor();
}
