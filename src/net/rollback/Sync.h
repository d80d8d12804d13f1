// The library's saved states: a ring of the last 22 frames' states, each
// with its checksum, saved and loaded through the session listener.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/rollback/GameInput.h"
#include "net/rollback/Session.h"

namespace RollbackLib {

constexpr int kSavedFrameSlots = 22;

// The checksum over a state's bytes (a Fletcher-32 variant: signed 16-bit
// little-endian words in blocks of 360, an odd last byte added unsigned).
uint32_t StateChecksum(const uint8_t* bytes, int length);

struct SavedFrame {
    unsigned char* state = nullptr;
    int32_t stateLength = 0;
    unsigned char* extra = nullptr;
    int32_t extraLength = 0;
    int32_t frame = 0;
    uint32_t checksum = 0;
};

struct ConnectStatus;

class Sync {
public:
    struct Config {
        SessionListener* listener = nullptr;
        int32_t predictionFrames = 0;
        int32_t numPlayers = 0;
        int32_t inputSize = 0;
    };

    explicit Sync(ConnectStatus* statuses = nullptr) : m_statuses(statuses) {}
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(Config& config);
    bool CreateQueues(Config& config);
    void SaveCurrentFrame();
    void IncrementFrame();
    void LoadFrame(int frame);

    int GetLastSavedFrame() const { return m_lastSavedFrame % kSavedFrameSlots; }
    const SavedFrame& LastSaved() const { return m_ring[GetLastSavedFrame()]; }
    const SavedFrame& Slot(int index) const { return m_ring[index]; }
    int32_t frameCount() const { return m_frameCount; }
    int32_t lastSavedFrame() const { return m_lastSavedFrame; }

private:
    void Release(SavedFrame& slot);

    SessionListener* m_listener = nullptr;
    SavedFrame m_ring[kSavedFrameSlots];
    int32_t m_lastSavedFrame = -1;
    Config m_config;
    int32_t m_frameCount = 0;
    std::vector<std::unique_ptr<InputQueue>> m_queues;
    ConnectStatus* m_statuses;
};

} // namespace RollbackLib
