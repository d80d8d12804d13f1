// The start conditions that both local backends share: without manual start
// and without player preferences the first poll reports the game running;
// with either, that waits for StartGame, which with preferences in turn
// waits for preferences, which are refused once the game runs.
#pragma once

#include <cstdint>

#include "net/rollback/Session.h"

namespace RollbackLib {

class LocalStart {
public:
    LocalStart(SessionListener* listener, bool manualStart, bool usePlayerPrefs)
        : m_listener(listener), m_manualStart(manualStart), m_usePlayerPrefs(usePlayerPrefs) {}

    // Raises the running event once the conditions hold.
    void Poll();
    int32_t StartGame();
    int32_t SetPlayerPrefs(const void* bytes, int length, int player);
    bool running() const { return m_running; }

private:
    SessionListener* m_listener;
    bool m_running = false;
    bool m_manualStart;
    bool m_usePlayerPrefs;
    bool m_prefsSet = false;
    bool m_gameStarted = false;
};

} // namespace RollbackLib
