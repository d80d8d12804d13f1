/*
 * Holds back the running event until the start conditions are met, and then raises it from the
 * next poll, not from StartGame itself.
 */
#include "net/rollback/LocalStart.h"

namespace RollbackLib {

void LocalStart::Poll()
{
    if (m_running) return;
    if ((m_manualStart || m_usePlayerPrefs) && !m_gameStarted) return;
    Event event;
    event.type = RB_EV_RUNNING;
    m_listener->on_event(event);
    m_running = true;
}

int32_t LocalStart::StartGame()
{
    if (m_usePlayerPrefs && !m_prefsSet) return RB_INVALID_REQUEST;
    m_gameStarted = true;
    return RB_OK;
}

int32_t LocalStart::SetPlayerPrefs(const void* bytes, int length, int player)
{
    if (!m_usePlayerPrefs || m_running) return RB_INVALID_REQUEST;
    // This bound keeps the copy inside the event's payload: 800 bytes pass, 801 are refused.
    if (length > kMaxPlayerPrefsBytes) return RB_PREFS_TOO_LONG;
    if (length < 0 || (length > 0 && !bytes)) return RB_INVALID_REQUEST;
    RaisePrefsEvent(m_listener, player, bytes, length);
    m_prefsSet = true;
    return RB_OK;
}

} // namespace RollbackLib
