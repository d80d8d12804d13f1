// Collision against one tile of a tilemap: a sprite, rectangle, ellipse or
// line against the tile's mask (read through the tileset sprite), and the
// ellipse and line against the tile's rectangle alone.
//
// Corners run top-left, top-right, bottom-right, bottom-left; a flipped or
// rotated tile shows as a different assignment of image corners.
#include <utility>

#include "debug/Profiler.h"
#include "sprite/SpritePreciseMath.h"

using namespace sprite_precise;

namespace {

// Room position to tileset image position, and the image area of the tile.
struct TileImage {
    float px, py;      // room position of the top-left corner
    float ix, iy;      // its image position
    // For an upright tile at natural size the pairs are 1, 0 and 0, 1. A mirrored one has dxX -1,
    // and a quarter turn moves the change into dxY and dyX, which is why flips and rotations need
    // no case of their own below.
    float dxX, dxY;    // image change per room x
    float dyX, dyY;    // image change per room y
    float minX, minY, maxX, maxY;

    // Corners 0 and 1 must differ in x and corners 0 and 3 in y, since both differences are
    // divisors. Corners 0 and 2 are diagonal, so the first three suffice for the image extents.
    TileImage(const ColVertPos& p, const ColVertTex& t)
        : px(p.x[0]), py(p.y[0]), ix(t.x[0]), iy(t.y[0]), dxX((t.x[1] - t.x[0]) / (p.x[1] - p.x[0])),
          dxY((t.y[1] - t.y[0]) / (p.x[1] - p.x[0])), dyX((t.x[3] - t.x[0]) / (p.y[3] - p.y[0])),
          dyY((t.y[3] - t.y[0]) / (p.y[3] - p.y[0])), minX(Min(Min(t.x[0], t.x[1]), t.x[2])),
          minY(Min(Min(t.y[0], t.y[1]), t.y[2])), maxX(Max(Max(t.x[0], t.x[1]), t.x[2])),
          maxY(Max(Max(t.y[0], t.y[1]), t.y[2]))
    {
    }

    void At(float X, float Y, float& u, float& v) const
    {
        u = ix + (X - px) * dxX + (Y - py) * dyX;
        v = iy + (X - px) * dxY + (Y - py) * dyY;
    }
    bool InHalfOpen(float u, float v) const { return u >= minX && u < maxX && v >= minY && v < maxY; }
    // The closed form is for line samples, which can fall exactly on the far edge; pixel centres
    // use the half-open form, which leaves that edge to the neighbouring image area.
    bool InClosed(float u, float v) const { return u >= minX && u <= maxX && v >= minY && v <= maxY; }
};

// The tile mask at an image position; without a tileset to read it through
// the whole tile counts as solid.
bool TileSolid(const CSprite* tileset, const uint8_t* tileMask, float u, float v)
{
    return !tileset || tileset->ColMaskSet(u, v, tileMask, 1.0f, 1.0f, false);
}

bool InsideEllipse(float X, float Y, float left, float top, float right, float bottom)
{
    // The rectangle 0 to 10 by 0 to 6 holds (8, 3): dx is 3 / 5 = 0.6 and dy is 0, a sum of 0.36.
    // Points on the outline count. A rectangle without width or height holds nothing, as the
    // division gives infinity or not-a-number and the comparison fails.
    const float dx = (X - (left + right) / 2.0f) / ((right - left) / 2.0f);
    const float dy = (Y - (top + bottom) / 2.0f) / ((bottom - top) / 2.0f);
    return dx * dx + dy * dy <= 1.0f;
}

} // namespace

