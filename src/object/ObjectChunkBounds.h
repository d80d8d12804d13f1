// Where the "OBJT" reader may read: the chunk's absolute file range and the
// data file version that decides the record layout.
#pragma once

#include <cstdint>

struct ObjectChunkBounds {
    const uint8_t* base = nullptr;  // first byte of the file; offsets count from it
    uint64_t begin = 0;             // the chunk's data, absolute offsets
    uint64_t end = 0;
    int version = 0;                // header version: 6 adds physics, 9 friction, awake and kinematic

    // Whether offset .. offset + size lies inside the chunk.
    bool Holds(uint64_t offset, uint64_t size) const;
};
