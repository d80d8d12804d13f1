// What a streamed source needs of the decoder's queue of buffers: filled
// buffers to take, their flags, and a way to hand buffers back. The queue
// itself lives with the decoders.
#pragma once

#include <cstdint>

#include "audio/stream/DecodingBuffer.h"

namespace qxal {

struct WaypointList {
    const Waypoint* points;
    uint32_t count;
};

// One decoded block as the decoder hands it to a source.
struct DecodedBlock {
    uint32_t bufferId;
    const void* data;
    int32_t usedSize;
    int32_t format;
    int32_t sampleRate;
    const WaypointList* waypoints;
};

constexpr uint32_t kQueueStreamEnded = 1;
constexpr uint32_t kQueueDecodingDone = 2;
constexpr uint32_t kQueuePlaybackDone = 4;

class BufferQueueLink {
public:
    // Next filled block, or false when none is ready.
    virtual bool GetFilledBuffer(DecodedBlock& out) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual void SetFlag(uint32_t flag) = 0;
    virtual void ReturnFreeBuffer(uint32_t bufferId) = 0;
    virtual void ReclaimFilledBuffers() = 0;

protected:
    ~BufferQueueLink() = default;
};

} // namespace qxal
