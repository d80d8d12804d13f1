// Reading the vector data block of a sprite record into shapes. The block is
// outside input: every count is checked against the bytes left before
// anything is allocated, and every index into the point, line-point, fill
// and line tables is checked before drawing can follow it.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"
#include "sprite/VectorDataReader.h"
#include "sprite/VectorShape.h"

namespace {

// Turns a byte block into heap-allocated shapes that a sprite owns, along with its frame table,
// collision masks and cull radius. Reading descends from shape to sub-shape to geometry record,
// sharing one reader whose position advances with each field, so the order of the reads is the
// data layout. A failed read returns false up the whole chain, and the top-level reader then
// deletes the shapes made so far. The sprite receives its new arrays only after the entire block
// has parsed. Drawing later picks a shape by frame, and relies on the index checks and vertex
// totals made during reading.
void VectorMatrixFromSix(const float six[6], float m[16])
{
    std::fill_n(m, 16, 0.0f);
    // The six values are two rows, x' = six[0] x + six[1] y + six[2] and y' = six[3] x + six[4] y
    // + six[5]. The 4x4 matrix multiplies row vectors, so each of those rows becomes a column here
    // and the translations land in m[12] and m[13].
    m[0] = six[0], m[4] = six[1], m[12] = six[2];
    m[1] = six[3], m[5] = six[4], m[13] = six[5];
    m[10] = m[15] = 1.0f;
}

// Each style is stored in out, with its type set, before its remaining fields are read. When a
// later read fails, the sub-shape therefore already owns the object and its destructor knows which
// class to delete. An unrecognised type takes just its type word, leaves out null and still
// returns true, so users of the fill table must test for null.
bool ReadVectorFill(VectorDataReader& in, Vector_FillStyle*& out, const VectorReadOptions& options)
{
    out = nullptr;
    int32_t type = 0;
    if (!in.Int(type, "fill style type")) return false;
    float six[6];
    int32_t unused = 0;
    if (type == VECTOR_FILL_SOLID) {
        auto* s = new Vector_SolidFillStyleData();
        s->type = type;
        out = s;
        int32_t colour = 0;
        if (!in.Int(colour, "solid fill colour")) return false;
        s->colour = uint32_t(colour);
    } else if (type == VECTOR_FILL_GRADIENT) {
        auto* g = new Vector_GradientFillStyleData();
        g->type = type;
        out = g;
        if (!in.Int(g->gradientKind, "gradient kind")) return false;
        // This word is present only in some layouts. Reading it when the options say it is absent
        // would shift every later field by four bytes.
        if (options.gradientPageEntry && !in.Int(g->pageEntry, "gradient page entry")) return false;
        for (float& f : six)
            if (!in.Float(f, "gradient matrix")) return false;
        for (int i = 0; i < 3; ++i)
            if (!in.Int(unused, "gradient fill")) return false;
        VectorMatrixFromSix(six, g->matrix);
        int32_t count = 0;
        // A record is two words, ratio and colour, hence at least 8 bytes for each one counted.
        if (!in.Count(count, 8, "gradient record count")) return false;
        g->records.resize(size_t(count));
        for (Vector_GradientRecord& r : g->records) {
            int32_t colour = 0;
            if (!in.Int(r.ratio, "gradient ratio") || !in.Int(colour, "gradient colour")) return false;
            if (r.ratio < 0 || r.ratio > 255) return in.Fail("a gradient ratio (%d) is outside 0..255", r.ratio);
            r.colour = uint32_t(colour);
        }
        if (options.gradientTextures) Vector_SetupGradientTexture(*g);
    } else if (type == VECTOR_FILL_BITMAP) {
        auto* b = new Vector_BitmapFillStyleData();
        b->type = type;
        out = b;
        if (!in.Int(b->mode, "bitmap fill mode") || !in.Int(b->bitmapId, "bitmap id")) return false;
        for (float& f : six)
            if (!in.Float(f, "bitmap fill matrix")) return false;
        for (int i = 0; i < 3; ++i)
            if (!in.Int(unused, "bitmap fill")) return false;
        VectorMatrixFromSix(six, b->matrix);
        // Translates the stored id into a position in the item list, which drawing uses for its
        // lookup. With ids {7, 12, 30}, id 12 gives index 1 and id 9 gives -1. If an id occurs
        // twice, the first position wins.
        if (options.itemIds) {
            const std::vector<int32_t>& ids = *options.itemIds;
            const auto found = std::find(ids.begin(), ids.end(), b->bitmapId);
            b->bitmapIndex = found == ids.end() ? -1 : int32_t(found - ids.begin());
        }
    }
    return true;
}

// Allocates before reading, so the caller must already have proved that count is not negative and
// that its bytes are present, as ReadVectorRecord does with its total.
bool ReadVectorFloats(VectorDataReader& in, std::vector<float>& out, int32_t count, int perElement, const char* what)
{
    out.resize(size_t(count) * size_t(perElement));
    for (float& f : out)
        if (!in.Float(f, what)) return false;
    return true;
}

// Index arrays: every index below limit (the table they point into).
bool ReadVectorIndices(VectorDataReader& in, std::vector<uint16_t>& out, int32_t count, int perElement, int32_t limit,
                 const char* what)
{
    out.resize(size_t(count) * size_t(perElement));
    for (uint16_t& i : out) {
        int32_t v = 0;
        if (!in.Int(v, what)) return false;
        // Both limits matter because the index is stored in 16 bits: in a table of 70000 points,
        // 65535 is accepted but 65536 is refused, since the cast would turn it into 0.
        if (v < 0 || v >= limit || v > 0xFFFF)
            return in.Fail("a %s index (%d) is outside its table of %d points", what, v, limit);
        i = uint16_t(v);
    }
    return true;
}

// Reads the head, validates all its counts together, then fills the arrays in stored order.
// headWords must not exceed 13, the size of head.
bool ReadVectorRecord(VectorDataReader& in, Vector_GeometryRecord& r, int32_t fills, int32_t lines, int headWords)
{
    // Older data stores fewer head words: the missing counts are 0.
    int32_t head[13] = {};
    for (int i = 0; i < headWords; ++i)
        if (!in.Int(head[i], "geometry record head")) return false;
    r.head0 = head[0];
    r.fillStyle = head[1];
    r.lineStyle = head[2];
    // Only the upper end is checked, because a negative style index is legal and means the record
    // has no fill; the same holds for lines. Counting and drawing both test for it.
    if (r.fillStyle >= fills) return in.Fail("a fill-style index (%d) is outside the %d fill styles", r.fillStyle, fills);
    if (r.lineStyle >= lines) return in.Fail("a line index (%d) is outside the %d line styles", r.lineStyle, lines);
    static const char* const kNames[13] = {
        "", "", "", "point count", "point colour count", "pair count", "fill triangle count", "line point count",
        "line triangle count", "fill edge count", "fill anti-alias count", "line edge count", "line anti-alias count"};
    // Stored bytes per element, in the order of the head words: a point is two floats (8), a
    // colour one word (4), a triangle three words (12). Indices take four bytes here although
    // memory keeps them in two. Four points and two triangles alone need 4 * 8 + 2 * 12 = 56
    // bytes. The 64-bit sum cannot wrap with ten counts of at most 31 bits.
    static const int kBytes[13] = {0, 0, 0, 8, 4, 8, 12, 8, 12, 8, 8, 8, 8};
    // The counts together must fit in what is left before any array is made.
    uint64_t need = 0;
    for (int i = 3; i < 13; ++i) {
        if (head[i] < 0) return in.Fail("the %s is negative (%d)", kNames[i], head[i]);
        need += uint64_t(head[i]) * uint64_t(kBytes[i]);
    }
    if (need > in.Left()) return in.Fail("a geometry record needs more bytes than the %s holds", in.Noun());
    const int32_t points = head[3], linePoints = head[7];
    // Point colours are all or nothing, since drawing looks them up by point index without a
    // further check.
    if (head[4] != 0 && head[4] != points)
        return in.Fail("a record has %d point colours for %d points", head[4], points);
    // Offsets may be missing altogether, but when present there must be at least one for each
    // point. A surplus is accepted.
    if (head[10] != 0 && head[10] < points)
        return in.Fail("a record has %d fill anti-alias offsets for %d points", head[10], points);
    if (head[12] != 0 && head[12] < linePoints)
        return in.Fail("a record has %d line anti-alias offsets for %d line points", head[12], linePoints);
    if (!ReadVectorFloats(in, r.points, points, 2, "point")) return false;
    r.colours.resize(size_t(head[4]));
    for (uint32_t& c : r.colours) {
        int32_t v = 0;
        if (!in.Int(v, "point colour")) return false;
        c = uint32_t(v);
    }
    r.pairs.resize(size_t(head[5]) * 2);
    for (uint16_t& p : r.pairs) {
        int32_t v = 0;
        if (!in.Int(v, "pair")) return false;
        p = uint16_t(v);
    }
    // The && chain both stops at the first failure and fixes the storage order. Fill triangles and
    // fill edges index points, while line triangles and line edges index linePoints, so swapping
    // the limits would let an index leave its table.
    return ReadVectorIndices(in, r.triangles, head[6], 3, points, "fill triangle") &&
           ReadVectorFloats(in, r.linePoints, linePoints, 2, "line point") &&
           ReadVectorIndices(in, r.lineTriangles, head[8], 3, linePoints, "line triangle") &&
           ReadVectorIndices(in, r.fillEdges, head[9], 2, points, "fill edge") &&
           ReadVectorFloats(in, r.fillAA, head[10], 2, "fill anti-alias offset") &&
           ReadVectorIndices(in, r.lineEdges, head[11], 2, linePoints, "line edge") &&
           ReadVectorFloats(in, r.lineAA, head[12], 2, "line anti-alias offset");
}

bool ReadVectorSubShape(VectorDataReader& in, Vector_SubShape& sub, const VectorReadOptions& options)
{
    int32_t fills = 0, lines = 0, records = 0;
    // The sizes passed are the smallest an element can take: a fill has at least its type word, a
    // line style is one colour word, and a record has at least its head.
    if (!in.Count(fills, 4, "fill-style count") || !in.Count(lines, 4, "line-style count") ||
        !in.Count(records, uint64_t(options.headWords) * 4, "geometry-record count"))
        return false;
    // Starting from null keeps the destructor correct if reading stops midway, as the slots not
    // yet reached hold nothing to delete.
    sub.fillStyles.assign(size_t(fills), nullptr);
    for (Vector_FillStyle*& f : sub.fillStyles)
        if (!ReadVectorFill(in, f, options)) return false;
    sub.lineColours.resize(size_t(lines));
    for (uint32_t& c : sub.lineColours) {
        int32_t v = 0;
        if (!in.Int(v, "line colour")) return false;
        c = uint32_t(v);
    }
    sub.records.resize(size_t(records));
    for (Vector_GeometryRecord& r : sub.records)
        if (!ReadVectorRecord(in, r, fills, lines, options.headWords)) return false;
    return true;
}

// The bounds are stored as both x values and then both y values, not as two corner points.
// Sub-shapes follow, read with the default options.
bool ReadVectorShape(VectorDataReader& in, Vector_Shape& shape)
{
    int32_t unused = 0;
    if (!in.Int(unused, "shape head") || !in.Float(shape.minX, "shape bounds") ||
        !in.Float(shape.maxX, "shape bounds") || !in.Float(shape.minY, "shape bounds") ||
        !in.Float(shape.maxY, "shape bounds"))
        return false;
    return Vector_ReadSubShapes(in, shape, VectorReadOptions());
}

// Tells whether a record's fill contributes to the vertex totals: it needs a style index, at least
// one triangle and a style of a known type.
bool VectorFillCounted(const Vector_SubShape& sub, const Vector_GeometryRecord& r)
{
    if (r.fillStyle < 0 || r.triangles.empty()) return false;
    const Vector_FillStyle* f = sub.FillOf(r);
    return f && f->type >= VECTOR_FILL_SOLID && f->type <= VECTOR_FILL_BITMAP;
}

}  // namespace