bool CSprite::PreciseCollisionTilemap(int frame, const tagQXRECT& box, float x, float y, float xscale,
                                      float yscale, float angle, const ColVertPos& corners,
                                      const ColVertTex& imageCorners, const uint8_t* tileMask, CSprite* tileset)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const uint8_t* mask = GetMaskData(frame);
    const bool rotated = RotatedByEpsilon(angle);
    // Samples are pixel centres. A box from 10.3 to 20.2 over a tile from 8 to 24 starts at 10.5
    // and runs to below 21: the span of 10.5 rounds up to 11 samples, the last at 20.5. If the box
    // ends at 16 where the tile begins, the start of 16.5 is past the end and nothing is counted.
    const float firstX = Floor(Max(box.left, corners.x[0])) + 0.5f;
    const float firstY = Floor(Max(box.top, corners.y[0])) + 0.5f;
    const int32_t countX = CountBelow(firstX, Ceil(Min(box.right, corners.x[2])));
    const int32_t countY = CountBelow(firstY, Ceil(Min(box.bottom, corners.y[2])));
    if (countX == 0 || countY == 0) return false;
    if (!rotated && !mask && !tileMask) return true;

    const TileImage image(corners, imageCorners);
    const FrameMapping map(*this, x, y, xscale, yscale, angle);
    LocalRange range(*this);
    // Trims the box to the frame, so that for this kind no position beyond the image edge gets to
    // the mask test.
    if (m_collisionKind == COLLISION_PRECISE) {
        range.left = Max(range.left, 0.0f);
        range.top = Max(range.top, 0.0f);
        range.right = Min(range.right, float(m_width));
        range.bottom = Min(range.bottom, float(m_height));
    }
    // An unrotated sprite without a mask fills its box, which the sample range already respects,
    // so only the tile is looked at. A rotated one still needs the range test, since its upright
    // box has corners the sprite does not cover.
    const bool tileOnly = !rotated && !mask;
    for (int32_t i = 0; i < countX; ++i) {
        const float X = firstX + float(i);
        for (int32_t j = 0; j < countY; ++j) {
            const float Y = firstY + float(j);
            if (!tileOnly) {
                float u;
                float v;
                if (rotated) {
                    map.Rotated(X, Y, u, v);
                } else {
                    map.Plain(X, Y, u, v);
                }
                if (!range.In(u, v) || !ColMaskSet(u, v, mask, xscale, yscale, false)) continue;
            }
            float tu;
            float tv;
            image.At(X, Y, tu, tv);
            if (image.InHalfOpen(tu, tv) && TileSolid(tileset, tileMask, tu, tv)) return true;
        }
    }
    return false;
}

