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

uint64_t PerfClock() { return uint64_t(Timing_Time()); }

// A frame shorter than the clock's tick counts as one microsecond.
uint64_t TotalDuration() { return g_markers[0].end > g_markers[0].start ? g_markers[0].end - g_markers[0].start : 1; }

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
}

void GraphicsPerf::BeginFrame()
{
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
float GraphicsPerf::RealFrameRate() { return g_curRoomFPS; }

void GraphicsPerf::ResetSettings()
{
    ms_frameScale = 1.0f;
    ms_debugAlpha = 0.8f;
    ms_debugGamepadEnable = true;
    ms_debugGamepadIndex = -1;
}
