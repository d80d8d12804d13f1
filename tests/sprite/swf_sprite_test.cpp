// SWF sprites: their data read from the sprite chunk (damaged data fails
// the load with a clear message), textured fills (linear and radial
// gradients, repeated and clipped bitmaps) and frames with nested masks and
// colour transforms drawn on the software GL and checked against models in
// Python with numpy that fill the same shapes by the same rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/GoldenImage.h"
#include "SpriteFixture.h"
#include "gfx/GfxFixture.h"
#include "gfx/PillowReader.h"
#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/SwfSprite.h"
#include "sprite/VectorShapeCache.h"

using spritetest::LoadedFile;
using spritetest::PackAndLoad;

namespace {

std::string SwfSprite(const std::string& swf, const std::string& extra = "")
{
    return "sprites { sprite \"spr_swf\" { kind swf; shape_version 8; size 64 48; collision box; " + extra +
           " swf { " + swf + " } } }";
}

// A shape item of one solid rectangle, given in pixels, stored in twips.
std::string RectShape(int id, int x0, int y0, int x1, int y1, const char* colour)
{
    std::ostringstream o;
    o << "shape " << id << ' ' << x0 * 20 << ' ' << x1 * 20 << ' ' << y0 * 20 << ' ' << y1 * 20
      << " { subshape { fill solid " << colour << "; record fill 0 { points " << x0 * 20 << ' ' << y0 * 20 << ' '
      << x1 * 20 << ' ' << y0 * 20 << ' ' << x1 * 20 << ' ' << y1 * 20 << ' ' << x0 * 20 << ' ' << y1 * 20
      << "; triangles 0 1 2 0 2 3 } } }\n";
    return o.str();
}

std::string RunPython(const std::string& script)
{
    const std::string path = ::testing::TempDir() + "swf_model_" + std::to_string(::getpid()) + ".py";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string out;
    if (FILE* p = popen((std::string(kPython) + " " + path + " 2>&1").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    std::remove(path.c_str());
    return out;
}

// ---- Reading ----

// Gradients and bitmaps of SWF data make textures as they are read.
class SwfSpriteData : public ::testing::Test {
protected:
    void TearDown() override
    {
        Sprite_Init();
        GR_Texture_End();
    }
};

const char* kTwoFrames = R"(
  version 8
  bounds 0 1280 0 960
  shape 1 0 200 0 200 { subshape { fill solid 0xFF0000FF; record fill 0 { points 0 0 200 0 0 200; triangles 0 1 2 } } }
  bitmap 2 page 0
  item 7 3
  frame 0 10 0 10 { place 0 depth 1 }
  frame { place 0 depth 1 matrix 1 0 100 0 1 0; place 1 depth 2; place 2 depth 3 }
)";

TEST_F(SwfSpriteData, ReadsItemsTimelineAndBox)
{
    LoadedFile file = PackAndLoad(SwfSprite(kTwoFrames, "origin 4 3; bbox 0 0 63 47;"));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_type, SPRITE_SWF);
    EXPECT_EQ(s->m_numFrames, 2);
    ASSERT_EQ(s->m_numSwfItems, 3);
    EXPECT_EQ(Swf_Item(*s, 0)->type, SWF_ITEM_SHAPE);
    EXPECT_EQ(Swf_Item(*s, 0)->shape.numVerts, 3);
    EXPECT_EQ(Swf_Item(*s, 1)->pageEntry, 0);
    EXPECT_EQ(Swf_Item(*s, 2)->type, 0) << "an item of an unknown type is empty";
    const SWF_Timeline* t = Swf_TimelineOf(*s);
    ASSERT_NE(t, nullptr);
    // Twips become pixels in the timeline; shapes and matrices stay in twips.
    EXPECT_FLOAT_EQ(t->maxX, 64.0f);
    EXPECT_FLOAT_EQ(t->maxY, 48.0f);
    EXPECT_FLOAT_EQ(t->frames[0].bounds[1], 0.5f);
    EXPECT_FLOAT_EQ(t->frames[1].objects[0].matrix[12], 100.0f);
    // No masks: the size is the timeline's; the record's box and origin stay.
    EXPECT_EQ(s->m_width, 64);
    EXPECT_EQ(s->m_height, 48);
    EXPECT_EQ(s->m_xOrigin, 4);
    // Farthest corner of the 0..63 x 0..47 box from (4, 3): (63, 47).
    EXPECT_EQ(s->m_cullRadius, int(std::hypot(59.0, 44.0)));
    // A frame's image bounds are the timeline frame's, in pixels.
    tagQXRECT box{};
    s->GetBoundingBoxImg(box, 0);
    EXPECT_EQ(std::vector<float>({box.left, box.top, box.right, box.bottom}), std::vector<float>({0, 0, 0.5f, 0.5f}));
}

// Each data version stores its heads its own way (version 4 without the
// version word, fewer geometry counts below 6, gradient page entries from
// 8 on); every one reads back to the same shapes.
TEST_F(SwfSpriteData, EveryVersionReadsTheSameShapes)
{
    const std::string shapes = R"(
      bounds 0 1280 0 960
      shape 1 0 400 0 400 { subshape {
        fill solid 0xFF0000FF; fill linear stops 0 0xFF000000 255 0xFFFFFFFF
        record fill 0 { points 0 0 400 0 0 400; triangles 0 1 2 }
        record fill 1 { points 0 0 400 0 0 400 400 400; triangles 1 2 3 }
      } }
      frame { place 0 depth 1 }
    )";
    for (int version : {4, 5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        LoadedFile file = PackAndLoad(SwfSprite("version " + std::to_string(version) + "\n" + shapes));
        ASSERT_TRUE(file.loaded) << file.log;
        const SWF_Item* item = Swf_Item(*Sprite_Data(0), 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shape.numVerts, 6);
        EXPECT_TRUE(item->shape.textured) << "a gradient without point colours samples a texture";
        const auto* g = static_cast<const Vector_GradientFillStyleData*>(item->shape.subShapes[0].fillStyles[1]);
        EXPECT_EQ(g->pageEntry, -1);
        EXPECT_GE(g->textureId, 0) << "every SWF gradient gets its own texture";
    }
}

// A record's fringe and edge arrays exist only from the version whose head
// counts them (fill from 5, line from 6): the packer refuses them earlier,
// naming the shape, rather than write data the runtime must refuse. Where
// the version stores them they read back whole.
TEST_F(SwfSpriteData, RecordArraysReachOnlyVersionsThatStoreThem)
{
    const std::string fill = "fill_edges 0 1 1 2; fill_aa 0 -1 1 0 -1 1";
    const std::string line = "line_points 0 0 4 0 4 4; line_triangles 0 1 2; line_edges 0 1; line_aa 0 1 1 1 0 0";
    auto shape = [](const std::string& arrays) {
        return "shape 7 0 400 0 400 { subshape { fill solid 0xFF0000FF; line 0xFF00FF00\n"
               "record fill 0 line 0 { points 0 0 400 0 0 400; triangles 0 1 2; " + arrays + " } } }\n"
               "frame { place 0 depth 1 }";
    };
    const struct {
        int version;
        std::string arrays;
        const char* refusal;  // null: packs and loads
    } cases[] = {
        {4, fill, "shape 7: fill_edges is not stored by swf version 4 (it needs 5 or above)"},
        {4, "fill_aa 0 -1 1 0 -1 1", "shape 7: fill_aa is not stored by swf version 4 (it needs 5 or above)"},
        {5, line, "shape 7: line_edges is not stored by swf version 5 (it needs 6 or above)"},
        {5, fill, nullptr},
        {6, fill + "; " + line, nullptr},
        {4, "pairs 0 1", nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = SwfSprite("version " + std::to_string(c.version) + "\n" + shape(c.arrays));
        SCOPED_TRACE(text);
        const auto packed = solvane::gamedata::PackDescription(text);
        if (c.refusal) {
            EXPECT_NE(packed.error.find(c.refusal), std::string::npos) << packed.error;
            continue;
        }
        ASSERT_TRUE(packed.ok()) << packed.error;
        LoadedFile file = PackAndLoad(text);
        ASSERT_TRUE(file.loaded) << file.log;
        const SWF_Item* item = Swf_Item(*Sprite_Data(0), 0);
        ASSERT_NE(item, nullptr);
        const Vector_GeometryRecord& r = item->shape.subShapes.at(0).records.at(0);
        const bool hasFill = c.arrays.find("fill_edges") != std::string::npos;
        const bool hasLine = c.arrays.find("line_edges") != std::string::npos;
        EXPECT_EQ(r.fillEdges, hasFill ? std::vector<uint16_t>({0, 1, 1, 2}) : std::vector<uint16_t>());
        EXPECT_EQ(r.fillAA, hasFill ? std::vector<float>({0, -1, 1, 0, -1, 1}) : std::vector<float>());
        EXPECT_EQ(r.lineEdges, hasLine ? std::vector<uint16_t>({0, 1}) : std::vector<uint16_t>());
        EXPECT_EQ(r.lineAA, hasLine ? std::vector<float>({0, 1, 1, 1, 0, 0}) : std::vector<float>());
        EXPECT_EQ(r.numPoints(), 3);
    }
}

// Each kind of damage fails the whole load and names what is wrong.
TEST_F(SwfSpriteData, DamagedDataFailsTheLoadWithAMessage)
{
    std::string deep = "frame {";
    for (int i = 0; i < 256; ++i) deep += " place 0 depth " + std::to_string(i + 1) + " clip 1000;";
    deep += " }";
    const struct {
        std::string swf;
        const char* message;
    } cases[] = {
        {"shape 1 0 1 0 1 { subshape { } }; frame { place 1 depth 1 }", "a placed object names item 1 of 1 items"},
        {"shape 1 0 1 0 1 { subshape { } }; frame { place -1 }", "a placed object names item -1 of 1 items"},
        {"shape 1 0 1 0 1 { subshape { } }\n" + deep, "frame 0 nests more than 255 masks"},
        {"item_count 1000000", "the item count (1000000) needs more bytes than the SWF data holds"},
        {"frame_count -1", "the frame count is negative (-1)"},
        {"frame_count 3; frame { }", "the frame count (3) needs more bytes than the SWF data holds"},
        {"shape 1 0 1 0 1 { subshape { fill solid 1; record fill 0 { points 0 0 1 1 0 1; triangles 0 1 5 } } }",
         "a fill triangle index (5) is outside its table of 3 points"},
    };
    for (const auto& c : cases) {
        LoadedFile file = PackAndLoad(SwfSprite(c.swf));
        EXPECT_FALSE(file.loaded) << c.swf;
        EXPECT_NE(file.log.find("Sprite spr_swf: its SWF data is damaged: " + std::string(c.message)),
                  std::string::npos)
            << c.swf << "\n" << file.log;
    }
    // The most masks the stencil can count still load.
    std::string most = "frame {";
    for (int i = 0; i < 255; ++i) most += " place 0 depth " + std::to_string(i + 1) + " clip 1000;";
    LoadedFile file = PackAndLoad(SwfSprite("shape 1 0 1 0 1 { subshape { } }\n" + most + " }"));
    EXPECT_TRUE(file.loaded) << file.log;
    // A stored bitmap too short for its size, or of an unknown type, loads
    // without a texture: fills that use it draw nothing.
    for (const char* bitmap : {"bitmap 1 type 9 4 4 data 00", "bitmap 1 type 12 1 1 data 00000000"}) {
        file = PackAndLoad(SwfSprite(std::string("version 6; ") + bitmap));
        ASSERT_TRUE(file.loaded) << file.log;
        EXPECT_EQ(Swf_Item(*Sprite_Data(0), 0)->textureId, -1) << bitmap;
    }
}

// ---- Drawing ----

class SwfDraw : public GfxTest {
protected:
    void TearDown() override
    {
        Sprite_Init();
        FreeSpaceFromVectorShapeLRU(-1, nullptr, false, -1, -1);
        GR_Texture_End();
        GfxTest::TearDown();
    }
    static std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> frame(size_t(kGameWidth * kGameHeight));
        EXPECT_TRUE(Graphics::ReadPixels(0, 0, kGameWidth, kGameHeight, reinterpret_cast<uint8_t*>(frame.data())));
        return frame;
    }
    // Compares "frame x y r g b" lines of the model with what was drawn;
    // returns how many pixels of the frame were checked.
    static int CheckAgainstModel(const std::string& model, int frameIndex, const std::vector<uint32_t>& frame)
    {
        std::istringstream in(model);
        int f, x, y, r, g, b, checked = 0;
        while (in >> f >> x >> y >> r >> g >> b) {
            if (f != frameIndex) continue;
            const uint32_t got = frame[size_t(y * kGameWidth + x)];
            const int gr = got & 0xFF, gg = (got >> 8) & 0xFF, gb = (got >> 16) & 0xFF;
            // The first wrong pixel is reported and ends the check.
            if (std::abs(gr - r) > 2 || std::abs(gg - g) > 2 || std::abs(gb - b) > 2) {
                ADD_FAILURE() << "frame " << f << " at " << x << "," << y << ": drawn " << Hex(got) << ", model "
                              << r << " " << g << " " << b;
                return -1;
            }
            ++checked;
        }
        return checked;
    }
};

// Fills sampling textures: each frame shows one quad (pixels 2..62 x 2..42)
// filled by a linear gradient, a radial gradient, a repeated bitmap and a
// clipped bitmap. The model maps each pixel centre back to the shape, through
// the fill's matrix, to the texel the nearest filter takes, and colours it
// by the gradient's records or the bitmap's pixels. Pixel centres within
// 0.15 texel of a texel edge could round either way and are not checked.
TEST_F(SwfDraw, TexturedFillsMatchTheModel)
{
    struct Fill {
        const char* kind;
        const char* description;
    };
    const std::string quad = "points 40 40 1240 40 1240 840 40 840; triangles 0 1 2 0 2 3";
    const Fill fills[] = {
        {"linear", "fill linear matrix 27.306667 0 -17476.267 0 1 0 stops 0 0xFFC82800 100 0xFF145AA0 255 0xFF78C8FA"},
        {"radial", "fill radial matrix 32.768 0 -20971.52 0 32.768 -14417.92 stops 0 0xFF0000FF 128 0xFF00FF00 "
                   "255 0xFFFF0000"},
        {"repeat", "fill bitmap 0 9 matrix 0.01 0 -0.4 0 0.01 -0.4"},
        {"clip", "fill bitmap 1 9 matrix 0.005 0 -0.2 0 0.007 -0.28"},
    };
    // A 4 x 4 bitmap of distinct colours (red in the low byte).
    std::ostringstream pixels;
    std::vector<uint32_t> bitmap;
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = 0xFF000000u | uint32_t(40 + 12 * i) << 16 | uint32_t(250 - 15 * i) << 8 | uint32_t(i * 60 % 256);
        bitmap.push_back(c);
        pixels << ' ' << c;
    }
    std::ostringstream swf;
    swf << "version 7\nbounds 0 1280 0 960\nbitmap 9 pixels 4 4" << pixels.str() << "\n";
    for (size_t i = 0; i < std::size(fills); ++i)
        swf << "shape " << i + 1 << " 0 1280 0 960 { subshape { " << fills[i].description << "; record fill 0 { "
            << quad << " } } }\n";
    for (size_t i = 0; i < std::size(fills); ++i) swf << "frame { place " << i + 1 << " depth 1 }\n";
    LoadedFile file = PackAndLoad(SwfSprite(swf.str()));
    ASSERT_TRUE(file.loaded) << file.log;

