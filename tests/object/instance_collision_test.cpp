// An instance's collision box (scales, mirroring, rotation, compatibility
// rounding) and its tests against points, rectangles, ellipses, lines and
// other instances: the box edges, the pixel-centre rule, flat ellipses,
// the separating-axis test of rotated rectangles and the masks behind it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GameOptions.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "sprite/MaskSprite.h"
#include "sprite/SpriteTable.h"

namespace {

// Builds h rows of w characters, where '#' is a solid pixel; a '.' put in later makes a clear one.
std::vector<std::string> Filled(int w, int h) { return std::vector<std::string>(size_t(h), std::string(size_t(w), '#')); }

// The values are sprite table indices, used directly as an instance's sprite or mask index.
// kSlotCount sizes the table and must stay last.
enum SpriteSlot { kSolid16, kOrigin8, kHoled, kWideBar, kSmall, kEmpty, kNineSlice, kSlotCount };

class InstanceCollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with compatibility off; tables with a compat column set it again for
        // each row.
        g_CollisionCompatibility = 0;
        SpriteTable_Reset(kSlotCount);
        Add(kSolid16, new MaskSprite(Filled(16, 16), 0, 0));
        Add(kOrigin8, new MaskSprite(Filled(16, 16), 8, 0));
        // 16 x 16 with a clear 4 x 4 hole at (4, 4).
        auto holed = Filled(16, 16);
        // Clears columns 4 to 7 of rows 4 to 7. Four characters replace four, so each row keeps
        // its width of 16.
        for (int y = 4; y < 8; ++y) holed[size_t(y)].replace(4, 4, "....");
        Add(kHoled, new MaskSprite(holed, 0, 0));
        auto* bar = new MaskSprite(Filled(20, 4), 0, 0);
        // Makes the bar collide as a rectangle rather than through its mask, which also leaves its
        // instances without the precise flag.
        bar->m_collisionKind = COLLISION_BBOX;
        Add(kWideBar, bar);
        Add(kSmall, new MaskSprite(Filled(4, 4), 0, 0));
        auto* empty = new MaskSprite(Filled(4, 4), 0, 0);
        // The mask and box stay valid, so a miss on this sprite can only come from its having no
        // frames.
        empty->m_numFrames = 0;
        Add(kEmpty, empty);
        // Box 2 .. 13 inside four-pixel borders that keep their size.
        auto* nine = new MaskSprite(Filled(16, 16), 0, 0, {2, 2, 13, 13});
        nine->NineSlice(4, 4, 4, 4, {0, 0, 0, 0, 0});
        Add(kNineSlice, nine);
    }
    void TearDown() override
    {
        // Instances refer to sprites by slot, so they are destroyed before the table is freed.
        instances.clear();
        SpriteTable_Free();
        // The option is global and would otherwise carry over into tests outside this fixture.
        g_CollisionCompatibility = 0;
    }

    void Add(int slot, CSprite* sprite) { SpriteTable_Set(slot, sprite, ("s" + std::to_string(slot)).c_str()); }
    CSprite* Sprite(int slot) { return Sprite_Data(slot); }

    // The fixture owns the instance. The returned pointer stays good until TearDown, even when the
    // vector grows, because only the unique_ptr moves.
    CInstance* Make(int sprite, float x, float y, float sx = 1, float sy = 1, float angle = 0)
    {
        instances.push_back(std::make_unique<CInstance>(x, y, 100001 + int(instances.size()), -1, false));
        CInstance* i = instances.back().get();
        i->m_SpriteIndex = sprite;
        i->m_ImageScaleX = sx;
        i->m_ImageScaleY = sy;
        i->m_ImageAngle = angle;
        // The fields are written directly, so nothing else has marked the box stale; without this
        // flag a collision test could use a box that ignores the sprite, scale and angle.
        i->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        return i;
    }

    std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(InstanceCollision, BoundingBoxes)
{
    // Normal boxes end one past the last pixel (0 to 16), compatibility boxes on it (0 to 15). At
    // 10.5 the edges 10.5 and 26.5 round to 10 and 26, and taking off one gives 25. Rotation by 45
    // degrees reaches 16 / sqrt(2) = 11.3137 above and below. The nine-slice box starts at 2 and
    // ends two short of 16, so at scale 2 it runs from 2 to 32 - 2 = 30.
    const struct {
        const char* what;
        int sprite;
        float x, sx, sy, angle;
        bool compat;
        tagQXRECT box;
    } cases[] = {
        {"unscaled", kSolid16, 0, 1, 1, 0, false, {0, 0, 16, 16}},
        {"unscaled, compatibility", kSolid16, 0, 1, 1, 0, true, {0, 0, 15, 15}},
        {"scale 2", kSolid16, 0, 2, 2, 0, false, {0, 0, 32, 32}},
        {"scale 2, compatibility", kSolid16, 0, 2, 2, 0, true, {0, 0, 31, 31}},
        {"mirrored about origin 8", kOrigin8, 0, -1, 1, 0, false, {-8, 0, 8, 16}},
        {"flipped vertically", kSolid16, 0, 1, -1, 0, false, {0, -16, 16, 0}},
        {"ties to even at 10.5", kSolid16, 10.5f, 1, 1, 0, true, {10, 0, 25, 15}},
        {"rotated 90", kSolid16, 0, 1, 1, 90, false, {0, -16, 16, 0}},
        {"rotated 90, compatibility", kSolid16, 0, 1, 1, 90, true, {0, -16, 15, -1}},
        {"rotated 45", kSolid16, 0, 1, 1, 45, false, {0, -11.3137f, 22.6274f, 11.3137f}},
        // Stretched, the box edges in the borders stay two pixels in.
        {"nine-slice, scale 2", kNineSlice, 0, 2, 2, 0, false, {2, 2, 30, 30}},
        {"nine-slice, mirrored", kNineSlice, 0, -2, 2, 0, false, {-30, 2, -2, 30}},
    };
    for (const auto& c : cases) {
        g_CollisionCompatibility = c.compat;
        CInstance* i = Make(c.sprite, c.x, 0, c.sx, c.sy, c.angle);
        Compute_BoundingBox(i, false);
        EXPECT_NEAR(i->m_bbox.left, c.box.left, 1e-4) << c.what;
        EXPECT_NEAR(i->m_bbox.top, c.box.top, 1e-4) << c.what;
        EXPECT_NEAR(i->m_bbox.right, c.box.right, 1e-4) << c.what;
        EXPECT_NEAR(i->m_bbox.bottom, c.box.bottom, 1e-4) << c.what;
        // Computing the box must clear the dirty flag. The precise flag is set for every row
        // because none of these sprites is of the rectangle kind.
        EXPECT_FALSE(i->m_InstanceFlags & INSTANCE_BBOX_DIRTY) << c.what;
        EXPECT_TRUE(i->m_InstanceFlags & INSTANCE_PRECISE) << c.what;
    }
}