// On failure the shape keeps the sub-shapes read so far, including the partial last one, and the
// caller that owns the shape must delete it. The minimum of 12 bytes is the three counts that open
// each sub-shape.
bool Vector_ReadSubShapes(VectorDataReader& in, Vector_Shape& shape, const VectorReadOptions& options)
{
    int32_t subs = 0;
    if (!in.Count(subs, 12, "sub-shape count")) return false;
    shape.subShapes.reserve(size_t(subs));
    for (int32_t i = 0; i < subs; ++i) {
        shape.subShapes.emplace_back();
        if (!ReadVectorSubShape(in, shape.subShapes.back(), options)) return false;
    }
    return true;
}

// Each fringe edge is drawn as a quad, so it counts as two triangles. A fill with 2 triangles and
// 4 edges gives numVerts 3 * 2 = 6 and numAAVerts 3 * (2 + 8) = 30.
void Vector_CountVerts(Vector_Shape& shape)
{
    int64_t triangles = 0, edges = 0;
    shape.textured = false;
    for (const Vector_SubShape& sub : shape.subShapes) {
        for (const Vector_GeometryRecord& r : sub.records) {
            if (VectorFillCounted(sub, r)) {
                triangles += r.numTriangles();
                edges += 2 * r.numFillEdges();
                const int type = sub.FillOf(r)->type;
                // A gradient with point colours is drawn from vertex colours alone, so it does not
                // make the shape textured. The flag matters to DrawVectorShape, which keeps
                // textured shapes out of the vertex buffer cache.
                if (type == VECTOR_FILL_BITMAP || (type == VECTOR_FILL_GRADIENT && r.colours.empty()))
                    shape.textured = true;
            }
            if (r.lineStyle >= 0 && !r.lineTriangles.empty()) {
                triangles += r.numLineTriangles();
                edges += 2 * r.numLineEdges();
            }
        }
    }
    // Counts fit: every triangle took 12 bytes of the block.
    shape.numVerts = int32_t(std::min<int64_t>(3 * triangles, INT32_MAX));
    shape.numAAVerts = int32_t(std::min<int64_t>(3 * (triangles + edges), INT32_MAX));
}

