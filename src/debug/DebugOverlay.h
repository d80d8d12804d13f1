// Settings of the on-screen debug overlay that game code changes. Which
// windows are open and which collapsed are the run switches' overlay masks
// (core/RunSwitches.h), which "-debug" also sets.
#pragma once

#include <cstdint>

constexpr unsigned kOverlayWhole = 1u << 30;      // the overlay as a whole
constexpr unsigned kOverlayFrameRate = 1u << 1;   // the frame-rate window
constexpr unsigned kOverlayLog = 1u << 2;         // the log window

struct DebugOverlaySettings {
    float scale = 1.0f;   // 0.5 to 4
    float alpha = 0.8f;   // background alpha, 0 to 1
    bool gamepadNavigation = true;
    int32_t gamepadIndex = -1;  // -1: the first connected gamepad
};
extern DebugOverlaySettings g_DebugOverlay;

// Back to the settings a game starts with.
void DebugOverlay_Reset();
