// RIFF/WAVE images of 16-bit PCM for the games tests build, and the hex text
// the packer's `hex "..."` takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A canonical 44-byte header and the samples, interleaved when `channels` > 1.
inline std::vector<uint8_t> PcmWav(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels = 1)
{
    std::vector<uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&out](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    // Byte by byte: a range insert here draws a false overflow warning from
    // the optimiser.
    auto tag = [&out](const char* t) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i])); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return out;
}

// Upper-case hex pairs, two characters a byte.
inline std::string HexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// A square wave of `period` samples between +0x2000 and -0x2000.
inline std::vector<int16_t> SquareWave(size_t count, size_t period)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = i % period < period / 2 ? 0x2000 : -0x2000;
    return samples;
}

} // namespace testsupport
