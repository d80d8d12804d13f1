/*
 * Walks the file's chunks from the front, skipping each by its length until a header tag turns up,
 * then takes the size from that chunk's data. Once the file is open, every way out of the loop
 * reaches the single fclose, and width and height are written only on success.
 */
#include "core/GameFileWindow.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"

namespace {

// The header's window fields (format version 8 and up) end here.
constexpr uint32_t kPeekWindowFieldsEnd = 68;
// Chunks looked at before the header is given up on: it comes first in
// every file the packer writes.
constexpr int kPeekChunksTried = 64;
constexpr int kPeekLargestSide = 16384;

bool PeekIsHeaderTag(const uint8_t* tag)
{
    return memcmp(tag, "GEN8", 4) == 0 || memcmp(tag, "GEN7", 4) == 0 || memcmp(tag, "GENL", 4) == 0;
}

} // namespace

bool GameFile_PeekWindowSize(const char* path, int& width, int& height)
{
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bool found = false;
    uint8_t form[8];
    if (std::fread(form, 1, sizeof form, file) == sizeof form && memcmp(form, "FORM", 4) == 0) {
        for (int i = 0; i < kPeekChunksTried; ++i) {
            uint8_t chunk[8];
            if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) break;
            const uint32_t length = ReadU32(chunk + 4);
            if (!PeekIsHeaderTag(chunk)) {
                // The length leaves out the 8 bytes of tag and length already read, so this seek
                // lands on the next chunk's tag.
                if (std::fseek(file, long(length), SEEK_CUR) != 0) break;
                continue;
            }
            uint8_t data[kPeekWindowFieldsEnd];
            if (length < sizeof data || std::fread(data, 1, sizeof data, file) != sizeof data || data[1] < 8) break;
            const uint32_t w = ReadU32(data + 60), h = ReadU32(data + 64);
            // With both sides held to 1..16384, the conversions to int below cannot overflow.
            if (w == 0 || h == 0 || w > kPeekLargestSide || h > kPeekLargestSide) break;
            width = int(w);
            height = int(h);
            found = true;
            break;
        }
    }
    std::fclose(file);
    return found;
}
