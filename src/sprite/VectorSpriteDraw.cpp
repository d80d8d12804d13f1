// Drawing vector shapes: points transformed and coloured, the anti-aliased
// fringe added when asked, and triangle lists drawn either from a cached
// vertex buffer (shapes without textured fills) or through the batch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Matrix.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBuffer.h"
#include "sprite/Sprite.h"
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
};

// Main-thread scratch: grows to the largest record drawn, then stays.
std::vector<VectorVertex>& Scratch()
{
    static std::vector<VectorVertex> scratch;
    return scratch;
}

// One part (fill or line) of a record: its points, triangles, fringe edges
// and offsets, each vertex coloured by the point's colour.
void EmitPart(std::vector<VectorVertex>& out, const Affine& m, const float* points, int numPoints,
              const uint16_t* triangles, int numTriangles, const uint16_t* edges, int numEdges, const float* offsets,
              int numOffsets, bool aa, float s, const uint32_t* colours, uint32_t colour)
{
    const float z = g_DrawingDepth;
    auto put = [&](int i, bool outer) {
        float x = points[2 * i], y = points[2 * i + 1];
        uint32_t c = colours ? colours[i] : colour;
        if (outer) {
            if (i < numOffsets) x += offsets[2 * i] * s, y += offsets[2 * i + 1] * s;
            c &= 0x00FFFFFFu;
        }
        VectorVertex v;
        m.Point(x, y, v.x, v.y);
        v.z = z;
        v.colour = c;
        out.push_back(v);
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

// The vertices of one shape, in the order drawing puts them.
void EmitShape(std::vector<VectorVertex>& out, const Vector_Shape& shape, const Affine& m, bool aa, float s,
               const VectorColourTransform& ct)
{
    std::vector<uint32_t>& colours = *[] {
        static std::vector<uint32_t> c;
        return &c;
    }();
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
                if (fill && fill->type == VECTOR_FILL_SOLID) {
                    one = ct.Apply(static_cast<const Vector_SolidFillStyleData*>(fill)->colour);
                    draw = true;
                } else if (fill && fill->type == VECTOR_FILL_GRADIENT && !r.colours.empty()) {
                    colours.resize(r.colours.size());
                    for (size_t i = 0; i < colours.size(); ++i) colours[i] = ct.Apply(r.colours[i]);
                    perPoint = colours.data();
                    draw = true;
                }
                // Gradients without point colours and bitmap fills need a
                // texture this sprite kind does not resolve: no fill.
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

void DrawThroughBatch(const std::vector<VectorVertex>& verts)
{
    const int chunk = std::max(3, Graphics::GetMaxDynamicVertexCount() / 3 * 3);
    for (size_t at = 0; at < verts.size();) {
        const int n = int(std::min<size_t>(size_t(chunk), verts.size() - at));
        void* dst = Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutColour, n);
        if (!dst) return;
        std::memcpy(dst, verts.data() + at, size_t(n) * sizeof(VectorVertex));
        at += size_t(n);
    }
}

void Multiply(const float a[16], const float b[16], float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = v;
        }
}

const Affine kIdentity = {1, 0, 0, 1, 0, 0};

}  // namespace

int CSprite::DrawVectorShape(Vector_Shape& shape, const float matrix[16], float aaScale, bool aa,
                             const int32_t mul[4], const int32_t add[4], unsigned int colour)
{
    VectorColourTransform ct;
    for (int i = 0; i < 4; ++i) {
        ct.mul[i] = int32_t((((colour >> (8 * i)) & 0xFF) + 1) * uint32_t(mul[i])) >> 8;
        ct.add[i] = add[i];
    }
    std::vector<VectorVertex>& verts = Scratch();
    verts.clear();
    if (VectorShapeLRUSizeLimit > 0 && !shape.textured) {
        int16_t key[8];
        for (int i = 0; i < 4; ++i) key[i] = int16_t(ct.mul[i]), key[4 + i] = int16_t(ct.add[i]);
        VectorShapeCacheGroup* group = VectorShapeCache_Group(shape, false, key);
        const float s = aa ? aaScale : 0.0f;
        VectorShapeCacheEntry* entry = VectorShapeCache_Find(*group, s);
        if (!entry) {
            EmitShape(verts, shape, kIdentity, aa, aaScale, ct);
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
                EmitShape(verts, shape, Affine::Of(matrix), aa, aaScale, ct);
                DrawThroughBatch(verts);
                return int(verts.size() / 3);
            }
        }
        VectorShapeCache_Touch(*entry);
        float world[16], combined[16];
        Graphics::GetMatrix(MATRIX_WORLD, world);
        Multiply(matrix, world, combined);
        Graphics::Flush();
        Graphics::SetMatrix(MATRIX_WORLD, combined);
        Graphics::DrawArrayFromVB(PT_TRIANGLELIST, entry->numVerts, 0, kLayoutColour, nullptr, entry->buffer);
        Graphics::SetMatrix(MATRIX_WORLD, world);
        return entry->numVerts / 3;
    }
    EmitShape(verts, shape, Affine::Of(matrix), aa, aaScale, ct);
    DrawThroughBatch(verts);
    return int(verts.size() / 3);
}

void CSprite::DrawVector(int frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, unsigned int colour, float alpha)
{
    Vector_Shape* shape = const_cast<Vector_Shape*>(Vector_FrameShape(*this, frame));
    if (!shape) return;
    const float rad = angle * float(M_PI) / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    float m[16] = {};
    m[0] = xscale * cs, m[4] = yscale * sn;
    m[1] = -xscale * sn, m[5] = yscale * cs;
    m[12] = -xorigin * m[0] - yorigin * m[4] + x;
    m[13] = -xorigin * m[1] - yorigin * m[5] + y;
    m[10] = m[15] = 1.0f;
    float aaScale = 1.0f;
    if (SVG_AA) {
        // One shape unit's length in pixels, taking the world transform
        // into account: the fringe stays about one pixel wide.
        float world[16], t[16];
        Graphics::GetMatrix(MATRIX_WORLD, world);
        Multiply(m, world, t);
        const float l = 0.5f * std::max(std::hypot(t[0], t[1]), std::hypot(t[4], t[5]));
        aaScale = (l > 0 ? 1.0f / l : 1.0f) * SVG_AA_extrascale;
    }
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    const unsigned int word = unsigned(a) << 24 | (colour & 0xFFFFFFu);
    static const int32_t kMul[4] = {256, 256, 256, 256}, kAdd[4] = {0, 0, 0, 0};
    DrawVectorShape(*shape, m, aaScale, SVG_AA, kMul, kAdd, word);
}
