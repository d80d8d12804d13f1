/*
 * Keeps a ring of saved game states, filed by frame number, and creates one input queue per
 * player. Init must come first, because saving and loading go through the listener it stores.
 * IncrementFrame counts up and then saves, while LoadFrame hands an old state back and rewinds the
 * counter. The slots own the buffers that the listener fills, and return them to it.
 */
#include "net/rollback/Sync.h"

#include "net/rollback/RollbackPlatform.h"

namespace RollbackLib {

// Two running sums make the result depend on word order as well as content. The upper half comes
// from sum2, the lower from sum1; no bytes at all gives 0xFFFFFFFF.
uint32_t StateChecksum(const uint8_t* bytes, int length)
{
    // Sums kept as unsigned words so that they wrap as the two's complement
    // sums do; the folds shift them as signed words.
    uint32_t sum1 = 0xFFFF;
    uint32_t sum2 = 0xFFFF;
    int words = length > 1 ? length / 2 : 0;
    const uint8_t* at = bytes;
    while (words > 0) {
        const int block = words > 360 ? 360 : words;
        words -= block;
        for (int i = 0; i < block; ++i, at += 2) {
            const int16_t word = int16_t(uint16_t(at[0] | (at[1] << 8)));
            sum1 += uint32_t(int32_t(word));
            sum2 += sum1;
        }
        // Folding adds the upper half to the lower and so keeps the sums small between blocks:
        // 0x1FFFF becomes 1 + 0xFFFF = 0x10000.
        sum1 = uint32_t(int32_t(sum1) >> 16) + (sum1 & 0xFFFF);
        sum2 = uint32_t(int32_t(sum2) >> 16) + (sum2 & 0xFFFF);
    }
    // An odd last byte is not part of any word, so it is added alone and unsigned.
    if (length > 0 && (length & 1)) {
        sum1 += bytes[length - 1];
        sum2 += sum1;
    }
    return ((sum2 + (sum2 << 16)) & 0xFFFF0000u) | (uint32_t(int32_t(sum1) >> 16) + (sum1 & 0xFFFF));
}

Sync::~Sync()
{
    for (SavedFrame& slot : m_ring) Release(slot);
}

void Sync::Release(SavedFrame& slot)
{
    // Before Init there is no listener, and no slot has been filled either.
    if (m_listener) {
        if (slot.state) m_listener->free_buffer(slot.state);
        if (slot.extra) m_listener->free_buffer(slot.extra);
    }
    slot.state = nullptr;
    slot.extra = nullptr;
}

void Sync::Init(Config& config)
{
    m_config = config;
    m_listener = config.listener;
    m_frameCount = 0;
    CreateQueues(config);
}

bool Sync::CreateQueues(Config& config)
{
    m_queues.clear();
    for (int i = 0; i < config.numPlayers; ++i) {
        auto queue = std::make_unique<InputQueue>(4);
        // Init replaces the constructor's size of 4 with the configured one and gives the queue
        // its player index.
        queue->Init(i, config.inputSize);
        m_queues.push_back(std::move(queue));
    }
    return true;
}

void Sync::SaveCurrentFrame()
{
    SavedFrame& slot = m_ring[m_frameCount % kSavedFrameSlots];
    // The slot may still hold an older frame's buffers, which would leak once the listener
    // overwrites the pointers.
    Release(slot);
    slot.stateLength = 0;
    slot.extraLength = 0;
    slot.frame = m_frameCount;
    m_listener->save_game_state(slot.state, slot.stateLength, slot.extra, slot.extraLength);
    slot.checksum = StateChecksum(slot.state, slot.state ? slot.stateLength : 0);
    Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", slot.frame, slot.stateLength, slot.checksum);
    m_lastSavedFrame = m_frameCount;
}

void Sync::IncrementFrame()
{
    m_frameCount += 1;
    SaveCurrentFrame();
}

void Sync::LoadFrame(int frame)
{
    // A remainder keeps the sign of frame, so adding the slot count turns -1 into the last slot.
    SavedFrame* state = &m_ring[((frame % kSavedFrameSlots) + kSavedFrameSlots) % kSavedFrameSlots];
    // A frame whose slot has since been reused no longer matches, and ends the process.
    ROLLBACK_ASSERT(state->frame == frame, "multiplayer/lib/sync");
    Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, state->stateLength, state->checksum);
    if (!state->state || state->stateLength <= 0)
        AssertionFailed("state->state && state->state_size", "multiplayer/lib/sync", __LINE__);
    m_listener->load_game_state(state->state, state->stateLength, state->extra, state->extraLength);
    // After loading frame 7, the next IncrementFrame saves frame 8 again over its earlier copy.
    m_frameCount = m_lastSavedFrame = state->frame;
}

} // namespace RollbackLib
