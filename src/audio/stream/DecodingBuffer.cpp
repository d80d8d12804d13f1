/*
 * Tracks how much of a borrowed block holds decoded samples, and maps a sample layout to its AL
 * format code.
 */
#include "audio/stream/DecodingBuffer.h"

#include "audio/stream/StreamHost.h"

namespace qxal {

DecodingBuffer::DecodingBuffer(uint8_t* data, int64_t capacity, uint32_t id)
    : m_data(data), m_capacity(capacity), m_id(id)
{
}

// The rate, the format and the bytes themselves stay; only the fill count and the waypoints go.
void DecodingBuffer::Reset()
{
    m_usedSize = 0;
    m_waypoints.clear();
}

int32_t DecodingFormatFor(int32_t channels, int32_t bytesPerSample)
{
    // Columns: 1, 2, 4 and 8 bytes per sample; 0 where there is no format.
    struct Row {
        int32_t channels;
        int32_t codes[4];
    };
    static constexpr Row kRows[] = {
        {1, {0x1100, 0x1101, 0x10010, 0x10012}}, {2, {0x1102, 0x1103, 0x10011, 0x10013}},
        {4, {0x1204, 0x1205, 0x1206, 0}},        {6, {0x120A, 0x120B, 0x120C, 0}},
        {7, {0x120D, 0x120E, 0x120F, 0}},        {8, {0x1210, 0x1211, 0x1212, 0}},
    };
    int column = -1;
    switch (bytesPerSample) {
    case 1: column = 0; break;
    case 2: column = 1; break;
    case 4: column = 2; break;
    case 8: column = 3; break;
    default: return -1;
    }
    // Two channels of 2 bytes take column 1 of the second row, 0x1103. Six channels of 8 bytes
    // find a 0, which is answered as -1, like a channel count with no row.
    for (const Row& row : kRows)
        if (row.channels == channels) return row.codes[column] ? row.codes[column] : -1;
    return -1;
}

void DecodingBuffer::SetAttributes(int32_t sampleRate, int32_t channels, int32_t bytesPerSample)
{
    m_sampleRate = sampleRate;
    m_format = DecodingFormatFor(channels, bytesPerSample);
    if (m_format == -1) StreamLog(2, "Error: Failed to set buffer format\n");
}

}  // namespace qxal
