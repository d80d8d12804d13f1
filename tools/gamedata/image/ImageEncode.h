#pragma once

#include <cstdint>
#include <vector>

namespace solvane::gamedata {

// Image files of RGBA8 pixels (rows top to bottom, 4 bytes a pixel) for
// texture pages: PNG (through libpng), the runtime's own QOIF stream, and
// the "RAW " header followed by the pixels.
std::vector<std::uint8_t> EncodePNG(int width, int height, const std::vector<std::uint8_t>& rgba);
std::vector<std::uint8_t> EncodeQOIF(int width, int height, const std::vector<std::uint8_t>& rgba);
std::vector<std::uint8_t> EncodeRaw(int width, int height, const std::vector<std::uint8_t>& rgba);

} // namespace solvane::gamedata
