/*
 * Collects the local player's input for the current frame and returns it unchanged on SyncInput. A
 * frame runs as AddLocalInput, SyncInput, then IncrementFrame, which empties the buffer for the
 * next one. Start-up and preferences are left to LocalStart.
 */
#include "net/rollback/SinglePlayerBackend.h"

#include <algorithm>
#include <cstring>

namespace RollbackLib {

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePlayerPrefs)
    : m_listener(listener), m_start(listener, manualStart, usePlayerPrefs)
{
}

int32_t SinglePlayerBackend::DoPoll()
{
    m_start.Poll();
    return RB_OK;
}

int32_t SinglePlayerBackend::AddPlayer(Player& player, int32_t& handle)
{
    if (player.number != 1) return RB_PLAYER_OUT_OF_RANGE;
    handle = 0;
    return RB_OK;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t, const void* bytes, int size)
{
    if (!m_start.running()) return RB_NOT_RUNNING;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const int count = std::clamp(size, 0, GAMEINPUT_MAX_BYTES);
    // Inputs added within one frame are merged: 0x01 followed by 0x04 reads back as 0x05.
    for (int i = 0; i < count; ++i) m_input[i] |= in[i];
    return RB_OK;
}

int32_t SinglePlayerBackend::SyncInput(void* bytes, int size, int32_t* disconnectFlags)
{
    // Copies at most 30 bytes; when size is larger, the rest of the caller's buffer is left
    // untouched.
    memcpy(bytes, m_input, size_t(std::clamp(size, 0, GAMEINPUT_MAX_BYTES)));
    if (disconnectFlags) *disconnectFlags = 0;
    return RB_OK;
}

int32_t SinglePlayerBackend::IncrementFrame()
{
    m_frame += 1;
    // Without this, the merging in AddLocalInput would carry old bits into later frames.
    memset(m_input, 0, sizeof m_input);
    return RB_OK;
}

int32_t SinglePlayerBackend::StartGame() { return m_start.StartGame(); }

int32_t SinglePlayerBackend::SendChatMsg(const char* text, int receiver)
{
    RaiseChatEvent(m_listener, text, receiver);
    return RB_OK;
}

int32_t SinglePlayerBackend::SetPlayerPrefs(const void* bytes, int length)
{
    return m_start.SetPlayerPrefs(bytes, length, 0);
}

} // namespace RollbackLib
