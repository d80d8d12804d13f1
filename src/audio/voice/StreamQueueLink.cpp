/*
 * Turns filled decoder buffers into blocks for the mixer without copying samples or waypoints. The
 * block only points into the buffer, so it holds good until that buffer goes back to the queue.
 */
#include "audio/voice/StreamQueueLink.h"

#include "audio/lib/AlTypes.h"

namespace qxal {

bool StreamQueueLink::GetFilledBuffer(DecodedBlock& out)
{
    while (DecodingBuffer* buffer = m_queue.GetFilledBuffer()) {
        const int32_t format = buffer->GetFormat();
        const int64_t frameBytes = format == -1 ? 0 : channelsFromFormat(format) * bytesFromFormat(format);
        // Partial frames are refused as well: 1002 bytes of 16-bit stereo leave 2 over after
        // division by 4. The loop then tries the next filled buffer.
        if (frameBytes <= 0 || buffer->GetUsedSize() <= 0 || buffer->GetUsedSize() % frameBytes != 0 ||
            buffer->GetSampleRate() <= 0) {
            m_queue.ReturnFreeBuffer(buffer);
            continue;
        }
        const size_t slot = buffer == &m_queue.Buffers()[0] ? 0 : 1;
        WaypointList& list = m_waypoints[slot];
        list.points = buffer->GetWaypoints().data();
        list.count = static_cast<uint32_t>(buffer->GetWaypoints().size());
        out.bufferId = buffer->GetId();
        out.data = buffer->GetData();
        out.usedSize = static_cast<int32_t>(buffer->GetUsedSize());
        out.format = buffer->GetFormat();
        out.sampleRate = buffer->GetSampleRate();
        out.waypoints = &list;
        return true;
    }
    return false;
}

}  // namespace qxal
