// Bounding boxes and masks of sprites made at run time: the box modes,
// the alpha tolerance, shaped masks, shared masks, the box scaled for an
// instance, frame wrapping, and masks that must not read outside a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "core/GameOptions.h"
#include "gfx/Bitmap32.h"
#include "sprite/NineSlice.h"
#include "core/PageEntry.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

// Frames drawn as rows: '#' opaque, '+' alpha 0x40, '.' clear.
void GiveFrames(CSprite& s, const std::vector<std::vector<std::string>>& frames)
{
    // The first frame sets the size for the whole sprite, so the list must not be empty and all
    // frames need the same number of rows and columns. Meant for a fresh sprite, as an existing
    // bitmap array would be overwritten without being freed.
    s.m_height = int(frames[0].size());
    s.m_width = int(frames[0][0].size());
    s.m_numFrames = int(frames.size());
    s.m_bitmaps = new CBitmap32*[frames.size()];
    s.m_numBitmaps = int(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        auto* image = new CBitmap32(s.m_width, s.m_height);
        for (int y = 0; y < s.m_height; ++y)
            for (int x = 0; x < s.m_width; ++x) {
                const char c = frames[f][size_t(y)][size_t(x)];
                // Alpha is the top byte of a pixel: '#' has 0xFF and '+' has 0x40, the value the
                // tolerance cases turn on.
                image->Pixels()[y * s.m_width + x] = c == '#' ? 0xFF0000FFu : c == '+' ? 0x40FFFFFFu : 0u;
            }
        s.m_bitmaps[f] = image;
    }
}

