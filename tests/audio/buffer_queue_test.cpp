// Buffer queues: where each of the two buffers is at every step, and the
// pool getting every queue back exactly once.
#include <gtest/gtest.h>

#include <set>

#include "AudioStreamFixture.h"
#include "audio/stream/BufferQueue.h"

using namespace qxal;
using namespace audiotest;

namespace {

// Checks the buffer bookkeeping between a decoder and a playing source without threads or audio,
// by playing both roles itself. A buffer goes from the free side to the decoder, to the filled
// side, to the player and back to free. A queue taken from the pool goes back only once both
// DecodingDone and PlaybackDone are set, in either order. The format cases check the code chosen
// for each channel and sample size, with -1 for unsupported layouts.
TEST(BufferFormats, LayoutsAndTheirFormatCodes)
{
    LogCapture log;
    struct Case {
        int channels, bytes, format;
    };
    const Case cases[] = {{1, 1, 0x1100}, {2, 2, 0x1103}, {1, 8, 0x10012}, {6, 2, 0x120B},
                          {8, 4, 0x1212}, {3, 2, -1},     {4, 8, -1},      {2, 3, -1}};
    uint8_t memory[4];
    for (const Case& c : cases) {
        DecodingBuffer buffer(memory, 4, 1);
        buffer.SetAttributes(44100, c.channels, c.bytes);
        EXPECT_EQ(buffer.GetFormat(), c.format) << c.channels << "x" << c.bytes;
    }
    // One error for each of the three -1 cases, so supported layouts log nothing.
    EXPECT_EQ(log.Count("2 Error: Failed to set buffer format\n"), 3u);
}

TEST(BufferQueues, BuffersMoveBetweenTheSidesAndTheQueueReturnsOnce)
{
    BufferQueuePool pool;
    EXPECT_EQ(pool.QueueCount(), 64u);
    for (BufferQueue::Flag first : {BufferQueue::DecodingDone, BufferQueue::PlaybackDone}) {
        BufferQueue* queue = pool.GetQueue();
        const uint32_t secondName = queue->Buffers()[1].GetId();
        DecodingBuffer* a = queue->GetFreeBuffer();
        ASSERT_EQ(a, &queue->Buffers()[0]);
        a->WroteBytes(100);
        queue->ReturnFilledBuffer(a);
        EXPECT_EQ(queue->GetFilledBuffer(), a);
        queue->ReturnFreeBuffer(9999u);  // no buffer of this queue: nothing
        queue->ReturnFreeBuffer(a->GetId());
        EXPECT_EQ(a->GetUsedSize(), 0);
        // Buffer 1 has waited on the free side since the start, so it comes out before the just
        // returned a.
        DecodingBuffer* b = queue->GetFreeBuffer();
        EXPECT_EQ(b->GetId(), secondName);
        queue->SetFlag(BufferQueue::StreamEnded);
        queue->SetFlag(first);
        // After either done flag the decoder gets nothing, and a filled
        // buffer handed back goes straight to the free side.
        EXPECT_EQ(queue->GetFreeBuffer(), nullptr);
        // The decoder took b before the flag was set, so it still holds it; these 10 bytes are
        // dropped, never played.
        b->WroteBytes(10);
        queue->ReturnFilledBuffer(b);
        EXPECT_EQ(queue->GetFilledBuffer(), nullptr);
        EXPECT_EQ(b->GetUsedSize(), 0);
        // One done flag is not enough: 64 queues less this one leaves 63.
        EXPECT_EQ(pool.FreeQueueCount(), 63u);
        queue->SetFlag(first == BufferQueue::DecodingDone ? BufferQueue::PlaybackDone : BufferQueue::DecodingDone);
        EXPECT_EQ(pool.FreeQueueCount(), 64u);
        EXPECT_EQ(queue->GetFlags(), 0);
        EXPECT_EQ(queue->GetFreeBuffer(), &queue->Buffers()[0]);
    }
}

TEST(BufferQueues, PoolGrowsPastItsQueuesAndResizes)
{
    BufferQueuePool pool;
    std::vector<BufferQueue*> out;
    // One more than the initial 64, so the last call must make a new queue.
    for (int i = 0; i < 65; ++i) out.push_back(pool.GetQueue());
    EXPECT_EQ(pool.QueueCount(), 65u);
    EXPECT_EQ(std::set<BufferQueue*>(out.begin(), out.end()).size(), 65u);
    for (BufferQueue* queue : out) {
        queue->SetFlag(BufferQueue::DecodingDone);
        queue->SetFlag(BufferQueue::PlaybackDone);
    }
    EXPECT_EQ(pool.FreeQueueCount(), 65u);
    // Every queue is free here, so total and free counts must match after shrinking.
    pool.Resize(32);
    EXPECT_EQ(pool.QueueCount(), 32u);
    EXPECT_EQ(pool.FreeQueueCount(), 32u);
    pool.Resize(100);
    EXPECT_EQ(pool.FreeQueueCount(), 100u);
}

}  // namespace