TEST_F(InstanceCollision, BoxWithoutSpriteIsThePosition)
{
    CInstance* none = Make(-1, 5, 7);
    // Set by hand so that the check below proves the computation clears it, not merely that it was
    // never set.
    none->m_InstanceFlags |= INSTANCE_PRECISE;
    Compute_BoundingBox(none, false);
    EXPECT_EQ(none->m_bbox.left, 5);
    EXPECT_EQ(none->m_bbox.right, 5);
    EXPECT_EQ(none->m_bbox.bottom, 7);
    EXPECT_FALSE(none->m_InstanceFlags & INSTANCE_PRECISE);
    // Even the exact position misses: without a sprite there is nothing to hit.
    EXPECT_FALSE(Collision_Point(none, 5, 7, false));

    // A mask sprite takes the place of the sprite, and a rectangle sprite
    // clears the precise flag.
    CInstance* masked = Make(kSolid16, 0, 0);
    // The expected box of 20 by 4 is the bar's; the instance's own sprite would give 16 by 16.
    masked->m_MaskIndex = kWideBar;
    Compute_BoundingBox(masked, false);
    EXPECT_EQ(masked->m_bbox.right, 20);
    EXPECT_EQ(masked->m_bbox.bottom, 4);
    EXPECT_FALSE(masked->m_InstanceFlags & INSTANCE_PRECISE);
}

// The right edge is exclusive: 15.9 hits and 16 misses. In compatibility mode 15.6 still belongs
// to pixel 15, while 16 is outside. Column 3 is the last solid one before the hole.
TEST_F(InstanceCollision, PointsOnTheBoxEdges)
{
    const struct {
        bool compat;
        int sprite;
        float px, py;
        bool precise, hit;
    } cases[] = {
        {false, kSolid16, 15.9f, 0, true, true},  {false, kSolid16, 16, 0, true, false},
        {false, kSolid16, 0, -0.01f, false, false}, {true, kSolid16, 15, 0, true, true},
        {true, kSolid16, 15.6f, 0, false, true},  {true, kSolid16, 16, 0, true, false},
        // In the hole: the box says yes, the mask no.
        {false, kHoled, 5.5f, 5.5f, false, true}, {false, kHoled, 5.5f, 5.5f, true, false},
        {true, kHoled, 5, 5, true, false},        {true, kHoled, 3, 5, true, true},
        {false, kEmpty, 1, 1, false, false},
    };
    for (const auto& c : cases) {
        g_CollisionCompatibility = c.compat;
        CInstance* i = Make(c.sprite, 0, 0);
        EXPECT_EQ(Collision_Point(i, c.px, c.py, c.precise), c.hit)
            << "sprite " << c.sprite << " point " << c.px << "," << c.py << (c.compat ? " compatibility" : "")
            << (c.precise ? " precise" : "");
    }
}

