// The system's game controllers as the back end sees them: a short table the
// platform back end fills (the window back end from SDL's game controllers,
// the headless host from scripted events) and the gamepad slots read every
// frame. Each controller has the fixed layout of 26 buttons and 4 axes that
// the slots use (Gamepads.h).
#pragma once

#include <cstdint>

constexpr int kControllerButtons = 26;
constexpr int kControllerAxes = 4;
constexpr int kMaxControllers = 16;

// What kind of pad a controller is.
enum class ControllerKind : int32_t { Unrecognised = 0, Standard = 1, Extended = 2 };

struct SystemController {
    int64_t id = -1;  // the back end's own number for it; -1: entry unused
    ControllerKind kind = ControllerKind::Extended;
    char description[128] = {};
    char guid[40] = {};  // empty when the back end has none
    float buttons[kControllerButtons] = {};
    float axes[kControllerAxes] = {};
    bool pauseHandler = false;  // its pause press is routed to its player index
};

// Controllers in the order they joined; null past the count.
int Controllers_Count();
SystemController* Controllers_At(int position);
SystemController* Controllers_Find(int64_t id);
// Adds one (false when the table is full or the id is taken).
bool Controllers_Connect(int64_t id, ControllerKind kind, const char* description, const char* guid = nullptr);
void Controllers_Disconnect(int64_t id);
void Controllers_Clear();
// A press of a controller's pause button: the pad of its player index reads
// button 6 for one frame.
void Controllers_Pause(int64_t id);
// Gives the controller at that list position its pause handler, with the
// position as its player index, unless it has one.
void Controllers_InstallPause(int position);
// Reads and clears the pause flag of a player index.
bool Controllers_TakePause(int playerIndex);
