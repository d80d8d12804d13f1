// The colour quantiser of animated GIF frames: a neural network of 256
// colours trained on a sample of the frame's pixels (Dekker's NeuQuant, in
// floating point, with black, white and the first sampled colour kept as
// three fixed entries), then each pixel mapped to its nearest colour.
#pragma once

#include <cstdint>
#include <vector>

struct GifQuantised {
    // 256 colours as (red, green, blue).
    uint8_t palette[256][3];
    // One palette index per pixel.
    std::vector<uint8_t> indices;
};

// Frames of this many pixels or fewer are too small to train on.
constexpr int64_t kGifQuantiseMinPixels = 502;

// pixels: words with red in the low byte, then green, then blue. False,
// doing nothing, when there are too few pixels.
bool GifQuantise(const uint32_t* pixels, int64_t count, GifQuantised& out);
