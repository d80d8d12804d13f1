// A test clip made by the ffmpeg program: 64 x 48 at 10 frames a second,
// 20 frames. Frame n has a grey band over rows 0-7 of level 12 n (the frame
// counter) and a white 8 x 8 square at x = 3 n, rows 20-27, on black (the
// moving square). Reading either back from RGBA pixels gives the frame's
// number, so a frame shown can be checked against the time it was shown.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ProgramRun.h"

namespace videoclip {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 20;
constexpr int kFrameMs = 100;

// Whether the ffmpeg program is there to make clips with.
inline bool HaveFfmpeg() { return OnPath("ffmpeg"); }

// Writes the clip to path; extra goes to ffmpeg's output options. False
// (with ffmpeg's words in log) when ffmpeg fails.
inline bool Make(const std::filesystem::path& path, std::string& log, const std::string& extra = "")
{
    // Commas inside the filter's expressions are escaped for the filter graph.
    const std::string value = "if(lt(Y\\,8)\\,12*N\\,if(between(X\\,3*N\\,3*N+7)*between(Y\\,20\\,27)\\,255\\,0))";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i 'nullsrc=s=64x48:r=10:d=2,format=rgb24,geq=r=" +
                                value + ":g=" + value + ":b=" + value + "' -c:v mpeg4 -q:v 1 -pix_fmt yuv420p " +
                                extra + " '" + path.string() + "' 2>&1";
    return RunCommand(command, log) == 0 && std::filesystem::exists(path);
}

inline std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The frame number the counter band shows, or -1 when the band is not one
// flat grey.
inline int CounterOf(const uint8_t* rgba, int width)
{
    const uint8_t* at = rgba + (4 * width + width / 2) * 4;
    const uint8_t* other = rgba + (3 * width + width / 4) * 4;
    if (std::abs(int(at[0]) - int(other[0])) > 6 || std::abs(int(at[0]) - int(at[1])) > 6) return -1;
    return int(std::lround(at[0] / 12.0));
}

// The frame number the square's left edge on row 24 gives, or -1 with no square.
inline int SquareOf(const uint8_t* rgba, int width)
{
    for (int x = 0; x < width; ++x)
        if (rgba[(24 * width + x) * 4] > 128) return int(std::lround(x / 3.0));
    return -1;
}

// The frame number both marks agree on, else -1.
inline int FrameOf(const uint8_t* rgba, int width)
{
    const int counter = CounterOf(rgba, width);
    return counter >= 0 && counter == SquareOf(rgba, width) ? counter : -1;
}

} // namespace videoclip
