// CPU-side images: the block-backed IBitmap, the one-frame loader, and the
// 32-bit image with the clean-up steps of sprite loading.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GfxFixture.h"
#include "core/ByteOrder.h"
#include "core/QXRect.h"
#include "gfx/Bitmap.h"
#include "gfx/Bitmap32.h"

namespace {

using Pixels = std::vector<uint32_t>;

Pixels Of(const CBitmap32& b) { return b.Pixels() ? Pixels(b.Pixels(), b.Pixels() + b.PixelCount()) : Pixels(); }

// A 32-bit image with these pixels, through the one-frame loader.
std::unique_ptr<IBitmap> Image32(const Pixels& p, int w, int h)
{
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(p.data(), w, h));
    return std::unique_ptr<IBitmap>(loader->Create(0));
}

// A 24-bit image: three bytes per pixel, rows of 3 x w bytes.
std::unique_ptr<IBitmap> Image24(const std::vector<uint8_t>& bytes, int w, int h)
{
    std::unique_ptr<IBitmap> image(IBitmap::Create());
    image->SetPixelFormat(ePixelFormat24);
    image->SetWidth(w);
    image->SetHeight(h);
    void* first = image->LockBits(0, nullptr, nullptr);
    std::memcpy(first, bytes.data(), bytes.size());
    return image;
}

TEST(Bitmap, StrideFollowsFormatAndWidth)
{
    struct Case {
        TPixelFormat format;
        int width, stride;
    };
    const Case cases[] = {{ePixelFormat1, 17, 2},  {ePixelFormat4, 7, 3},   {ePixelFormat8, 5, 5},
                          {ePixelFormat15, 5, 10}, {ePixelFormat16, 5, 10}, {ePixelFormat24, 5, 15},
                          {ePixelFormat32, 5, 20}, {TPixelFormat(99), 5, 20}};
    for (const Case& c : cases) {
        TBitmap b;
        b.SetWidth(c.width);
        b.SetPixelFormat(c.format);
        EXPECT_EQ(b.Stride(), c.stride) << c.format;
    }
}

// LockBits makes the block on first use, rows at byte 52; later locks hand
// out rows of the same block.
TEST(Bitmap, LockBitsMakesOneBlockAndAddressesRows)
{
    TBitmap b;
    EXPECT_EQ(b.ChangeCount(), -1);
    b.SetWidth(3);
    b.SetHeight(2);
    EXPECT_EQ(b.ChangeCount(), 1);
    void* row1 = nullptr;
    int stride = 0;
    auto* first = static_cast<uint8_t*>(b.LockBits(1, &row1, &stride));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(static_cast<uint8_t*>(row1), first + 12);
    EXPECT_EQ(first, b.Block() + 52);
    EXPECT_EQ(b.BlockLength(), 52u + 24u);
    EXPECT_EQ(ReadU32(b.Block() + 8), 52u);
    EXPECT_EQ(b.LockBits(0, nullptr, nullptr), first);
    b.Clear();
    EXPECT_EQ(b.Block(), nullptr);
}

TEST(Bitmap, LoaderFramesAreOwnCopies)
{
    const Pixels p = {Rgba(1, 2, 3), Rgba(4, 5, 6, 7), 0, Rgba(9, 9, 9)};
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(p.data(), 2, 2));
    EXPECT_FALSE(loader->Animated());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->Create(1), nullptr);
    EXPECT_EQ(loader->Create(-1), nullptr);
    std::unique_ptr<IBitmap> a(loader->Create(0)), b(loader->Create(0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetWidth(), 2);
    EXPECT_EQ(a->GetHeight(), 2);
    EXPECT_EQ(a->GetPixelFormat(), ePixelFormat32);
    EXPECT_EQ(static_cast<TBitmap*>(a.get())->ChangeCount(), -1);
    auto* rows = static_cast<uint32_t*>(a->LockBits(0, nullptr, nullptr));
    EXPECT_EQ(Pixels(rows, rows + 4), p);
    rows[0] = 0;
    EXPECT_EQ(static_cast<uint32_t*>(b->LockBits(0, nullptr, nullptr))[0], p[0]);
}