namespace {

// Run-length mask data: bit 7 the value, the low 7 bits plus 1 the bits it
// covers, filling the mask's bytes most significant bit first.
void DecodeVectorMaskRuns(const uint8_t* runs, int32_t length, uint8_t* mask, int64_t bits)
{
    int64_t at = 0;
    for (int32_t i = 0; i < length && at < bits; ++i) {
        const bool set = runs[i] & 0x80;
        // The last run is cut at the end of the mask. For example, 0x83 is a set run of 4 bits;
        // starting at bit 6 it sets the low two bits of byte 0 and the high two of byte 1. Clear
        // runs only advance, so the mask must arrive zeroed, and data that ends early leaves the
        // rest clear.
        const int64_t n = std::min<int64_t>((runs[i] & 0x7F) + 1, bits - at);
        if (set)
            for (int64_t b = at; b < at + n; ++b) mask[b >> 3] |= uint8_t(0x80u >> (b & 7));
        at += n;
    }
}

}  // namespace

// The fill pointers are owned, so the source must end up empty or two destructors would delete the
// same styles. Being noexcept lets a growing std::vector move sub-shapes instead of copying them.
Vector_SubShape::Vector_SubShape(Vector_SubShape&& other) noexcept
    : records(std::move(other.records)), fillStyles(std::move(other.fillStyles)),
      lineColours(std::move(other.lineColours))
{
    other.fillStyles.clear();
}