    std::ostringstream bitmapJson;
    for (size_t i = 0; i < bitmap.size(); ++i) bitmapJson << (i ? "," : "") << bitmap[i];
    const std::string model = RunPython(R"(
import numpy as np
def sample(stops, p):
    p = max(0, min(255, p))
    if len(stops) == 1 or p < stops[0][0]: return stops[0][1]
    if p > stops[-1][0]: return stops[-1][1]
    i = next(k for k, s in enumerate(stops) if s[0] >= p)
    if i == 0: return stops[0][1]
    (r0, c0), (r1, c1) = stops[i - 1], stops[i]
    t = ((p - r0) << 8) // (r1 - r0) if r1 != r0 else 0
    return sum((((c0 >> s) & 255) * (256 - t) // 256 + ((c1 >> s) & 255) * t // 256 & 255) << s for s in (0, 8, 16, 24))
linear = [(0, 0xFFC82800), (100, 0xFF145AA0), (255, 0xFF78C8FA)]
radial = [(0, 0xFF0000FF), (128, 0xFF00FF00), (255, 0xFFFF0000)]
bitmap = [)" + bitmapJson.str() + R"(]
def texel(t, n):
    f = t * n
    k = np.floor(f)
    return int(k), abs(f - k - 0.5) < 0.35
cases = [
    ('linear', (27.306667, 0, -17476.267, 0, 1, 0)),
    ('radial', (32.768, 0, -20971.52, 0, 32.768, -14417.92)),
    ('repeat', (0.01, 0, -0.4, 0, 0.01, -0.4)),
    ('clip', (0.005, 0, -0.2, 0, 0.007, -0.28)),
]
for f, (kind, (a, c, tx, b, d, ty)) in enumerate(cases):
    for py in range(4, 41):
        for px in range(4, 61):
            X, Y = (px + 0.5) * 20, (py + 0.5) * 20
            gx, gy = a * X + c * Y + tx, b * X + d * Y + ty
            if kind == 'linear':
                i, ok = texel(gx / 32768 + 0.5, 256)
                col = sample(linear, min(255, max(0, i)))
            elif kind == 'radial':
                i, ok1 = texel(gx / 32768 + 0.5, 64)
                j, ok2 = texel(gy / 32768 + 0.5, 64)
                ok = ok1 and ok2
                i, j = min(63, max(0, i)), min(63, max(0, j))
                pos = int(np.sqrt((i - 31) ** 2 + (j - 31) ** 2) / 31 * 255)
                col = sample(radial, min(255, max(0, pos)))
            else:
                i, ok1 = texel(gx / 4, 4)
                j, ok2 = texel(gy / 4, 4)
                ok = ok1 and ok2
                if kind == 'repeat': i, j = i % 4, j % 4
                else: i, j = min(3, max(0, i)), min(3, max(0, j))
                col = bitmap[j * 4 + i]
            if ok: print(f, px, py, col & 255, (col >> 8) & 255, (col >> 16) & 255)
)");
    for (size_t i = 0; i < std::size(fills); ++i) {
        SCOPED_TRACE(fills[i].kind);
        Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
        Sprite_Data(0)->Draw(float(i), 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        EXPECT_GT(CheckAgainstModel(model, int(i), Frame()), 400) << model.substr(0, 400);
    }
}

// A vector sprite's gradient without point colours samples a page of the
// game; with none named it draws no fill, and bitmap fills never resolve.
TEST_F(SwfDraw, VectorGradientsWithoutAPageDrawNothing)
{
    LoadedFile file = PackAndLoad(
        "sprites { sprite \"spr_vec\" { kind vector; shape_version 4; size 64 48; collision box; vector { frames 0\n"
        "shape 0 64 0 48 { subshape { fill linear stops 0 0xFFFFFFFF 255 0xFFFFFFFF; fill bitmap 0 1\n"
        "record fill 0 { points 0 0 64 0 0 48; triangles 0 1 2 }\n"
        "record fill 1 { points 64 0 64 48 0 48; triangles 0 1 2 } } } } } }");
    ASSERT_TRUE(file.loaded) << file.log;
    Sprite_Data(0)->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(0, 0, 0)));
    EXPECT_EQ(Hex(Pixel(54, 38)), Hex(Rgba(0, 0, 0)));
}

// Three frames with nested masks and colour transforms. Frame 0: mask A
// (clip 5) and inside it mask B (clip 4); the content at depth 4 shows where
// both cover, a green bar at depth 5 where A alone covers, a red bar at
// depth 6 unmasked. Frame 1 moves the masks and draws a half-transparent
// bar. Frame 2 ends both masks at different depths and then places a hidden
// object. The stencil is cleared once only: each frame must leave it at 0.
TEST_F(SwfDraw, NestedMasksAndColourTransformsOverThreeFrames)
{
    const std::string swf = "version 8\nbounds 0 1280 0 960\n" + RectShape(1, 0, 0, 64, 48, "0xFFFFFFFF") +
                            RectShape(2, 8, 6, 44, 40, "0xFFFFFFFF") + RectShape(3, 20, 14, 56, 34, "0xFFFFFFFF") +
                            RectShape(4, 0, 0, 64, 48, "0xFF3060C0") + RectShape(5, 0, 20, 64, 28, "0xFFFFFFFF") + R"(
      frame {
        place 0 depth 1 mul 100 150 200 256
        place 1 depth 2 clip 5
        place 2 depth 3 clip 4
        place 3 depth 4
        place 4 depth 5 mul 0 0 0 256 add 0 220 0 0
        place 4 depth 6 mul 256 0 0 256 matrix 1 0 0 0 1 400
      }
      frame {
        place 0 depth 1 mul 100 150 200 256
        place 1 depth 2 clip 5 matrix 1 0 160 0 1 0
        place 2 depth 3 clip 5 matrix 1 0 0 0 1 -80
        place 3 depth 4 add -60 40 80 0
        place 4 depth 5 mul 256 256 256 128
      }
      frame {
        place 1 depth 2 clip 10
        place 2 depth 3 clip 4
        place 3 depth 4 mul 0 256 256 256
        place 4 depth 7 mul 256 256 0 256
        place 0 depth 11 hidden
        place 4 depth 12 mul 0 0 256 256 matrix 1 0 0 0 1 -360
      }
    )";
    LoadedFile file = PackAndLoad(SwfSprite(swf));
    ASSERT_TRUE(file.loaded) << file.log;

