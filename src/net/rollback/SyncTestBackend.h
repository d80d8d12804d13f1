// Every player on one device, every frame simulated twice: after a frame
// the backend loads an earlier saved state, has the game run the frames
// since then again with the same inputs, and compares each re-run state's
// checksum with the one saved the first time.
#pragma once

#include <vector>

#include "net/rollback/GameInput.h"
#include "net/rollback/LocalStart.h"
#include "net/rollback/Session.h"
#include "net/rollback/Sync.h"

namespace RollbackLib {

class SyncTestBackend : public SessionBackend {
public:
    // checkDistance: frames between the state loaded and the newest frame
    // (1: every frame loads the one before it and runs it again; 0: nothing
    // is run again, the reference run a test compares with).
    SyncTestBackend(SessionListener* listener, const char* gameName, int players, int inputSize, bool manualStart,
                    bool usePlayerPrefs, int checkDistance = 1);

    int32_t DoPoll() override;
    int32_t AddPlayer(Player& player, int32_t& handle) override;
    int32_t AddLocalInput(int32_t handle, const void* bytes, int size) override;
    int32_t SyncInput(void* bytes, int size, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t UseRandomInput(bool on) override;
    int32_t SyncOnFrame(bool) override;
    int32_t StartGame() override;
    int32_t SendChatMsg(const char* text, int receiver) override;
    int32_t SetPlayerPrefs(const void* bytes, int length) override;
    int32_t SetPlayerPrefs(const void* bytes, int length, int player) override;
    int32_t GetLastConfirmedFrame() override;

    // Frames whose re-run checksum differed from the first run's.
    int32_t mismatches() const { return m_mismatches; }
    const Sync& sync() const { return m_sync; }

    static constexpr int kMaxCheckDistance = 8;

private:
    struct SavedInfo {
        int32_t frame = 0;
        uint32_t checksum = 0;
        std::vector<uint8_t> state;
        std::vector<GameInput> inputs;
    };

    void Verify(int32_t newFrame);

    SessionListener* m_listener;
    Sync m_sync;
    int32_t m_numPlayers;
    int32_t m_inputSize;
    int32_t m_checkDistance;
    int32_t m_lastVerified = 0;
    int32_t m_syncMark = -1;
    bool m_rollingBack = false;
    bool m_randomInput = true;
    LocalStart m_start;
    std::vector<GameInput> m_currentInputs;
    std::vector<GameInput> m_lastInputs;
    // The frames after the last verified one, oldest first, as first run.
    std::vector<SavedInfo> m_pending;
    // While rolling back: the frame being run again.
    const SavedInfo* m_replaying = nullptr;
    int32_t m_mismatches = 0;
};

} // namespace RollbackLib