Vector_SubShape::~Vector_SubShape()
{
    for (Vector_FillStyle* f : fillStyles) {
        // The type field selects the class to delete through. Null slots map to 0 and fall to the
        // default case. A gradient also gives back its own texture if it has one.
        switch (f ? f->type : 0) {
        case VECTOR_FILL_SOLID: delete static_cast<Vector_SolidFillStyleData*>(f); break;
        case VECTOR_FILL_GRADIENT: {
            auto* g = static_cast<Vector_GradientFillStyleData*>(f);
            if (g->textureId >= 0) GR_Texture_Free(g->textureId);
            delete g;
            break;
        }
        case VECTOR_FILL_BITMAP: delete static_cast<Vector_BitmapFillStyleData*>(f); break;
        default: break;
        }
    }
}

// The shapes are held as void pointers, so the cast is needed for their destructors to run.
// Pointers and count are reset, which makes a second call harmless.
void Vector_FreeShapes(CSprite& sprite)
{
    for (int32_t i = 0; i < sprite.m_numVectorShapes; ++i) delete static_cast<Vector_Shape*>(sprite.m_vectorShapes[i]);
    delete[] sprite.m_vectorShapes;
    sprite.m_vectorShapes = nullptr;
    sprite.m_numVectorShapes = 0;
    delete[] sprite.m_vectorFrameShapes;
    sprite.m_vectorFrameShapes = nullptr;
}

