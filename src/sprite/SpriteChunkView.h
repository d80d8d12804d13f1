// Where the "SPRT" reader may read: the loaded file and the chunk's range
// inside it, all offsets absolute from the start of the file.
#pragma once

#include <cstdint>

#include "core/WadView.h"

struct SpriteChunkView {
    const uint8_t* base = nullptr;  // first byte of the file
    uint64_t fileLength = 0;
    uint64_t chunkBegin = 0;        // the chunk's data
    uint64_t chunkEnd = 0;

    bool InFile(uint64_t offset, uint64_t size) const
    {
        return base && FileRangeInside(fileLength, offset, size);
    }
    bool InChunk(uint64_t offset, uint64_t size) const
    {
        return offset >= chunkBegin && FileRangeInside(chunkEnd, offset, size);
    }
};

// Fills the sprite table from a "SPRT" chunk; false, with the table left
// empty, when the chunk is damaged.
bool Sprite_LoadChunk(const SpriteChunkView& view);
