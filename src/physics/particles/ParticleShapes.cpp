// The built-in shape images: white, their form in the alpha channel, drawn
// here once so that the runtime carries no image files for them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/particles/ParticleDraw.h"

namespace {

constexpr int kShapeSide = 64;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A fixed pseudo-random value in [0, 1) for a lattice point (the soft
// shapes' texture): the same on every run.
float LatticeNoise(int x, int y, uint32_t salt)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

// Smoothed noise over a lattice of `cell` pixels.
float SmoothNoise(float x, float y, float cell, uint32_t salt)
{
    const float fx = x / cell, fy = y / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = LatticeNoise(ix, iy, salt), b = LatticeNoise(ix + 1, iy, salt);
    const float c = LatticeNoise(ix, iy + 1, salt), d = LatticeNoise(ix + 1, iy + 1, salt);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Distance from a point to the segment from the centre along angle a, of length len.
float ArmDistance(float dx, float dy, float a, float len)
{
    const float ux = std::cos(a), uy = std::sin(a);
    const float t = std::clamp(dx * ux + dy * uy, -len, len);
    const float px = dx - ux * t, py = dy - uy * t;
    return std::sqrt(px * px + py * py);
}

// Inside a five-pointed star of outer radius 1, a point up (even-odd
// test against its ten corners, inner corners at radius 0.4).
bool InStar(float x, float y)
{
    float cx[10], cy[10];
    for (int i = 0; i < 10; ++i) {
        const float a = float(i) * 3.1415927f / 5, r = i % 2 ? 0.4f : 1.0f;
        cx[i] = r * std::sin(a);
        cy[i] = -r * std::cos(a);
    }
    bool inside = false;
    for (int i = 0, j = 9; i < 10; j = i++) {
        if ((cy[i] > y) != (cy[j] > y) && x < (cx[j] - cx[i]) * (y - cy[i]) / (cy[j] - cy[i]) + cx[i])
            inside = !inside;
    }
    return inside;
}

// Alpha 0..1 of a shape at a pixel centre, in units where the image spans -1..1.
float ShapeAlpha(int shape, float x, float y)
{
    const float d = std::sqrt(x * x + y * y);
    const float edge = 1.0f / 32;   // one pixel
    switch (shape) {
    case 0: return std::fabs(x) < 2 * edge && std::fabs(y) < 2 * edge ? 1.0f : 0.0f;   // pixel
    case 1: return Clamp01((1 - d) / edge);                                             // disk
    case 2: return 1.0f;                                                                // square
    case 3: return std::fabs(y) < 2 * edge ? 1.0f : 0.0f;                               // line
    case 4: return InStar(x, y) ? 1.0f : 0.0f;                                          // star
    case 5: return Clamp01(1 - std::fabs(d - 0.9f) / (3 * edge));                       // circle
    case 6: return std::exp(-std::pow((d - 0.7f) / 0.12f, 2.0f)) * (d < 1 ? 1.0f : 0.0f);  // ring
    case 7: return Clamp01(1 - d) * Clamp01(1 - d) * (2 - Clamp01(1 - d));              // sphere
    case 8: return std::pow(Clamp01(1 - d), 3.0f);                                      // flare
    case 9: {                                                                           // spark
        const float across = std::min(std::fabs(x), std::fabs(y));
        return Clamp01(1 - d) * Clamp01(1 - across / (3 * edge));
    }
    case 10: {                                                                          // explosion
        const float n = SmoothNoise(x * 32 + 32, y * 32 + 32, 8, 10u);
        return Clamp01((0.85f - d) * 3 + (n - 0.5f)) * (0.6f + 0.4f * n);
    }
    case 11: {                                                                          // cloud
        const float n = SmoothNoise(x * 32 + 32, y * 32 + 32, 12, 11u);
        return Clamp01(1 - d) * (0.5f + 0.5f * n);
    }
    case 12: {                                                                          // smoke
        const float n = SmoothNoise(x * 32 + 32, y * 32 + 32, 6, 12u);
        return Clamp01(1 - d) * Clamp01(1 - d) * (0.4f + 0.6f * n);
    }
    case 13: {                                                                          // snow
        float nearest = 2;
        for (int k = 0; k < 3; ++k) nearest = std::min(nearest, ArmDistance(x, y, float(k) * 3.1415927f / 3, 0.9f));
        return std::max(Clamp01(1 - nearest / (2 * edge)), d < 0.15f ? 1.0f : 0.0f);
    }
    default: return 0.0f;
    }
}

std::vector<uint8_t> MakeShapePixels(int shape)
{
    std::vector<uint8_t> out(size_t(kShapeSide * kShapeSide * 4));
    for (int py = 0; py < kShapeSide; ++py)
        for (int px = 0; px < kShapeSide; ++px) {
            const float x = (float(px) + 0.5f) / 32 - 1, y = (float(py) + 0.5f) / 32 - 1;
            const float a = Clamp01(ShapeAlpha(shape, x, y));
            uint8_t* p = &out[size_t((py * kShapeSide + px) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(a * 255));
        }
    return out;
}

} // namespace

const uint8_t* Part_ShapePixels(int32_t shape)
{
    if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
    static std::vector<uint8_t> images[kParticleShapeCount];
    if (images[shape].empty()) images[shape] = MakeShapePixels(shape);
    return images[shape].data();
}
