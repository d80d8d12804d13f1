// Per-pixel collision of sprites: the mask test (bit addressing, rounding,
// nine-slice mapping), sprite against sprite in both sampling families
// checked against a brute-force reading of the room-to-frame mapping, and
// the point, rectangle, ellipse, line and tile tests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sprite/MaskSprite.h"
#include "vm/ConvInstructions.h"

namespace {

constexpr float kPi = 3.1415927f;

struct Placement {
    float x, y, sx, sy, angle;
};

// The room box an instance of the sprite covers (right and bottom one past
// the last pixel), from the four rotated corners of its scaled box.
tagQXRECT RoomBox(const CSprite& s, const Placement& p)
{
    const float l = p.sx * (s.m_bbox.left - s.m_xOrigin), r = p.sx * (s.m_bbox.right + 1 - s.m_xOrigin);
    const float t = p.sy * (s.m_bbox.top - s.m_yOrigin), b = p.sy * (s.m_bbox.bottom + 1 - s.m_yOrigin);
    const float a = p.angle * kPi / 180.0f, c = std::cos(a), sn = std::sin(a);
    const float lx[4] = {l, r, r, l}, ly[4] = {t, t, b, b};
    tagQXRECT box{1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 4; ++i) {
        const float X = p.x + lx[i] * c + ly[i] * sn, Y = p.y - lx[i] * sn + ly[i] * c;
        box = {std::fmin(box.left, X), std::fmin(box.top, Y), std::fmax(box.right, X), std::fmax(box.bottom, Y)};
    }
    return box;
}

// Room point to frame point as the collision code must map it.
void ToFrame(const CSprite& s, const Placement& p, float X, float Y, bool rotated, float& u, float& v)
{
    const float dx = X - p.x, dy = Y - p.y;
    if (!rotated) {
        u = dx / p.sx + s.m_xOrigin;
        v = dy / p.sy + s.m_yOrigin;
        return;
    }
    const float th = (p.angle * -kPi) / 180.0f, c = std::cos(th), sn = std::sin(th);
    u = (c * dx + sn * dy) / p.sx + s.m_xOrigin;
    v = (c * dy - sn * dx) / p.sy + s.m_yOrigin;
}

bool InBox(const CSprite& s, float u, float v)
{
    return u >= s.m_bbox.left && u < s.m_bbox.right + 1 && v >= s.m_bbox.top && v < s.m_bbox.bottom + 1;
}

// The mask read at a frame point truncated toward zero.
bool SolidAt(const MaskSprite& s, float u, float v)
{
    if (!(std::fabs(u) < 1e6f && std::fabs(v) < 1e6f)) return false;
    return s.Solid(int(u), int(v));
}

bool Rotated(float angle) { return std::fabs(angle) > QBLMathEpsilon; }

// Pixel centres of the overlap of the two boxes, both frame points inside
// their boxes and solid.
bool ReferencePlain(const MaskSprite& a, const Placement& pa, const tagQXRECT& ba, const MaskSprite& b,
                    const Placement& pb, const tagQXRECT& bb)
{
    for (float X = std::floor(std::fmax(ba.left, bb.left)) + 0.5f; X < std::ceil(std::fmin(ba.right, bb.right)); ++X) {
        for (float Y = std::floor(std::fmax(ba.top, bb.top)) + 0.5f; Y < std::ceil(std::fmin(ba.bottom, bb.bottom));
             ++Y) {
            float u1, v1, u2, v2;
            ToFrame(a, pa, X, Y, Rotated(pa.angle), u1, v1);
            ToFrame(b, pb, X, Y, Rotated(pb.angle), u2, v2);
            if (InBox(a, u1, v1) && InBox(b, u2, v2) && SolidAt(a, u1, v1) && SolidAt(b, u2, v2)) return true;
        }
    }
    return false;
}

// Whole-number points of the overlap; a mirrored axis samples one pixel
// back, a rotated sprite is sampled only inside its frame.
bool ReferenceOrig(const MaskSprite& a, Placement pa, const tagQXRECT& ba, const MaskSprite& b, Placement pb,
                   const tagQXRECT& bb)
{
    auto shift = [](const Placement& p) {
        return Placement{p.sx < 0 ? p.x - 1 : p.x, p.sy < 0 ? p.y - 1 : p.y, p.sx, p.sy, p.angle};
    };
    pa = shift(pa);
    pb = shift(pb);
    auto solid = [](const MaskSprite& s, const Placement& p, float X, float Y) {
        float u, v;
        const bool rotated = Rotated(p.angle);
        ToFrame(s, p, X, Y, rotated, u, v);
        if (rotated && (u < 0 || u >= s.m_width || v < 0 || v >= s.m_height)) return false;
        return SolidAt(s, u, v);
    };
    for (int X = int(std::fmax(ba.left, bb.left)); X <= int(std::fmin(ba.right, bb.right)); ++X) {
        for (int Y = int(std::fmax(ba.top, bb.top)); Y <= int(std::fmin(ba.bottom, bb.bottom)); ++Y) {
            if (solid(a, pa, X, Y) && solid(b, pb, X, Y)) return true;
        }
    }
    return false;
}

std::vector<std::string> RandomArt(std::mt19937& rng, int w, int h)
{
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    for (auto& row : rows) {
        for (auto& c : row) c = rng() % 100 < 30 ? '#' : '.';
    }
    return rows;
}

// Random sprites, origins, scales (exact reciprocals, mirrored too),
// angles and positions with fractional parts.
struct RandomPair {
    MaskSprite a, b;
    Placement pa, pb;

