// The world's soft-body particles drawn with one sprite frame each: one
// textured quad a particle, in batches the vertex buffer can hold.
#include <algorithm>
#include <cmath>

#include "core/PageEntry.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "physics/PhysicsWorld.h"
#include "sprite/Sprite.h"

namespace {

// Written straight into the memory from AllocVerts, so the order and size of the fields have to
// match kLayoutTextured.
struct ParticleDrawVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The corner ids in the low bits of red and blue: top-left, top-right,
// bottom-right, bottom-left.
uint32_t ParticleCornerColour(uint32_t word, int corner)
{
    if (!g_MarkVerts) return word;
    constexpr uint32_t kSet[4] = {0, 1, 0x10000, 0x10001};
    // Bits 0 and 16 are cleared before the id goes in, so the colour cannot disturb it: corner 2
    // of 0xFFFFFFFF gives 0xFFFFFFFE.
    return (word & ~0x10001u) | kSet[corner];
}

// A particle without flags passes whatever the mask is, and category 0 lets all categories
// through. With mask 4, flags 6 are drawn and flags 2 are not.
bool ParticleDrawn(const PhysicsParticle& p, uint32_t typeMask, int32_t category)
{
    return (p.flags == 0 || (p.flags & typeMask) != 0) && (category == 0 || p.category == category);
}

} // namespace

namespace {

// The frame's page entry with its texture, or null.
QXTPageEntry* ParticleFrame(CSprite* sprite, int subimage, RTexture** texture)
{
    if (!sprite || sprite->m_numFrames < 1 || !sprite->m_pageEntries) return nullptr;
    int frame = subimage % sprite->m_numFrames;
    // The remainder keeps the sign of subimage, so negatives are lifted back into range: with 4
    // frames, -1 becomes 3 and 9 becomes 1.
    if (frame < 0) frame += sprite->m_numFrames;
    QXTPageEntry* e = sprite->m_pageEntries[frame];
    if (!e) return nullptr;
    *texture = GR_Texture_Get(e->tp, false, false, false, true);
    if (!*texture) return nullptr;
    // A zero crop size would collapse the quad. The 1 is written into the sprite's own page entry,
    // so it stays after this draw.
    if (e->CropWidth == 0) e->CropWidth = 1;
    if (e->CropHeight == 0) e->CropHeight = 1;
    return e;
}

void ParticleQuads(PhysicsParticleSystem& system, float outScale, uint32_t typeMask, int32_t category,
                   const QXTPageEntry* e, RTexture* texture, const float corners[8], const uint32_t* colours)
{
    int drawn = 0;
    // The fill loop below has no end check on the particle index. It relies on this count using
    // the same filter, so that each batch finds as many particles as it reserved.
    for (int i = 0; i < system.Count(); ++i) drawn += ParticleDrawn(system.At(i), typeMask, category) ? 1 : 0;
    if (drawn == 0) return;
    const float u0 = texture->texelWidth * e->x, v0 = texture->texelHeight * e->y;
    const float u1 = texture->texelWidth * (e->x + e->w), v1 = texture->texelHeight * (e->y + e->h);
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    const int order[6] = {0, 1, 2, 2, 3, 0};
    // Whole quads only: room for 1000 vertices gives 166 quads, so 400 particles go out as 166,
    // 166 and 68. The minimum of 1 keeps the outer loop from running forever on a zero batch.
    const int perBatch = std::max(1, Graphics::GetMaxDynamicVertexCount() / 6);
    const float z = g_DrawingDepth;
    int next = 0;
    while (drawn > 0) {
        const int quads = std::min(drawn, perBatch);
        auto* v = static_cast<ParticleDrawVertex*>(
            Graphics::AllocVerts(PT_TRIANGLELIST, texture->texture, kLayoutTextured, quads * 6));
        if (!v) return;
        // next moves past each particle looked at and carries on into the next batch, while q
        // counts only the quads written.
        for (int q = 0; q < quads; ++next) {
            const PhysicsParticle& p = system.At(next);
            if (!ParticleDrawn(p, typeMask, category)) continue;
            const float px = p.position.x * outScale, py = p.position.y * outScale;
            uint32_t own[4];
            if (!colours) {
                // The first colour byte lands in the lowest bits: 255, 128, 0, 255 packs to
                // 0xFF0080FF.
                const uint32_t word = uint32_t(p.colour[0]) | uint32_t(p.colour[1]) << 8 |
                                      uint32_t(p.colour[2]) << 16 | uint32_t(p.colour[3]) << 24;
                for (int k = 0; k < 4; ++k) own[k] = ParticleCornerColour(word, k);
            }
            const uint32_t* c = colours ? colours : own;
            for (int k = 0; k < 6; ++k) {
                const int corner = order[k];
                v[6 * q + k] = {px + corners[2 * corner], py + corners[2 * corner + 1], z, c[corner], us[corner],
                                vs[corner]};
            }
            ++q;
        }
        drawn -= quads;
    }
}

} // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, CSprite* sprite, int subimage)
{
    RTexture* texture = nullptr;
    const QXTPageEntry* e = m_pParticles ? ParticleFrame(sprite, subimage, &texture) : nullptr;
    if (!e) return;
    // Corners are pixels relative to the particle, with the sprite's origin placed on it: an
    // XOffset of 2, an origin of 16 and a crop width of 20 run from -14 to 6.
    const float left = float(e->XOffset - sprite->m_xOrigin), top = float(e->YOffset - sprite->m_yOrigin);
    const float right = left + e->CropWidth, bottom = top + e->CropHeight;
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    // Particle positions are in metres; at 0.1 metres a pixel the factor is 10, so 3 metres draws
    // at 30.
    ParticleQuads(*m_pParticles, 1.0f / m_pixelToMetres, typeMask, category, e, texture, corners, nullptr);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, CSprite* sprite, int subimage, float xscale,
                                     float yscale, float angle, uint32_t colour, float alpha)
{
    RTexture* texture = nullptr;
    const QXTPageEntry* e = m_pParticles ? ParticleFrame(sprite, subimage, &texture) : nullptr;
    if (!e) return;
    const float left = -xscale * float(sprite->m_xOrigin - e->XOffset);
    const float top = -yscale * float(sprite->m_yOrigin - e->YOffset);
    const float right = left + xscale * e->CropWidth, bottom = top + yscale * e->CropHeight;
    float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    // The angle is in radians. A quarter turn takes the corner (10, 0) to (0, -10), and angles
    // under 0.001 skip the work.
    if (std::fabs(angle) >= 0.001f) {
        const float c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            const float cx = corners[2 * k], cy = corners[2 * k + 1];
            corners[2 * k] = cx * c + cy * s;
            corners[2 * k + 1] = cy * c - cx * s;
        }
    }
    // One set of four corner colours serves the whole draw and replaces the particles' own
    // colours.
    uint32_t colours[4];
    std::copy_n(Graphics::GetColourArray(colour, alpha), 4, colours);
    ParticleQuads(*m_pParticles, 1.0f / m_pixelToMetres, typeMask, category, e, texture, corners, colours);
}