TEST(Bitmap, FromBitmapCopiesBlockSizeAndFormat)
{
    const Pixels p = {Rgba(1, 2, 3), Rgba(4, 5, 6)};
    std::unique_ptr<IBitmap> full = Image32(p, 2, 1);
    TBitmap copy;
    copy.FromBitmap(full.get());
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetPixelFormat(), ePixelFormat32);
    EXPECT_EQ(static_cast<const uint32_t*>(copy.LockBits(0, nullptr, nullptr))[1], p[1]);
    EXPECT_NE(copy.Block(), static_cast<TBitmap*>(full.get())->Block());

    // A block that LockBits made carries no header: the size and format of
    // the bitmap it came from hold.
    std::unique_ptr<IBitmap> grey = Image24({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 1);
    copy.FromBitmap(grey.get());
    EXPECT_EQ(copy.GetWidth(), 3);
    EXPECT_EQ(copy.GetPixelFormat(), ePixelFormat24);
    EXPECT_EQ(static_cast<const uint8_t*>(copy.LockBits(0, nullptr, nullptr))[8], 9);

    TBitmap empty, target;
    empty.SetWidth(4);
    target.FromBitmap(&empty);
    EXPECT_EQ(target.Block(), nullptr);
    EXPECT_EQ(target.GetWidth(), 4);
}

// A block whose stated size does not fit in it holds no image.
TEST(Bitmap, AttachedBlockThatIsTooShortHoldsNothing)
{
    uint32_t length = 0;
    uint8_t* block = BitmapBlock::Make32(nullptr, 4, 4, &length);
    std::memcpy(block + 16, "\x00\x01\x00\x00", 4);  // width 256
    TBitmap b;
    b.AttachBits(block, length);
    EXPECT_EQ(b.GetWidth(), 0);
    EXPECT_EQ(b.LockBits(0, nullptr, nullptr), nullptr);
}

// CBitmap32 ----------------------------------------------------------------

TEST(Bitmap32, ConstructorsAndRectangles)
{
    const CBitmap32 filled(0, 0, Rgba(10, 20, 30, 0));
    EXPECT_TRUE(filled.IsValid());
    EXPECT_EQ(Of(filled), Pixels{Rgba(10, 20, 30)});

    CBitmap32 source(4, 3);
    for (int i = 0; i < 12; ++i) source.Pixels()[i] = uint32_t(i);
    struct Case {
        const char* name;
        int x, y, w, h;
        Pixels want;  // empty: invalid
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, {5, 6, 9, 10}},
        {"touching the right edge", 2, 0, 2, 1, {2, 3}},
        {"one column too many", 3, 0, 2, 1, {}},
        {"one row too many", 0, 2, 1, 2, {}},
        {"negative x", -1, 0, 2, 1, {}},
        {"negative height", 0, 0, 1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBitmap32 part(&source, c.x, c.y, c.w, c.h);
        EXPECT_EQ(part.IsValid(), !c.want.empty());
        EXPECT_EQ(Of(part), c.want);
    }
    const CBitmap32 invalid(&source, 5, 5, 1, 1);
    const CBitmap32 copyOfInvalid(invalid);
    EXPECT_FALSE(copyOfInvalid.IsValid());
    EXPECT_EQ(copyOfInvalid.Pixels(), nullptr);
}

TEST(Bitmap32, ConversionsKeepAlphaOnlyWhenAsked)
{
    const Pixels p = {Rgba(1, 2, 3, 0), Rgba(4, 5, 6, 77)};
    std::unique_ptr<IBitmap> image = Image32(p, 2, 1);
    EXPECT_EQ(Of(CBitmap32(image.get(), false, false)), (Pixels{Rgba(1, 2, 3), Rgba(4, 5, 6)}));
    EXPECT_EQ(Of(CBitmap32(image.get(), false, false, 0)), p);
    EXPECT_EQ(Of(CBitmap32(image.get(), false, false, true)), p);
    EXPECT_EQ(Of(CBitmap32(image.get(), false, false, false)), (Pixels{Rgba(1, 2, 3), Rgba(4, 5, 6)}));

    std::unique_ptr<IBitmap> rgb = Image24({1, 2, 3, 4, 5, 6}, 2, 1);
    EXPECT_EQ(Of(CBitmap32(rgb.get(), false, false)), (Pixels{Rgba(1, 2, 3), Rgba(4, 5, 6)}));
    EXPECT_FALSE(CBitmap32(rgb.get(), false, false, 0).IsValid());  // alpha needs 32 bits
    EXPECT_FALSE(CBitmap32(static_cast<IBitmap*>(nullptr), true, true).IsValid());
    std::unique_ptr<IBitmap> mono(IBitmap::Create());
    mono->SetPixelFormat(ePixelFormat8);
    mono->SetWidth(2);
    mono->SetHeight(1);
    mono->LockBits(0, nullptr, nullptr);
    EXPECT_FALSE(CBitmap32(mono.get(), false, false).IsValid());

    // And back: the new image holds the same rows.
    const CBitmap32 kept(image.get(), false, false, 0);
    std::unique_ptr<IBitmap> back(kept.CreateBitmap32());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 2);
    auto* rows = static_cast<uint32_t*>(back->LockBits(0, nullptr, nullptr));
    EXPECT_EQ(Pixels(rows, rows + 2), p);
}

