// Vector sprites: their data read from the sprite chunk (damaged data fails
// the load with a clear message), their frames drawn on the software GL and
// checked against a model in Python with numpy that fills the same
// triangles, and the cache of vertex buffers that keeps built shapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "core/FrameState.h"
#include "gfx/GfxFixture.h"
#include "gfx/PillowReader.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/VectorShape.h"
#include "sprite/VectorShapeCache.h"

using spritetest::LoadedFile;
using spritetest::PackAndLoad;

namespace {

std::string VectorSprite(const std::string& vector, const std::string& extra = "", int version = 4,
                         const char* collision = "box")
{
    return "sprites { sprite \"spr_vec\" { kind vector; shape_version " + std::to_string(version) +
           "; size 40 30; collision " + collision + "; " + extra + " vector { " + vector + " } } }";
}

// One shape of one solid triangle, shown by both of two frames.
const char* kSmallShape = R"(
  frames 0 0
  shape 0 10 0 10 { subshape { fill solid 0xFF0000FF; record fill 0 { points 0 0 10 0 0 10; triangles 0 1 2 } } }
)";

TEST(VectorSpriteData, ReadsFramesShapesAndCullRadius)
{
    LoadedFile file = PackAndLoad(VectorSprite(kSmallShape, "origin 3 4;"));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_type, SPRITE_VECTOR);
    EXPECT_EQ(s->m_numFrames, 2);
    EXPECT_EQ(s->m_numVectorShapes, 1);
    // Farthest corner of the 0..10 box from (3, 4): (10, 10), sqrt(49 + 36).
    EXPECT_EQ(s->m_cullRadius, 10);
    const Vector_Shape* shape = Vector_FrameShape(*s, 1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->numVerts, 3);
    EXPECT_FALSE(shape->textured);
}

// Below version 4 there is no frame table: one shape for every frame.
TEST(VectorSpriteData, VersionThreeHasOneShapeForEveryFrame)
{
    LoadedFile file = PackAndLoad(VectorSprite(
        "shape 0 4 0 4 { subshape { fill solid 0xFFFFFFFF; record fill 0 { points 0 0 4 0 0 4; triangles 0 1 2 } } }",
        "", 3));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->m_numFrames, 1);
    EXPECT_EQ(Vector_FrameShape(*s, 0), Vector_FrameShape(*s, 7));
    EXPECT_NE(Vector_FrameShape(*s, 7), nullptr);
}

// Each kind of damage fails the whole load and names what is wrong.
TEST(VectorSpriteData, DamagedDataFailsTheLoadWithAMessage)
{
    const struct {
        const char* vector;
        const char* message;
    } cases[] = {
        {"frames 0 1; shape 0 1 0 1 { subshape { } }", "a frame shows shape 1 of 1 shapes"},
        {"frames 0; shape_count -2", "the shape count is negative (-2)"},
        {"frames 0; shape_count 1000000", "the shape count (1000000) needs more bytes"},
        {"frames 0; shape 0 1 0 1 { subshape { fill solid 1; record fill 0 { points 0 0 1 1 0 1; triangles 0 1 3 } } }",
         "a fill triangle index (3) is outside its table of 3 points"},
        {"frames 0; shape 0 1 0 1 { subshape { fill solid 1; record fill 1 { points 0 0 1 1 0 1; triangles 0 1 2 } } }",
         "a fill-style index (1) is outside the 1 fill styles"},
        {"frames 0; shape 0 1 0 1 { subshape { record line 0 { } } }", "a line index (0) is outside the 0 line styles"},
        {"frames 0; shape 0 1 0 1 { subshape { line 5; record line 0 { line_points 0 0 1 1; line_edges 0 2 } } }",
         "a line edge index (2) is outside its table of 2 points"},
        {"frames 0; shape 0 1 0 1 { subshape { fill solid 1; record fill 0 { points 0 0 1 1 0 1; "
         "counts 3 0 0 900000000 0 0 0 0 0 0 } } }",
         "a geometry record needs more bytes than the vector data holds"},
        {"frames 0; shape 0 1 0 1 { subshape { fill solid 1; record fill 0 { points 0 0 1 1 0 1; fill_aa 1 1 } } }",
         "a record has 1 fill anti-alias offsets for 3 points"},
        {"frames 0; shape 0 1 0 1 { subshape { fill solid 1; record fill 0 { points 0 0 1 1; colours 1 } } }",
         "a record has 1 point colours for 2 points"},
        {"frames 0; shape 0 1 0 1 { subshape { fill linear stops 0 1 256 2 } }", "a gradient ratio (256) is outside"},
    };
    for (const auto& c : cases) {
        LoadedFile file = PackAndLoad(VectorSprite(c.vector));
        EXPECT_FALSE(file.loaded) << c.vector;
        EXPECT_NE(file.log.find("Sprite spr_vec: its vector data is damaged: " + std::string(c.message)),
                  std::string::npos)
            << c.vector << "\n" << file.log;
    }
}

