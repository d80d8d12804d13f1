// Drawing vector shapes: points transformed and coloured, the anti-aliased
// fringe added when asked, and triangle lists drawn either from a cached
// vertex buffer (shapes without textured fills) or through the batch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/Console.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Matrix.h"
#include "gfx/VertexBatch.h"
#include "gfx/RenderStates.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBuffer.h"
#include "sprite/Sprite.h"
#include "sprite/SwfSprite.h"
#include "sprite/VectorShape.h"
#include "sprite/VectorShapeCache.h"

namespace {

struct VectorVertex {
    float x, y, z;
    uint32_t colour;
};

// The colour transform of one draw: per-channel multipliers (256 = 1.0)
// already combined with the draw's colour word, then offsets.
struct VectorColourTransform {
    int32_t mul[4];
    int32_t add[4];

    uint32_t Apply(uint32_t c) const
    {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t ch = int32_t((c >> (8 * i)) & 0xFF);
            out |= uint32_t(std::clamp(add[i] + mul[i] * ch / 256, 0, 255)) << (8 * i);
        }
        return out;
    }
};

// The 2-D part of a row-vector matrix.
struct Affine {
    float a, b, c, d, tx, ty;  // x' = a x + c y + tx, y' = b x + d y + ty
    static Affine Of(const float m[16]) { return {m[0], m[1], m[4], m[5], m[12], m[13]}; }
    void Point(float x, float y, float& ox, float& oy) const { ox = a * x + c * y + tx, oy = b * x + d * y + ty; }
    void Step(float x, float y, float& ox, float& oy) const { ox = a * x + c * y, oy = b * x + d * y; }
    // Applies this, then the other.
    Affine Then(const Affine& o) const
    {
        return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d,
                o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
    }
};

struct TexturedVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Main-thread scratch: grows to the largest record drawn, then stays.
template <typename V>
std::vector<V>& Scratch()
{
    static std::vector<V> scratch;
    return scratch;
}

// Maps gradient space (-16384..16384 on both axes) onto 0..1.
const Affine kGradientSpace = {1.0f / 32768.0f, 0, 0, 1.0f / 32768.0f, 0.5f, 0.5f};

// What a textured fill samples: the texture, the mapping of shape points
// onto texture coordinates, and whether both axes clamp.
struct FillTexture {
    Texture* texture = nullptr;
    Affine uv;
    bool clamp = true;
};

RTexture* TextureOfId(int id)
{
    if (id < 0) return nullptr;
    RTexture* t = GR_Texture_Get(id, false, false, false, true);
    return t && t->texture ? t : nullptr;
}

// A page entry of an SWF or vector sprite by index; null when the data
// names one the sprite does not have.
const QXTPageEntry* ShapePageEntry(const CSprite& s, int32_t index)
{
    if (!s.m_pageEntries || index < 0 || index >= s.m_numShapePageEntries) return nullptr;
    return s.m_pageEntries[index];
}

bool ResolveFillTexture(const CSprite& sprite, const Vector_FillStyle* fill, FillTexture& out)
{
    if (fill->type == VECTOR_FILL_GRADIENT) {
        const auto* g = static_cast<const Vector_GradientFillStyleData*>(fill);
        const Affine toUnit = Affine::Of(g->matrix).Then(kGradientSpace);
        out.clamp = true;
        if (g->pageEntry >= 0) {
            const QXTPageEntry* e = ShapePageEntry(sprite, g->pageEntry);
            RTexture* t = e ? TextureOfId(e->tp) : nullptr;
            if (!t) return false;
            out.texture = t->texture;
            out.uv = toUnit.Then({float(e->w - 1) * t->texelWidth, 0, 0, float(e->h - 1) * t->texelHeight,
                                  float(e->x) * t->texelWidth, float(e->y) * t->texelHeight});
            return true;
        }
        // Only SWF sprites give their gradients a texture of their own.
        RTexture* t = TextureOfId(g->textureId);
        if (!t) return false;
        out.texture = t->texture;
        out.uv = toUnit;
        return true;
    }
    if (fill->type != VECTOR_FILL_BITMAP) return false;
    const auto* b = static_cast<const Vector_BitmapFillStyleData*>(fill);
    const SWF_Item* item = Swf_Item(sprite, b->bitmapIndex);
    if (!item || item->type != SWF_ITEM_BITMAP) return false;
    out.clamp = (b->mode & ~2) != 0;
    const Affine toPixels = Affine::Of(b->matrix);
    if (item->pageEntry >= 0) {
        const QXTPageEntry* e = ShapePageEntry(sprite, item->pageEntry);
        RTexture* t = e ? TextureOfId(e->tp) : nullptr;
        if (!t || e->ow <= 0 || e->oh <= 0) return false;
        out.texture = t->texture;
        out.uv = toPixels.Then({float(e->w) / float(e->ow) * t->texelWidth, 0, 0,
                                float(e->h) / float(e->oh) * t->texelHeight, float(e->x) * t->texelWidth,
                                float(e->y) * t->texelHeight});
        return true;
    }
    RTexture* t = TextureOfId(item->textureId);
    if (!t) return false;
    out.texture = t->texture;
    out.uv = toPixels.Then({t->texelWidth, 0, 0, t->texelHeight, 0, 0});
    return true;
}