// The overlap must hold a pixel centre, at k + 0.5. From 15.4 it holds 15.5, from 15.6 it does
// not, and a corner at 0.4 stops short of 0.5. The hole's centres run from 4.5 to 7.5, so reaching
// 8.6 takes in the solid column at 8.5. Compatibility mode counts whole pixels, so 4 to 7 is clear
// and 8 is solid.
TEST_F(InstanceCollision, RectanglesCoverAPixelCentre)
{
    const struct {
        bool compat;
        tagQXRECT r;
        bool precise, hit;
    } cases[] = {
        {false, {15.6f, 0, 30, 10}, false, false},  // overlap 15.6..16 holds no centre
        {false, {15.4f, 0, 30, 10}, false, true},
        {false, {-5, -5, 0.4f, 0.4f}, false, false},
        {false, {30, 10, 15.4f, 0}, false, true},   // corners in any order
        {false, {4.5f, 4.5f, 7.5f, 7.5f}, true, false},  // inside the hole
        {false, {4.5f, 4.5f, 8.6f, 7.5f}, true, true},
        {true, {15.6f, 0, 30, 10}, false, true},    // whole pixels: 15 is inside
        {true, {16, 0, 30, 10}, false, false},
        {true, {4, 4, 7, 7}, true, false},
        {true, {4, 4, 8, 7}, true, true},
    };
    for (const auto& c : cases) {
        g_CollisionCompatibility = c.compat;
        CInstance* i = Make(kHoled, 0, 0);
        EXPECT_EQ(Collision_Rectangle(i, c.r.left, c.r.top, c.r.right, c.r.bottom, c.precise), c.hit)
            << c.r.left << "," << c.r.top << " - " << c.r.right << "," << c.r.bottom
            << (c.compat ? " compatibility" : "") << (c.precise ? " precise" : "");
    }
}

// The flat ellipse spans 5 to 5.3 and misses the centre at 5.5; ending at 6.6 it covers it. The
// diagonal pair is decided by the box corner (16, 16): it lies 9.19 from the centre (22.5, 22.5)
// with radius 7.5, so it is outside, but 5.66 from (20, 20) with radius 10, so it is inside.
TEST_F(InstanceCollision, EllipsesFlatAndDiagonal)
{
    const struct {
        const char* what;
        tagQXRECT e;
        bool precise, hit;
    } cases[] = {
        {"flat: tested as its rectangle, no centre covered", {-10, 5, 10, 5.3f}, false, false},
        {"not flat", {-10, 5, 10, 6.6f}, false, true},
        {"diagonal, box corner outside", {15, 15, 30, 30}, false, false},
        {"diagonal, box corner inside", {10, 10, 30, 30}, false, true},
        {"centre on the box edge", {12, 12, 20, 20}, false, true},
        {"within the hole", {4.4f, 4.4f, 7.4f, 7.4f}, true, false},
        {"over the hole's edge", {2, 2, 7, 7}, true, true},
    };
    for (const auto& c : cases) {
        CInstance* i = Make(kHoled, 0, 0);
        EXPECT_EQ(Collision_Ellipse(i, c.e.left, c.e.top, c.e.right, c.e.bottom, c.precise), c.hit) << c.what;
    }
}

// Both ends of a line may lie outside the box. From (10, -5) to (30, 15) it crosses y = 0 at x =
// 15, just left of the edge at 16, while the line ending at y = -1 never gets down to the box. At
// x = 15.999995 the mask lookup has to stay in column 15, as column 16 does not exist.
TEST_F(InstanceCollision, LinesClippedToTheBox)
{
    const struct {
        const char* what;
        tagQXRECT l;  // x1, y1, x2, y2
        bool precise, hit;
    } cases[] = {
        {"through the box", {-10, -10, 30, 30}, true, true},
        {"below the box", {-10, 20, 30, 20}, false, false},
        {"clipped ends above", {-10, -5, 30, -1}, false, false},
        {"enters near the right", {10, -5, 30, 15}, false, true},
        {"through the hole only", {4.5f, 4.5f, 7.5f, 7.5f}, true, false},
        {"vertical, a hair inside the right edge", {15.999995f, -5, 15.999995f, 30}, true, true},
    };
    for (const auto& c : cases) {
        CInstance* i = Make(kHoled, 0, 0);
        EXPECT_EQ(Collision_Line(i, c.l.left, c.l.top, c.l.right, c.l.bottom, c.precise), c.hit) << c.what;
    }
}