// The mask of a frame as rows over the box.
std::vector<std::string> MaskRows(const CSprite& s, int frame)
{
    std::vector<std::string> rows;
    const uint8_t* mask = s.GetMaskData(frame);
    // No mask gives an empty list, which the table of cases uses as its expected value for a
    // sprite without one.
    if (!mask) return rows;
    // Box edges are inclusive, hence the + 1: left 1 and right 4 make 4 columns.
    const int width = int(s.m_bbox.right - s.m_bbox.left) + 1;
    const int height = int(s.m_bbox.bottom - s.m_bbox.top) + 1;
    // A mask row takes MaskStride() bytes, with the leftmost pixel in the highest bit. Column 9,
    // for example, is bit 0x80 >> 1 = 0x40 of the row's second byte. Rows and columns count from
    // the box's corner, not the frame's.
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += (mask[y * s.MaskStride() + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

void ExpectBox(const tagQXRECT& box, float l, float t, float r, float b)
{
    EXPECT_EQ(box.left, l);
    EXPECT_EQ(box.top, t);
    EXPECT_EQ(box.right, r);
    EXPECT_EQ(box.bottom, b);
}

// Content spans columns 1 to 4 and rows 1 to 3. The single faint pixel at (2, 1) has solid
// neighbours that already reach those limits, so dropping it changes the mask but not the box.
const std::vector<std::string> kBlob = {
    "......",
    "..+#..",
    ".####.",
    "..#...",
};

}  // namespace

TEST(SpriteMasks, NewSpriteDefaults)
{
    CSprite s;
    EXPECT_EQ(s.m_numFrames, 0);
    EXPECT_EQ(s.m_width, 1);
    EXPECT_EQ(s.m_height, 1);
    // With inclusive edges a box of four zeros covers one pixel, which matches the default size of
    // 1 x 1.
    ExpectBox(s.m_bbox, 0, 0, 0, 0);
    EXPECT_EQ(s.m_collisionKind, COLLISION_PRECISE);
    EXPECT_TRUE(s.m_transparent);
    EXPECT_TRUE(s.m_preload);
    EXPECT_FALSE(s.m_smooth);
    EXPECT_EQ(s.m_playbackSpeed, 30.0f);
    EXPECT_EQ(s.m_playbackSpeedType, 0);
    EXPECT_EQ(s.GetTexture(0), -1);
}

TEST(SpriteMasks, ComputeMaskModesKindsAndTolerance)
{
    // rect is the box handed in and box the one expected afterwards; they differ where a mode
    // ignores or clamps the input. The tolerance is an alpha value in the top byte, like the
    // pixels.
    struct Case {
        const char* what;
        int mode;
        tagQXRECT rect;
        int kind;
        uint32_t tolerance;
        tagQXRECT box;
        std::vector<std::string> mask;  // empty: no mask
    };
    // A pixel counts when its alpha is greater than the tolerance: 0x40 passes against 0x3F and
    // fails against 0x40. Ellipse and diamond masks come from the box alone, so they are solid
    // where the image is clear. The ellipse box also keeps its bottom edge at 4, although the
    // image's last row is 3.
    const Case cases[] = {
        {"automatic, faint pixels count", BBOX_AUTOMATIC, {}, MASK_PRECISE, 0x3Fu << 24, {1, 1, 4, 3},
         {".##.", "####", ".#.."}},
        {"automatic, tolerance drops faint pixels", BBOX_AUTOMATIC, {}, MASK_PRECISE, 0x40u << 24, {1, 1, 4, 3},
         {"..#.", "####", ".#.."}},
        {"full image", BBOX_FULL, {}, MASK_PRECISE, 0, {0, 0, 5, 3},
         {"......", "..##..", ".####.", "..#..."}},
        {"manual is clamped for pixel masks", BBOX_MANUAL, {-5, -5, 100, 100}, MASK_PRECISE, 0, {0, 0, 5, 3},
         {"......", "..##..", ".####.", "..#..."}},
        {"manual keeps ellipse boxes", BBOX_MANUAL, {0, 0, 4, 4}, MASK_ELLIPSE, 0, {0, 0, 4, 4},
         {".###.", "#####", "#####", "#####", ".###."}},
        {"manual diamond", BBOX_MANUAL, {1, 0, 5, 2}, MASK_DIAMOND, 0, {1, 0, 5, 2},
         {"..#..", "#####", "..#.."}},
        {"rectangle has no mask", BBOX_FULL, {}, MASK_RECTANGLE, 0, {0, 0, 5, 3}, {}},
        {"one-pixel ellipse", BBOX_MANUAL, {2, 2, 2, 2}, MASK_ELLIPSE, 0, {2, 2, 2, 2}, {"#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sprite for each case keeps a mask built by one case from being seen by the next,
        // which matters for the rectangle that should have none.
        CSprite s;
        GiveFrames(s, {kBlob});
        s.ComputeMask(true, c.mode, c.rect, c.kind, c.tolerance);
        EXPECT_EQ(s.m_bboxMode, c.mode);
        ExpectBox(s.m_bbox, c.box.left, c.box.top, c.box.right, c.box.bottom);
        EXPECT_EQ(MaskRows(s, 0), c.mask);
        EXPECT_EQ(s.m_masksBuilt, !c.mask.empty());
    }
}

TEST(SpriteMasks, ManualClampKeepsShapesWhereAsked)
{
    CSprite s;
    GiveFrames(s, {std::vector<std::string>(32, std::string(64, '#'))});
    s.ComputeMask(true, BBOX_MANUAL, {-5, -5, 100, 100}, MASK_PRECISE, 0);
    ExpectBox(s.m_bbox, 0, 0, 63, 31);
    // The same oversized box is passed to the same sprite again, so the precise result of 0, 0,
    // 63, 31 must not limit the ellipse box. The mask count stays at one for the single frame.
    s.ComputeMask(true, BBOX_MANUAL, {-5, -5, 100, 100}, MASK_ELLIPSE, 0);
    ExpectBox(s.m_bbox, -5, -5, 100, 100);
    EXPECT_EQ(s.m_numMasks, 1);
}

TEST(SpriteMasks, SharedMasksAddFrameZeroToEveryFrame)
{
    CSprite s;
    GiveFrames(s, {{"#...", "...."}, {"....", "...#"}});
    // The first argument false asks for a shared mask. Two buffers are still built, and the second
    // holds frame 0's pixel at the top left as well as its own at the bottom right.
    s.ComputeMask(false, BBOX_FULL, {}, MASK_PRECISE, 0);
    ASSERT_EQ(s.m_numMasks, 2);
    s.m_separateMasks = true;  // read each frame's own buffer
    EXPECT_EQ(MaskRows(s, 0), (std::vector<std::string>{"#...", "...."}));
    EXPECT_EQ(MaskRows(s, 1), (std::vector<std::string>{"#...", "...#"}));
    // Recomputing with separate masks must drop the pixel that came from frame 0.
    s.ComputeMask(true, BBOX_FULL, {}, MASK_PRECISE, 0);
    EXPECT_EQ(MaskRows(s, 1), (std::vector<std::string>{"....", "...#"}));
    // Frame numbers wrap, so -1 is the last of the two frames, frame 1.
    EXPECT_EQ(MaskRows(s, -1), MaskRows(s, 1));
    s.m_separateMasks = false;  // one mask serves every frame
    EXPECT_EQ(MaskRows(s, 1), MaskRows(s, 0));
}

TEST(SpriteMasks, AutomaticBoxMergesEveryFrame)
{
    // Content rectangles 2,3,10,12 and 5,1,20,8 give 2,1,20,12.
    std::vector<std::string> a(16, std::string(24, '.')), b = a;
    // The first index is the row and the second the column, so this is the pixel x 2, y 3. Two
    // opposite corners per frame are enough to fix its content rectangle.
    a[3][2] = '#';
    a[12][10] = '#';
    b[1][5] = '#';
    b[8][20] = '#';
    CSprite s;
    GiveFrames(s, {a, b});
    // Written directly so that the call below is a change of mode, not a request for the mode
    // already set.
    s.m_bboxMode = BBOX_MANUAL;
    s.SetBoundingBoxMode(BBOX_AUTOMATIC);
    ExpectBox(s.m_bbox, 2, 1, 20, 12);
    s.SetBoundingBoxMode(BBOX_FULL);
    ExpectBox(s.m_bbox, 0, 0, 23, 15);
    // 3 and -1 are not box modes: both the stored mode and the box have to stay as they were.
    for (int bad : {3, -1}) {
        s.SetBoundingBoxMode(bad);
        EXPECT_EQ(s.m_bboxMode, BBOX_FULL);
        ExpectBox(s.m_bbox, 0, 0, 23, 15);
    }
    // A blank frame pulls left and top to 0.
    CSprite blank;
    GiveFrames(blank, {b, std::vector<std::string>(16, std::string(24, '.'))});
    blank.m_bboxMode = BBOX_FULL;
    blank.SetBoundingBoxMode(BBOX_AUTOMATIC);
    // Frame b's own content is 5, 1, 20, 8. The blank frame lowers the left and top to 0 but
    // leaves the right and bottom alone.
    ExpectBox(blank.m_bbox, 0, 0, 20, 8);
}

TEST(SpriteMasks, AutomaticBoxWithoutFrameImagesKeepsTheBox)
{
    // Frames on texture pages cannot be read back here: the box stays.
    auto file = spritetest::PackAndLoad(R"(
texture_pages { page 0 0 0 16 16 label p0 }
sprites { sprite "s" { size 16 16; bbox 2 3 9 10; bbox_mode full; frame p0; mask rect } }
)");
    ASSERT_TRUE(file.loaded) << file.log;
    CSprite* s = Sprite_Data(0);
    s->SetBoundingBoxMode(BBOX_AUTOMATIC);
    ExpectBox(s->m_bbox, 2, 3, 9, 10);
    // The mask that came with the game data is still there after the change of mode, although no
    // new one could be computed.
    EXPECT_NE(s->GetMaskData(0), nullptr);
}

TEST(SpriteMasks, ManualBoxOutsideTheFrameReadsNoPixelOutsideIt)
{
    CSprite s;
    GiveFrames(s, {{"##", "##"}});
    // SetBoundingBox takes effect in manual mode, so the mode has to be set first.
    s.m_bboxMode = BBOX_MANUAL;
    s.SetBoundingBox({-9, -9, 12, 12});
    ASSERT_TRUE(s.m_masksBuilt);
    const std::vector<std::string> rows = MaskRows(s, 0);
    // From -9 to 12 with both edges included makes 22 rows, and as many columns.
    ASSERT_EQ(rows.size(), 22u);
    // The 2 x 2 frame sits at (9, 9) of the box; nothing else is solid.
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::string expected = (y == 9 || y == 10) ? std::string(9, '.') + "##" + std::string(11, '.')
                                                         : std::string(22, '.');
        EXPECT_EQ(rows[y], expected) << "row " << y;
    }
    // Setting the same box again changes nothing; other modes ignore it.
    const uint8_t* before = s.GetMaskData(0);
    s.SetBoundingBox({-9, -9, 12, 12});
    // Compares the buffer's address and not its contents: an unchanged box must leave the existing
    // mask in place.
    EXPECT_EQ(s.GetMaskData(0), before);
    s.m_bboxMode = BBOX_FULL;
    s.SetBoundingBox({0, 0, 0, 0});
    ExpectBox(s.m_bbox, -9, -9, 12, 12);
}

TEST(SpriteMasks, GameDataMasksAreNotReadWithAnotherBox)
{
    // The box 0, 0, 7, 0 is 8 pixels wide and one high, so one byte holds its mask. A 16 x 16 box
    // would need 32 bytes, far more than the data holds for each frame.
    auto file = spritetest::PackAndLoad(R"(
sprites { sprite "s" { size 16 16; bbox 0 0 7 0; bbox_mode manual; frames 2; mask rect; mask rect } }
)");
    ASSERT_TRUE(file.loaded) << file.log;
    CSprite* s = Sprite_Data(0);
    ASSERT_NE(s->GetMaskData(1), nullptr);
    // A larger box would step the second mask past the data.
    s->SetBoundingBox({0, 0, 15, 15});
    EXPECT_EQ(s->GetMaskData(1), nullptr);
    // The refusal depends on the current box, so going back to the original one makes the masks
    // readable again.
    s->SetBoundingBox({0, 0, 7, 0});
    EXPECT_NE(s->GetMaskData(1), nullptr);
}

TEST(SpriteMasks, ScaledBoundingBox)
{
    struct Case {
        const char* what;
        bool compatibility;
        float sx, sy;
        int ox, oy;
        tagQXRECT expected;
    };
    // The box covers 0 to 16 once its inclusive right edge is widened by one. It is moved by the
    // origin, scaled, and its edges put in order. For the last case y runs from -4 to 12, times -1
    // gives -12 to 4, and compatibility takes one off the right and bottom, leaving 3.
    const Case cases[] = {
        {"scale 2", false, 2, 2, 0, 0, {0, 0, 32, 32}},
        {"scale 2, compatibility", true, 2, 2, 0, 0, {0, 0, 31, 31}},
        {"mirrored about the origin", false, -1, 1, 8, 0, {-8, 0, 8, 16}},
        {"flipped, compatibility", true, 1, -1, 0, 4, {0, -12, 15, 3}},
    };
    // The flag is global to the process, so it is put back after the loop to keep later tests from
    // depending on this one.
    const uint8_t saved = g_CollisionCompatibility;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_CollisionCompatibility = c.compatibility ? 1 : 0;
        CSprite s;
        s.m_width = 16;
        s.m_height = 16;
        s.m_bbox = {0, 0, 15, 15};
        s.m_xOrigin = c.ox;
        s.m_yOrigin = c.oy;
        const tagQXRECT box = s.GetScaledBoundingBox(c.sx, c.sy);
        ExpectBox(box, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
    g_CollisionCompatibility = saved;
}

TEST(SpriteMasks, NineSliceScaledBox)
{
    const uint8_t saved = g_CollisionCompatibility;
    g_CollisionCompatibility = 0;
    CSprite s;
    s.m_width = 16;
    s.m_height = 16;
    auto* nine = new CNineSliceData();
    // Borders of 4 on both sides leave a centre of 16 - 4 - 4 = 8 pixels, the divisor in the
    // expected values below.
    nine->m_left = nine->m_right = nine->m_top = nine->m_bottom = 4;
    nine->m_enabled = true;
    s.Set_NineSliceData(nine);
    // The whole frame scales as a whole.
    s.m_bbox = {0, 0, 15, 15};
    ExpectBox(s.GetScaledBoundingBox(3, 2), 0, 0, 48, 32);
    // A box inside the corners keeps its pixel size; inside the centre it stretches.
    s.m_bbox = {1, 1, 2, 13};
    // Columns 1 and 2 lie within the left border of 4, so they come out as 1 to 3 whatever the
    // horizontal scale.
    ExpectBox(s.GetScaledBoundingBox(3, 1), 1, 1, 3, 14);
    s.m_bbox = {6, 0, 9, 15};
    // At scale 3 the width is 48 and the centre grows from 8 to 48 - 8 = 40 pixels. The left edge
    // 6 is 2 into the centre and becomes 4 + 2 * 5 = 14; the right edge 9 + 1 is 6 into it and
    // becomes 34.
    ExpectBox(s.GetScaledBoundingBox(3, 1), 4 + 40.0f * 2 / 8, 0, 4 + 40.0f * 6 / 8, 16);
    g_CollisionCompatibility = saved;
}

TEST(SpriteMasks, TexturesWrapAndShapesHaveNone)
{
    auto file = spritetest::PackAndLoad(R"(
texture_pages { page 0 0 0 8 8 label a; page 0 8 0 8 8 label b; page 0 16 0 8 8 label c; page 0 24 0 8 8 label d }
sprites {
  sprite "four" { size 8 8; frame a b c d }
  sprite "shape" { size 8 8; kind vector; shape_version 1; frame a }
}
)");
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* four = Sprite_Data(0);
    // The texture value is the address of the frame's page entry. With four frames, -1 wraps to 3
    // and 9 to 1.
    EXPECT_EQ(four->GetTexture(-1), reinterpret_cast<intptr_t>(four->m_pageEntries[3]));
    EXPECT_EQ(four->GetTexture(9), reinterpret_cast<intptr_t>(four->m_pageEntries[1]));
    tagQXRECT img;
    // This call does not wrap: frame 4, one past the last, gives an empty rectangle where
    // GetTexture would return to frame 0.
    four->GetBoundingBoxImg(img, 4);
    ExpectBox(img, 0, 0, 0, 0);
    four->GetBoundingBoxImg(img, 0);
    ExpectBox(img, 0, 0, 8, 8);
    const CSprite* shape = Sprite_Data(1);
    EXPECT_EQ(shape->m_type, SPRITE_VECTOR);
    // A vector sprite gives -1 even for frame 0, although its description names a frame.
    for (int frame : {0, 1, -3}) EXPECT_EQ(shape->GetTexture(frame), -1);
}

TEST(SpriteMasks, AutomaticMasksTrimOwnPageEntries)
{
    CSprite s;
    // The first frame has two solid pixels at (1, 1) and (2, 1); the second is blank, to show what
    // trimming does when there is nothing to keep.
    GiveFrames(s, {{"....", ".##.", "...."}, {"....", "....", "...."}});
    s.m_pageEntries = new QXTPageEntry*[2];
    for (int i = 0; i < 2; ++i) {
        s.m_pageEntries[i] = new QXTPageEntry{int16_t(10 + 8 * i), 20, 4, 3, 0, 0, 4, 3, 4, 3, 0};
    }
    // Marks the entries and their array as the sprite's own, so that Clear has to free them.
    s.m_ownsPageEntries = true;
    s.m_numLocalPageEntries = 2;
    s.ComputeMask(true, BBOX_AUTOMATIC, {}, MASK_PRECISE, 0);
    // A blank frame does not pull this box to 0, unlike the merge done by SetBoundingBoxMode.
    ExpectBox(s.m_bbox, 1, 1, 2, 1);
    const QXTPageEntry& visible = *s.m_pageEntries[0];
    EXPECT_EQ(visible.XOffset, 1);
    EXPECT_EQ(visible.YOffset, 1);
    EXPECT_EQ(visible.CropWidth, 2);
    EXPECT_EQ(visible.CropHeight, 1);
    // The trimmed offset of 1, 1 is added to the page position 10, 20, so the entry still points
    // at the same texels while its size shrinks to 2 x 1.
    EXPECT_EQ(visible.x, 11);
    EXPECT_EQ(visible.y, 21);
    EXPECT_EQ(visible.w, 2);
    EXPECT_EQ(visible.h, 1);
    // The blank frame's crop becomes 1 x 1 instead of zero, while its page position 18 and width 4
    // stay as set up.
    const QXTPageEntry& blank = *s.m_pageEntries[1];
    EXPECT_EQ(blank.XOffset, 0);
    EXPECT_EQ(blank.CropWidth, 1);
    EXPECT_EQ(blank.CropHeight, 1);
    EXPECT_EQ(blank.x, 18);
    EXPECT_EQ(blank.w, 4);
    // Clearing frees the owned entries and their array (the leak checker
    // of the sanitized build watches this).
    s.Clear();
    EXPECT_EQ(s.m_pageEntries, nullptr);
    EXPECT_FALSE(s.m_ownsPageEntries);
}
