/*
 * Draws two live windows, one for the audio mix and its voices, one for memory and the garbage
 * collector. Each Draw reads fresh figures from the engine, keeps what it needs in members, and
 * draws text rows and graphs from them. Both windows share PlotSeries, which pulls its values
 * through a callback, so the callers decide how samples are stored. The memory window also writes
 * collector globals from its buttons.
 */
#include "debug/overlay/WatchWindows.h"

#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/QxalTypes.h"
#include "core/CollectorState.h"
#include "core/MemoryFigures.h"
#include "core/MemoryManager.h"

QBAudioWindow* pAudio = nullptr;
QBMemoryWindow* pGCView = nullptr;

namespace watch_windows {
namespace {

// Text colour of a voice by its state (red in the low byte).
uint32_t StateColour(int32_t state)
{
    // The high byte is alpha, so the default of 0 is fully transparent text; DrawVoices drops
    // states outside 1 to 5 before asking for a colour.
    switch (state) {
    case 1: return 0xFFFF00FFu;
    case 2: return 0xFFFFFFFFu;
    case 3: return 0xFF00FFFFu;
    case 4: return 0xFFFFFF00u;
    case 5: return 0xFF0000FFu;
    default: return 0;
    }
}

// Plots series of equal length in one frame, each in its own colour, with
// Dear ImGui's line plot for the first and lines over it for the others.
template <typename Get>
void PlotSeries(const char* id, int series, int count, float lo, float hi, Get get, std::vector<float>& buffer,
                const char* const* names)
{
    static constexpr uint32_t kColours[] = {0xFF4FC3F7u, 0xFF81C784u, 0xFFFFB74Du, 0xFFE57373u};
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // With no samples one element remains, so PlotLines still gets a valid array and the empty
    // frame can be laid out and measured.
    buffer.resize(size_t(std::max(count, 1)));
    for (int i = 0; i < count; ++i) buffer[size_t(i)] = series > 0 ? get(0, i) : 0;
    ImGui::PlotLines(id, buffer.data(), std::max(count, 1), 0, nullptr, lo, hi,
                     ImVec2(ImGui::GetContentRegionAvail().x, 200));
    const ImVec2 size = ImGui::GetItemRectSize();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // A flat or inverted range would divide by zero or flip the lines, so it counts as 1.
    const float span = hi > lo ? hi - lo : 1;
    // Each further series is a chain of segments scaled to the plot's rectangle. With 5 samples,
    // sample 1 lies a quarter of the way across; with lo 0 and hi 4, a value of 1 lies three
    // quarters of the way down. Needing count above 1 keeps count - 1 from being zero.
    for (int s = 1; s < series && count > 1; ++s)
        for (int i = 1; i < count; ++i) {
            auto at = [&](int j) {
                return ImVec2(origin.x + size.x * float(j) / float(count - 1),
                              origin.y + size.y * (1.0f - std::clamp((get(s, j) - lo) / span, 0.0f, 1.0f)));
            };
            list->AddLine(at(i - 1), at(i), kColours[s % 4], 1.0f);
        }
    // The legend, north-east and horizontal.
    float x = origin.x + size.x - 4;
    // Laid out from the right edge leftwards, so the last name goes first and the names read in
    // series order.
    for (int s = series - 1; s >= 0; --s) {
        x -= ImGui::CalcTextSize(names[s]).x + 8;
        // Series 0 takes the style colour PlotLines drew it with. The others repeat every four:
        // series 5 looks like series 1.
        list->AddText(ImVec2(x, origin.y + 2), s == 0 ? ImGui::GetColorU32(ImGuiCol_PlotLines) : kColours[s % 4],
                      names[s]);
    }
}

} // namespace
} // namespace watch_windows

QBAudioWindow::QBAudioWindow() : QBOverlayWindow("Audio", 16) {}

void QBAudioWindow::Draw()
{
    // Placed on the first draw only; doing it every frame would undo the user's moving and
    // resizing.
    if (!m_placed) {
        ImGui::SetNextWindowPos(ImVec2(20, 40));
        ImGui::SetNextWindowSize(ImVec2(520, 400));
        m_placed = true;
    }
    if (ImGui::Begin("Audio", &open) && !ImGui::IsWindowCollapsed()) {
        ImGui::BeginChild("##Audio");
        DrawMix();
        DrawVoices();
        ImGui::EndChild();
    }
    // Must come before End, while this is still the current window; both calls run even when Begin
    // returns false, because Begin always needs its End.
    SyncCollapsed();
    ImGui::End();
}