    // The model: each frame as the rectangles it draws, each with the masks
    // (rectangles) it must lie inside and its colour after the transform
    // (offset + multiplier * channel / 256, clamped), blended by its alpha
    // over what is there. Pixels within 1.5 of any rectangle's edge are
    // left out.
    const std::string model = RunPython(R"(
import numpy as np
W, H = 64, 48
def tf(c, mul, add):
    return [max(0, min(255, add[k] + mul[k] * c[k] // 256)) for k in range(4)]
white, content = (255, 255, 255, 255), (192, 96, 48, 255)
A, B = (8, 6, 44, 40), (20, 14, 56, 34)
A1, B1 = (16, 6, 52, 40), (20, 10, 56, 30)
full, bar = (0, 0, 64, 48), (0, 20, 64, 28)
I, Z = (256, 256, 256, 256), (0, 0, 0, 0)
frames = [
    [(full, [], tf(white, (100, 150, 200, 256), Z)),
     (full, [A, B], content),
     (bar, [A], tf(white, (0, 0, 0, 256), (0, 220, 0, 0))),
     ((0, 40, 64, 48), [], tf(white, (256, 0, 0, 256), Z))],
    [(full, [], tf(white, (100, 150, 200, 256), Z)),
     (full, [A1, B1], tf(content, I, (-60, 40, 80, 0))),
     (bar, [A1, B1], tf(white, (256, 256, 256, 128), Z))],
    [(full, [A, B], tf(content, (0, 256, 256, 256), Z)),
     (bar, [A], tf(white, (256, 256, 0, 256), Z)),
     ((0, 2, 64, 10), [], tf(white, (0, 0, 256, 256), Z))],
]
for f, ops in enumerate(frames):
    edges = [r for op in ops for r in [op[0]] + op[1]]
    for y in range(H):
        for x in range(W):
            cx, cy = x + 0.5, y + 0.5
            if any(min(abs(cx - r[0]), abs(cx - r[2])) < 1.5 and r[1] - 1.5 < cy < r[3] + 1.5 or
                   min(abs(cy - r[1]), abs(cy - r[3])) < 1.5 and r[0] - 1.5 < cx < r[2] + 1.5 for r in edges):
                continue
            px = np.array([0.0, 0.0, 0.0])
            inside = lambda r: r[0] <= cx < r[2] and r[1] <= cy < r[3]
            for rect, masks, col in ops:
                if inside(rect) and all(inside(m) for m in masks):
                    a = col[3] / 255
                    px = np.array(col[:3]) * a + px * (1 - a)
            print(f, x, y, *[int(round(v)) for v in px])
)");
    Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
    static const char* const kGolden[] = {"swf_frame0.png", "swf_frame1.png", "swf_frame2.png"};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 1);
        Sprite_Data(0)->Draw(float(f), 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        const std::vector<uint32_t> frame = Frame();
        EXPECT_GT(CheckAgainstModel(model, f, frame), 1500) << model.substr(0, 300);
        solvane::test::CompareWithGolden(frame, kGameWidth, kGameHeight, solvane::test::GoldenPath("sprite", kGolden[f]),
                                         {0.5, 2});
    }
    // Frame -1 of three is frame 2.
    Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 1);
    Sprite_Data(0)->DrawSWF(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    EXPECT_GT(CheckAgainstModel(model, 2, Frame()), 1500);
}

}  // namespace