// Touching is not enough here: 0 to 10 against 10 to 30 shares no centre. In compatibility mode
// the edges are rounded first, so a bar at 0.6 becomes 1 to 10 and shares pixel 10, while one at
// 0.3 becomes 0 to 9 and does not.
TEST_F(InstanceCollision, RectangleInstancesNeedACommonPixelCentre)
{
    const struct {
        bool compat;
        float ax, bx;
        bool hit;
    } cases[] = {
        {false, 0.3f, 10, false},  // overlap 10 .. 10.3
        {false, 0.6f, 10, true},   // overlap 10 .. 10.6 covers 10.5
        {false, 10.5f, -9, true},  // overlap 10.5 .. 11: a left edge on a centre counts
        {false, 0, 10, false},     // boxes touching at 10
        {true, 0, 10, false},      // 0 .. 9 against 10 .. 29: neighbouring pixels
        {true, 0, 9, true},        // both hold pixel 9
        {true, 0.3f, 10, false},   // 0 .. 9 against 10 .. 29
        {true, 0.6f, 10, true},    // 1 .. 10 against 10 .. 29
    };
    for (const auto& c : cases) {
        g_CollisionCompatibility = c.compat;
        CInstance* a = Make(kWideBar, c.ax, 0, 0.5f, 1);  // 10 wide
        CInstance* b = Make(kWideBar, c.bx, 0);
        // Checked both ways round, since the answer must not depend on which instance is asked.
        EXPECT_EQ(Collision_Instance(a, b, true), c.hit) << c.ax << " against " << c.bx;
        EXPECT_EQ(Collision_Instance(b, a, true), c.hit) << c.bx << " against " << c.ax;
    }
}

TEST_F(InstanceCollision, InstancesThatNeverCollide)
{
    CInstance* a = Make(kSolid16, 0, 0);
    // The two boxes coincide completely, so the identity check has to come before any geometry.
    EXPECT_FALSE(Collision_Instance(a, a, true)) << "itself";
    EXPECT_FALSE(Collision_Instance(a, Make(kEmpty, 2, 2), true)) << "a sprite without frames";
    EXPECT_FALSE(Collision_Instance(a, Make(-1, 2, 2), true)) << "no sprite";
    CInstance* dead = Make(kSolid16, 2, 2);
    dead->m_InstanceFlags |= INSTANCE_DEAD;
    EXPECT_FALSE(Collision_Instance(a, dead, true)) << "dead";
    CInstance* gone = Make(kSolid16, 2, 2);
    gone->m_InstanceFlags |= INSTANCE_PROVISIONALLY_DEAD;
    EXPECT_FALSE(Collision_Point(gone, 3, 3, false)) << "provisionally dead";
    // The control case: the same sprite at the same place as the dead one does hit, so the misses
    // above come from the instances' state and not from their distance.
    EXPECT_TRUE(Collision_Instance(a, Make(kSolid16, 2, 2), true));
}

// The bar climbs from (0, 0) towards (14.14, -14.14), and across its thickness x + y runs from 0
// to 4 * sqrt(2) = 5.66. The block at (1, -13) reaches at most 5 - 9 = -4, so it is beside the bar
// although inside its box. At (7, -8) the sum runs from -1 to 7 and crosses it.
TEST_F(InstanceCollision, RotatedRectangleMeetsAPreciseSprite)
{
    // A 20 x 4 rectangle-kind bar rotated 45 degrees about its top-left
    // corner; a 4 x 4 precise block. Inside the bar's box but beside the
    // bar, the bar's own shape says no.
    const struct {
        const char* what;
        float bx, by;
        bool hit;
    } cases[] = {
        {"in the box corner, off the bar", 1, -13, false},
        {"on the bar", 7, -8, true},
        {"below the bar's start", 0, 1, true},
        {"far off", 40, 40, false},
    };
    for (const auto& c : cases) {
        CInstance* bar = Make(kWideBar, 0, 0, 1, 1, 45);
        CInstance* block = Make(kSmall, c.bx, c.by);
        EXPECT_EQ(Collision_Instance(bar, block, true), c.hit) << c.what;
        EXPECT_EQ(Collision_Instance(block, bar, true), c.hit) << c.what << ", roles swapped";
    }
}

