/*
 * Forwards each call to the backend that a start function created, and answers RB_NO_BACKEND while
 * there is none. Starting again replaces the backend, and with it the frame count, pending input
 * and start conditions it held. The two event helpers at the end fill an event on the stack and
 * hand it to the listener within the call, so the listener must copy whatever it wants to keep.
 */
#include "net/rollback/Session.h"

#include <cstring>

#include "net/rollback/SinglePlayerBackend.h"
#include "net/rollback/SyncTestBackend.h"

namespace RollbackLib {

void Session::start_singleplayer(SessionListener* listener, bool manualStart, bool usePlayerPrefs)
{
    m_backend = std::make_unique<SinglePlayerBackend>(listener, manualStart, usePlayerPrefs);
}

void Session::start_synctest(SessionListener* listener, const char* gameName, int players, int inputSize,
                             bool manualStart, bool usePlayerPrefs, int checkDistance)
{
    m_backend = std::make_unique<SyncTestBackend>(listener, gameName, players, inputSize, manualStart, usePlayerPrefs,
                                                  checkDistance);
}

int32_t Session::add_player(Player& player, int32_t& handle)
{
    return m_backend ? m_backend->AddPlayer(player, handle) : RB_NO_BACKEND;
}

int32_t Session::set_frame_delay(int frames) { return m_backend ? m_backend->SetFrameDelay(frames) : RB_NO_BACKEND; }

int32_t Session::idle()
{
    if (!m_backend) return RB_NO_BACKEND;
    const int32_t result = m_backend->DoPoll();
    // Statistics are refreshed after the poll, whatever its result; a backend that does not
    // override UpdateStats leaves them as they were.
    m_backend->UpdateStats(m_stats);
    return result;
}

int32_t Session::add_local_input(int32_t handle, const void* bytes, int size)
{
    return m_backend ? m_backend->AddLocalInput(handle, bytes, size) : RB_NO_BACKEND;
}

int32_t Session::synchronize_input(void* bytes, int size, int32_t* disconnectFlags)
{
    return m_backend ? m_backend->SyncInput(bytes, size, disconnectFlags) : RB_NO_BACKEND;
}

int32_t Session::advance_frame() { return m_backend ? m_backend->IncrementFrame() : RB_NO_BACKEND; }
int32_t Session::use_random_input(bool on) { return m_backend ? m_backend->UseRandomInput(on) : RB_NO_BACKEND; }
int32_t Session::sync_on_frame(bool on) { return m_backend ? m_backend->SyncOnFrame(on) : RB_NO_BACKEND; }
// The result is a frame number, not a result code, so a missing backend gives -1; RB_NO_BACKEND
// would read as frame 1.
int32_t Session::get_last_confirmed_frame() { return m_backend ? m_backend->GetLastConfirmedFrame() : -1; }
int32_t Session::start_game() { return m_backend ? m_backend->StartGame() : RB_NO_BACKEND; }

int32_t Session::set_player_prefs(const void* bytes, int length)
{
    return m_backend ? m_backend->SetPlayerPrefs(bytes, length) : RB_NO_BACKEND;
}

int32_t Session::set_player_prefs(const void* bytes, int length, int player)
{
    // A backend that does not override this form answers RB_UNSUPPORTED, even if it accepts
    // preferences without a player number.
    return m_backend ? m_backend->SetPlayerPrefs(bytes, length, player) : RB_NO_BACKEND;
}

int32_t Session::set_extra_network_latency(int milliseconds)
{
    return m_backend ? m_backend->SetExtraNetworkLatency(milliseconds) : RB_NO_BACKEND;
}

bool RaiseChatEvent(SessionListener* listener, const char* text, int receiver)
{
    Event event;
    event.type = RB_EV_CHAT;
    event.player = 0;
    event.value = receiver;
    // At most 127 characters are copied into a zeroed payload, so the text stays terminated even
    // when it is cut. A null text arrives as an empty one.
    if (text) strncpy(reinterpret_cast<char*>(event.payload), text, kMaxChatChars);
    return listener->on_event(event);
}

bool RaisePrefsEvent(SessionListener* listener, int player, const void* bytes, int length)
{
    Event event;
    event.type = RB_EV_PLAYER_PREFS;
    event.player = player;
    event.value = length;
    // The caller must have limited length to the payload size, as LocalStart does. With length 0
    // the pointer is not touched and may be null.
    if (length > 0) memcpy(event.payload, bytes, size_t(length));
    return listener->on_event(event);
}

} // namespace RollbackLib
