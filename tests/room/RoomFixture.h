// Shared helpers of the room tests: packing a description and running the
// packed game for one frame, looking at the loaded rooms while it runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"

namespace roomtest {

inline std::vector<uint8_t> Pack(const std::string& text)
{
    solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(text, "<test>");
    if (!packed.ok()) throw std::runtime_error(packed.error);
    return packed.bytes;
}

// Runs the game for one frame; inspect runs once, after the first frame,
// while the loaded game data and its rooms are alive.
inline solvane::harness::RunResult RunGame(const std::vector<uint8_t>& bytes, const std::function<void()>& inspect = {})
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done || !inspect) return;
        done = true;
        inspect();
    };
    return solvane::harness::RunGameBytes(bytes, options);
}

// File offset of the data of the first chunk with that tag.
inline size_t ChunkData(const std::vector<uint8_t>& bytes, const char* tag)
{
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        uint32_t length;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) return at + 8;
        at += 8 + length;
    }
    throw std::runtime_error(std::string("no chunk ") + tag);
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

} // namespace roomtest