const Vector_Shape* Vector_FrameShape(const CSprite& sprite, int frame)
{
    if (!sprite.m_vectorShapes || !sprite.m_vectorFrameShapes || sprite.m_numFrames < 1) return nullptr;
    // The frame table's entries were checked against the shapes when read.
    frame %= sprite.m_numFrames;
    // The remainder keeps the sign of the frame, so negative frames are shifted to wrap from the
    // end: with 4 frames, 5 becomes 1 and -1 becomes 3.
    if (frame < 0) frame += sprite.m_numFrames;
    return static_cast<const Vector_Shape*>(sprite.m_vectorShapes[sprite.m_vectorFrameShapes[frame]]);
}

// The old shapes go first, so a failed read leaves the sprite with none. The origin, bounding box
// and collision kind must already be set, because the masks and the cull radius are worked out
// from them.
bool Vector_ReadShapes(CSprite& sprite, const uint8_t* data, uint64_t length, int version, char* error,
                       size_t errorSize)
{
    Vector_FreeShapes(sprite);
    if (!data) return false;
    VectorDataReader in(data, length, error, errorSize);
    // Data below version 4 has no frame table: it is one shape, shown by a single frame.
    int32_t frames = 1, shapes = 1;
    std::vector<int32_t> table(1, 0);
    if (version >= 4) {
        if (!in.Count(frames, 4, "frame count")) return false;
        table.resize(size_t(frames));
        for (int32_t& f : table)
            if (!in.Int(f, "frame's shape index")) return false;
        // The smallest shape is 24 bytes: a head word, four bounds and a sub-shape count. Frame
        // entries can be checked only now that the number of shapes is known.
        if (!in.Count(shapes, 24, "shape count")) return false;
        for (int32_t f : table)
            if (f < 0 || f >= shapes) return in.Fail("a frame shows shape %d of %d shapes", f, shapes);
    }
    // Until the sprite takes them over, these raw pointers belong to this function, so every
    // failing return from here on must call freeRead.
    std::vector<Vector_Shape*> read;
    auto freeRead = [&read] {
        for (Vector_Shape* s : read) delete s;
    };
    for (int32_t i = 0; i < shapes; ++i) {
        read.push_back(new Vector_Shape());
        if (!ReadVectorShape(in, *read.back())) return freeRead(), false;
        Vector_CountVerts(*read.back());
    }
    int32_t masks = 0, width = 0, height = 0;
    std::vector<std::pair<const uint8_t*, int32_t>> runs;
    if (!in.Count(masks, 4, "mask count")) return freeRead(), false;
    if (masks > 0) {
        if (!in.Int(width, "mask width") || !in.Int(height, "mask height")) return freeRead(), false;
        for (int32_t i = 0; i < masks; ++i) {
            int32_t bytes = 0;
            if (!in.Count(bytes, 1, "mask length")) return freeRead(), false;
            // Only a pointer into the block is kept. It is decoded before this function returns,
            // so the block need not outlive the call.
            runs.emplace_back(in.Here(), bytes);
            // Mask data is padded to a multiple of four bytes: a length of 5 skips 8.
            if (!in.Skip((uint64_t(bytes) + 3) & ~uint64_t(3), "mask data")) return freeRead(), false;
        }
    }

    // Nothing below can fail a read, so ownership passes to the sprite here and freeRead is no
    // longer used.
    sprite.m_numFrames = frames;
    sprite.m_vectorFrameShapes = new int32_t[size_t(std::max(frames, 1))]();
    std::copy(table.begin(), table.end(), sprite.m_vectorFrameShapes);
    sprite.m_numVectorShapes = shapes;
    sprite.m_vectorShapes = new void*[size_t(std::max(shapes, 1))]();
    std::copy(read.begin(), read.end(), sprite.m_vectorShapes);
    if (masks > 0) {
        sprite.m_width = width;
        sprite.m_height = height;
        Vector_SetupCollisionMasks(sprite, runs.data(), int32_t(runs.size()));
    }
    sprite.m_transparent = true;
    // The radius is the distance from the origin to the farthest corner of any shape's bounds,
    // rounded up. Bounds of 0..30 by 0..40 with the origin at 0, 0 give 50. It is capped before
    // the cast because converting a larger double to int32_t is undefined.
    double radius = 0;
    for (const Vector_Shape* s : read) {
        for (float cx : {s->minX, s->maxX})
            for (float cy : {s->minY, s->maxY})
                radius = std::max(radius, std::hypot(double(cx) - sprite.m_xOrigin, double(cy) - sprite.m_yOrigin));
    }
    sprite.m_cullRadius = int32_t(std::min(std::ceil(radius), double(INT32_MAX)));
    return true;
}