// Data cut short by the chunk's end: counts that promise more than is left.
TEST(VectorSpriteData, DataCutByTheChunkEndFailsTheLoad)
{
    LoadedFile file = PackAndLoad(VectorSprite("frames 0; shape_count 1"));
    EXPECT_FALSE(file.loaded);
    EXPECT_NE(file.log.find("its vector data is damaged: the shape count (1) needs more bytes than the vector data "
                            "holds"),
              std::string::npos)
        << file.log;
    file = PackAndLoad(VectorSprite("frame_count 5"));
    EXPECT_FALSE(file.loaded);
    EXPECT_NE(file.log.find("its vector data is damaged: the frame count (5) needs more bytes"), std::string::npos)
        << file.log;
}

// Run-length masks: bit 7 the value, the low bits + 1 the run, row after
// row over the box's bytes including each row's padding.
TEST(VectorSpriteData, RunLengthMasksFillTheBoxBits)
{
    // Box 0..9 x 0..1: 10 pixels a row, 2 bytes a row. Runs: 8 set, 8
    // clear, 3 set (0x82), then the rest clear.
    LoadedFile file = PackAndLoad(VectorSprite("frames 0; shape 0 10 0 2 { subshape { } }; mask_size 10 2; mask 87 07 82",
                                               "bbox 0 0 9 1;", 4, "precise"));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    ASSERT_TRUE(s->m_masksBuilt);
    ASSERT_EQ(s->m_numMasks, 1);
    ASSERT_EQ(s->m_masks[0].m_size, 4);
    const uint8_t* m = s->m_masks[0].m_mask;
    EXPECT_EQ(m[0], 0xFF);
    EXPECT_EQ(m[1], 0x00);
    EXPECT_EQ(m[2], 0xE0);
    EXPECT_EQ(m[3], 0x00);
    EXPECT_EQ(s->m_width, 10);
    EXPECT_EQ(s->m_height, 2);
}

// A frame's image bounds are its shape's bounds; the run-length masks serve
// precise collisions like any other sprite's masks.
TEST(VectorSpriteData, ImageBoundsAndMaskCollisions)
{
    LoadedFile file = PackAndLoad(VectorSprite(
        "frames 1 0; shape 0 4 0 2 { subshape { } }; shape 1 9 2 7 { subshape { } }; mask_size 10 2; mask 87 07 82",
        "bbox 0 0 9 1;", 4, "precise"));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    const struct {
        int frame;
        tagQXRECT box;
    } bounds[] = {{0, {1, 2, 9, 7}}, {1, {0, 0, 4, 2}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
    for (const auto& b : bounds) {
        tagQXRECT got{};
        s->GetBoundingBoxImg(got, b.frame);
        EXPECT_EQ(std::vector<float>({got.left, got.top, got.right, got.bottom}),
                  std::vector<float>({b.box.left, b.box.top, b.box.right, b.box.bottom}))
            << b.frame;
    }
    // The mask's first row: columns 0-7 set, 8-9 clear; second row: 0-2 set.
    CSprite* m = Sprite_Data(0);
    const tagQXRECT box = {0, 0, 9, 1};
    EXPECT_TRUE(m->PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 5.5f, 0.5f));
    EXPECT_FALSE(m->PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 8.5f, 0.5f));
    EXPECT_TRUE(m->PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 2.5f, 1.5f));
    EXPECT_FALSE(m->PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 3.5f, 1.5f));
}

