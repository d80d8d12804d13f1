// Writing 32-bit RGBA pixels (the decoders' layout) as an 8-bit RGBA PNG.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives the file's bytes as they are made; false stops the write.
using PNGWriteFunc = bool (*)(void* user, const uint8_t* bytes, size_t count);

// True when the whole file went out. A failure logs the stage that failed.
bool WritePNG32(PNGWriteFunc write, void* user, const void* pixels, int width, int height);
// To the file at path (created or replaced). The save area's paths are
// resolved by the callers.
bool WritePNG32(const char* path, const void* pixels, int width, int height);
