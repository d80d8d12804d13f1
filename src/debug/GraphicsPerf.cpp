#include "debug/GraphicsPerf.h"

#include <climits>

#include "core/RunGlobals.h"
#include "core/Timing.h"

unsigned GraphicsPerf::ms_DisplayFlags = 0;
unsigned GraphicsPerf::ms_MinimisedFlags = 0;
float GraphicsPerf::ms_frameScale = 1.0f;
float GraphicsPerf::ms_debugAlpha = 0.8f;
bool GraphicsPerf::ms_debugGamepadEnable = true;
int32_t GraphicsPerf::ms_debugGamepadIndex = -1;
uint64_t GraphicsPerf::ms_Time = 0;
float GraphicsPerf::ms_Resolution = 66666.664f;
uint64_t GraphicsPerf::ms_TimingOverflow = 0;
int32_t GraphicsPerf::ms_frameCount = 0;
int32_t GraphicsPerf::ms_minFPS = INT_MAX;
int32_t GraphicsPerf::ms_maxFPS = INT_MIN;
int32_t GraphicsPerf::ms_avgFPS = 30;

namespace {

const OverlayHooks* g_hooks = nullptr;
// A Dear ImGui frame stays open, undrawn, while the overlay is hidden: the
// hidden overlay's frame then costs this one test.
bool g_imguiFrameOpen = false;
bool g_beginPerf = false;
int g_currentBlock = 0;
int g_depth = 0;
PerfMarker g_markers[GraphicsPerf::kMaxMarkers];
PerfMarker* g_stack[GraphicsPerf::kMaxMarkers];
float g_curRoomFPS = 0.0f;
// The stages of the frame loop that closed before the scene began: the
// scene's BeginFrame starts the records again, so they are kept here for
// the whole frame's view. A frame loop has one such stage (the wait); a
// few more are kept, the latest.
constexpr int kMaxCarried = 8;
PerfMarker g_carried[kMaxCarried];
int g_carriedCount = 0;
PerfMarker g_whole[kMaxCarried + GraphicsPerf::kMaxMarkers];
int g_wholeCount = 0;

uint64_t PerfClock() { return uint64_t(Timing_Time()); }

// A frame shorter than the clock's tick counts as one microsecond.
uint64_t TotalDuration() { return g_markers[0].end > g_markers[0].start ? g_markers[0].end - g_markers[0].start : 1; }

bool IsOpen(const PerfMarker* m)
{
    for (int i = 0; i < g_depth; ++i)
        if (g_stack[i] == m) return true;
    return false;
}

// Before the records start again: the closed markers of the frame that a
// stage's marker opened, the latest kMaxCarried of them.
void CarryClosedMarkers()
{
    g_carriedCount = 0;
    if (!g_beginPerf) return;
    for (int k = 1; k < g_currentBlock; ++k) {
        if (IsOpen(&g_markers[k])) continue;
        if (g_carriedCount == kMaxCarried) {
            for (int i = 1; i < kMaxCarried; ++i) g_carried[i - 1] = g_carried[i];
            --g_carriedCount;
        }
        g_carried[g_carriedCount++] = g_markers[k];
    }
}

void MakeWholeFrame()
{
    g_wholeCount = 0;
    PerfMarker total = g_markers[0];
    if (g_carriedCount > 0 && g_carried[0].start < total.start) total.start = g_carried[0].start;
    g_whole[g_wholeCount++] = total;
    for (int i = 0; i < g_carriedCount; ++i) g_whole[g_wholeCount++] = g_carried[i];
    for (int k = 1; k < g_currentBlock; ++k) g_whole[g_wholeCount++] = g_markers[k];
    g_carriedCount = 0;
}

} // namespace

void GraphicsPerf_Attach(const OverlayHooks* hooks)
{
    g_hooks = hooks;
    g_imguiFrameOpen = false;
}

void GraphicsPerf::Init()
{
    ms_Resolution = 66666.664f;
    g_depth = 0;
    g_beginPerf = false;
    g_carriedCount = 0;
    g_wholeCount = 0;
}

void GraphicsPerf::BeginFrame()
{
    CarryClosedMarkers();
    g_depth = 0;
    g_beginPerf = true;
    ms_Time = PerfClock();
    g_currentBlock = 0;
    if (!g_imguiFrameOpen && g_hooks) g_imguiFrameOpen = g_hooks->beginFrame();
    Push(0xFF000080, "Total");
}

void GraphicsPerf::Push(uint32_t colour, const char* name)
{
    if (!g_beginPerf) BeginFrame();
    // A marker past the frame's records is dropped; its Pop then closes an
    // outer marker early.
    if (g_currentBlock >= kMaxMarkers) return;
    PerfMarker& m = g_markers[g_currentBlock++];
    g_stack[g_depth++] = &m;
    m.start = PerfClock();
    m.end = m.start;
    m.colour = colour;
    m.name = name;
}

void GraphicsPerf::Pop()
{
    if (g_depth < 1) return;
    g_stack[--g_depth]->end = PerfClock();
}

void GraphicsPerf::EndFrame()
{
    if (!g_beginPerf) BeginFrame();
    if (g_depth > 0) g_stack[g_depth - 1]->end = PerfClock();
    g_depth = 0;
    // The whole frame is "Total", whichever markers were left open.
    g_markers[0].end = PerfClock();
    MakeWholeFrame();

    const uint64_t withFlip = TotalDuration() + ms_TimingOverflow;
    const int32_t fps = int32_t(1000000 / (withFlip > 0 ? withFlip : 1));
    if (ms_frameCount > 100) {
        if (fps < ms_minFPS) ms_minFPS = fps;
        if (fps > ms_maxFPS) ms_maxFPS = fps;
        ms_avgFPS = int32_t((int64_t(fps) + ms_avgFPS) / 2);
    }
    ++ms_frameCount;

    if (g_hooks && Shown() && g_AutomaticDraw) {
        g_hooks->draw();
        g_imguiFrameOpen = false;
    }

    g_curRoomFPS = 1000000.0f / float(TotalDuration());
    g_beginPerf = false;
}

bool GraphicsPerf::IsMouseOverDebugOverlay() { return g_hooks && Shown() && g_hooks->wantsMouse(); }
void GraphicsPerf::BeginDebugDraw()
{
    if (g_hooks) g_hooks->beginDebugDraw();
}
void GraphicsPerf::EndDebugDraw()
{
    if (g_hooks) g_hooks->endDebugDraw();
}

bool GraphicsPerf::IsKeyboardDebugOverlay() { return g_hooks && Shown() && g_hooks->wantsKeyboard(); }

const PerfMarker* GraphicsPerf::Markers() { return g_markers; }
int GraphicsPerf::MarkerCount() { return g_currentBlock; }
const PerfMarker* GraphicsPerf::WholeFrameMarkers() { return g_whole; }
int GraphicsPerf::WholeFrameMarkerCount() { return g_wholeCount; }
float GraphicsPerf::RealFrameRate() { return g_curRoomFPS; }

void GraphicsPerf::ResetSettings()
{
    ms_frameScale = 1.0f;
    ms_debugAlpha = 0.8f;
    ms_debugGamepadEnable = true;
    ms_debugGamepadIndex = -1;
}
