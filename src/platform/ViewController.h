// What the game's view answers the system: which way the interface is
// turned and which ways it may turn, the motion sensor behind the tilt
// functions, and the safe area it reports to the game. A desktop window
// does not turn; its interface orientation follows the window's shape
// until the runner forces one the game allows.
#pragma once

// Interface orientations: 1 portrait, 2 portrait upside down, 3 landscape
// right, 4 landscape left.
constexpr int kInterfacePortrait = 1;
constexpr int kInterfaceUpsideDown = 2;
constexpr int kInterfaceLandscapeRight = 3;
constexpr int kInterfaceLandscapeLeft = 4;

int InterfaceOrientation();
// The orientation ForceNewOrientation chose; 0 while none was forced.
int ForcedInterfaceOrientation();
// Turns the interface to an orientation the allowed set holds, when it is
// not in one: landscape left first, then landscape right, portrait, upside
// down.
void ForceNewOrientation();
// Forgets a forced orientation (the view goes with the game).
void ViewController_Reset();
// Whether UIKit-style autorotation to that orientation is allowed.
bool ShouldAutorotateTo(int interfaceOrientation);

// Starts the motion sensor at the first tilt query; until a reading comes
// the tilt is level (0). Units of gravity.
void StartAccelerometerIfNeeded();
float TiltValue(int axis);  // 0 x, 1 y, 2 z

// Tells the game the safe-area insets in pixels ("DisplayLayoutInfo").
void UpdateInsetInfo();
