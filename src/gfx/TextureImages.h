// The image decoders as the texture code uses them: one call per kind that
// gives RGBA8 pixels and their release, the header sizes, and the
// compressed DDS payloads that upload as they are.
#pragma once

#include <cstdint>

#include "gfx/ImageDecode.h"

struct Texture;

struct ImagePixels {
    uint8_t* rgba = nullptr;
    ImageFileFormat kind = ImageFileFormat::Unknown;
};

// Decodes a whole PNG, QOIF, GIF or JPEG image to RGBA8 rows (scaled by the
// global texture scale when scalable); null pixels when the data fails.
ImagePixels DecodeImage(ImageFileFormat kind, const uint8_t* data, uint32_t length, bool scalable, int& width,
                        int& height);
void FreeImage(ImagePixels& pixels);
bool ReadImageHeader(ImageFileFormat kind, const uint8_t* data, uint32_t length, int& width, int& height);
// Queues the decode of a PNG, QOIF, GIF or JPEG image on the job manager;
// false when it cannot start. The callback's pixels come from MemoryManager.
bool DecodeImageAsync(ImageFileFormat kind, const uint8_t* data, uint32_t length, ImageDecodeCallback callback,
                      uint64_t user);

// DDS: size, level count and format (5 DXT1/3/5, 16 BC7, 6 when the header
// names none) from the header; false when it is not one this code reads.
bool ReadDDSInfo(const uint8_t* data, uint32_t length, int& width, int& height, int& mips, int& format);
// The same for a file whose blocks upload as stored (DXT1/3/5, BC7): false
// unless the format is one of those and every level lies inside the file.
bool ReadCompressedDDSInfo(const uint8_t* data, uint32_t length, int& width, int& height, int& format);
// Uploads every level of a DDS file's compressed blocks as they are.
bool LoadTextureFromDDS(Texture* texture);