void MakeVertex(VectorVertex& v, const Affine& m, float x, float y, float z, uint32_t c, const Affine*)
{
    m.Point(x, y, v.x, v.y);
    v.z = z;
    v.colour = c;
}

void MakeVertex(TexturedVertex& v, const Affine& m, float x, float y, float z, uint32_t c, const Affine* uv)
{
    m.Point(x, y, v.x, v.y);
    v.z = z;
    v.colour = c;
    uv->Point(x, y, v.u, v.v);
}

// One part (fill or line) of a record: its points, triangles, fringe edges
// and offsets, each vertex coloured by the point's colour (and, textured,
// given the texture coordinates of its untransformed point).
template <typename V>
void EmitPart(std::vector<V>& out, const Affine& m, const float* points, int numPoints, const uint16_t* triangles,
              int numTriangles, const uint16_t* edges, int numEdges, const float* offsets, int numOffsets, bool aa,
              float s, const uint32_t* colours, uint32_t colour, const Affine* uv = nullptr)
{
    const float z = g_DrawingDepth;
    auto put = [&](int i, bool outer) {
        float x = points[2 * i], y = points[2 * i + 1];
        uint32_t c = colours ? colours[i] : colour;
        if (outer) {
            if (i < numOffsets) x += offsets[2 * i] * s, y += offsets[2 * i + 1] * s;
            c &= 0x00FFFFFFu;
        }
        out.emplace_back();
        MakeVertex(out.back(), m, x, y, z, c, uv);
    };
    if (aa) {
        for (int e = 0; e < numEdges; ++e) {
            const int a = edges[2 * e], b = edges[2 * e + 1];
            if (a >= numPoints || b >= numPoints) continue;
            put(a, false), put(b, false), put(a, true);
            put(a, true), put(b, false), put(b, true);
        }
    }
    for (int t = 0; t < numTriangles; ++t)
        for (int k = 0; k < 3; ++k) put(triangles[3 * t + k], false);
}

template <typename V>
void DrawThroughBatch(const std::vector<V>& verts, void* texture, int layout)
{
    const int chunk = std::max(3, Graphics::GetMaxDynamicVertexCount() / 3 * 3);
    for (size_t at = 0; at < verts.size();) {
        const int n = int(std::min<size_t>(size_t(chunk), verts.size() - at));
        void* dst = Graphics::AllocVerts(PT_TRIANGLELIST, texture, layout, n);
        if (!dst) return;
        std::memcpy(dst, verts.data() + at, size_t(n) * sizeof(V));
        at += size_t(n);
    }
}

// A textured fill goes to the batch at once, after the colour-only
// geometry before it, so that the shape keeps its drawing order.
void DrawTexturedFill(std::vector<VectorVertex>& pending, const FillTexture& ft, const Affine& m,
                      const Vector_GeometryRecord& r, bool aa, float s, uint32_t colour)
{
    DrawThroughBatch(pending, nullptr, kLayoutColour);
    pending.clear();
    std::vector<TexturedVertex>& verts = Scratch<TexturedVertex>();
    verts.clear();
    EmitPart(verts, m, r.points.data(), r.numPoints(), r.triangles.data(), r.numTriangles(), r.fillEdges.data(),
             r.numFillEdges(), r.fillAA.data(), int(r.fillAA.size() / 2), aa, s, nullptr, colour, &ft.uv);
    const uint32_t wrap = ft.clamp ? 1u : 0u;
    g_States.SetSamplerState(0, 2, wrap);
    g_States.SetSamplerState(0, 3, wrap);
    DrawThroughBatch(verts, ft.texture, kLayoutTextured);
}