    explicit RandomPair(std::mt19937& rng)
        : a(RandomArt(rng, 5 + rng() % 4, 4 + rng() % 4), int(rng() % 4), int(rng() % 4)),
          b(RandomArt(rng, 3 + rng() % 5, 3 + rng() % 5), int(rng() % 3), int(rng() % 3))
    {
        static const float scales[] = {1, 1, 2, 0.5f, -1, -2, 4};
        static const float angles[] = {0, 0, 0, 30, 90, -45, 135, 200};
        auto fraction = [&] { return float(rng() % 8) / 8.0f; };
        pa = {20 + fraction(), 20 + fraction(), scales[rng() % 7], scales[rng() % 7], angles[rng() % 8]};
        pb = {pa.x + float(int(rng() % 17) - 8) + fraction(), pa.y + float(int(rng() % 17) - 8) + fraction(),
              scales[rng() % 7], scales[rng() % 7], angles[rng() % 8]};
    }
};

TEST(PreciseCollision, SpriteAgainstSpriteMatchesTheMapping)
{
    std::mt19937 rng(1234);
    int hits = 0, misses = 0;
    for (int i = 0; i < 600; ++i) {
        RandomPair p(rng);
        const tagQXRECT ba = RoomBox(p.a, p.pa), bb = RoomBox(p.b, p.pb);
        const bool expected = ReferencePlain(p.a, p.pa, ba, p.b, p.pb, bb);
        const bool got = p.a.PreciseCollision(0, ba, p.pa.x, p.pa.y, p.pa.sx, p.pa.sy, p.pa.angle, &p.b, 0, bb, p.pb.x,
                                              p.pb.y, p.pb.sx, p.pb.sy, p.pb.angle);
        ASSERT_EQ(got, expected) << "case " << i << " a at " << p.pa.x << "," << p.pa.y << " scale " << p.pa.sx << ","
                                 << p.pa.sy << " angle " << p.pa.angle << "; b at " << p.pb.x << "," << p.pb.y
                                 << " scale " << p.pb.sx << "," << p.pb.sy << " angle " << p.pb.angle;
        (expected ? hits : misses)++;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST(PreciseCollision, IntegerFamilyMatchesTheMapping)
{
    std::mt19937 rng(99);
    int hits = 0, misses = 0;
    for (int i = 0; i < 600; ++i) {
        RandomPair p(rng);
        // Off the unit-scale fast path, which the next test covers.
        if (p.pa.sx == 1 && p.pa.sy == 1 && p.pb.sx == 1 && p.pb.sy == 1) p.pa.sx = 2;
        const tagQXRECT ba = RoomBox(p.a, p.pa), bb = RoomBox(p.b, p.pb);
        const bool expected = ReferenceOrig(p.a, p.pa, ba, p.b, p.pb, bb);
        const bool got = p.a.OrigPreciseCollision(0, ba, p.pa.x, p.pa.y, p.pa.sx, p.pa.sy, p.pa.angle, &p.b, 0, bb,
                                                  p.pb.x, p.pb.y, p.pb.sx, p.pb.sy, p.pb.angle);
        ASSERT_EQ(got, expected) << "case " << i;
        (expected ? hits : misses)++;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST(PreciseCollision, IntegerFamilyRoundsPositionsTiesToEven)
{
    // Eleven pixels wide, solid only at its last pixel; the probe is one
    // solid pixel.
    MaskSprite wide({"..........#"}, 0, 0);
    MaskSprite probe({"#"}, 0, 0);
    const struct {
        float wideX, probeX;
        bool hit;
    } cases[] = {
        {10.4f, 20.5f, true},   // 10 and 20: the probe lands on pixel 20
        {10.4f, 21.5f, false},  // 21.5 goes up to 22
        {10.5f, 20.0f, true},   // 10.5 goes down to 10
        {11.5f, 20.0f, false},  // 11.5 goes up to 12
    };
    for (const auto& c : cases) {
        const tagQXRECT wideBox{c.wideX, 0, c.wideX + 11, 1};
        const tagQXRECT probeBox{std::floor(c.probeX) - 1, 0, std::floor(c.probeX) + 2, 1};
        EXPECT_EQ(wide.OrigPreciseCollision(0, wideBox, c.wideX, 0, 1, 1, 0, &probe, 0, probeBox, c.probeX, 0, 1, 1, 0),
                  c.hit)
            << c.wideX << " against " << c.probeX;
    }
}

TEST(PreciseCollision, MirroredSpriteShiftsOnlyInTheIntegerFamily)
{
    // Pixel 0 solid, mirrored at x = 10: it covers room pixel [9, 10).
    MaskSprite sprite({"#..."}, 0, 0);
    MaskSprite probe({"#"}, 0, 0);
    const tagQXRECT box{6, 0, 10, 1};
    for (const int probeX : {9, 10}) {
        const tagQXRECT probeBox{float(probeX), 0, float(probeX + 1), 1};
        const bool expected = probeX == 9;
        EXPECT_EQ(sprite.OrigPreciseCollision(0, box, 10, 0, -1, 2, 0, &probe, 0, probeBox, probeX, 0, 1, 1, 0),
                  expected)
            << "integer family, probe at " << probeX;
        EXPECT_EQ(sprite.PreciseCollision(0, box, 10, 0, -1, 2, 0, &probe, 0, probeBox, probeX, 0, 1, 1, 0), expected)
            << "centre family, probe at " << probeX;
    }
}

TEST(PreciseCollision, MaskBitsAndRounding)
{
    // A 32 x 32 image whose box is 4..11 (one byte a row), solid at the
    // box's two corners only; and a 10-wide box (two bytes a row).
    std::vector<std::string> art(32, std::string(32, '.'));
    art[4][4] = '#';
    art[11][11] = '#';
    MaskSprite narrow(art, 0, 0, {4, 4, 11, 11});
    MaskSprite wide({"........##", ".........."}, 0, 0);
    const struct {
        const MaskSprite* sprite;
        float x, y;
        bool roundDown, solid;
    } cases[] = {
        {&narrow, 4, 4, false, true},         {&narrow, 11, 11, false, true},
        {&narrow, 11.9f, 11.9f, false, true}, {&narrow, 5, 4, false, false},
        {&narrow, 12, 11, false, false},      {&narrow, 3.99f, 4, false, false},
        {&wide, 9, 0, false, true},           {&wide, 8.5f, 0, false, true},
        {&wide, 7, 0, false, false},          {&wide, 9, 1, false, false},
        // Toward zero a point just left of the box lands on pixel 0; rounded
        // down it falls outside.
        {&wide, -0.5f, 0, false, false},      {&narrow, 3.5f, 4, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sprite->ColMaskSet(c.x, c.y, c.sprite->GetMaskData(0), 1, 1, c.roundDown), c.solid)
            << c.x << "," << c.y << (c.roundDown ? " rounded down" : "");
    }
    MaskSprite corner({"#..", "..."}, 0, 0);
    EXPECT_TRUE(corner.ColMaskSet(-0.5f, 0.2f, corner.GetMaskData(0), 1, 1, false));
    EXPECT_FALSE(corner.ColMaskSet(-0.5f, 0.2f, corner.GetMaskData(0), 1, 1, true));
    EXPECT_TRUE(corner.ColMaskSet(100, 100, nullptr, 1, 1, false)) << "no mask is solid everywhere";
}

TEST(PreciseCollision, PointTests)
{
    // One solid pixel at (1, 1), the origin.
    MaskSprite sprite({"....", ".#..", "....", "...."}, 1, 1);
    const tagQXRECT box{9, 9, 13, 13};
    const struct {
        bool integer;
        float sx, px, py;
        bool hit;
    } cases[] = {
        {false, 1, 10.25f, 10, true},    // u = 1.25, rounded down to 1
        {false, 1, 9.75f, 10, false},    // u = 0.75
        {false, -1, 10.25f, 10, false},  // u = 0.75
        {false, -1, 9.75f, 10, true},    // u = 1.25
        {false, 2, 11.9f, 10.5f, true},  // u = 1.95
        {true, 1, 10, 10, true},         // offsets from 9.5: u = 1.5
        {true, 1, 9, 10, false},         // u = 0.5
        {true, 1, 11, 10, false},        // u = 2.5
    };
    for (const auto& c : cases) {
        const bool got = c.integer ? sprite.OrigPreciseCollisionPoint(0, box, 10, 10, c.sx, 1, 0, int(c.px), int(c.py))
                                   : sprite.PreciseCollisionPoint(0, box, 10, 10, c.sx, 1, 0, c.px, c.py);
        EXPECT_EQ(got, c.hit) << (c.integer ? "integer " : "centre ") << c.px << "," << c.py << " scale " << c.sx;
    }
    // Rotated by 90 degrees the pixel right of the origin shows above it.
    MaskSprite arm({"##"}, 0, 0);
    EXPECT_TRUE(arm.PreciseCollisionPoint(0, box, 10, 10, 1, 1, 90, 10.5f, 8.5f));
    EXPECT_FALSE(arm.PreciseCollisionPoint(0, box, 10, 10, 1, 1, 90, 11.5f, 9.5f));
}

TEST(PreciseCollision, RectangleTests)
{
    MaskSprite sprite({"#...", "....", "....", "...#"}, 0, 0);
    const tagQXRECT box{10, 10, 14, 14};
    const struct {
        tagQXRECT rect;
        bool hit;
    } cases[] = {
        {{10, 10, 10.5f, 10.5f}, true},    // covers the centre of (0, 0)
        {{10, 10, 10.4f, 10.4f}, false},   // stops short of the centre
        {{11, 11, 12.9f, 12.9f}, false},   // only clear pixels
        {{13.5f, 13.5f, 20, 20}, true},    // the centre of (3, 3), edge included
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sprite.PreciseCollisionRectangle(0, box, 10, 10, 1, 1, 0, c.rect), c.hit)
            << c.rect.left << "," << c.rect.top << " - " << c.rect.right << "," << c.rect.bottom;
    }
    // The integer family: whole points of the overlap, offsets from x - 0.5.
    const tagQXRECT intBox{10, 10, 13, 13};
    EXPECT_TRUE(sprite.OrigPreciseCollisionRectangle(0, intBox, 10, 10, 1, 1, 0, {13, 13, 20, 20}));
    EXPECT_FALSE(sprite.OrigPreciseCollisionRectangle(0, intBox, 10, 10, 1, 1, 0, {11, 11, 12, 12}));
    // Without a mask anything overlapping the box collides, in both families.
    sprite.WithoutMask();
    EXPECT_TRUE(sprite.PreciseCollisionRectangle(0, box, 10, 10, 1, 1, 0, {11, 11, 12.9f, 12.9f}));
    EXPECT_TRUE(sprite.OrigPreciseCollisionRectangle(0, intBox, 10, 10, 1, 1, 0, {11, 11, 12, 12}));
}

TEST(PreciseCollision, EllipseTests)
{
    MaskSprite solid({"########", "########", "########", "########", "########", "########", "########",
                      "########"},
                     0, 0);
    const tagQXRECT box{0, 0, 8, 8};
    // Centre (10, 10), radius 4: its nearest whole points (7..8, 7..8) lie
    // outside the sprite's pixels or outside the ellipse.
    EXPECT_FALSE(solid.PreciseCollisionEllipse(0, box, 0, 0, 1, 1, 0, {6, 6, 14, 14}));
    // Centre (9, 9): (7, 7) is inside.
    EXPECT_TRUE(solid.PreciseCollisionEllipse(0, box, 0, 0, 1, 1, 0, {5, 5, 13, 13}));
    // Scaled by 2 the same sprite reaches (15, 15): inside the ellipse
    // around (15, 15).
    const tagQXRECT scaledBox{0, 0, 16, 16};
    EXPECT_TRUE(solid.PreciseCollisionEllipse(0, scaledBox, 0, 0, 2, 2, 0, {13, 13, 17, 17}));
}

TEST(PreciseCollision, LineTests)
{
    MaskSprite sprite({"........", "........", "........", "........", "........", "...#....", "........",
                       "........"},
                      0, 0);
    const tagQXRECT box{0, 0, 40, 40};
    // Scale 5: pixel (3, 5) covers room [15, 20) x [25, 30).
    const struct {
        float x1, y1, x2, y2;
        bool hit;
    } lines[] = {
        {0, 27, 40, 27, true},   {40, 27, 0, 27, true}, {0, 20, 40, 20, false},
        {0, 14, 40, 44, true},   {0, 10, 40, 40, false}, {17, 0, 17, 40, true}, {17, 26, 17, 26, true},
        {21, 26, 21, 26, false},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(sprite.PreciseCollisionLine(0, box, 0, 0, 5, 5, 0, l.x1, l.y1, l.x2, l.y2), l.hit)
            << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2;
    }
    // The integer family tests a horizontal line as its rectangle, in
    // whichever order the ends come.
    MaskSprite row({"........", "........", "........", "........", "........", "#.......", "........",
                    "........"},
                   0, 0);
    const tagQXRECT rowBox{0, 0, 7, 7};
    EXPECT_TRUE(row.OrigPreciseCollisionLine(0, rowBox, 0, 0, 0, 5, 40, 5, 1, 1, 0));
    EXPECT_TRUE(row.OrigPreciseCollisionLine(0, rowBox, 0, 0, 40, 5, 0, 5, 1, 1, 0));
    EXPECT_FALSE(row.OrigPreciseCollisionLine(0, rowBox, 0, 0, 40, 4, 0, 4, 1, 1, 0));
    EXPECT_TRUE(row.OrigPreciseCollisionLine(0, rowBox, 0, 0, 0, 5, 7, 7, 1, 1, 0)) << "diagonal through (0, 5)";
}

TEST(PreciseCollision, NineSliceCentreTileModes)
{
    // 9 x 1: three-pixel borders, a centre slice solid at its first pixel.
    // Drawn three times as wide, the centre runs seven slices long.
    enum { Stretch, Repeat, Mirror, Single, Hide };
    const struct {
        int mode;
        float figureX;  // position in the stretched figure
        bool solid;
    } cases[] = {
        {Stretch, 3.5f, true},  {Stretch, 13.5f, false},
        {Single, 3.5f, true},   {Single, 6.5f, false},  // beyond the first copy
        {Repeat, 6.5f, true},   {Repeat, 8.5f, false},
        {Mirror, 6.5f, false},  {Mirror, 8.5f, true},   // the second copy runs backwards
        {Hide, 3.5f, false},    {Hide, 1.5f, true},     // the left border stays
    };
    for (const auto& c : cases) {
        MaskSprite sprite({"####..###"}, 0, 0);
        sprite.NineSlice(3, 0, 3, 0, {Stretch, Stretch, Stretch, Stretch, c.mode});
        EXPECT_EQ(sprite.ColMaskSet(c.figureX / 3.0f, 0.5f, sprite.GetMaskData(0), 3, 1, false), c.solid)
            << "mode " << c.mode << " at " << c.figureX;
    }
}

TEST(PreciseCollision, TileTests)
{
    // A 4 x 4 tileset image solid at (0, 0) and (1, 1); one tile drawn at
    // room (16, 16), plain and flipped horizontally.
    MaskSprite tileset({"#...", ".#..", "....", "...."}, 0, 0);
    const uint8_t* tileMask = tileset.GetMaskData(0);
    const ColVertPos at{{16, 20, 20, 16}, {16, 16, 20, 20}};
    const ColVertTex plain{{0, 4, 4, 0}, {0, 0, 4, 4}};
    const ColVertTex flipped{{4, 0, 0, 4}, {0, 0, 4, 4}};
    EXPECT_TRUE(tileset.PreciseCollisionTilemapRect(tileMask, at, plain, 16, 16, 16.9f, 16.9f));
    EXPECT_FALSE(tileset.PreciseCollisionTilemapRect(tileMask, at, flipped, 16, 16, 16.9f, 16.9f));
    EXPECT_TRUE(tileset.PreciseCollisionTilemapRect(tileMask, at, flipped, 19, 16, 19.9f, 16.9f));
    EXPECT_FALSE(tileset.PreciseCollisionTilemapRect(tileMask, at, plain, 18, 18, 30, 30));
    EXPECT_TRUE(tileset.PreciseCollisionTilemapEllipse(tileMask, at, plain, 14, 14, 18, 18));

    // A 2 x 2 solid sprite against the tile: it covers (17, 17) only when
    // placed there.
    MaskSprite block({"##", "##"}, 0, 0);
    EXPECT_TRUE(block.PreciseCollisionTilemap(0, {17, 17, 19, 19}, 17, 17, 1, 1, 0, at, plain, tileMask, &tileset));
    EXPECT_FALSE(block.PreciseCollisionTilemap(0, {18, 18, 20, 20}, 18, 18, 1, 1, 0, at, plain, tileMask, &tileset));

    const struct {
        float x1, y1, x2, y2;
        bool hit;
    } lines[] = {
        {10, 18, 30, 18, true},  {10, 25, 30, 25, false}, {16, 18, 16, 18, true},
        {20, 18, 20, 18, false},  // the right edge belongs to the next tile
        {18, 0, 18, 30, true},   {0, 0, 30, 30, true},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(CSprite::CollisionTilemapLine(at, l.x1, l.y1, l.x2, l.y2), l.hit)
            << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2;
    }
    // Along the diagonal the tile mask is solid at (0, 0) and (1, 1).
    EXPECT_TRUE(tileset.PreciseCollisionTilemapLine(tileMask, at, plain, 16, 16, 20, 20));
    EXPECT_FALSE(tileset.PreciseCollisionTilemapLine(tileMask, at, plain, 16, 19, 20, 19));
}

} // namespace