// ---- Drawing ----

struct Tri {
    float p[6];
    uint32_t c[3];
};

// Solid fills (one colour for all three points) and gradient fills with a
// colour per point, as the Gouraud model interpolates them.
const std::vector<Tri>& Triangles()
{
    static const std::vector<Tri> tris = {
        {{2, 2, 30, 4, 10, 25}, {0xFFE06020, 0xFFE06020, 0xFFE06020}},
        {{32, 2, 60, 2, 60, 40}, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
        {{32, 2, 60, 40, 32, 40}, {0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF}},
    };
    return tris;
}

std::string ShapeOf(const std::vector<Tri>& tris)
{
    std::ostringstream o;
    o << "frames 0; shape 0 60 0 40 { subshape { fill solid " << tris[0].c[0] << "; fill linear stops 0 0 255 0\n";
    for (size_t i = 0; i < tris.size(); ++i) {
        const Tri& t = tris[i];
        const bool solid = i == 0;
        o << "record fill " << (solid ? 0 : 1) << " { points";
        for (float v : t.p) o << ' ' << v;
        if (!solid) o << "; colours " << t.c[0] << ' ' << t.c[1] << ' ' << t.c[2];
        o << "; triangles 0 1 2 }\n";
    }
    o << "} }";
    return o.str();
}

// The model: the same triangles moved by the same draw (origin, scale,
// rotation, position), filled at pixel centres with barycentric colours.
// Prints "x y r g b" for each pixel at least 1.5 pixels inside a triangle.
std::string ModelPixels(const std::vector<Tri>& tris, float ox, float oy, float x, float y, float xs, float ys,
                        float angle)
{
    std::ostringstream js;
    js << "[";
    for (size_t i = 0; i < tris.size(); ++i) {
        js << (i ? "," : "") << "[[";
        for (int k = 0; k < 6; ++k) js << (k ? "," : "") << tris[i].p[k];
        js << "],[";
        for (int k = 0; k < 3; ++k) js << (k ? "," : "") << tris[i].c[k];
        js << "]]";
    }
    js << "]";
    std::ostringstream py;
    py << "import json, numpy as np\n"
          "tris = json.loads('" << js.str() << "')\n"
          "ox, oy, X, Y, xs, ys, ang = " << ox << "," << oy << "," << x << "," << y << "," << xs << "," << ys << ","
       << angle << "\n"
          "r = np.radians(ang); cs, sn = np.cos(r), np.sin(r)\n"
          "def move(px, py):\n"
          "    u, v = (px - ox) * xs, (py - oy) * ys\n"
          "    return np.array([u * cs + v * sn + X, -u * sn + v * cs + Y])\n"
          "H, W = 48, 64\n"
          "gy, gx = np.mgrid[0:H, 0:W] + 0.5\n"
          "for pts, cols in tris:\n"
          "    P = [move(pts[2*k], pts[2*k+1]) for k in range(3)]\n"
          "    C = np.array([[(c >> s) & 255 for s in (0, 8, 16)] for c in cols], float)\n"
          "    def edge(a, b):\n"
          "        d = b - a; n = np.hypot(*d)\n"
          "        return ((gx - a[0]) * d[1] - (gy - a[1]) * d[0]) / n\n"
          "    e = [edge(P[1], P[2]), edge(P[2], P[0]), edge(P[0], P[1])]\n"
          "    m = (P[0] + P[1] + P[2]) / 3\n"
          "    s = np.sign((m[0] - P[1][0]) * (P[2] - P[1])[1] - (m[1] - P[1][1]) * (P[2] - P[1])[0])\n"
          "    e = [s * k for k in e]\n"
          "    inside = np.minimum(np.minimum(e[0], e[1]), e[2]) >= 1.5\n"
          "    tot = e[0] + e[1] + e[2]\n"
          "    h = [np.hypot(*(P[(k+2)%3]-P[(k+1)%3])) for k in range(3)]\n"
          "    area2 = abs((P[1]-P[0])[0]*(P[2]-P[0])[1] - (P[1]-P[0])[1]*(P[2]-P[0])[0])\n"
          "    w = [e[k] * h[k] / area2 for k in range(3)]\n"
          "    for yy, xx in zip(*np.nonzero(inside)):\n"
          "        c = sum(w[k][yy, xx] * C[k] for k in range(3))\n"
          "        print(xx, yy, *[int(round(v)) for v in c])\n";
    const std::string path = ::testing::TempDir() + "vector_model_" + std::to_string(::getpid()) + ".py";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(py.str().c_str(), f);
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

class VectorDraw : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        savedLimit_ = VectorShapeLRUSizeLimit;
    }
    void TearDown() override
    {
        // Built buffers belong to this GL context: free them all before it goes.
        Sprite_Init();
        FreeSpaceFromVectorShapeLRU(-1, nullptr, false, -1, -1);
        SetVectorShapeLRUSize(savedLimit_);
        GfxTest::TearDown();
    }
    int32_t savedLimit_ = 0;
};

