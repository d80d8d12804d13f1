/*
 * Cuts textured triangles to the shape of a clipping attachment. spSkeletonClipping_clipStart
 * takes the attachment's world outline and splits it into convex pieces;
 * spSkeletonClipping_clipTriangles then cuts each source triangle against each piece and collects
 * vertices, uvs and indices. A set clipAttachment marks clipping as active until the end slot is
 * reached. The results must be used before the next clipTriangles call or the end of clipping,
 * since both clear them.
 */
#include "sprite/skeleton/SkeletonClipping.h"

#include <cmath>

namespace {

// Twice the signed area of a, b, c: positive when c lies to the left of the line from a to b with
// y up. (0,0), (1,0), (0,1) gives 1.
float Cross(float ax, float ay, float bx, float by, float cx, float cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Shoelace sum over n floats, positive for counter-clockwise order. n must be at least 2, as j
// starts at n - 2.
float SignedArea(const float* v, size_t n)
{
    float area = 0;
    for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) area += v[j] * v[i + 1] - v[i] * v[j + 1];
    return area / 2;
}

// Expects a counter-clockwise triangle and counts its border as inside.
bool PointInTriangle(float px, float py, const float* a, const float* b, const float* c)
{
    return Cross(a[0], a[1], b[0], b[1], px, py) >= 0 && Cross(b[0], b[1], c[0], c[1], px, py) >= 0 &&
           Cross(c[0], c[1], a[0], a[1], px, py) >= 0;
}

// Ear clipping of a simple polygon; each triangle becomes one convex piece.
void Triangulate(spSkeletonClipping* self, const std::vector<float>& polygon)
{
    self->convexCount = 0;
    size_t n = polygon.size() / 2;
    if (n < 3) return;
    std::vector<float> ccw = polygon;
    // The ear test and ClipAgainst both take the left side as inside, so a clockwise outline is
    // reversed, moving x and y together.
    if (SignedArea(ccw.data(), ccw.size()) < 0) {
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(ccw[2 * i], ccw[2 * (n - 1 - i)]);
            std::swap(ccw[2 * i + 1], ccw[2 * (n - 1 - i) + 1]);
        }
    }
    // Corners not yet cut off, as point indices in outline order.
    std::vector<size_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = i;
    auto emit = [&](size_t a, size_t b, size_t c) {
        // Old pieces are overwritten to reuse their memory; only the first convexCount entries are
        // valid.
        if (static_cast<size_t>(self->convexCount) >= self->convexPolygons.size()) self->convexPolygons.emplace_back();
        std::vector<float>& piece = self->convexPolygons[static_cast<size_t>(self->convexCount++)];
        piece.assign({ccw[2 * a], ccw[2 * a + 1], ccw[2 * b], ccw[2 * b + 1], ccw[2 * c], ccw[2 * c + 1]});
    };
    size_t guard = n * n + 8;
    while (left.size() > 3 && guard-- > 0) {
        bool cut = false;
        size_t m = left.size();
        for (size_t i = 0; i < m && !cut; ++i) {
            // Neighbours wrap round: with five corners left, the first has the fifth before it and
            // the second after it.
            size_t ia = left[(i + m - 1) % m], ib = left[i], ic = left[(i + 1) % m];
            const float *a = &ccw[2 * ia], *b = &ccw[2 * ib], *c = &ccw[2 * ic];
            if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) <= 0) continue;  // reflex or flat
            bool empty = true;
            for (size_t k = 0; k < m && empty; ++k) {
                size_t ip = left[k];
                if (ip == ia || ip == ib || ip == ic) continue;
                if (PointInTriangle(ccw[2 * ip], ccw[2 * ip + 1], a, b, c)) empty = false;
            }
            if (!empty) continue;
            emit(ia, ib, ic);
            // Only the ear's tip goes; its neighbours now adjoin. A square gives triangle 3, 0, 1
            // first and leaves 1, 2, 3 for the final step.
            left.erase(left.begin() + static_cast<long>(i));
            cut = true;
        }
        if (!cut) break;  // not a simple polygon: what was cut stays
    }
    // More than three corners remain if the loop gave up, and a flat last triangle covers nothing;
    // neither is emitted.
    if (left.size() == 3 &&
        Cross(ccw[2 * left[0]], ccw[2 * left[0] + 1], ccw[2 * left[1]], ccw[2 * left[1] + 1], ccw[2 * left[2]],
              ccw[2 * left[2] + 1]) > 0)
        emit(left[0], left[1], left[2]);
}

