// Play queues through the library interface: pieces play one after another
// exactly, each finished piece is freed and reported once at the next tick
// in order, freeing a playing queue reports what was still queued as shut
// down, and a queued piece cannot be freed under the queue.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "QxalApiFixture.h"
#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/AudioQueues.h"

using namespace qxal;

namespace {

constexpr double kQueueSpread = 0.70710678118654752;
constexpr int32_t kPieceFrames = 600;

struct QueueEventRow {
    int32_t queue, buffer;
    int shutdown;
    bool operator==(const QueueEventRow&) const = default;
};

class Queues : public qxaltest::QxalApiFixture {
protected:
    void SetUp() override
    {
        QxalApiFixture::SetUp();
        TakeEvents();  // an earlier test's, if any
        // Three pieces of 16-bit mono: piece p's sample i is p * 1000 + i.
        for (int p = 0; p < 3; ++p) {
            auto& piece = m_pieces.emplace_back();
            for (int i = 0; i < kPieceFrames; ++i) piece.push_back(static_cast<int16_t>(p * 1000 + i));
        }
    }
    int32_t QueueOf(bool events)
    {
        int32_t queue = -1;
        EXPECT_EQ(QXAL_QueueCreate(2, 48000, 0, events, &queue), 0);
        return queue;
    }
    int32_t Enqueue(int32_t queue, int p)
    {
        int32_t voice = -1;
        EXPECT_EQ(QXAL_QueueBuffer(queue, m_pieces[p].data(), 11 + p, 0, kPieceFrames * 2, &voice), 0);
        return voice;
    }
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
    size_t LiveBufferSounds() const
    {
        size_t n = 0;
        for (const cAudio_Sound* s : Qxal().bufferSounds) n += s != nullptr;
        return n;
    }
    double Sample(int p, int i) const { return m_pieces[p][i] / 32768.0 * kQueueSpread; }

    std::vector<std::vector<int16_t>> m_pieces;
};

TEST_F(Queues, PiecesPlayInOrderAndEachIsReportedOnce)
{
    log.Take();
    const int32_t queue = QueueOf(true);
    EXPECT_GE(queue, QXAL_QUEUE_BASE);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"5 create queue " + std::to_string(queue) + "\n"});
    const int32_t voice = Enqueue(queue, 0);
    EXPECT_GT(voice, 0);
    EXPECT_EQ(Enqueue(queue, 1), voice) << "one reserved voice for the queue";
    EXPECT_EQ(Enqueue(queue, 2), voice);
    ASSERT_GT(PlayId(queue), 0);

    // The first piece and a third of the second, then one event.
    std::vector<float> out = Render(800, 800);
    Tick();
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 11, 0}}));
    std::vector<float> rest = Render(1600);
    out.insert(out.end(), rest.begin(), rest.end());
    Tick();
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 12, 0}, {queue, 13, 0}}));
    EXPECT_TRUE(TakeEvents().empty()) << "taking the events empties the list";
    EXPECT_EQ(LiveBufferSounds(), 0u) << "every finished piece is freed";

    double worst = 0;
    for (int f = 0; f + 1 < 3 * kPieceFrames; ++f) {
        const double expected = Sample(f / kPieceFrames, f % kPieceFrames);
        worst = std::max({worst, std::fabs(out[2 * f] - expected), std::fabs(out[2 * f + 1] - expected)});
    }
    EXPECT_LT(worst, 1e-6) << "the pieces follow one another sample for sample";
    for (size_t f = 3 * kPieceFrames; f < out.size() / 2; ++f) ASSERT_EQ(out[2 * f], 0.0f);
}