void QBAudioWindow::DrawMix()
{
    // With the header closed, debug mode is not switched on from here and no signal is acquired.
    if (!ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (!m_debugModeOn) {
        // The library copies its mix only in debug mode; once on it stays on.
        CheckQXAL(QXAL_EngineSetDebugMode(true));
        m_debugModeOn = true;
    }
    // The axis is the widest range seen so far plus half of it on each side: -0.5 to 0.5 gives -1
    // to 1. A range near zero gets a margin of 0.5 instead. It is worked out before this frame's
    // samples are read, so a new peak widens the axis on the next draw.
    const double range = m_maximum - m_minimum;
    const double e = range > 1e-6 ? range / 2 : 0.5;
    const float lo = float(m_minimum - e), hi = float(m_maximum + e);
    const QXAL_DebugSignal signal = Audio_EngineAcquireDebugSignal();
    const int channels = signal.samples ? signal.channels : 0;
    const int frames = signal.samples ? signal.frames : 0;
    // Samples are interleaved by channel: in stereo, channel 1 of frame 3 is at index 7. Reading a
    // sample also widens the stored range, so the range grows as a side effect of plotting.
    auto sample = [&](int channel, int i) {
        const float v = signal.samples[size_t(channel) + size_t(i) * size_t(channels)];
        m_minimum = std::min(m_minimum, double(v));
        m_maximum = std::max(m_maximum, double(v));
        return v;
    };
    char names[8][16];
    const char* labels[8];
    // names and labels hold eight entries; further channels are neither plotted nor counted in the
    // range.
    const int shown = std::min(channels, 8);
    for (int c = 0; c < shown; ++c) {
        snprintf(names[c], sizeof names[c], "ch%d", c);
        labels[c] = names[c];
    }
    watch_windows::PlotSeries("##MainMix", shown, frames, lo, hi, sample, m_channel, labels);
    // The callback reads signal.samples during PlotSeries, so the release has to wait until the
    // plot is done.
    Audio_EngineReleaseDebugSignal();
    m_lastFrames = frames;
}

void QBAudioWindow::DrawVoices()
{
    int32_t count = 0;
    QXAL_SourceDebugInfo* info = Audio_EngineGetDebugInfo(&count);
    m_rows.clear();
    for (int32_t i = 0; info && i < count; ++i) {
        const QXAL_SourceDebugInfo& v = info[i];
        if (v.state < 1 || v.state > 5) continue;
        m_rows.push_back({v.sourceName, v.bufferName, v.syncSource, v.queuedBuffers, v.gain,
                          v.bufferDebugName ? v.bufferDebugName : "none", v.positionSamples,
                          watch_windows::StateColour(v.state)});
    }
    // The array is this method's to free. The rows are already filled, and freeing it here also
    // covers the early return below.
    if (info) MemoryManager::Free(info);
    // EndTable may be called only when BeginTable returned true.
    if (!ImGui::BeginTable("Sources", 8)) return;
    static constexpr const char* kColumns[] = {"source", "buffer", "syncSource", "numQueued", "gain", "name", "pos"};
    static constexpr float kWidths[] = {45, 45, 70, 65, 40, 100, 80};
    for (int c = 0; c < 7; ++c) ImGui::TableSetupColumn(kColumns[c], ImGuiTableColumnFlags_WidthFixed, kWidths[c]);
    ImGui::TableHeadersRow();
    for (const AudioVoiceRow& row : m_rows) {
        ImGui::TableNextRow();
        // Pushed and popped within the row, so each voice's colour stays off the next one.
        ImGui::PushStyleColor(ImGuiCol_Text, row.colour);
        ImGui::TableNextColumn();
        ImGui::Text("%d", row.voice);
        ImGui::TableNextColumn();
        ImGui::Text("%d", row.buffer);
        ImGui::TableNextColumn();
        ImGui::Text("%d", row.syncGroup);
        ImGui::TableNextColumn();
        ImGui::Text("%d", row.queued);
        ImGui::TableNextColumn();
        ImGui::Text("%d", row.gain);
        ImGui::TableNextColumn();
        ImGui::Text("%-10s", row.name.c_str());
        ImGui::TableNextColumn();
        ImGui::Text("%08x", row.position);
        ImGui::PopStyleColor();
    }
    ImGui::EndTable();
}

QBMemoryWindow::QBMemoryWindow() : QBOverlayWindow("Memory", 512) {}

void QBMemoryWindow::Draw()
{
    // The figures are taken before Begin, so the histories go on growing while the window is
    // collapsed, though not while it is closed, when Draw is not called.
    const int64_t inUse = MemoryManager_LargeBlockFigures().inUse;
    m_shown.used = inUse > 0 ? inUse : 0;
    m_shown.free = int64_t(bucketFreeSize());
    m_histories.AddMemory(double(m_shown.used) / 1048576.0, double(m_shown.free) / 1048576.0);
    m_shown.collector = GC_ReadFigures();
    m_shown.enabled = fDoGC;
    const CollectorFigures& gc = m_shown.collector;
    // Without a usable collection the histories get zeros, which keeps them advancing one entry
    // per draw.
    const bool statistics = gc.collected && gc.generationCollected < 5;
    m_histories.AddObjects(statistics ? int32_t(gc.touched) : 0, statistics ? int32_t(gc.freed) : 0);

    if (!m_sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        m_sized = true;
    }
    if (ImGui::Begin("Memory", &open) && !ImGui::IsWindowCollapsed()) {
        ImGui::Columns(1);
        const char* memoryNames[] = {"alloc", "free"};
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::Columns(2);
            // Each row steps through both columns and so ends back in the first, ready for the
            // next row.
            auto bytesRow = [](const char* label, int64_t bytes) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)bytes, (unsigned long long)bytes,
                            double(bytes) / 1048576.0);
                ImGui::NextColumn();
            };
            bytesRow("Allocated memory", m_shown.used);
            bytesRow("Free memory", m_shown.free);
            // Back to one column, or the graph would get only a column's width.
            ImGui::Columns(1);
            const auto& used = m_histories.Used();
            const auto& freed = m_histories.Free();
            // Starting at 1 keeps the axis from having no height when the values are all zero.
            // freed is indexed by used's size, so the two must stay equally long.
            double hi = 1;
            for (size_t i = 0; i < used.size(); ++i) hi = std::max({hi, used[i], freed[i]});
            watch_windows::PlotSeries(
                "Memory Graph", 2, int(used.size()), 0.0f, float(hi),
                [&](int s, int i) { return float(s == 0 ? used[size_t(i)] : freed[size_t(i)]); }, m_plot, memoryNames);
        }
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            // The button only sets the collector's globals; nothing is collected inside this call.
            if (ImGui::Button("Force Collection")) {
                fForceSingleGC = true;
                GenToCollect = 3;
            }
            ImGui::SameLine();
            if (ImGui::Button("Toggle GC")) fDoGC = !fDoGC;
            ImGui::Columns(2);
            auto row = [](const char* label, const char* format, auto value) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text(format, value);
                ImGui::NextColumn();
            };
            // Reads fDoGC itself rather than m_shown.enabled, which was copied before the button,
            // so a toggle shows at once.
            row("GC Enabled", "%s", fDoGC ? "true" : "false");
            row("Objects Touched", "%d", m_histories.Touched().empty() ? 0 : m_histories.Touched().back());
            row("Objects Collected", "%d", m_histories.Collected().empty() ? 0 : m_histories.Collected().back());
            row("Traversal Time", "%lld", (long long)(statistics ? gc.traversalTime : 0));
            row("Collection Time", "%d", int(gc.threadTime));
            row("GC Frame", "%d", gc.frame);
            row("Generation Collected", "%d", gc.generationCollected);
            for (int g = 0; g < GC_GENERATION_COUNT; ++g) {
                // Room for the 11 characters of the prefix, the longest int and the terminator.
                char label[24];
                snprintf(label, sizeof label, "Generation %d", g);
                row(label, "%d", gc.perGeneration[g]);
            }
            ImGui::Columns(1);
            const auto& touched = m_histories.Touched();
            const auto& collected = m_histories.Collected();
            int32_t hi = 1;
            for (size_t i = 0; i < touched.size(); ++i) hi = std::max({hi, touched[i], collected[i]});
            const char* gcNames[] = {"touched", "collected"};
            // m_plot is reused from the memory graph, which is fine because PlotLines has read it
            // by the time it returns.
            watch_windows::PlotSeries(
                "GC graph", 2, int(touched.size()), 0.0f, float(hi),
                [&](int s, int i) { return float(s == 0 ? touched[size_t(i)] : collected[size_t(i)]); }, m_plot,
                gcNames);
        }
    }
    SyncCollapsed();
    ImGui::End();
    // Runs after both graphs have read the histories, and for a collapsed window too.
    m_histories.FrameDrawn();
}