// Sutherland-Hodgman against one counter-clockwise convex piece. input holds
// the triangle (x, y pairs); output receives the clipped polygon.
void ClipAgainst(const std::vector<float>& piece, std::vector<float>& input, std::vector<float>& output)
{
    // Each edge of the piece trims the polygon left by the edge before. The swap after each pass
    // means the result ends up in input, and output is only scratch space.
    size_t pn = piece.size();
    for (size_t e = 0; e < pn && !input.empty(); e += 2) {
        float ex1 = piece[e], ey1 = piece[e + 1];
        float ex2 = piece[(e + 2) % pn], ey2 = piece[(e + 3) % pn];
        output.clear();
        size_t n = input.size();
        for (size_t i = 0; i < n; i += 2) {
            float sx = input[(i + n - 2) % n], sy = input[(i + n - 1) % n];
            float px = input[i], py = input[i + 1];
            float sSide = Cross(ex1, ey1, ex2, ey2, sx, sy), pSide = Cross(ex1, ey1, ex2, ey2, px, py);
            bool sIn = sSide >= 0, pIn = pSide >= 0;
            if (pIn != sIn) {
                // The share of the way from s to p at which the edge is met: sides 3 and -1 give
                // 0.75. One side is negative and the other is not, so the divisor is never zero.
                float f = sSide / (sSide - pSide);
                // The crossing goes in before p, which keeps the points in outline order.
                output.push_back(sx + (px - sx) * f);
                output.push_back(sy + (py - sy) * f);
            }
            if (pIn) {
                output.push_back(px);
                output.push_back(py);
            }
        }
        input.swap(output);
    }
}

}  // namespace

spSkeletonClipping* spSkeletonClipping_create() { return new spSkeletonClipping; }

void spSkeletonClipping_dispose(spSkeletonClipping* self) { delete self; }

// Returns the number of convex pieces. While a clip is active a second one is refused with 0, and
// an outline of under three points starts nothing.
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip)
{
    if (!self || !slot || !clip || self->clipAttachment) return 0;
    int n = clip->worldVerticesLength;
    if (n < 6) return 0;
    self->clipAttachment = clip;
    self->world.resize(static_cast<size_t>(n));
    spVertexAttachment_computeWorldVertices(clip, slot, 0, n, self->world.data(), 0, 2);
    Triangulate(self, self->world);
    return self->convexCount;
}

// Meant to be called for each slot as it is finished; it does nothing until the slot named as the
// end by the attachment.
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot)
{
    if (self && self->clipAttachment && slot && self->clipAttachment->endSlot == slot->data)
        spSkeletonClipping_clipEnd2(self);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* self)
{
    if (!self || !self->clipAttachment) return;
    self->clipAttachment = nullptr;
    self->convexCount = 0;
    self->clippedVertices.clear();
    self->clippedUVs.clear();
    self->clippedTriangles.clear();
}

int spSkeletonClipping_isClipping(spSkeletonClipping* self) { return self && self->clipAttachment ? 1 : 0; }

// Lengths and stride count floats, and positions and uvs step by the same stride: 20 floats at
// stride 5 are four vertices. Results replace those of the previous call.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, float* vertices, int verticesLength,
                                      unsigned short* triangles, int trianglesLength, float* uvs, int stride)
{
    self->clippedVertices.clear();
    self->clippedUVs.clear();
    self->clippedTriangles.clear();
    int vertexCount = stride > 0 ? verticesLength / stride : 0;
    for (int t = 0; t + 2 < trianglesLength; t += 3) {
        int i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        // A triangle pointing past the vertex array is dropped rather than read.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const float* p[3] = {vertices + i0 * stride, vertices + i1 * stride, vertices + i2 * stride};
        const float* q[3] = {uvs + i0 * stride, uvs + i1 * stride, uvs + i2 * stride};
        float det = Cross(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        for (int c = 0; c < self->convexCount; ++c) {
            // ClipAgainst overwrites its input, so each piece needs the source triangle afresh.
            self->clipInput.assign({p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]});
            ClipAgainst(self->convexPolygons[static_cast<size_t>(c)], self->clipInput, self->clipOutput);
            std::vector<float>& out = self->clipInput;
            size_t n = out.size() / 2;
            if (n < 3) continue;
            size_t base = self->clippedVertices.size() / 2;
            // Stops before adding any of this polygon, so the triangles already collected stay
            // complete; the remaining ones are left out.
            if (base + n > 65535) return;  // indices are 16-bit
            for (size_t k = 0; k < n; ++k) {
                float x = out[2 * k], y = out[2 * k + 1];
                self->clippedVertices.push_back(x);
                self->clippedVertices.push_back(y);
                // Barycentric weights in the source triangle give the uv.
                float w0 = 1, w1 = 0, w2 = 0;
                // A source triangle without area has no weights to divide out, so its first
                // corner's uv is used.
                if (det != 0) {
                    // Each weight is the area opposite its corner over the whole, so a point on
                    // corner 0 gives w0=1. Dividing by the signed det makes this work for either
                    // winding.
                    w0 = Cross(p[1][0], p[1][1], p[2][0], p[2][1], x, y) / det;
                    w1 = Cross(p[2][0], p[2][1], p[0][0], p[0][1], x, y) / det;
                    w2 = 1 - w0 - w1;
                }
                self->clippedUVs.push_back(q[0][0] * w0 + q[1][0] * w1 + q[2][0] * w2);
                self->clippedUVs.push_back(q[0][1] * w0 + q[1][1] * w1 + q[2][1] * w2);
            }
            // The cut of two convex shapes is convex, so a fan from the first point fills it: five
            // points give 0-1-2, 0-2-3 and 0-3-4.
            for (size_t k = 1; k + 1 < n; ++k) {
                self->clippedTriangles.push_back(static_cast<unsigned short>(base));
                self->clippedTriangles.push_back(static_cast<unsigned short>(base + k));
                self->clippedTriangles.push_back(static_cast<unsigned short>(base + k + 1));
            }
        }
    }
}
