// What the skeleton tests' game descriptions share: texts quoted for the
// description, and the walker's atlas page with its colours.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace skeletontext {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr uint32_t kRed = Rgba(255, 0, 0), kBlue = Rgba(0, 0, 255), kGreen = Rgba(0, 255, 0);

// Text as a quoted string of the game description.
inline std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c != '\r') out += c;
    }
    return out + "\"";
}

// The walker's 16 x 8 atlas page as raw hex: body red (x 0..7), leg blue
// (8..11), head green (12..15, rows 0..3), the rest clear.
inline std::string WalkerPageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = x < 8 ? kRed : x < 12 ? kBlue : y < 4 ? kGreen : 0u;
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

}  // namespace skeletontext