TEST_F(Queues, FreeingAPlayingQueueReportsWhatWasStillQueued)
{
    const int32_t queue = QueueOf(true);
    for (int p = 0; p < 3; ++p) Enqueue(queue, p);
    ASSERT_GT(PlayId(queue), 0);
    Render(700);
    Tick();
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 11, 0}}));

    // A piece still queued is the queue's: it cannot be freed under it.
    int32_t piece = -1;
    for (size_t i = 0; i < Qxal().bufferSounds.size(); ++i)
        if (Qxal().bufferSounds[i]) piece = QXAL_BUFFER_SOUND_BASE + static_cast<int32_t>(i);
    int32_t bufferId = -1;
    ExpectRefusals({{"free a queued piece", [&] { return QXAL_BufferSoundFree(piece, &bufferId); }, 4,
                     "Buffer sound is queued on an audio queue\n"}});

    ASSERT_EQ(QXAL_QueueFree(queue), 0);
    EXPECT_EQ(TakeEvents(), (std::vector<QueueEventRow>{{queue, 12, 1}, {queue, 13, 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
    for (float v : Render(1600)) ASSERT_EQ(v, 0.0f);
    Tick();
    EXPECT_TRUE(TakeEvents().empty()) << "each piece is reported once";
    EXPECT_EQ(QXAL_QueueFree(queue), 5);
}

TEST_F(Queues, FreeingALongQueueHandsBackEveryPiece)
{
    // More pieces than a source's list of finished buffers holds, handed
    // back at once.
    const int32_t queue = QueueOf(true);
    constexpr int kMany = 100;
    std::vector<QueueEventRow> expected;
    for (int p = 0; p < kMany; ++p) {
        int32_t voice = -1;
        ASSERT_EQ(QXAL_QueueBuffer(queue, m_pieces[p % 3].data(), 1000 + p, 0, 64, &voice), 0);
        expected.push_back({queue, 1000 + p, 1});
    }
    ASSERT_EQ(QXAL_QueueFree(queue), 0);
    EXPECT_EQ(TakeEvents(), expected);
    EXPECT_EQ(LiveBufferSounds(), 0u);
}

TEST_F(Queues, RefusalsAndQueuesWithoutEvents)
{
    const int32_t queue = QueueOf(false);
    int32_t voice = -1;
    ExpectRefusals({
        {"buffer on no queue", [&] { return QXAL_QueueBuffer(queue + 1, m_pieces[0].data(), 1, 0, 2, &voice); }, 5,
         "Index did not map to an existing audio queue\n"},
        {"buffer on a buffer sound id",
         [&] { return QXAL_QueueBuffer(QXAL_BUFFER_SOUND_BASE, m_pieces[0].data(), 1, 0, 2, &voice); }, 5,
         "Index did not map to an existing audio queue\n"},
        {"half a sample", [&] { return QXAL_QueueBuffer(queue, m_pieces[0].data(), 1, 0, 3, &voice); }, 1,
         "Failed to create a buffer sound from a given buffer\n"},
        {"null out", [&] { return QXAL_QueueBuffer(queue, m_pieces[0].data(), 1, 0, 2, nullptr); }, 3,
         "A given parameter was nullptr\n"},
        {"free no queue", [&] { return QXAL_QueueFree(queue + 1); }, 5,
         "Index did not map to an existing audio queue\n"},
        {"create null out", [] { return QXAL_QueueCreate(2, 48000, 0, true, nullptr); }, 3,
         "A given parameter was nullptr\n"},
        {"events null out", [] { return QXAL_QueueGetNumEvents(nullptr); }, 3, "A given parameter was nullptr\n"},
    });
    EXPECT_EQ(voice, -1);
    EXPECT_EQ(LiveBufferSounds(), 0u) << "a refused piece leaves no buffer sound";

    // Nothing queued: the play is refused.
    log.Take();
    EXPECT_EQ(PlayId(queue), -1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"2 Error: Audio queue has no queued buffers\n"});

    // Without events the pieces are freed all the same, and reported to
    // nobody; a piece queued after the queue played out is handed back by
    // the free.
    Enqueue(queue, 0);
    Enqueue(queue, 1);
    ASSERT_GT(PlayId(queue), 0);
    Render(3200);
    Tick();
    EXPECT_EQ(LiveBufferSounds(), 0u);
    Enqueue(queue, 2);
    EXPECT_EQ(LiveBufferSounds(), 1u);
    EXPECT_EQ(QXAL_QueueFree(queue), 0);
    EXPECT_EQ(LiveBufferSounds(), 0u);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(Queues, PiecesQueuedAndFreedWhileTheMixRuns)
{
    // A mixing thread renders blocks the whole time while the game thread
    // queues pieces, ticks and at last frees the queue: every piece is
    // reported exactly once, in the order queued (and the race detector
    // finds nothing).
    const int32_t queue = QueueOf(true);
    constexpr int kPieces = 24;
    std::vector<std::vector<int16_t>> pieces(kPieces, std::vector<int16_t>(480, 1000));
    auto enqueue = [&](int p) {
        int32_t voice = -1;
        EXPECT_EQ(QXAL_QueueBuffer(queue, pieces[p].data(), 100 + p, 0, 960, &voice), 0);
    };
    for (int p = 0; p < 3; ++p) enqueue(p);
    ASSERT_GT(PlayId(queue), 0);
    std::atomic<bool> stop{false};
    std::thread mixing([&] {
        while (!stop) Render(256, 256);
    });
    std::vector<QueueEventRow> events;
    for (int p = 3; p < kPieces; ++p) {
        enqueue(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QXAL_Tick();
        for (const QueueEventRow& e : TakeEvents()) events.push_back(e);
    }
    ASSERT_EQ(QXAL_QueueFree(queue), 0);
    stop = true;
    mixing.join();
    for (const QueueEventRow& e : TakeEvents()) events.push_back(e);
    ASSERT_EQ(events.size(), static_cast<size_t>(kPieces));
    bool shutDown = false;
    for (int p = 0; p < kPieces; ++p) {
        EXPECT_EQ(events[p].queue, queue);
        EXPECT_EQ(events[p].buffer, 100 + p);
        // Finished pieces first, then those the free handed back.
        EXPECT_TRUE(events[p].shutdown || !shutDown) << p;
        shutDown = events[p].shutdown;
    }
    EXPECT_EQ(LiveBufferSounds(), 0u);
}

}  // namespace