// This sprite is the tileset here, and the plain rectangle takes the place of a colliding
// instance, so the tile's own pixels decide.
bool CSprite::PreciseCollisionTilemapRect(const uint8_t* tileMask, const ColVertPos& corners,
                                          const ColVertTex& imageCorners, float left, float top, float right,
                                          float bottom)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const TileImage image(corners, imageCorners);
    const float firstX = Floor(Max(corners.x[0], left)) + 0.5f;
    const float firstY = Floor(Max(corners.y[0], top)) + 0.5f;
    const int32_t countX = CountBelow(firstX, Ceil(Min(corners.x[2], right)));
    const int32_t countY = CountBelow(firstY, Ceil(Min(corners.y[2], bottom)));
    for (int32_t i = 0; i < countX; ++i) {
        for (int32_t j = 0; j < countY; ++j) {
            float u;
            float v;
            image.At(firstX + float(i), firstY + float(j), u, v);
            if (image.InHalfOpen(u, v) && TileSolid(this, tileMask, u, v)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseCollisionTilemapEllipse(const uint8_t* tileMask, const ColVertPos& corners,
                                             const ColVertTex& imageCorners, float left, float top, float right,
                                             float bottom)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const TileImage image(corners, imageCorners);
    const float firstX = Floor(Max(corners.x[0], left)) + 0.5f;
    const float firstY = Floor(Max(corners.y[0], top)) + 0.5f;
    // Starting on a half and ending on a whole number, the inclusive count equals that of
    // CountBelow: 0.5 to 4 gives floor(3.5) + 1 = 4 samples, the last at 3.5.
    const int32_t countX = CountUpTo(firstX, Ceil(Min(corners.x[2], right)));
    const int32_t countY = CountUpTo(firstY, Ceil(Min(corners.y[2], bottom)));
    for (int32_t i = 0; i < countX; ++i) {
        const float X = firstX + float(i);
        for (int32_t j = 0; j < countY; ++j) {
            const float Y = firstY + float(j);
            if (!InsideEllipse(X, Y, left, top, right, bottom)) continue;
            float u;
            float v;
            image.At(X, Y, u, v);
            if (image.InHalfOpen(u, v) && TileSolid(this, tileMask, u, v)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionTilemapEllipse(const ColVertPos& corners, float left, float top, float right, float bottom)
{
    // Rounded outward and walked with both ends included, on whole positions and not pixel
    // centres: an overlap from 3.4 to 5.2 samples 3, 4, 5 and 6.
    const int32_t x0 = Trunc(Floor(Max(corners.x[0], left)));
    const int32_t x1 = Trunc(Ceil(Min(corners.x[2], right)));
    const int32_t y0 = Trunc(Floor(Max(corners.y[0], top)));
    const int32_t y1 = Trunc(Ceil(Min(corners.y[2], bottom)));
    for (int64_t X = x0; X <= x1; ++X) {
        for (int64_t Y = y0; Y <= y1; ++Y) {
            if (InsideEllipse(float(X), float(Y), left, top, right, bottom)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionTilemapLine(const ColVertPos& corners, float x1, float y1, float x2, float y2)
{
    const float left = corners.x[0];
    const float right = corners.x[1];
    const float top = corners.y[0];
    const float bottom = corners.y[2];
    // The half-open test gives a point on an edge shared by two tiles to one of them only. Leaving
    // here also means the longer axis below has a length, which the slope divides by.
    if (x1 == x2 && y1 == y2) return left <= x1 && x1 < right && top <= y1 && y1 < bottom;
    const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    // a: the walked axis and its tile range; b: the other.
    float a1 = alongX ? x1 : y1;
    float b1 = alongX ? y1 : x1;
    float a2 = alongX ? x2 : y2;
    float b2 = alongX ? y2 : x2;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const float aLow = alongX ? left : top;
    const float aHigh = alongX ? right : bottom;
    const float bLow = alongX ? top : left;
    const float bHigh = alongX ? bottom : right;
    const int32_t first = Trunc(Max(aLow, a1));
    const int32_t last = Trunc(Min(aHigh, a2));
    // A line that begins past the tile's far edge stops here: with a range of 0 to 16 and a1 20,
    // first is 20.
    if (float(first) < aLow || float(first) > aHigh) return false;
    const float slope = (b2 - b1) / (a2 - a1);
    // Evaluated once at the first sample and then advanced by the slope, so a and b have to move
    // together in the loop header.
    float b = b1 + (float(first) - a1) * slope;
    for (int64_t a = first; a <= last; ++a, b += slope) {
        if (bLow <= b && b <= bHigh) return true;
    }
    return false;
}

bool CSprite::PreciseCollisionTilemapLine(const uint8_t* tileMask, const ColVertPos& corners,
                                          const ColVertTex& imageCorners, float x1, float y1, float x2, float y2)
{
    ProfileStageScope profiled(kStagePreciseCollision);
    const TileImage image(corners, imageCorners);
    // Tested at a whole image pixel; the upper edge belongs to the last one.
    auto solidAt = [&](float u, float v) {
        if (!image.InClosed(u, v)) return false;
        float pu = float(Trunc(u));
        float pv = float(Trunc(v));
        // With maxX 48, a sample at u 48 moves back to column 47, while 47.3 is already there;
        // otherwise column 48, outside the tile, would be read.
        if (pu == float(Trunc(image.maxX))) pu -= 1.0f;
        if (pv == float(Trunc(image.maxY))) pv -= 1.0f;
        return TileSolid(this, tileMask, pu, pv);
    };
    if (x1 == x2 && y1 == y2) {
        float u;
        float v;
        image.At(x1, y1, u, v);
        return image.InClosed(u, v) && TileSolid(this, tileMask, u, v);
    }
    // Walking the longer axis keeps the slope within -1 to 1, so neighbouring samples are at most
    // one pixel apart on the other.
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = (y2 - y1) / (x2 - x1);
        const int32_t first = Trunc(Max(corners.x[0], x1));
        const int32_t last = Trunc(Min(corners.x[1], x2));
        for (int64_t X = first; X <= last; ++X) {
            float u;
            float v;
            image.At(float(X), y1 + (float(X) - x1) * slope, u, v);
            if (solidAt(u, v)) return true;
        }
        return false;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float slope = (x2 - x1) / (y2 - y1);
    // Unlike the walk along x, this one begins at the exact clipped start, not a whole number:
    // 10.25 to 13 gives floor(2.75) + 1 = 3 samples, at 10.25, 11.25 and 12.25. A start past the
    // end counts none.
    const float first = Max(corners.y[0], y1);
    const int32_t count = CountUpTo(first, Min(corners.y[2], y2));
    for (int32_t i = 0; i < count; ++i) {
        const float Y = first + float(i);
        float u;
        float v;
        image.At(x1 + (Y - y1) * slope, Y, u, v);
        if (solidAt(u, v)) return true;
    }
    return false;
}