// The vertices of one shape, in the order drawing puts them. With a sprite
// to resolve them, textured fills are drawn as they come (only shapes
// without them are built into cached buffers).
void EmitShape(std::vector<VectorVertex>& out, const Vector_Shape& shape, const Affine& m, bool aa, float s,
               const VectorColourTransform& ct, const CSprite* sprite)
{
    std::vector<uint32_t>& colours = Scratch<uint32_t>();
    uint32_t texturedColour = 0;
    for (int i = 0; i < 4; ++i)
        texturedColour |= uint32_t(std::clamp(ct.add[i] + ct.mul[i], 0, 255)) << (8 * i);
    for (const Vector_SubShape& sub : shape.subShapes) {
        for (const Vector_GeometryRecord& r : sub.records) {
            const Vector_FillStyle* fill = sub.FillOf(r);
            if (r.fillStyle >= 0 && !r.triangles.empty()) {
                if (r.numPoints() > kVectorMaxVerts) {
                    DebugConsoleOutput("SWF/Vector subshape has too many verts!!\n");
                    continue;
                }
                if (aa && !r.fillAA.empty() && int(r.fillAA.size() / 2) > kVectorMaxVerts) {
                    DebugConsoleOutput("SWF/Vector subshape has too many aa verts!!\n");
                    continue;
                }
                const uint32_t* perPoint = nullptr;
                uint32_t one = 0;
                bool draw = false;
                FillTexture ft;
                if (fill && fill->type == VECTOR_FILL_SOLID) {
                    one = ct.Apply(static_cast<const Vector_SolidFillStyleData*>(fill)->colour);
                    draw = true;
                } else if (fill && fill->type == VECTOR_FILL_GRADIENT && !r.colours.empty()) {
                    colours.resize(r.colours.size());
                    for (size_t i = 0; i < colours.size(); ++i) colours[i] = ct.Apply(r.colours[i]);
                    perPoint = colours.data();
                    draw = true;
                } else if (fill && sprite && ResolveFillTexture(*sprite, fill, ft)) {
                    DrawTexturedFill(out, ft, m, r, aa, s, texturedColour);
                }
                // A gradient or bitmap without a texture to sample draws no fill.
                if (draw)
                    EmitPart(out, m, r.points.data(), r.numPoints(), r.triangles.data(), r.numTriangles(),
                             r.fillEdges.data(), r.numFillEdges(), r.fillAA.data(), int(r.fillAA.size() / 2), aa,
                             s, perPoint, one);
            }
            if (r.lineStyle >= 0 && size_t(r.lineStyle) < sub.lineColours.size() && !r.lineTriangles.empty()) {
                const int n = std::min(r.numLinePoints(), kVectorMaxVerts);
                EmitPart(out, m, r.linePoints.data(), n, r.lineTriangles.data(), r.numLineTriangles(),
                         r.lineEdges.data(), r.numLineEdges(), r.lineAA.data(),
                         std::min(int(r.lineAA.size() / 2), kVectorMaxVerts), aa, s, nullptr,
                         ct.Apply(sub.lineColours[size_t(r.lineStyle)]));
            }
        }
    }
}

const Affine kIdentity = {1, 0, 0, 1, 0, 0};

// Render and sampler states the shape drawers change: stage 0's addressing,
// stencil reference, enable, function and pass, colour and depth writes.
constexpr int kSavedRenderStates[] = {30, 25, 29, 28, 24, 4};

}  // namespace

void Vector_MultiplyMatrix(const float a[16], const float b[16], float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = v;
        }
}

