// A decoder's buffer queue as a streamed source sees it: the filled
// buffers come out as blocks for the source's AL buffers, and the source's
// played buffers and flags go back into the queue. One link per queue, made
// on the game thread when a queue is first attached to a source.
#pragma once

#include "audio/lib/BufferQueueLink.h"
#include "audio/stream/BufferQueue.h"

namespace qxal {

class StreamQueueLink final : public BufferQueueLink {
public:
    explicit StreamQueueLink(BufferQueue& queue) : m_queue(queue) {}

    // The mixer's thread: never allocates. A buffer the stream could not
    // describe (no AL format, nothing decoded) is handed back unplayed.
    bool GetFilledBuffer(DecodedBlock& out) override;
    uint32_t GetFlags() override { return static_cast<uint32_t>(m_queue.GetFlags()); }
    void SetFlag(uint32_t flag) override { m_queue.SetFlag(static_cast<BufferQueue::Flag>(flag)); }
    void ReturnFreeBuffer(uint32_t bufferId) override { m_queue.ReturnFreeBuffer(bufferId); }
    void ReclaimFilledBuffers() override { m_queue.ReclaimFilledBuffers(); }

private:
    BufferQueue& m_queue;
    // Each buffer's waypoints as its AL buffer points at them, one per
    // buffer of the queue.
    WaypointList m_waypoints[2] = {};
};

}  // namespace qxal