// At 4.5 the half-size block spans 4.5 to 6.5, inside the hole's 4 to 8. At 3.5 it covers the
// centre of solid column 3. In compatibility mode the full block fills pixels 4 to 7 exactly, and
// one step left puts it on column 3.
TEST_F(InstanceCollision, PreciseInstancesUseTheMasks)
{
    const struct {
        bool compat;
        float bx, by, bscale;
        bool hit;
    } cases[] = {
        {false, 4.5f, 4.5f, 0.5f, false},  // a 2 x 2 block inside the hole
        {false, 3.5f, 4.5f, 0.5f, true},   // half on the solid edge
        {true, 4, 4, 1, false},            // 4 x 4 block exactly in the hole
        {true, 3, 4, 1, true},
        {false, 16.5f, 0, 1, false},       // beside the box, boxes overlap by none
    };
    for (const auto& c : cases) {
        g_CollisionCompatibility = c.compat;
        CInstance* holed = Make(kHoled, 0, 0);
        CInstance* block = Make(kSmall, c.bx, c.by, c.bscale, c.bscale);
        EXPECT_EQ(Collision_Instance(holed, block, true), c.hit)
            << c.bx << "," << c.by << (c.compat ? " compatibility" : "");
    }
}

// Unlike the instance tests, a shared edge counts as overlap here, so the square and its neighbour
// at x = 1 collide while a gap of 0.01 parts them.
TEST(SeparatingAxis, TouchingShapesOverlap)
{
    const s_points unit{0, 0, 1, 0, 1, 1, 0, 1};
    const s_points right{1, 0, 2, 0, 2, 1, 1, 1};
    const s_points apart{1.01f, 0, 2, 0, 2, 1, 1.01f, 1};
    // A diamond whose box overlaps the unit square's corner at (1, 1).
    const s_points diamond{1.6f, 1.0f, 2.2f, 1.6f, 1.6f, 2.2f, 1.0f, 1.6f};
    EXPECT_TRUE(sa_checkCollision(unit, right));
    EXPECT_FALSE(sa_checkCollision(unit, apart));
    // Along x and y the two shapes touch at 1, so neither axis separates them. The diamond's own
    // edge direction does: x + y is at most 2 in the square and at least 2.6 in the diamond.
    // Swapping the arguments shows that the axes of both shapes are tried.
    EXPECT_FALSE(sa_checkCollision(unit, diamond));
    EXPECT_FALSE(sa_checkCollision(diamond, unit));
    EXPECT_TRUE(sa_checkCollisionPoint(unit, {1, 0.5f}));
    // Inside the diamond's box but outside its slanted edge, as 1.1 + 1.1 = 2.2 is less than 2.6.
    EXPECT_FALSE(sa_checkCollisionPoint(diamond, {1.1f, 1.1f}));
    EXPECT_TRUE(sa_checkCollisionLine(unit, {2, -1, -1, 2}));
    // Every point on this line has x + y = 2.1, so it passes just beyond the corner (1, 1); the
    // line above has x + y = 1 and cuts through the square.
    EXPECT_FALSE(sa_checkCollisionLine(unit, {2, 0.1f, 0.1f, 2}));
    // Ellipse of radii 2 and 1 centred 2.9 to the right: reaches x = 0.9.
    EXPECT_TRUE(sa_checkCollisionEllipse(unit, 2.9f, 0.5f, 2, 1));
    // Centred at 3.1 it reaches only x = 1.1, short of the square's edge at 1.
    EXPECT_FALSE(sa_checkCollisionEllipse(unit, 3.1f, 0.5f, 2, 1));
}

// The ellipse has its centre at (5, 2) and radii 5 and 2. Its extreme points (10, 2) and (5, 0)
// give exactly 1 and count as inside. For (9.9, 0.5) the sum is 0.96 + 0.56 = 1.52, so it is
// outside although within the rectangle.
TEST(SeparatingAxis, PointInEllipseIncludesTheEdge)
{
    const tagQXRECT e{0, 0, 10, 4};
    EXPECT_TRUE(InEll(e, 10, 2));
    EXPECT_TRUE(InEll(e, 5, 0));
    EXPECT_FALSE(InEll(e, 9.9, 0.5));
    EXPECT_TRUE(InEll(e, 8, 2.5));
}

} // namespace
