// Whole frames compared with golden images (PNG) kept in the source tree.
// A golden is written again only on purpose, after a change meant to alter
// the picture, by running the test that owns it with SOLVANE_REGENERATE_GOLDEN=1
// set (and then looked at before it is committed).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/ImageDecode.h"
#include "gfx/ImageWrite.h"

namespace solvane::test {

struct GoldenBounds {
    // The whole frame's summed difference of every channel, as a share of
    // the largest possible one.
    double totalPercent = 1;
    // Pixels of the golden whose neighbours all lie within this much of
    // them in every channel (no edge passes through) must match exactly;
    // -1 leaves them to the total alone.
    int interiorSpread = -1;
};

// The golden tests/<folder>/golden/<name> beside the test.
inline std::filesystem::path GoldenPath(const char* folder, const char* name)
{
    return std::filesystem::path(SOLVANE_SOURCE_DIR) / "tests" / folder / "golden" / name;
}

// frame: width x height RGBA words (red in the low byte), rows from the top.
inline void CompareWithGolden(const std::vector<uint32_t>& frame, int width, int height,
                              const std::filesystem::path& golden, const GoldenBounds& bounds = {})
{
    ASSERT_EQ(frame.size(), size_t(width * height));
    if (std::getenv("SOLVANE_REGENERATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(WritePNG32(golden.c_str(), frame.data(), width, height));
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden image at " << golden;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    const uint32_t* read = ReadPNGFile(bytes.data(), uint32_t(bytes.size()), &w, &h, false);
    ASSERT_NE(read, nullptr);
    const std::vector<uint32_t> expected(read, read + size_t(w) * size_t(h));
    FreePNGFile();
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    auto channel = [](uint32_t word, int c) { return int((word >> c) & 0xFF); };
    uint64_t total = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        for (int c = 0; c < 32; c += 8) total += uint64_t(std::abs(channel(frame[i], c) - channel(expected[i], c)));
    EXPECT_LE(double(total), double(width) * height * 4 * 255 * bounds.totalPercent / 100)
        << "the frame differs from " << golden;
    if (bounds.interiorSpread < 0) return;
    int checked = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t e = expected[size_t(y) * width + x];
            bool smooth = true;
            for (int ny = y - 1; smooth && ny <= y + 1; ++ny)
                for (int nx = x - 1; smooth && nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const uint32_t n = expected[size_t(ny) * width + nx];
                    for (int c = 0; c < 32; c += 8)
                        if (std::abs(channel(n, c) - channel(e, c)) > bounds.interiorSpread) smooth = false;
                }
            if (!smooth) continue;
            ++checked;
            if (frame[size_t(y) * width + x] == e) continue;
            if (wrong++ == 0) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d, %d): %08x, golden %08x", x, y, frame[size_t(y) * width + x], e);
                first = buf;
            }
        }
    EXPECT_EQ(wrong, 0) << wrong << " of " << checked << " interior pixels differ from " << golden << ", first "
                        << first;
}

} // namespace solvane::test
