/*
 * Builds a palette and one index per pixel for a frame. GifQuantise seeds a Net held on its own
 * stack, and Learn pulls its entries towards sampled pixels: Contest picks the entry, Move and
 * MoveNeighbours shift it and those around it. The trained colours are then rounded and sorted by
 * green. Search depends on that order and returns positions in it, so the sort has to come before
 * both the palette is written and the pixels are mapped.
 */
#include "lib/GifQuantiser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kNet = 256;
constexpr int kReserved = 3;  // black, white, the first sampled colour
constexpr int kSampleFactor = 30;
constexpr int kInitAlpha = 1 << 10;
constexpr int kRadiusBiasShift = 6;
constexpr int kInitRadius = (kNet >> 3) << kRadiusBiasShift;  // 2048
constexpr int kRadiusDecrease = 30;
constexpr int kCycles = 100;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;

// freq is a decaying measure of how often an entry was nearest. bias is what Contest takes off its
// distance: it creeps up by freq on each contest and drops by 1 when the entry is nearest, so a
// few entries can't win all the samples.
struct Net {
    double n[kNet][3];  // blue, green, red
    double freq[kNet];
    double bias[kNet];
};

// An exact match with a fixed entry returns at once and leaves freq and bias alone. Otherwise
// there are two winners: the entry nearest by plain distance is charged in freq and bias, while
// the one nearest after bias is returned to be moved.
int Contest(Net& net, double b, double g, double r)
{
    for (int i = 0; i < kReserved; ++i)
        if (net.n[i][0] == b && net.n[i][1] == g && net.n[i][2] == r) return i;
    double bestd = 1e300, bestbiasd = 1e300;
    int bestpos = -1, bestbiaspos = -1;
    for (int i = kReserved; i < kNet; ++i) {
        const double dist = std::fabs(net.n[i][0] - b) + std::fabs(net.n[i][1] - g) + std::fabs(net.n[i][2] - r);
        if (dist < bestd) bestd = dist, bestpos = i;
        const double biasdist = dist - net.bias[i];
        if (biasdist < bestbiasd) bestbiasd = biasdist, bestbiaspos = i;
        net.freq[i] -= kBeta * net.freq[i];
        net.bias[i] += kBetaGamma * net.freq[i];
    }
    net.freq[bestpos] += kBeta;
    net.bias[bestpos] -= kBetaGamma;
    return bestbiaspos;
}

void Move(double* p, double a, double b, double g, double r)
{
    p[0] -= a * (p[0] - b);
    p[1] -= a * (p[1] - g);
    p[2] -= a * (p[2] - r);
}

void MoveNeighbours(Net& net, double alpha, int rad, int j, double b, double g, double r)
{
    // Both bounds are exclusive, so the lowest entry moved is 3 and the fixed ones stay put. With
    // rad 32 and j 100, entries 69 to 131 take part.
    const int lo = std::max(kReserved - 1, j - rad), hi = std::min(kNet, j + rad);
    const double rad2 = double(rad) * rad;
    int up = j + 1, down = j - 1, q = 0;
    while (up < hi || down > lo) {
        // The pull fades with distance: at rad 32 the adjacent entries get the full alpha (q = 0),
        // and those 31 away get (1024 - 900) / 1024, about 0.12 of it.
        const double a = alpha * (rad2 - double(q) * q) / rad2;
        ++q;
        if (up < hi) Move(net.n[up++], a, b, g, r);
        if (down > lo) Move(net.n[down--], a, b, g, r);
    }
}

void Learn(Net& net, const uint32_t* pixels, int64_t count)
{
    const int64_t samples = count / kSampleFactor;
    // Zero below 3000 pixels (100 samples), in which case alpha and radius keep their first values
    // throughout.
    const int64_t delta = samples / kCycles;
    int alpha = kInitAlpha, radius = kInitRadius;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    const int alphaDecrease = 30 + (kSampleFactor - 1) / 3;
    int64_t step = 503;
    // The step is a prime that doesn't divide count, so the walk spreads over the frame without
    // soon returning to the same pixel.
    if (count % 499 != 0) step = 499;
    else if (count % 491 != 0) step = 491;
    else if (count % 487 != 0) step = 487;
    int64_t pos = 0;
    for (int64_t i = 0; i < samples;) {
        const uint32_t c = pixels[pos];
        const double r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        // Set before the first contest, so that this sample already matches a fixed entry and
        // moves nothing.
        if (i == 0) net.n[2][0] = b, net.n[2][1] = g, net.n[2][2] = r;
        const int j = Contest(net, b, g, r);
        if (j >= kReserved) {
            const double a = double(alpha) / kInitAlpha;
            Move(net.n[j], a, b, g, r);
            if (rad > 0) MoveNeighbours(net, a, rad, j, b, g, r);
        }
        pos += step;
        while (pos >= count) pos -= count;
        ++i;
        if (delta > 0 && i % delta == 0) {
            // Integer steps: alpha goes 1024, 998 and so on (1024 / 39 = 26), radius 2048, 1980
            // (rad 32, then 30).
            alpha -= alpha / alphaDecrease;
            radius -= radius / kRadiusDecrease;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
        }
    }
}