// Both paths (built into a cached buffer, and straight through the batch)
// agree with the model within 2/255 on every interior pixel.
TEST_F(VectorDraw, SolidAndGradientFillsMatchTheModel)
{
    LoadedFile file = PackAndLoad(VectorSprite(ShapeOf(Triangles()), "origin 5 3;"));
    ASSERT_TRUE(file.loaded) << file.log;
    const float ox = 5, oy = 3, x = 6, y = 5, xs = 0.9f, ys = 1.05f, angle = -8;
    const std::string model = ModelPixels(Triangles(), ox, oy, x, y, xs, ys, angle);
    for (int32_t limit : {33554432, 0}) {
        SCOPED_TRACE(limit ? "cached" : "immediate");
        SetVectorShapeLRUSize(limit);
        Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
        Sprite_Data(0)->Draw(0, x, y, xs, ys, angle, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        std::istringstream in(model);
        int px, py, r, g, b, checked = 0;
        while (in >> px >> py >> r >> g >> b) {
            const uint32_t got = Pixel(px, py);
            const int gr = got & 0xFF, gg = (got >> 8) & 0xFF, gb = (got >> 16) & 0xFF;
            ASSERT_LE(std::abs(gr - r), 2) << px << "," << py << " " << Hex(got);
            ASSERT_LE(std::abs(gg - g), 2) << px << "," << py << " " << Hex(got);
            ASSERT_LE(std::abs(gb - b), 2) << px << "," << py << " " << Hex(got);
            ++checked;
        }
        EXPECT_GT(checked, 300) << model;
    }
}

// The colour and alpha of the draw scale every channel: (byte + 1) / 256.
TEST_F(VectorDraw, DrawColourAndAlphaScaleTheFill)
{
    LoadedFile file = PackAndLoad(VectorSprite(
        "frames 0; shape 0 40 0 30 { subshape { fill solid 0xFFC8C8C8; record fill 0 { points 0 0 40 0 40 30 0 30; "
        "triangles 0 1 2 0 2 3 } } }"));
    ASSERT_TRUE(file.loaded) << file.log;
    // Blue-ish draw colour 0x8040FF (blue 0x80, green 0x40, red 0xFF), alpha 1.
    Sprite_Data(0)->Draw(0, 0, 0, 1, 1, 0, 0x8040FF, 1.0f);
    Graphics::Flush();
    // 200 * (255 + 1) / 256 = 200; 200 * 65 / 256 = 50; 200 * 129 / 256 = 100.
    EXPECT_EQ(Hex(Pixel(20, 15)), Hex(Rgba(200, 50, 100)));
}

// Drawing one sprite 1,000 times a frame builds its buffer once; another
// colour transform is another buffer; a limit of 0 builds none.
TEST_F(VectorDraw, TheCacheBuildsEachShapeOnce)
{
    LoadedFile file = PackAndLoad(VectorSprite(kSmallShape));
    ASSERT_TRUE(file.loaded) << file.log;
    CSprite* s = Sprite_Data(0);
    const int64_t before = VectorShapeCache_Builds();
    const int32_t entries = VectorShapeCache_NumEntries();
    for (int i = 0; i < 1000; ++i) s->Draw(0, float(i % 50), 5, 1, 1, 0, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    EXPECT_EQ(VectorShapeCache_Builds() - before, 1);
    EXPECT_EQ(VectorShapeCache_NumEntries() - entries, 1);
    EXPECT_GE(VectorShapeLRUCurrSize, 3 * 16 + kVectorCacheEntryOverhead);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 0);
    // The triangle lands where it was last drawn (x = 49).
    EXPECT_EQ(Hex(Pixel(51, 7)), Hex(Rgba(255, 0, 0)));
    s->Draw(0, 0, 5, 1, 1, 0, 0x00FF00, 1.0f);
    EXPECT_EQ(VectorShapeCache_Builds() - before, 2);

    SetVectorShapeLRUSize(0);
    for (int i = 0; i < 10; ++i) s->Draw(0, 0, 5, 1, 1, 0, 0x0000FF, 1.0f);
    EXPECT_EQ(VectorShapeCache_Builds() - before, 2);
}

// With anti-aliasing every fill and line edge adds two fringe triangles;
// without it only the triangles are drawn. Both paths draw the same count.
TEST_F(VectorDraw, AntiAliasingAddsTwoTrianglesPerEdge)
{
    LoadedFile file = PackAndLoad(VectorSprite(R"(
      frames 0
      shape 0 20 0 20 { subshape {
        fill solid 0xFF0000FF; line 0xFF00FF00
        record fill 0 { points 2 2 18 2 2 18; triangles 0 1 2; fill_edges 0 1 1 2 2 0; fill_aa -1 -1 1 -1 -1 1 }
        record line 0 { line_points 2 19 18 19 18 20 2 20; line_triangles 0 1 2 0 2 3; line_edges 0 1; line_aa 0 -1 0 -1 0 0 0 0 }
      } })"));
    ASSERT_TRUE(file.loaded) << file.log;
    const bool savedAA = SVG_AA;
    struct {
        bool aa;
        int32_t limit;
        int vertices;
    } cases[] = {{false, 33554432, 3 * 3}, {true, 33554432, 3 * (3 + 2 * 3 + 2 * 1)},
                 {false, 0, 3 * 3},        {true, 0, 3 * (3 + 2 * 3 + 2 * 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.aa) + " " + std::to_string(c.limit));
        SVG_AA = c.aa;
        SetVectorShapeLRUSize(c.limit);
        Graphics::Flush();
        RecordDraws();
        Sprite_Data(0)->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        int drawn = 0;
        for (const Draw& d : Draws())
            if (d.prim == PT_TRIANGLELIST) drawn += d.count;
        EXPECT_EQ(drawn, c.vertices);
        Graphics_SetDrawHook(nullptr);
    }
    SVG_AA = savedAA;
    EXPECT_EQ(Hex(Pixel(14, 14)), Hex(Rgba(255, 0, 0)));
    EXPECT_EQ(Hex(Pixel(20, 29)), Hex(Rgba(0, 255, 0)));
}

// Entries age with the frames; pruning frees those past the prune age, and
// an empty cache has no oldest entry.
TEST_F(VectorDraw, PruningFreesEntriesPastTheirAge)
{
    LoadedFile file = PackAndLoad(VectorSprite(kSmallShape));
    ASSERT_TRUE(file.loaded) << file.log;
    FreeSpaceFromVectorShapeLRU(-1, nullptr, false, -1, -1);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), -1);
    EXPECT_EQ(VectorShapeLRUCurrSize, 0);
    const int64_t savedFrame = g_GameFrame;
    const int32_t savedAge = VectorShapeLRUPruneAge;
    g_GameFrame = 5000;
    Sprite_Data(0)->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(VectorShapeCache_NumEntries(), 1);
    VectorShapeLRUPruneAge = 10;
    g_GameFrame = 5009;
    PruneVectorShapeLRUCache();
    EXPECT_EQ(VectorShapeCache_NumEntries(), 1);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge(), 9);
    g_GameFrame = 5011;
    PruneVectorShapeLRUCache();
    EXPECT_EQ(VectorShapeCache_NumEntries(), 0);
    EXPECT_EQ(VectorShapeLRUCurrSize, 0);
    VectorShapeLRUPruneAge = savedAge;
    g_GameFrame = savedFrame;
}

}  // namespace
