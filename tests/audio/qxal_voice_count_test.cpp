// Changing the voice count remakes every voice: a play queue's reserved
// voice and a sync group's track voices must not outlive it. The queue's
// pieces come back as shut-down events (so the game's buffers are let go)
// and the queue plays on a new voice; the group is stopped and plays again.
// Run under the address sanitizer, a stale voice anywhere is a failure.
#include <cstdint>
#include <vector>

#include "QxalFixture.h"
#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/AudioQueues.h"
#include "audio/qxal/SyncGroupApi.h"

using namespace qxal;
using namespace qxaltest;

namespace {

struct QueueEventRow {
    int32_t queue, buffer;
    int shutdown;
    bool operator==(const QueueEventRow&) const = default;
};

class QxalVoiceCount : public QxalFixture {
protected:
    std::vector<QueueEventRow> TakeEvents()
    {
        int32_t count = -1;
        EXPECT_EQ(QXAL_QueueGetNumEvents(&count), 0);
        std::vector<QXAL_QueueEvent> events(static_cast<size_t>(count) + 1);
        EXPECT_EQ(QXAL_QueueGetEvents(events.data()), 0);
        std::vector<QueueEventRow> rows;
        for (int32_t i = 0; i < count; ++i) rows.push_back({events[i].queueId, events[i].bufferId, events[i].shutdown});
        return rows;
    }
    static size_t LiveBufferSounds()
    {
        size_t n = 0;
        for (const cAudio_Sound* s : Qxal().bufferSounds) n += s != nullptr;
        return n;
    }
    static bool GroupPlaying(int32_t group)
    {
        uint8_t playing = 9;
        EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), 0);
        return playing == 1;
    }
    // One piece of 16-bit mono at 48 kHz, 4,800 frames (0.1 s).
    int32_t Enqueue(int32_t queue, int32_t bufferId)
    {
        int32_t voice = -1;
        EXPECT_EQ(QXAL_QueueBuffer(queue, m_piece.data(), bufferId, 0, static_cast<int32_t>(m_piece.size() * 2), &voice),
                  0);
        return voice;
    }

    std::vector<int16_t> m_piece = std::vector<int16_t>(4800, 2000);
};

TEST_F(QxalVoiceCount, QueuesAndSyncGroupsLetGoOfTheOldVoices)
{
    Group("audiogroup_default");
    const int32_t tone = ConstantSound("tone", 1000, 4800, 0);
    Init();

    int32_t queue = -1;
    ASSERT_EQ(QXAL_QueueCreate(2, 48000, 0, true, &queue), 0);
    const int32_t queueVoice = Enqueue(queue, 11);
    ASSERT_GT(queueVoice, 0);
    EXPECT_EQ(Enqueue(queue, 12), queueVoice);
    ASSERT_GT(Play(queue), 0);

    int32_t group = -1, track = -1;
    ASSERT_EQ(QXAL_SyncGroupCreate(true, &group), 0);
    ASSERT_EQ(QXAL_SyncGroupAddSound(group, tone, &track), 0);
    ASSERT_EQ(QXAL_SyncGroupPlay(group), 0);
    ASSERT_TRUE(GroupPlaying(group));
    Render(800);
    Tick();
    EXPECT_TRUE(TakeEvents().empty()) << "the first piece is still playing";

    ASSERT_EQ(QXAL_EngineSetNumVoices(64), QXAL_OK);
    // Both pieces came back at once, as a free of the queue hands them back.
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 11, 1}, {queue, 12, 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
    EXPECT_FALSE(GroupPlaying(group));
    float position = -1.0f;
    EXPECT_EQ(QXAL_SyncGroupGetPlaybackPosition(group, &position), 0);
    EXPECT_EQ(position, 0.0f);
    for (int i = 0; i < 3; ++i) {
        Render(1600);
        Tick();
    }
    EXPECT_FALSE(GroupPlaying(group));
    EXPECT_TRUE(TakeEvents().empty()) << "each piece is reported once";

    // The queue takes a new voice and plays its next piece to the end.
    const int32_t newVoice = Enqueue(queue, 13);
    ASSERT_GT(newVoice, 0);
    EXPECT_NE(newVoice, queueVoice);
    ASSERT_GT(Play(queue), 0);
    Render(4800 + 1600);
    Tick();
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 13, 0}}));

    // The group plays again on voices of the new set.
    ASSERT_EQ(QXAL_SyncGroupPlay(group), 0);
    EXPECT_TRUE(GroupPlaying(group));
    const std::vector<float> out = Render(1600);
    EXPECT_NEAR(out[2 * 100], 1000 / 32768.0 * 0.70710678118654752, 1e-6) << "the group is heard";

    // Freeing the queue after the change hands back only what it holds.
    EXPECT_GT(Enqueue(queue, 14), 0);
    ASSERT_EQ(QXAL_QueueFree(queue), 0);
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 14, 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
    ASSERT_EQ(QXAL_SyncGroupFree(group), 0);
}

}  // namespace