struct PaletteEntry {
    int b, g, r, index;
};

// Walks up and down from the start position and drops a direction once the green difference alone
// reaches the best distance, since greens further on differ even more. The start only affects
// speed and which of several equal distances is kept.
int Search(const PaletteEntry* map, const int* greenIndex, int b, int g, int r)
{
    // Above the largest possible distance, 3 * 255 = 765, so the first entry looked at is taken.
    int bestd = 1000, best = kNet - 1;
    int i = greenIndex[g], j = i - 1;
    while (i < kNet || j >= 0) {
        if (i < kNet) {
            const PaletteEntry& p = map[i];
            int dist = p.g - g;
            if (dist >= bestd) {
                i = kNet;
            } else {
                dist = std::abs(dist) + std::abs(p.b - b);
                if (dist < bestd) {
                    dist += std::abs(p.r - r);
                    if (dist < bestd) bestd = dist, best = i;
                }
                ++i;
            }
        }
        if (j >= 0) {
            const PaletteEntry& p = map[j];
            int dist = g - p.g;
            if (dist >= bestd) {
                j = -1;
            } else {
                dist = std::abs(dist) + std::abs(p.b - b);
                if (dist < bestd) {
                    dist += std::abs(p.r - r);
                    if (dist < bestd) bestd = dist, best = j;
                }
                --j;
            }
        }
    }
    return best;
}

} // namespace

bool GifQuantise(const uint32_t* pixels, int64_t count, GifQuantised& out)
{
    if (count <= kGifQuantiseMinPixels) return false;
    Net net{};
    for (int i = kReserved; i < kNet; ++i) {
        // A grey ramp from 0 to just under 254 for the trainable entries; entry 0 stays black from
        // the zeroed Net.
        const double v = 255.0 * (i - kReserved) / (kNet - kReserved);
        net.n[i][0] = net.n[i][1] = net.n[i][2] = v;
    }
    net.n[1][0] = net.n[1][1] = net.n[1][2] = 255.0;
    for (int i = 0; i < kNet; ++i) net.freq[i] = 1.0 / kNet, net.bias[i] = 0;
    Learn(net, pixels, count);

    PaletteEntry map[kNet];
    const auto channel = [](double v) { return std::clamp(int(v + 0.5), 0, 255); };
    for (int i = 0; i < kNet; ++i) map[i] = {channel(net.n[i][0]), channel(net.n[i][1]), channel(net.n[i][2]), i};

    // Sorted by green, with the index of where each green value's run lies.
    int greenIndex[256];
    int previous = 0, start = 0;
    for (int i = 0; i < kNet; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kNet; ++j)
            if (map[j].g < map[smallest].g) smallest = j;
        std::swap(map[i], map[smallest]);
        const int s = map[i].g;
        if (s != previous) {
            // A green value in use points to the middle of its run, and unused values below the
            // next one point to that run's start. With greens 0, 0, 5, value 0 gets (0 + 2) / 2 =
            // 1 and values 1 to 4 get 2.
            greenIndex[previous] = (start + i) / 2;
            for (int k = previous + 1; k < s; ++k) greenIndex[k] = i;
            previous = s, start = i;
        }
    }
    greenIndex[previous] = (start + kNet - 1) / 2;
    for (int k = previous + 1; k < 256; ++k) greenIndex[k] = kNet - 1;

    for (int i = 0; i < kNet; ++i) {
        out.palette[i][0] = uint8_t(map[i].r);
        out.palette[i][1] = uint8_t(map[i].g);
        out.palette[i][2] = uint8_t(map[i].b);
    }
    out.indices.resize(size_t(count));
    for (int64_t p = 0; p < count; ++p) {
        const uint32_t c = pixels[p];
        out.indices[size_t(p)] = uint8_t(Search(map, greenIndex, int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)));
    }
    return true;
}
