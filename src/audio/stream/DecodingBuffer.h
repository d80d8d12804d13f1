// Decoded 16-bit (or wider) PCM on its way from a stream to a source, with
// the marks that tie buffer frames to stream frames.
#pragma once

#include <cstdint>
#include <vector>

namespace qxal {

struct Waypoint {
    int64_t bufferFrame;
    int64_t streamFrame;
};

class DecodingBuffer {
public:
    // Over memory the buffer does not own; id is the AL buffer it is
    // uploaded into, all bits set for a buffer of no queue.
    DecodingBuffer(uint8_t* data, int64_t capacity, uint32_t id);
    DecodingBuffer(DecodingBuffer&&) noexcept = default;
    DecodingBuffer& operator=(DecodingBuffer&&) noexcept = default;

    void Reset();
    uint8_t* GetData() const { return m_data; }
    uint8_t* GetWritePtr() const { return m_data + m_usedSize; }
    int64_t GetUsedSize() const { return m_usedSize; }
    int64_t GetUnusedSize() const { return m_capacity - m_usedSize; }
    void WroteBytes(int64_t count) { m_usedSize += count; }
    const std::vector<Waypoint>& GetWaypoints() const { return m_waypoints; }
    void PushWaypoint(Waypoint waypoint) { m_waypoints.push_back(waypoint); }
    uint32_t GetId() const { return m_id; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetFormat() const { return m_format; }
    // Picks the AL format for the layout; -1 and an error line when none.
    void SetAttributes(int32_t sampleRate, int32_t channels, int32_t bytesPerSample);

private:
    uint8_t* m_data;
    int64_t m_capacity;
    int64_t m_usedSize = 0;
    std::vector<Waypoint> m_waypoints;
    uint32_t m_id;
    int32_t m_sampleRate = 0;
    int32_t m_format = -1;
};

// The AL format of a channel count and sample width, or -1.
int32_t DecodingFormatFor(int32_t channels, int32_t bytesPerSample);

}  // namespace qxal
