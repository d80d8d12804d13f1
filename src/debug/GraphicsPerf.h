// The frame side of the on-screen debug overlay: each graphics frame opens
// and closes an overlay frame, the frame loop's stages push and pop named,
// coloured timing markers, and the real frame rate is worked out from the
// "Total" marker. Whether the overlay is shown and which of its windows are
// open or collapsed lives only in the two mask words below; start-up
// switches, script functions and the overlay's own windows all write them.
//
// This class sits low so that the graphics layer, the audio front end and
// the script functions can reach it. The Dear ImGui side (debug/overlay)
// lies above every model subsystem and attaches through GraphicsPerf_Attach
// at start-up; until then the overlay frame runs its markers and figures
// and draws nothing.
#pragma once

#include <cstdint>

constexpr unsigned kOverlayWhole = 1u << 30;      // the overlay as a whole
constexpr unsigned kOverlayFrameRate = 1u << 1;   // the frame-time window
constexpr unsigned kOverlayLog = 1u << 2;         // the log window
// The overlay shown at start ("-debug", options.ini): the frame-time window.
constexpr unsigned kOverlayDebug = kOverlayWhole | kOverlayFrameRate;

// One timing marker of a frame; the name is static text, not owned.
struct PerfMarker {
    uint64_t start;
    uint64_t end;
    uint32_t colour;  // red in the low byte
    const char* name;
};

// What the Dear ImGui side hands over. beginFrame opens a Dear ImGui frame
// when none is open and answers whether one is open now; draw draws the overlay (only called while it is shown
// and the game draws); the two wants answer whether Dear ImGui takes the
// mouse or the keyboard; beginDebugDraw sets up 2D drawing in window pixels
// over whatever the game left set, and endDebugDraw puts the game's states
// back.
struct OverlayHooks {
    bool (*beginFrame)();
    void (*draw)();
    bool (*wantsMouse)();
    bool (*wantsKeyboard)();
    void (*beginDebugDraw)();
    void (*endDebugDraw)();
};

class GraphicsPerf {
public:
    static constexpr int kMaxMarkers = 1024;

    static unsigned ms_DisplayFlags;    // open mask: kOverlayWhole, one bit per window
    static unsigned ms_MinimisedFlags;  // collapsed mask, the same window bits
    static float ms_frameScale;         // 0.5 .. 4
    static float ms_debugAlpha;         // window background alpha
    static bool ms_debugGamepadEnable;
    static int32_t ms_debugGamepadIndex;  // -1: the first connected pad
    static uint64_t ms_Time;              // start of the current overlay frame, µs
    static float ms_Resolution;           // frame-time scale of the frame window, µs
    static uint64_t ms_TimingOverflow;    // the last buffer flip's duration, µs
    static int32_t ms_frameCount;
    static int32_t ms_minFPS, ms_maxFPS, ms_avgFPS;

    static void Init();
    static void BeginFrame();
    static void Push(uint32_t colour, const char* name);
    static void Pop();
    static void EndFrame();

    // True while the overlay is attached and shown and Dear ImGui wants the
    // mouse (the keyboard): the frame's mouse (keyboard) stage then leaves
    // the game's events out.
    static bool IsMouseOverDebugOverlay();
    static bool IsKeyboardDebugOverlay();

    // Bracket 2D debug drawing in window pixels (the virtual keys): the
    // matrices, viewport and states the game left are saved, replaced and
    // put back. Without the overlay attached they do nothing.
    static void BeginDebugDraw();
    static void EndDebugDraw();

    static bool Shown() { return (ms_DisplayFlags & kOverlayWhole) != 0; }

    // This frame's markers, record 0 "Total"; valid until the next frame.
    static const PerfMarker* Markers();
    static int MarkerCount();
    // The whole frame as the frame-time window shows it: the stages that
    // closed before the scene began (the wait for the frame's slot), then
    // this frame's markers; record 0 spans them all. Made by EndFrame,
    // valid until the next one.
    static const PerfMarker* WholeFrameMarkers();
    static int WholeFrameMarkerCount();
    // 1,000,000 / the last "Total" marker's duration.
    static float RealFrameRate();

    // Scale, alpha and gamepad settings back to a game's start values.
    static void ResetSettings();
};

// Attaches the Dear ImGui side (null detaches it).
void GraphicsPerf_Attach(const OverlayHooks* hooks);