// Background removal keys on the bottom-left colour everywhere in the
// image; the boundary step then colours transparent pixels from their
// first opaque neighbour (left, right, up, down).
TEST(Bitmap32, BackgroundRemovalAndBoundary)
{
    const uint32_t M = Rgba(255, 0, 255), R = Rgba(255, 0, 0), B = Rgba(0, 0, 255);
    // Row 0: R M B M ; row 1: M M M M (bottom-left is magenta).
    std::unique_ptr<IBitmap> image = Image32({R, M, B, M, M, M, M, M}, 4, 2);
    const CBitmap32 cleaned(image.get(), true, false);
    const Pixels got = Of(cleaned);
    EXPECT_EQ(got[1], Rgba(255, 0, 0, 0));  // between red and blue: red, the left one
    EXPECT_EQ(got[3], Rgba(0, 0, 255, 0));  // right edge: its left neighbour
    EXPECT_EQ(got[4], Rgba(255, 0, 0, 0));  // below red: from above
    EXPECT_EQ(got[7], Rgba(255, 0, 255, 0));  // no opaque neighbour: keeps the key
    EXPECT_EQ(got[0], R);
    EXPECT_EQ(got[2], B);
}

TEST(Bitmap32, SmoothEdgesTakesAlphaAroundTransparentPixels)
{
    CBitmap32 ring(3, 3, Rgba(9, 9, 9));
    ring.Pixels()[4] = 0;
    ring.SmoothEdges();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ring.Alpha(i), i == 4 ? 0u : 223u) << i;

    // A pixel brought from 32 to 0 counts as transparent when its turn comes.
    CBitmap32 row(3, 1, 0);
    row.Pixels()[0] = 0;
    row.Pixels()[1] = Rgba(1, 1, 1, 32);
    row.Pixels()[2] = Rgba(1, 1, 1, 100);
    row.SmoothEdges();
    EXPECT_EQ(row.Alpha(1), 0u);
    EXPECT_EQ(row.Alpha(2), 68u);

    // Smoothing runs only after background removal.
    std::unique_ptr<IBitmap> image = Image32({Rgba(5, 5, 5), Rgba(7, 7, 7)}, 2, 1);
    EXPECT_EQ(Of(CBitmap32(image.get(), false, true, 0))[0] >> 24, 255u);
    EXPECT_EQ(Of(CBitmap32(image.get(), true, true, 0))[1] >> 24, 255u - 32u);
}

TEST(Bitmap32, AlphaFromMaskStretchAndBoundingBox)
{
    CBitmap32 image(2, 2, Rgba(50, 60, 70));
    CBitmap32 mask(1, 1, Rgba(128, 128, 128));
    image.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(image.Alpha(0), 128u);
    EXPECT_EQ(image.Alpha(1), 255u);  // outside the mask
    CBitmap32 white(2, 2, Rgba(255, 255, 255));
    image.SetAlphaFromBitmap(&white);
    EXPECT_EQ(image.Alpha(0), 128u);

    CBitmap32 pair(2, 1);
    pair.Pixels()[0] = 1, pair.Pixels()[1] = 2;
    pair.Stretch(4, 1);
    EXPECT_EQ(Of(pair), (Pixels{1, 1, 2, 2}));
    pair.Stretch(0, 5);
    EXPECT_EQ(pair.Width(), 4);

    struct Case {
        const char* name;
        int w, h;
        std::vector<int> opaque;  // indices
        tagQXRECT want;
    };
    const Case cases[] = {
        {"nothing opaque", 4, 4, {}, {0, 0, 0, 0}},
        {"nothing opaque, one pixel wide", 1, 5, {}, {0, 0, 0, 0}},
        {"one pixel at (3, 5)", 6, 7, {5 * 6 + 3}, {3, 5, 3, 5}},
        {"two pixels", 6, 7, {1 * 6 + 4, 3 * 6 + 2}, {2, 1, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmap32 b(c.w, c.h);
        for (int i : c.opaque) b.Pixels()[i] = Rgba(1, 1, 1, 1);
        tagQXRECT box{9, 9, 9, 9};
        b.BoundingBox(box);
        EXPECT_EQ(box.left, c.want.left);
        EXPECT_EQ(box.top, c.want.top);
        EXPECT_EQ(box.right, c.want.right);
        EXPECT_EQ(box.bottom, c.want.bottom);
    }
}

} // namespace
