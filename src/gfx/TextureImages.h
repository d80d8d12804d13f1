// The image decoders as the texture code uses them: one call per kind that
// gives RGBA8 pixels, the header sizes, and the compressed DDS payloads that
// upload as they are.
#pragma once

#include <cstdint>

struct Texture;

enum class ImageKind : int32_t { Unknown = -1, PNG = 1, QOIF = 2, GIF = 3, JPEG = 4, ASTC = 5 };

struct ImagePixels {
    uint8_t* rgba = nullptr;
    ImageKind kind = ImageKind::Unknown;
};

// The kind of image-file bytes by their first word.
ImageKind ImageKindOf(const uint8_t* data, uint32_t length);
// Decodes a whole image to RGBA8 rows (scaled by the global texture scale
// when scalable); null pixels when the data fails.
ImagePixels DecodeImage(ImageKind kind, const uint8_t* data, uint32_t length, bool scalable, int& width, int& height);
void FreeImage(ImagePixels& pixels);
bool ReadImageHeader(ImageKind kind, const uint8_t* data, uint32_t length, int& width, int& height);

// DDS: size, level count and format (5 DXT5, 16 BC7, 6 when the header names
// none) from the header; false when it is not one this code reads.
bool ReadDDSInfo(const uint8_t* data, uint32_t length, int& width, int& height, int& mips, int& format);
// Uploads every level of a DDS file's compressed blocks as they are.
bool LoadTextureFromDDS(Texture* texture);
