// A texture-page entry as stored in the game data: eleven signed 16-bit
// fields, read in place from the loaded file. Packed, because an entry may
// sit at any byte of the file image.
#pragma once

#include <cstdint>

struct __attribute__((packed)) QXTPageEntry {
    int16_t x;           // rectangle on the texture page
    int16_t y;
    int16_t w;
    int16_t h;
    int16_t XOffset;     // where the trimmed image sits inside the frame
    int16_t YOffset;
    int16_t CropWidth;   // size of the trimmed image
    int16_t CropHeight;
    int16_t ow;          // frame size
    int16_t oh;
    int16_t tp;          // texture id (the page number until the textures load)
};

// The largest size an entry's 16-bit fields can describe.
constexpr int kMaxPageEntrySize = 32767;

static_assert(sizeof(QXTPageEntry) == 22, "a texture-page entry is 22 bytes in the game data");
