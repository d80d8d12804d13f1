/*
 * Keeps the joined controllers packed at the front of a fixed array, in joining order. Pause
 * presses take a separate path: Controllers_InstallPause fixes a player index, Controllers_Pause
 * raises that index's flag, and Controllers_TakePause reads and clears it. Pointers from
 * Controllers_At and Controllers_Find name a place in the array, so after a disconnect they may
 * show another controller.
 */
#include "platform/GamepadControllers.h"

#include <cstring>

namespace {

SystemController g_controllers[kMaxControllers];
int g_controllerCount = 0;
// Pause presses by player index (the list position a controller had when
// its handler was installed).
int g_playerIndex[kMaxControllers];
bool g_pausePressed[kMaxControllers];

void CopyName(char* to, size_t size, const char* from)
{
    std::strncpy(to, from ? from : "", size - 1);
    // strncpy writes no terminator when the source fills the space; a 128 byte field keeps at most
    // 127 characters.
    to[size - 1] = '\0';
}

} // namespace

int Controllers_Count() { return g_controllerCount; }

SystemController* Controllers_At(int position)
{
    return position >= 0 && position < g_controllerCount ? &g_controllers[position] : nullptr;
}

SystemController* Controllers_Find(int64_t id)
{
    for (int i = 0; i < g_controllerCount; ++i)
        if (g_controllers[i].id == id) return &g_controllers[i];
    return nullptr;
}

bool Controllers_Connect(int64_t id, ControllerKind kind, const char* description, const char* guid)
{
    // Negative ids are refused because -1 marks an unused entry.
    if (id < 0 || g_controllerCount >= kMaxControllers || Controllers_Find(id)) return false;
    SystemController& c = g_controllers[g_controllerCount];
    c = SystemController{};
    c.id = id;
    c.kind = kind;
    CopyName(c.description, sizeof c.description, description);
    CopyName(c.guid, sizeof c.guid, guid);
    g_playerIndex[g_controllerCount] = -1;
    ++g_controllerCount;
    return true;
}

void Controllers_Disconnect(int64_t id)
{
    for (int i = 0; i < g_controllerCount; ++i) {
        if (g_controllers[i].id != id) continue;
        // Later controllers move down one place but keep their player index: the one installed at
        // position 2 sits at 1 and still reports as player 2.
        for (int j = i + 1; j < g_controllerCount; ++j) {
            g_controllers[j - 1] = g_controllers[j];
            g_playerIndex[j - 1] = g_playerIndex[j];
        }
        --g_controllerCount;
        g_controllers[g_controllerCount] = SystemController{};
        return;
    }
}

void Controllers_Clear()
{
    for (SystemController& c : g_controllers) c = SystemController{};
    g_controllerCount = 0;
    std::memset(g_pausePressed, 0, sizeof g_pausePressed);
}

void Controllers_Pause(int64_t id)
{
    for (int i = 0; i < g_controllerCount; ++i) {
        const SystemController& c = g_controllers[i];
        if (c.id != id || !c.pauseHandler) continue;
        const int player = g_playerIndex[i];
        // A flag, not a count: two presses before the next Controllers_TakePause read as one.
        if (player >= 0 && player < kMaxControllers) g_pausePressed[player] = true;
    }
}

bool Controllers_TakePause(int playerIndex)
{
    if (playerIndex < 0 || playerIndex >= kMaxControllers) return false;
    const bool held = g_pausePressed[playerIndex];
    g_pausePressed[playerIndex] = false;
    return held;
}

// Installs the pause handler with its player index (once per controller).
void Controllers_InstallPause(int position)
{
    if (position < 0 || position >= g_controllerCount || g_controllers[position].pauseHandler) return;
    g_controllers[position].pauseHandler = true;
    g_playerIndex[position] = position;
}
