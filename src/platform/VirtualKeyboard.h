// The on-screen keyboard: shown and hidden by game code, it tells the game
// of each change of its appearance with a "virtual keyboard status" system
// event holding the part of the keyboard inside the window, in pixels. The
// desktop and headless hosts have no keyboard on the screen: the player's
// own keyboard types, so the keyboard comes and goes outside the window,
// with a height of 0.
#pragma once

#include <cstdint>

// 0 hiding, 1 hidden, 2 showing, 3 visible.
enum VirtualKeyboardState : int32_t { kKeyboardHiding = 0, kKeyboardHidden = 1, kKeyboardShowing = 2, kKeyboardVisible = 3 };

// "hiding", "hidden", "showing", "visible", else "unknown".
const char* VirtualKeyboardStatusName(int32_t status);

// The system keyboard settings a request asks for (UIKit's numbers).
int32_t KeyboardTypeFor(int32_t type);
int32_t ReturnKeyFor(int32_t returnKey);
int32_t CapitalisationFor(int32_t capitalisation);

// Entry points of the keyboard functions; without a game view (no platform
// back end) they do nothing and answer 0.
int VirtualKeyboardToggle(bool show, int32_t type, int32_t returnKey, int32_t capitalisation, bool predictive,
                          const uint32_t* text, int32_t length);
bool VirtualKeyboardStatus();
int VirtualKeyboardHeight();
// The keyboard's text becomes this (game code set keyboard_string).
void VirtualKeyboardSetUIset(const char* text);

// The system's news of the keyboard: it will appear, has appeared, will go,
// has gone, with its frame in window points (y down). The window is wy..wy+wh
// high and scale turns points into pixels.
struct KeyboardFrame {
    double x = 0, y = 0, width = 0, height = 0;
};
void VirtualKeyboard_Notify(int32_t newStatus, const KeyboardFrame& frame, double windowY, double windowHeight,
                            double scale);

int32_t VirtualKeyboard_State();
void VirtualKeyboard_Reset();
