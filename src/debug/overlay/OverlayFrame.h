// The Dear ImGui side of the on-screen debug overlay: set-up, the overlay
// frame's menu bar and windows, and what it takes of the input. Start-up
// attaches it to GraphicsPerf (debug/GraphicsPerf.h), which runs it inside
// every graphics frame.
#pragma once

// Attaches the overlay to the graphics frame and to the key events, and
// installs its log hook once Dear ImGui is set up.
void DebugOverlay_Install();
// At game end, before the device's textures go: drops the font texture and
// every key held.
void DebugOverlay_Finalise();

// Dear ImGui's set-up (once; needs a graphics device).
void ImGui_DoInit();
extern bool Imgui_Inited;
extern int Imgui_NewFrameCount;

// Draws the "Views" menu's items; the debug-view window sets it when it is
// made (null: the menu is empty).
extern void (*g_DrawViewsMenuItems)();

// The runtime's own version, shown in the menu bar.
constexpr int kSolvaneVersion[4] = {0, 1, 0, 0};
