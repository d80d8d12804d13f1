#pragma once

#include <cstdint>
#include <vector>

namespace solvane::gamedata {

// Image files for texture pages, from RGBA pixels (4 bytes each, rows top
// to bottom).

// An 8-bit RGBA PNG file.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba);

// The runtime's own QOIF file: "fioq", or with compressed set "2zoq" (a
// bzip2 stream of the whole "fioq" file). Width and height are 16-bit.
std::vector<std::uint8_t> EncodeQoif(std::uint16_t width, std::uint16_t height, const std::uint8_t* rgba,
                                     bool compressed = false);

} // namespace solvane::gamedata
