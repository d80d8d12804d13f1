// Texture pages of solid 8 x 8 squares in the packer's raw texture hex, for
// drawing tests that judge pixels by colour.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

namespace testsupport {

struct Rgb {
    int r, g, b;
};
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// An 8-pixel-high page of 8 x 8 squares side by side, in the order given.
inline std::string SquaresPageHex(std::initializer_list<Rgb> squares)
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 8; ++y)
        for (const Rgb& c : squares)
            for (int x = 0; x < 8; ++x) {
                std::snprintf(buf, sizeof buf, "%02X%02X%02XFF", c.r, c.g, c.b);
                hex += buf;
            }
    return hex;
}

} // namespace testsupport