void Vector_SetupCollisionMasks(CSprite& sprite, const std::pair<const uint8_t*, int32_t>* runs, int32_t count)
{
    // Earlier masks are released before the early returns, so a sprite that no longer qualifies
    // for precise masks does not keep stale ones.
    if (sprite.m_masksBuilt) {
        for (int i = 0; i < sprite.m_numMasks; ++i) delete[] sprite.m_masks[i].m_mask;
        delete[] sprite.m_masks;
        sprite.m_masks = nullptr;
        sprite.m_numMasks = 0;
        sprite.m_masksBuilt = false;
    }
    if (count <= 0 || sprite.m_collisionKind != COLLISION_PRECISE) return;
    // The box edges are inclusive, so left 0 and right 31 make a width of 32. The subtraction is
    // done in 64 bits because extreme edges would overflow 32.
    const int64_t w = int64_t(sprite.m_bbox.right) - int64_t(sprite.m_bbox.left) + 1;
    const int64_t h = int64_t(sprite.m_bbox.bottom) - int64_t(sprite.m_bbox.top) + 1;
    // A box no mask of the game could cover is not built (the record's box
    // is outside input too).
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
    // Rows are padded to whole bytes, so a width of 10 takes 2 bytes, and the runs cover the
    // padding bits too. With both sides at most 16384, the mask size is at most 2048 * 16384 bytes
    // and fits m_size.
    const int64_t stride = (w + 7) / 8;
    sprite.m_masks = new CMask[size_t(count)];
    sprite.m_numMasks = count;
    for (int32_t i = 0; i < count; ++i) {
        CMask& m = sprite.m_masks[i];
        m.m_size = int32_t(stride * h);
        m.m_mask = new uint8_t[size_t(m.m_size) + 1]();
        DecodeVectorMaskRuns(runs[i].first, runs[i].second, m.m_mask, stride * 8 * h);
    }
    sprite.m_masksBuilt = true;
}