float Vector_AAScale(const float matrix[16], float extraScale)
{
    // One shape unit's length in pixels, taking the world transform into
    // account: the fringe stays about one pixel wide.
    float world[16], t[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Vector_MultiplyMatrix(matrix, world, t);
    const float l = 0.5f * std::max(std::hypot(t[0], t[1]), std::hypot(t[4], t[5]));
    return (l > 0 ? 1.0f / l : 1.0f) * extraScale;
}

VectorDrawStates::VectorDrawStates()
{
    m_address[0] = g_States.GetSamplerState(0, 2);
    m_address[1] = g_States.GetSamplerState(0, 3);
    for (size_t i = 0; i < std::size(kSavedRenderStates); ++i) m_render[i] = g_States.GetRenderState(kSavedRenderStates[i]);
}

VectorDrawStates::~VectorDrawStates()
{
    g_States.SetSamplerState(0, 2, m_address[0]);
    g_States.SetSamplerState(0, 3, m_address[1]);
    for (size_t i = 0; i < std::size(kSavedRenderStates); ++i) g_States.SetRenderState(kSavedRenderStates[i], m_render[i]);
}

uint32_t VectorDrawStates::Saved(int state) const
{
    for (size_t i = 0; i < std::size(kSavedRenderStates); ++i)
        if (kSavedRenderStates[i] == state) return m_render[i];
    return 0;
}

uint32_t Vector_ColourWord(unsigned int colour, float alpha)
{
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    return unsigned(a) << 24 | (colour & 0xFFFFFFu);
}

void Vector_SpriteMatrix(float m[16], float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle)
{
    const float rad = angle * float(M_PI) / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    std::fill_n(m, 16, 0.0f);
    m[0] = xscale * cs, m[4] = yscale * sn;
    m[1] = -xscale * sn, m[5] = yscale * cs;
    m[12] = -xorigin * m[0] - yorigin * m[4] + x;
    m[13] = -xorigin * m[1] - yorigin * m[5] + y;
    m[10] = m[15] = 1.0f;
}

int CSprite::DrawVectorShape(Vector_Shape& shape, const float matrix[16], float aaScale, bool aa,
                             const int32_t mul[4], const int32_t add[4], unsigned int colour)
{
    VectorColourTransform ct;
    for (int i = 0; i < 4; ++i) {
        // Transforms from the data are taken within 16 bits, as the cache
        // keys them: the products below stay well inside 32 bits.
        const int32_t m = std::clamp(mul[i], -32768, 32767);
        ct.mul[i] = ((int32_t((colour >> (8 * i)) & 0xFF) + 1) * m) >> 8;
        ct.add[i] = std::clamp(add[i], -32768, 32767);
    }
    std::vector<VectorVertex>& verts = Scratch<VectorVertex>();
    verts.clear();
    if (VectorShapeLRUSizeLimit > 0 && !shape.textured) {
        int16_t key[8];
        for (int i = 0; i < 4; ++i) key[i] = int16_t(ct.mul[i]), key[4 + i] = int16_t(ct.add[i]);
        VectorShapeCacheGroup* group = VectorShapeCache_Group(shape, false, key);
        const float s = aa ? aaScale : 0.0f;
        VectorShapeCacheEntry* entry = VectorShapeCache_Find(*group, s);
        if (!entry) {
            EmitShape(verts, shape, kIdentity, aa, aaScale, ct, nullptr);
            const int64_t bytes = int64_t(verts.size()) * int64_t(sizeof(VectorVertex));
            bool room = bytes <= INT32_MAX - 2 * kVectorCacheEntryOverhead;
            if (room && int64_t(VectorShapeLRUSizeLimit) < bytes + VectorShapeLRUCurrSize + kVectorCacheEntryOverhead)
                room = FreeSpaceFromVectorShapeLRU(int32_t(bytes) + kVectorCacheEntryOverhead, group, true, -1, -1);
            if (room && !verts.empty()) {
                auto* buffer = new VertexBuffer();
                if (buffer->Init(kLayoutColour, int(verts.size()), 0)) {
                    buffer->UpdateFromBuffer(verts.data(), int(bytes));
                    VectorShapeCache_CountBuild();
                    entry = VectorShapeCache_Add(*group, s, buffer, int32_t(verts.size()), int32_t(bytes));
                } else {
                    delete buffer;
                }
            }
            if (!entry) {
                // No room or no buffer: the shape goes through the batch.
                verts.clear();
                EmitShape(verts, shape, Affine::Of(matrix), aa, aaScale, ct, this);
                DrawThroughBatch(verts, nullptr, kLayoutColour);
                return int(verts.size() / 3);
            }
        }
        VectorShapeCache_Touch(*entry);
        float world[16], combined[16];
        Graphics::GetMatrix(MATRIX_WORLD, world);
        Vector_MultiplyMatrix(matrix, world, combined);
        Graphics::Flush();
        Graphics::SetMatrix(MATRIX_WORLD, combined);
        Graphics::DrawArrayFromVB(PT_TRIANGLELIST, entry->numVerts, 0, kLayoutColour, nullptr, entry->buffer);
        Graphics::SetMatrix(MATRIX_WORLD, world);
        return entry->numVerts / 3;
    }
    EmitShape(verts, shape, Affine::Of(matrix), aa, aaScale, ct, this);
    DrawThroughBatch(verts, nullptr, kLayoutColour);
    return int(verts.size() / 3);
}

void CSprite::DrawVector(int frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, unsigned int colour, float alpha)
{
    Vector_Shape* shape = const_cast<Vector_Shape*>(Vector_FrameShape(*this, frame));
    if (!shape) return;
    VectorDrawStates saved;
    float m[16];
    Vector_SpriteMatrix(m, xorigin, yorigin, x, y, xscale, yscale, angle);
    const float aaScale = SVG_AA ? Vector_AAScale(m, SVG_AA_extrascale) : 1.0f;
    static const int32_t kMul[4] = {256, 256, 256, 256}, kAdd[4] = {0, 0, 0, 0};
    DrawVectorShape(*shape, m, aaScale, SVG_AA, kMul, kAdd, Vector_ColourWord(colour, alpha));
}
