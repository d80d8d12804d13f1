// Gradients: the colour at a position 0..255 between the gradient's
// records, and the texture a gradient fill samples when its points carry
// no colours of their own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/TexturePage.h"
#include "sprite/VectorShape.h"

// The search expects the records in rising order of ratio. Positions before the first or after the
// last record take that record's colour, and a gradient without records gives 0.
uint32_t Vector_SampleGradient(const Vector_GradientFillStyleData& g, int p)
{
    const auto& r = g.records;
    if (r.empty()) return 0;
    p = std::clamp(p, 0, 255);
    if (r.size() == 1 || p < r.front().ratio) return r.front().colour;
    if (p > r.back().ratio) return r.back().colour;
    // Stops at the first record whose ratio is not below p, so p lies above record i - 1 and at
    // most on record i.
    size_t i = 0;
    while (i < r.size() && r[i].ratio < p) ++i;
    if (i == 0) return r.front().colour;
    if (i >= r.size()) return r.back().colour;
    const int span = r[i].ratio - r[i - 1].ratio;
    // The weight of record i in 256ths. With ratios 0 and 255, p = 128 gives 32768 / 255 = 128,
    // about half; p on record i itself gives 256, exactly that record's colour.
    const uint32_t t = span > 0 ? uint32_t(((p - r[i - 1].ratio) << 8) / span) : 0;
    uint32_t out = 0;
    // Each 8-bit channel is blended alone so that no carry reaches its neighbour. Both products
    // round down, so two channels of 255 at t = 100 give 155 + 99 = 254.
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (r[i - 1].colour >> shift) & 0xFF, b = (r[i].colour >> shift) & 0xFF;
        out |= ((a * (256 - t) / 256 + b * t / 256) & 0xFF) << shift;
    }
    return out;
}

void Vector_SetupGradientTexture(Vector_GradientFillStyleData& g)
{
    int width = 0, height = 0;
    std::vector<uint32_t> texels;
    if (g.gradientKind == 0) {
        width = 256, height = 1;
        texels.resize(256);
        for (int i = 0; i < 256; ++i) texels[size_t(i)] = Vector_SampleGradient(g, i);
    } else if (g.gradientKind == 1) {
        // Position 0 at texel (31, 31), 255 at the rim 31 texels away.
        width = height = 64;
        texels.resize(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // A texel 15 away from the centre gets position 123. The corner (63, 63) is about
                // 45 away, which would give 372, so the clamp holds everything beyond the rim at
                // the last position.
                const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 31) * (y - 31)));
                texels[size_t(y * 64 + x)] = Vector_SampleGradient(g, std::clamp(int(d / 31.0 * 255.0), 0, 255));
            }
    } else {
        return;
    }
    g.textureId = GR_Texture_Create_And_Fill(width, height, reinterpret_cast<const uint8_t*>(texels.data()),
                                             uint32_t(texels.size() * 4), eTextureFormat_A8R8G8B8, 0);
    // When creation fails the id is negative and the texture pointer is left null.
    RTexture* t = g.textureId >= 0 ? GR_Texture_Get(g.textureId, false, false, false, true) : nullptr;
    g.texture = t ? t->texture : nullptr;
}
