/*
 * Runs a local session in which finished frames are rolled back and simulated a second time, which
 * shows up game code that is not deterministic. AddLocalInput gathers input bytes, SyncInput hands
 * them to the game and keeps them as the frame's inputs, and IncrementFrame records those inputs
 * with the state and checksum last saved. Once enough frames are recorded, Verify loads the last
 * verified state and calls advance_frame, which is expected to come back through SyncInput and
 * IncrementFrame. m_rollingBack tells these two that the call belongs to a re-run.
 */
#include "net/rollback/SyncTestBackend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "net/rollback/RollbackPlatform.h"

namespace RollbackLib {

SyncTestBackend::SyncTestBackend(SessionListener* listener, const char*, int players, int inputSize,
                                 bool manualStart, bool usePlayerPrefs, int checkDistance)
    : m_listener(listener),
      m_numPlayers(std::max(players, 0)),
      m_inputSize(std::clamp(inputSize, 0, GAMEINPUT_MAX_BYTES)),
      m_checkDistance(std::clamp(checkDistance, 0, kMaxCheckDistance)),
      m_start(listener, manualStart, usePlayerPrefs),
      m_currentInputs(size_t(m_numPlayers)),
      m_lastInputs(size_t(m_numPlayers))
{
    Sync::Config config;
    config.listener = listener;
    config.predictionFrames = 8;
    // Sync gets no players and no input size because inputs are kept here, in m_currentInputs and
    // m_pending.
    config.numPlayers = 0;
    config.inputSize = 0;
    m_sync.Init(config);
}

int32_t SyncTestBackend::DoPoll()
{
    m_start.Poll();
    return RB_OK;
}

int32_t SyncTestBackend::AddPlayer(Player& player, int32_t& handle)
{
    if (player.number < 1 || player.number > m_numPlayers) return RB_PLAYER_OUT_OF_RANGE;
    handle = player.number - 1;
    return RB_OK;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const void* bytes, int size)
{
    if (!m_start.running()) return RB_NOT_RUNNING;
    if (handle < 0 || handle >= m_numPlayers) return RB_PLAYER_OUT_OF_RANGE;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const int count = std::clamp(size, 0, GAMEINPUT_MAX_BYTES);
    // Bits are merged, so several calls for one player in a frame add up: 0x01 and then 0x04 give
    // 0x05.
    for (int i = 0; i < count; ++i) m_currentInputs[size_t(handle)].bits[i] |= in[i];
    return RB_OK;
}

int32_t SyncTestBackend::SyncInput(void* bytes, int size, int32_t* disconnectFlags)
{
    const std::vector<GameInput>* source = &m_currentInputs;
    if (!m_rollingBack) {
        if (m_sync.frameCount() == 0) m_sync.SaveCurrentFrame();
        if (m_randomInput && m_numPlayers >= 2 && m_inputSize >= 1) {
            // Player 0 keeps its real input. The random bytes are drawn only in the first run; a
            // re-run takes the recorded ones.
            for (int p = 1; p < m_numPlayers; ++p)
                for (int i = 0; i < m_inputSize; ++i) m_currentInputs[size_t(p)].bits[i] = uint8_t(rand() & 0xFF);
        }
    } else if (m_replaying) {
        source = &m_replaying->inputs;
    }
    m_lastInputs = *source;
    uint8_t* out = static_cast<uint8_t*>(bytes);
    for (int p = 0; p < m_numPlayers; ++p) {
        const int at = p * m_inputSize;
        // A negative size means no limit. Otherwise output stops at the first player that does not
        // fit: with 4-byte inputs and size 6, only player 0 is written.
        if (size >= 0 && at + m_inputSize > size) break;
        memcpy(out + at, m_lastInputs[size_t(p)].bits, size_t(m_inputSize));
    }
    if (disconnectFlags) *disconnectFlags = 0;
    return RB_OK;
}

int32_t SyncTestBackend::IncrementFrame()
{
    const int32_t oldFrame = m_sync.frameCount();
    m_sync.IncrementFrame();
    // AddLocalInput only sets bits, so without this a released button would stay pressed.
    for (GameInput& input : m_currentInputs) memset(input.bits, 0, sizeof input.bits);
    // A re-run must not go further: Verify is iterating m_pending, and recording here would change
    // it and start another Verify.
    if (m_rollingBack) return RB_OK;

    const int32_t newFrame = m_sync.frameCount();
    const SavedFrame& saved = m_sync.LastSaved();
    SavedInfo info;
    info.frame = newFrame;
    info.inputs = m_lastInputs;
    if (saved.state && saved.stateLength > 0) info.state.assign(saved.state, saved.state + saved.stateLength);
    info.checksum = saved.checksum;
    m_pending.push_back(std::move(info));

    // A mark set at frame 10 covers the steps 10 to 11 and 11 to 12. The initial mark of -1
    // likewise covers the step from frame 0, so checking starts from frame 1.
    if (m_checkDistance == 0 || oldFrame == m_syncMark || oldFrame == m_syncMark + 1) {
        // A room change happened here: frames before it cannot be run again.
        m_lastVerified = newFrame;
        m_pending.clear();
        return RB_OK;
    }
    // With distance 3 and frame 10 verified, frames 11 and 12 are only recorded; 13 then has all
    // three run again.
    if (newFrame - m_lastVerified < m_checkDistance) return RB_OK;
    Verify(newFrame);
    return RB_OK;
}

void SyncTestBackend::Verify(int32_t newFrame)
{
    m_sync.LoadFrame(m_lastVerified);
    m_rollingBack = true;
    bool reported = false;
    for (const SavedInfo& info : m_pending) {
        m_replaying = &info;
        m_listener->advance_frame();
        if (m_sync.frameCount() != info.frame) {
            std::cerr << "Frame number " << m_sync.frameCount() << " does not match saved frame number " << info.frame
                      << "\n";
            // Flushed first so that the message is out even if the process stops at the break.
            std::cerr.flush();
            RollbackPlatform::DebugBreak();
            break;
        }
        const SavedFrame& rerun = m_sync.LastSaved();
        if (rerun.checksum != info.checksum) {
            ++m_mismatches;
            // Only the first differing frame of a run is reported: the ones
            // after it follow from it.
            if (!reported) {
                reported = true;
                std::vector<uint8_t> original = info.state;
                m_listener->log_game_state("state-original.log", original.data(), int(original.size()));
                m_listener->log_game_state("state-rollback.log", rerun.state, rerun.stateLength);
                m_listener->log_game_state_diff(original.data(), int(original.size()), rerun.state,
                                                rerun.stateLength);
                std::cerr << "Checksum for frame " << info.frame << " does not match saved (" << int32_t(rerun.checksum)
                          << " != " << int32_t(info.checksum) << ")\n";
                std::cerr.flush();
                RollbackPlatform::DebugBreak();
            }
        }
    }
    // Cleared before m_pending, whose entries it points into.
    m_replaying = nullptr;
    m_pending.clear();
    // The game now stands at newFrame in the re-run's state, and the next check starts from there.
    m_lastVerified = newFrame;
    m_rollingBack = false;
}

int32_t SyncTestBackend::UseRandomInput(bool on)
{
    m_randomInput = on;
    return RB_OK;
}

int32_t SyncTestBackend::SyncOnFrame(bool)
{
    m_syncMark = m_sync.frameCount();
    return RB_OK;
}

int32_t SyncTestBackend::StartGame() { return m_start.StartGame(); }

int32_t SyncTestBackend::SendChatMsg(const char* text, int receiver)
{
    RaiseChatEvent(m_listener, text, receiver);
    return RB_OK;
}

int32_t SyncTestBackend::SetPlayerPrefs(const void* bytes, int length) { return m_start.SetPlayerPrefs(bytes, length, 0); }

int32_t SyncTestBackend::SetPlayerPrefs(const void* bytes, int length, int player)
{
    return m_start.SetPlayerPrefs(bytes, length, player);
}

int32_t SyncTestBackend::GetLastConfirmedFrame()
{
    // At frame 5 this gives 4 in a normal run and 5 in a re-run; frame 0 gives 0 in both.
    const int32_t frame = m_rollingBack ? m_sync.frameCount() : m_sync.frameCount() - 1;
    return frame < 0 ? 0 : frame;
}

} // namespace RollbackLib
