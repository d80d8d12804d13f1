// Sprite frames drawn by the draw_sprite family and CSprite's drawing
// operations on the headless device, read back texel for texel: frame
// choice, origin, scale, rotation, colour and alpha, parts, stretching,
// corner colours, corners, tiling, nine slices and culling; the refusals and
// the console lines of frames that cannot be drawn.
#include "GfxFixture.h"

#include <cmath>
#include <functional>
#include <limits>

#include "core/ErrorRecord.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "core/RunGlobals.h"
#include "draw/SpriteDrawFunctions.h"
#include "gfx/Primitives.h"
#include "gfx/TexturePage.h"
#include "object/Instance.h"
#include "room/Room.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"
#include "vm/StructRuntime.h"
#include "vm/VM.h"

using testsupport::Num;

namespace {

constexpr uint32_t kBlack = Rgba(0, 0, 0);

// Four 4 x 4 frames side by side on a 16 x 4 page. Frames 0-2 give every
// texel its own colour; frame 3 is white.
uint32_t Texel(int frame, int x, int y)
{
    if (frame == 3) return Rgba(255, 255, 255);
    return Rgba(30 + 50 * uint32_t(frame), 30 + 60 * uint32_t(x), 30 + 60 * uint32_t(y));
}

// A pixel and the colour it should have, each colour channel within
// tolerance (alpha is not compared).
struct Probe {
    int x, y;
    uint32_t colour;
    int tolerance = 0;
};

class SpriteDraw : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite() { AddSpriteDrawFunctions(); }
    // The table is the process's: left filled, a later suite or game would
    // register these names a second time.
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        GfxTest::SetUp();
        GR_D3D_Set_View_Port(0, 0, kGameWidth, kGameHeight);
        GR_D3D_Set_View_Area(0, 0, float(kGameWidth), float(kGameHeight), 0);
        GR_Draw_Reset_Colour(0xFFFFFFFFu);
        std::vector<uint8_t> pixels(16 * 4 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t c = Texel(x / 4, x % 4, y);
                for (int k = 0; k < 4; ++k) pixels[(y * 16 + x) * 4 + k] = uint8_t(c >> (8 * k));
            }
        page = GR_Texture_Create_And_Fill(16, 4, pixels.data(), uint32_t(pixels.size()), eTextureFormat_A8R8G8B8, 0);
        ASSERT_GE(page, 0);
        for (int f = 0; f < 4; ++f) {
            entries[f] = {int16_t(4 * f), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
            frames[f] = &entries[f];
        }
        SpriteTable_Reset(0);
        sprite = Sprite_AddEmpty("spr");
        s = Sprite_Data(sprite);
        s->m_numFrames = 4;
        s->m_width = s->m_height = 4;
        s->m_pageEntries = frames;
        s->m_cullRadius = 6;
        Clear();
    }
    void TearDown() override
    {
        g_RunningRoom = nullptr;
        g_IgnoreSpriteCull = false;
        s->m_textures = nullptr;
        s->m_numTextures = 0;
        SpriteTable_Free();
        GR_Texture_End();
        GR_Draw_Reset_Colour(0xFFFFFFFFu);
        GfxTest::TearDown();
    }

public:
    static void Clear()
    {
        Graphics::Flush();
        Graphics::Clear(kBlack, 1.0f, 0, 7);
    }

    // A built-in run with self as game code runs it; the errors it raises
    // join Errors().
    void CallAs(QXObjectBase* self, const char* name, std::vector<RValue> args)
    {
        const int index = Function_Find(name);
        ASSERT_GE(index, 0) << name;
        RValue result = testsupport::Undef();
        pFunction = &g_pFunctions[index];
        try {
            g_pFunctions[index].f_routine(result, reinterpret_cast<CInstance*>(self), nullptr, int(args.size()),
                                          args.data());
        } catch (const QXQBLException& e) {
            thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
        pFunction = nullptr;
        RELEASE_RValue(&result);
        for (RValue& v : args) RELEASE_RValue(&v);
    }
    std::vector<std::string> AllErrors()
    {
        std::vector<std::string> all = Errors();
        all.insert(all.end(), thrown.begin(), thrown.end());
        thrown.clear();
        return all;
    }

    // The probes that differ, as text.
    static std::string Misses(const std::vector<Probe>& probes)
    {
        Graphics::Flush();
        std::string out;
        for (const Probe& p : probes) {
            const uint32_t got = Pixel(p.x, p.y);
            bool near = true;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(int(got >> (8 * k) & 0xFF) - int(p.colour >> (8 * k) & 0xFF)) <= p.tolerance;
            if (!near)
                out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") " + Hex(got) + " not " +
                       Hex(p.colour) + "; ";
        }
        return out;
    }

    // Enabled nine-slice settings with the same inset on every side.
    CNineSliceData& EnableNineSlices(int32_t inset)
    {
        s->m_nineSlice = new CNineSliceData;
        CNineSliceData& n = *s->m_nineSlice;
        n.m_left = n.m_top = n.m_right = n.m_bottom = inset;
        n.m_enabled = true;
        return n;
    }

    static std::vector<RValue> Nums(std::initializer_list<double> values)
    {
        std::vector<RValue> out;
        for (double v : values) out.push_back(Num(v));
        return out;
    }

    int page = -1, sprite = -1;
    CSprite* s = nullptr;
    QXTPageEntry entries[4];
    QXTPageEntry* frames[4];
    std::vector<std::string> thrown;
};

TEST_F(SpriteDraw, SubimagesNameFramesModuloTheCount)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double subimage;
        int frame;
    } cases[] = {{0, 0}, {2.99, 2}, {4, 0}, {-1, 3}, {7.9, 3}, {-4.5, 3}, {1e30, 0}, {nan, 0}};
    for (const char* function : {"draw_sprite", "draw_sprite_ext"}) {
        for (const auto& c : cases) {
            Clear();
            const bool ext = std::string(function) == "draw_sprite_ext";
            CallAs(nullptr, function,
                   ext ? Nums({double(sprite), c.subimage, 10, 10, 1, 1, 0, 0xFFFFFF, 1})
                       : Nums({double(sprite), c.subimage, 10, 10}));
            EXPECT_EQ(Misses({{11, 12, Texel(c.frame, 1, 2)}, {14, 10, kBlack}}), "")
                << function << " subimage " << c.subimage;
        }
    }
    EXPECT_TRUE(AllErrors().empty());
}

TEST_F(SpriteDraw, EachFormPlacesItsTexels)
{
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    const struct {
        const char* what;
        std::function<void(SpriteDraw&)> draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"origin (2, 2) at (20, 20), scale 2",
         [](SpriteDraw& t) {
             t.s->m_xOrigin = t.s->m_yOrigin = 2;
             t.CallAs(nullptr, "draw_sprite_ext", Nums({double(t.sprite), 0, 20, 20, 2, 2, 0, 0xFFFFFF, 1}));
         },
         {{16, 16, Texel(0, 0, 0)}, {23, 23, Texel(0, 3, 3)}, {18, 21, Texel(0, 1, 2)}, {15, 15, kBlack},
          {24, 24, kBlack}}},
        {"mirrored by a negative x scale",
         [](SpriteDraw& t) {
             t.s->m_xOrigin = t.s->m_yOrigin = 2;
             t.CallAs(nullptr, "draw_sprite_ext", Nums({double(t.sprite), 0, 20, 20, -2, 2, 0, 0xFFFFFF, 1}));
         },
         {{16, 16, Texel(0, 3, 0)}, {23, 23, Texel(0, 0, 3)}}},
        {"turned 90 degrees counter-clockwise about the origin",
         [](SpriteDraw& t) {
             t.s->m_xOrigin = t.s->m_yOrigin = 2;
             t.CallAs(nullptr, "draw_sprite_ext", Nums({double(t.sprite), 0, 20, 20, 2, 2, 90, 0xFFFFFF, 1}));
         },
         {{17, 17, Texel(0, 3, 0)}, {22, 17, Texel(0, 3, 3)}, {17, 22, Texel(0, 0, 0)}}},
        {"blended red", [](SpriteDraw& t) {
             t.CallAs(nullptr, "draw_sprite_ext", Nums({double(t.sprite), 1, 4, 4, 1, 1, 0, 0x0000FF, 1}));
         },
         {{5, 5, Rgba(80, 0, 0)}}},
        {"draw_sprite subtracts the origin and keeps the frame's size",
         [](SpriteDraw& t) {
             t.s->m_xOrigin = 3, t.s->m_yOrigin = 1;
             t.CallAs(nullptr, "draw_sprite", Nums({double(t.sprite), 2, 33, 11}));
         },
         {{30, 10, Texel(2, 0, 0)}, {33, 13, Texel(2, 3, 3)}, {34, 10, kBlack}, {29, 10, kBlack}}},
        {"a part of 2 x 2 from (1, 1)",
         [](SpriteDraw& t) { t.CallAs(nullptr, "draw_sprite_part", Nums({double(t.sprite), 1, 1, 1, 2, 2, 30, 30})); },
         {{30, 30, Texel(1, 1, 1)}, {31, 31, Texel(1, 2, 2)}, {32, 31, kBlack}, {29, 30, kBlack}}},
        {"a part scaled by 2, blended green",
         [](SpriteDraw& t) {
             t.CallAs(nullptr, "draw_sprite_part_ext",
                      Nums({double(t.sprite), 0, 2, 0, 2, 4, 40, 0, 2, 2, 0x00FF00, 1}));
         },
         {{40, 0, Rgba(0, 150, 0)}, {43, 7, Rgba(0, 210, 0)}, {44, 0, kBlack}}},
        {"stretched to 16 x 8 with its top-left at (0, 0), the origin ignored",
         [](SpriteDraw& t) {
             t.s->m_xOrigin = t.s->m_yOrigin = 2;
             t.CallAs(nullptr, "draw_sprite_stretched", Nums({double(t.sprite), 0, 0, 0, 16, 8}));
         },
         {{0, 0, Texel(0, 0, 0)}, {15, 7, Texel(0, 3, 3)}, {5, 2, Texel(0, 1, 1)}, {16, 0, kBlack}}},
        {"stretched and blended blue",
         [](SpriteDraw& t) {
             t.CallAs(nullptr, "draw_sprite_stretched_ext", Nums({double(t.sprite), 3, 50, 40, 8, 8, 0xFF0000, 1}));
         },
         {{50, 40, Rgba(0, 0, 255)}, {57, 47, Rgba(0, 0, 255)}, {49, 40, kBlack}}},
        {"general: corner colours over a white frame",
         [&](SpriteDraw& t) {
             t.CallAs(nullptr, "draw_sprite_general",
                      Nums({double(t.sprite), 3, 0, 0, 4, 4, 0, 0, 8, 8, 0, double(red), double(green), double(blue),
                            0xFFFFFF, 1}));
         },
         // Each corner pixel comes close to its corner's colour.
         {{0, 0, Rgba(255, 0, 0), 24}, {31, 0, Rgba(0, 255, 0), 24}, {31, 31, Rgba(0, 0, 255), 24},
          {0, 31, Rgba(255, 255, 255), 24}}},
        {"mapped onto four corners",
         [](SpriteDraw& t) {
             t.CallAs(nullptr, "draw_sprite_pos",
                      Nums({double(t.sprite), 1, 40, 8, 48, 8, 48, 16, 40, 16, 1}));
         },
         {{40, 8, Texel(1, 0, 0)}, {47, 15, Texel(1, 3, 3)}, {42, 13, Texel(1, 1, 2)}, {48, 8, kBlack}}},
    };
    for (const auto& c : cases) {
        Clear();
        s->m_xOrigin = s->m_yOrigin = 0;
        c.draw(*this);
        Graphics::Flush();
        EXPECT_EQ(Misses(c.probes), "") << c.what;
    }
    EXPECT_TRUE(AllErrors().empty());
}

TEST_F(SpriteDraw, AlphaArgumentsAndTheDrawingAlphaHalveTheFrame)
{
    CallAs(nullptr, "draw_sprite_ext", Nums({double(sprite), 3, 0, 0, 1, 1, 0, 0xFFFFFF, 0.5}));
    // The part form without alpha draws with the drawing alpha.
    QXQBL_draw_set_alpha(0.5f);
    CallAs(nullptr, "draw_sprite_part", Nums({double(sprite), 3, 0, 0, 4, 4, 10, 0}));
    CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 3, 20, 0, 4, 4}));
    QXQBL_draw_set_alpha(1.0f);
    CallAs(nullptr, "draw_sprite_part", Nums({double(sprite), 3, 0, 0, 4, 4, 30, 0}));
    const uint32_t half = Rgba(128, 128, 128);
    EXPECT_EQ(Misses({{1, 1, half, 2}, {11, 1, half, 2}, {21, 1, half, 2}, {31, 1, Rgba(255, 255, 255)}}), "");
}

TEST_F(SpriteDraw, TiledFormsCoverTheRoomFromOneCopyAtThePosition)
{
    // Outside a room nothing is drawn and nothing is raised.
    CallAs(nullptr, "draw_sprite_tiled", Nums({double(sprite), 1, 2, 3}));
    EXPECT_EQ(Misses({{2, 3, kBlack}, {30, 30, kBlack}}), "");
    CRoom room;
    room.m_width = 40, room.m_height = 20;
    g_RunningRoom = &room;
    CallAs(nullptr, "draw_sprite_tiled", Nums({double(sprite), 1, 2, 3}));
    EXPECT_EQ(Misses({{2, 3, Texel(1, 0, 0)}, {1, 2, Texel(1, 3, 3)}, {38, 19, Texel(1, 0, 0)},
                      {0, 0, Texel(1, 2, 1)}}),
              "");
    Clear();
    CallAs(nullptr, "draw_sprite_tiled_ext", Nums({double(sprite), 0, 0, 0, 2, 2, 0xFFFFFF, 1}));
    EXPECT_EQ(Misses({{0, 0, Texel(0, 0, 0)}, {9, 9, Texel(0, 0, 0)}, {15, 14, Texel(0, 3, 3)}}), "");
    EXPECT_TRUE(AllErrors().empty());
}

TEST_F(SpriteDraw, NineSlicesKeepTheirBordersWhileTheCentreStretches)
{
    // One-pixel borders: a 32 x 32 figure keeps its outer pixels and
    // stretches the middle two; plain stretching would show other texels
    // one pixel in from each edge.
    s->m_nineSlice = new CNineSliceData;
    s->m_nineSlice->m_left = s->m_nineSlice->m_top = s->m_nineSlice->m_right = s->m_nineSlice->m_bottom = 1;
    s->m_nineSlice->m_enabled = true;
    s->m_xOrigin = s->m_yOrigin = 2;
    int vertices = 0;
    static int* counter = nullptr;
    counter = &vertices;
    Graphics::Flush();
    Graphics_SetDrawHook([](int, int count) { *counter += count; });
    CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 0, 0, 0, 32, 32}));
    Graphics::Flush();
    Graphics_SetDrawHook(nullptr);
    EXPECT_EQ(vertices, 54);
    EXPECT_EQ(Misses({{0, 0, Texel(0, 0, 0)}, {2, 2, Texel(0, 1, 1)}, {29, 29, Texel(0, 2, 2)},
                      {31, 31, Texel(0, 3, 3)}, {32, 32, kBlack}}),
              "");
    // Drawn at scale 2 the figure is 8 x 8, placed by the origin scaled
    // with it: its top-left lands at (36, 16).
    Clear();
    CallAs(nullptr, "draw_sprite_ext", Nums({double(sprite), 0, 40, 20, 2, 2, 0, 0xFFFFFF, 1}));
    EXPECT_EQ(Misses({{36, 16, Texel(0, 0, 0)}, {37, 17, Texel(0, 1, 1)}, {43, 23, Texel(0, 3, 3)},
                      {35, 16, kBlack}}),
              "");
    // Mirrored: the figure flips about (x, y) and still faces the screen.
    Clear();
    s->m_xOrigin = s->m_yOrigin = 0;
    s->Draw(0, 20, 10, -2, 2, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Misses({{19, 10, Texel(0, 0, 0)}, {12, 17, Texel(0, 3, 3)}, {20, 10, kBlack}}), "");
    // Tile modes: the top edge repeats the slice at its pixel size, the
    // right edge mirrors every second copy, the bottom edge shows one copy,
    // the left edge and the centre are hidden; corners always stretch.
    Clear();
    const int32_t modes[5] = {NineSlice_Hide, NineSlice_Repeat, NineSlice_Mirror, NineSlice_Single, NineSlice_Hide};
    std::copy(modes, modes + 5, s->m_nineSlice->m_tileMode);
    CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 0, 0, 0, 12, 12}));
    EXPECT_EQ(Misses({{0, 0, Texel(0, 0, 0)}, {11, 11, Texel(0, 3, 3)}, {3, 0, Texel(0, 1, 0)},
                      {4, 0, Texel(0, 2, 0)}, {10, 0, Texel(0, 2, 0)}, {11, 2, Texel(0, 3, 2)},
                      {11, 3, Texel(0, 3, 2)}, {11, 4, Texel(0, 3, 1)}, {11, 5, Texel(0, 3, 1)},
                      {1, 11, Texel(0, 1, 3)}, {2, 11, Texel(0, 2, 3)}, {3, 11, kBlack}, {0, 5, kBlack},
                      {5, 5, kBlack}}),
              "");
    // A figure vastly larger than its frame leaves its tiled cells empty
    // rather than lay billions of copies.
    CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 0, 0, 0, 1e9, 1e9}));
    std::fill(s->m_nineSlice->m_tileMode, s->m_nineSlice->m_tileMode + 5, NineSlice_Stretch);
    // Forms that cannot draw nine slices refuse before drawing.
    Clear();
    CRoom room;
    g_RunningRoom = &room;
    for (const char* function : {"draw_sprite_part", "draw_sprite_general", "draw_sprite_pos", "draw_sprite_tiled"}) {
        std::vector<RValue> args = Nums({double(sprite), 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF,
                                         0xFFFFFF, 0xFFFFFF, 1});
        args.resize(size_t(g_pFunctions[Function_Find(function)].f_argnumb));
        CallAs(nullptr, function, args);
        const std::vector<std::string> errors = AllErrors();
        ASSERT_EQ(errors.size(), 1u) << function;
        EXPECT_NE(errors[0].find("This function can't be used to draw sprites that have nine-slice drawing enabled"),
                  std::string::npos)
            << function;
    }
    EXPECT_EQ(Misses({{0, 0, kBlack}, {2, 2, kBlack}}), "");
}

TEST_F(SpriteDraw, KindsAFormCannotDrawAreRefusedByName)
{
    CRoom room;
    g_RunningRoom = &room;
    const struct {
        const char* function;
        int kind;
        const char* error;  // null: accepted
    } cases[] = {
        {"draw_sprite_pos", SPRITE_VECTOR, "draw_sprite_pos: not supported for vector sprites"},
        {"draw_sprite_pos", SPRITE_SKELETON, "draw_sprite_pos: not supported for skeleton based sprites"},
        {"draw_sprite_part", SPRITE_SWF, "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part", SPRITE_SKELETON, "draw_sprite_part: not supported for skeleton based sprites"},
        {"draw_sprite_part_ext", SPRITE_VECTOR, "draw_sprite_part_ext: not supported for vector sprites"},
        {"draw_sprite_general", SPRITE_VECTOR, "draw_sprite_general: not supported for vector sprites"},
        {"draw_sprite_general", SPRITE_SKELETON, "draw_sprite_general: not supported for skeleton based sprites"},
        {"draw_sprite_stretched", SPRITE_SKELETON, "draw_sprite_stretched: not supported for skeleton based sprites"},
        {"draw_sprite_stretched_ext", SPRITE_SKELETON,
         "draw_sprite_stretched_ext: not supported for skeleton based sprites"},
        {"draw_sprite_tiled", SPRITE_SKELETON, "draw_sprite_tiled: not supported for skeleton based sprites"},
        {"draw_sprite_tiled_ext", SPRITE_SKELETON, "draw_sprite_tiled_ext: not supported for skeleton based sprites"},
        {"draw_sprite_stretched", SPRITE_VECTOR, nullptr},
        {"draw_sprite_tiled", SPRITE_VECTOR, nullptr},
        {"draw_sprite_ext", SPRITE_SKELETON, nullptr},
    };
    for (const auto& c : cases) {
        s->m_type = c.kind;
        std::vector<RValue> args = Nums({double(sprite), 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                         0xFFFFFF, 1});
        args.resize(size_t(g_pFunctions[Function_Find(c.function)].f_argnumb));
        CallAs(nullptr, c.function, args);
        const std::vector<std::string> errors = AllErrors();
        if (!c.error) {
            EXPECT_TRUE(errors.empty()) << c.function << " kind " << c.kind << ": " << errors[0];
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << c.function << " kind " << c.kind;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
    s->m_type = SPRITE_BITMAP;
    EXPECT_EQ(Misses({{0, 0, kBlack}, {2, 2, kBlack}}), "");

    // draw_self draws only for an instance.
    RValue plain;
    JS_NewPlainStruct(&plain);
    CallAs(plain.pObj, "draw_self", {});
    const std::vector<std::string> errors = AllErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("draw_self() can only be called from an instance"), std::string::npos);
    RELEASE_RValue(&plain);
}

TEST_F(SpriteDraw, FramesThatCannotBeDrawnAreReportedAndDrawingGoesOn)
{
    CRoom room;
    g_RunningRoom = &room;
    // Frame 1 has no page entry; frame 2's texture does not exist.
    frames[1] = nullptr;
    entries[2].tp = 9999;
    const struct {
        const char* function;
        std::vector<double> args;  // after the sprite
        const char* line;
    } cases[] = {
        {"draw_sprite_ext", {1, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, "Error: Texture page for spr is not loaded\n"},
        {"draw_sprite", {5, 0, 0}, "Error: Texture page for spr is not loaded\n"},
        {"draw_sprite_ext", {2, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, "Error attempting to draw sprite spr\n"},
        {"draw_sprite", {2, 0, 0}, "Error attempting to draw sprite (7) spr\n"},
        {"draw_sprite_pos", {2, 0, 0, 4, 0, 4, 4, 0, 4, 1}, "Error attempting to draw sprite (5) spr\n"},
        {"draw_sprite_stretched", {2, 0, 0, 8, 8}, "Error attempting to draw sprite (10) spr\n"},
        {"draw_sprite_part", {2, 0, 0, 2, 2, 0, 0}, "Error attempting to draw sprite (12) spr\n"},
        {"draw_sprite_general", {2, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1},
         "Error attempting to draw sprite (14) spr\n"},
        {"draw_sprite_tiled", {2, 0, 0}, "Error attempting to draw sprite (16) spr\n"},
    };
    for (const auto& c : cases) {
        ConsoleLines lines;
        std::vector<RValue> args = {Num(sprite)};
        for (double v : c.args) args.push_back(Num(v));
        CallAs(nullptr, c.function, args);
        EXPECT_EQ(lines.Lines(), std::vector<std::string>{c.line}) << c.function;
        // The frames that can be drawn still are.
        CallAs(nullptr, "draw_sprite", Nums({double(sprite), 0, 60, 44}));
        EXPECT_EQ(Misses({{61, 45, Texel(0, 1, 1)}}), "") << c.function;
    }
    // Frames held as plain textures, fewer than the frame count: the
    // missing ones are reported under the texture forms' numbers.
    int textures[2] = {page, 9999};
    s->m_pageEntries = nullptr;
    s->m_textures = textures;
    s->m_numTextures = 2;
    const struct {
        const char* function;
        std::vector<double> args;
        const char* line;
    } plain[] = {
        {"draw_sprite", {1, 0, 0}, "Error attempting to draw sprite (6) spr\n"},
        {"draw_sprite", {3, 0, 0}, "Error attempting to draw sprite (6) spr\n"},
        {"draw_sprite_stretched", {3, 0, 0, 8, 8}, "Error attempting to draw sprite (11) spr\n"},
        {"draw_sprite_part", {3, 0, 0, 2, 2, 0, 0}, "Error attempting to draw sprite (13) spr\n"},
        {"draw_sprite_tiled", {3, 0, 0}, "Error attempting to draw sprite (17) spr\n"},
        {"draw_sprite_pos", {3, 0, 0, 4, 0, 4, 4, 0, 4, 1}, nullptr},
    };
    for (const auto& c : plain) {
        ConsoleLines lines;
        std::vector<RValue> args = {Num(sprite)};
        for (double v : c.args) args.push_back(Num(v));
        CallAs(nullptr, c.function, args);
        EXPECT_EQ(lines.Lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{})
            << c.function << " " << c.args[0];
    }
    // The texture forms draw the whole page of the first frame.
    Clear();
    CallAs(nullptr, "draw_sprite", Nums({double(sprite), 0, 0, 0}));
    EXPECT_EQ(Misses({{0, 0, Texel(0, 0, 0)}, {13, 3, Texel(3, 1, 3)}}), "");
    // A sprite without frames draws nothing and says nothing.
    {
        ConsoleLines lines;
        s->m_numFrames = 0;
        Clear();
        CallAs(nullptr, "draw_sprite_ext", Nums({double(sprite), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}));
        EXPECT_TRUE(lines.Lines().empty());
        EXPECT_EQ(Misses({{1, 1, kBlack}}), "");
    }
    EXPECT_TRUE(AllErrors().empty());
    // Sprites that are not in the table are refused by the argument reader.
    for (double bad : {-1.0, 1000.0}) {
        CallAs(nullptr, "draw_sprite", Nums({bad, 0, 0, 0}));
        EXPECT_FALSE(AllErrors().empty()) << bad;
    }
}

TEST_F(SpriteDraw, SpritesWhollyOutsideTheViewAreSkippedUnlessCullingIsOff)
{
    // The frame at x = -3 reaches pixel 0; a culling radius of 2 around
    // (-3, 10) lies wholly left of the view, unless the scale widens it.
    s->m_cullRadius = 2;
    const struct {
        bool cull;
        float xscale;
        bool drawn;
    } cases[] = {{true, 1, false}, {false, 1, true}, {true, 2, true}};
    for (const auto& c : cases) {
        Clear();
        g_IgnoreSpriteCull = !c.cull;
        s->Draw(0, -3, 10, c.xscale, 1, 0, 0xFFFFFF, 1);
        s->DrawSimple(0, -3, 20);
        Graphics::Flush();
        const bool simpleDrawn = !c.cull;
        EXPECT_EQ(Pixel(0, 11) != kBlack, c.drawn) << c.cull << " " << c.xscale;
        EXPECT_EQ(Pixel(0, 21) != kBlack, simpleDrawn) << c.cull << " " << c.xscale;
    }
    // The script form culls the same way.
    Clear();
    g_IgnoreSpriteCull = false;
    CallAs(nullptr, "draw_sprite", Nums({double(sprite), 0, -3, 10}));
    EXPECT_EQ(Misses({{0, 11, kBlack}}), "");
}

TEST_F(SpriteDraw, InstanceFormsTruncateOrFloorTheImageIndex)
{
    auto* instance = new CInstance(0, 0, 100001, -1, false);
    instance->SetImageIndex(-0.5f);
    instance->x = 10, instance->y = 10;
    s->DrawSimple(SpriteDraw_InstanceValues(instance));
    instance->x = 30;
    s->Draw(SpriteDraw_InstanceValues(instance));
    EXPECT_EQ(Misses({{11, 11, Texel(0, 1, 1)}, {31, 11, Texel(3, 1, 1)}}), "");
    // A skeleton sprite takes the instance's wrapped frames.
    instance->m_ImageLoopOffset = 8.0f;
    s->m_type = SPRITE_SKELETON;
    s->Draw(SpriteDraw_InstanceValues(instance));
    EXPECT_EQ(instance->m_ImageLoopOffset, 0.0f);
    s->m_type = SPRITE_BITMAP;
    // A negative sub-image in an instance names its current frame; draw_self
    // adds the pending offset and clears it.
    Clear();
    instance->SetImageIndex(2.0f);
    CallAs(instance, "draw_sprite", Nums({double(sprite), -1, 10, 10}));
    instance->m_SpriteIndex = sprite;
    instance->m_ImageLoopOffset = 1.0f;
    instance->x = 30, instance->y = 30;
    instance->m_ImageScaleX = 2;
    CallAs(instance, "draw_self", {});
    EXPECT_EQ(instance->m_ImageLoopOffset, 0.0f);
    EXPECT_EQ(Misses({{11, 11, Texel(2, 1, 1)}, {37, 31, Texel(3, 3, 1)}, {38, 31, kBlack}}), "");
    EXPECT_TRUE(AllErrors().empty());
    delete instance;
}

// One-pixel insets on the 4 x 4 frame drawn 10 x 10: each centre tile mode
// fills the 8 x 8 centre from the 2 x 2 centre slice its own way, while the
// edges and corners stay stretched. A stored mode outside 0 .. 4 draws
// like a single copy.
TEST_F(SpriteDraw, NineSliceCentreInEachTileMode)
{
    CNineSliceData& n = EnableNineSlices(1);
    const auto t = [](int x, int y) { return Texel(0, x, y); };
    // Edges and corners, the same in every mode.
    const std::vector<Probe> frame = {{0, 0, t(0, 0)}, {9, 9, t(3, 3)}, {0, 5, t(0, 2)}, {5, 0, t(2, 0)},
                                      {9, 4, t(3, 1)}, {10, 10, kBlack}};
    const struct {
        int32_t mode;
        std::vector<Probe> centre;
    } cases[] = {
        {NineSlice_Stretch, {{1, 1, t(1, 1)}, {4, 4, t(1, 1)}, {5, 1, t(2, 1)}, {8, 8, t(2, 2)}}},
        {NineSlice_Repeat, {{1, 1, t(1, 1)}, {2, 1, t(2, 1)}, {3, 1, t(1, 1)}, {4, 2, t(2, 2)}, {8, 8, t(2, 2)}}},
        {NineSlice_Mirror, {{1, 1, t(1, 1)}, {2, 1, t(2, 1)}, {3, 1, t(2, 1)}, {4, 1, t(1, 1)}, {1, 3, t(1, 2)},
                            {1, 4, t(1, 1)}}},
        {NineSlice_Single, {{1, 1, t(1, 1)}, {2, 2, t(2, 2)}, {3, 1, kBlack}, {5, 5, kBlack}}},
        {NineSlice_Hide, {{1, 1, kBlack}, {2, 2, kBlack}, {5, 5, kBlack}}},
        {9, {{1, 1, t(1, 1)}, {2, 2, t(2, 2)}, {3, 1, kBlack}, {5, 5, kBlack}}},
    };
    for (const auto& c : cases) {
        Clear();
        n.m_tileMode[4] = c.mode;
        n.MarkDirty();
        CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 0, 0, 0, 10, 10}));
        EXPECT_EQ(Misses(frame), "") << "mode " << c.mode;
        EXPECT_EQ(Misses(c.centre), "") << "mode " << c.mode;
    }
    // Far more copies than one batch takes (7326 quads of the centre drawn
    // 200 x 150): the last ones still land where they belong.
    Clear();
    n.m_tileMode[4] = NineSlice_Repeat;
    n.MarkDirty();
    CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 0, 0, 0, 200, 150}));
    EXPECT_EQ(Misses({{60, 40, t(2, 2)}, {61, 41, t(1, 1)}, {63, 47, t(1, 1)}}), "");
    EXPECT_EQ(n.Cache().m_count, 6 * (99 * 74 + 8));
    EXPECT_TRUE(AllErrors().empty());
}

// The tiled figure is built once for a drawn size, frame and sprite and
// placed from then on: settings changed behind the cache's back show only
// once it is marked dirty or its key changes; position and colour do not
// rebuild it.
TEST_F(SpriteDraw, NineSliceCacheHoldsWhileItsKeyHolds)
{
    CNineSliceData& n = EnableNineSlices(1);
    n.m_tileMode[4] = NineSlice_Repeat;
    const auto draw = [&](double frame, double x, double w) {
        Clear();
        CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), frame, x, 0, w, 10}));
    };
    draw(0, 0, 10);
    EXPECT_EQ(Misses({{3, 1, Texel(0, 1, 1)}}), "");
    const float* built = n.Cache().m_positions;
    n.m_tileMode[4] = NineSlice_Hide;   // not marked: the cached figure stays
    draw(0, 20, 10);
    EXPECT_EQ(Misses({{23, 1, Texel(0, 1, 1)}, {20, 0, Texel(0, 0, 0)}}), "");
    EXPECT_EQ(n.Cache().m_positions, built);
    draw(0, 0, 12);                      // another width: rebuilt, centre hidden
    EXPECT_EQ(Misses({{3, 1, kBlack}, {11, 9, Texel(0, 3, 3)}}), "");
    n.m_tileMode[4] = NineSlice_Repeat;
    draw(0, 0, 12);
    EXPECT_EQ(Misses({{3, 1, kBlack}}), "");
    draw(1, 0, 12);                      // another frame: rebuilt
    EXPECT_EQ(Misses({{3, 1, Texel(1, 1, 1)}}), "");
    n.m_tileMode[4] = NineSlice_Hide;
    n.MarkDirty();
    draw(1, 0, 12);
    EXPECT_EQ(Misses({{3, 1, kBlack}, {0, 0, Texel(1, 0, 0)}}), "");
    // The origin places the cached figure as it is now: (2, 2) at scale 2
    // moves the figure by (-4, -4).
    n.m_tileMode[4] = NineSlice_Repeat;
    Clear();
    s->Draw(0, 20, 10, 2, 2, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Misses({{20, 10, Texel(0, 0, 0)}, {21, 11, Texel(0, 1, 1)}, {22, 11, Texel(0, 2, 1)}}), "");
    s->m_xOrigin = s->m_yOrigin = 2;
    Clear();
    s->Draw(0, 20, 10, 2, 2, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Misses({{16, 6, Texel(0, 0, 0)}, {17, 7, Texel(0, 1, 1)}, {20, 10, Texel(0, 2, 2)}}), "");
    s->m_xOrigin = s->m_yOrigin = 0;
    // A figure mirrored on one axis keeps its triangles facing the screen.
    n.m_tileMode[4] = NineSlice_Repeat;
    n.MarkDirty();
    Clear();
    s->Draw(0, 20, 10, -2, 2, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Misses({{19, 10, Texel(0, 0, 0)}, {18, 11, Texel(0, 1, 1)}, {17, 11, Texel(0, 2, 1)},
                      {16, 11, Texel(0, 1, 1)}, {12, 17, Texel(0, 3, 3)}, {20, 10, kBlack}}),
              "");
    EXPECT_TRUE(AllErrors().empty());
}

// A frame without its texture-page entry draws nothing, stretched or
// tiled; insets that fill the frame leave the centre empty instead of
// scaling it by a division by zero.
TEST_F(SpriteDraw, NineSliceFramesWithoutEntryOrCentre)
{
    CNineSliceData& n = EnableNineSlices(1);
    frames[2] = nullptr;
    for (int32_t mode : {NineSlice_Stretch, NineSlice_Repeat}) {
        Clear();
        n.m_tileMode[4] = mode;
        n.MarkDirty();
        CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 2, 0, 0, 10, 10}));
        EXPECT_EQ(Misses({{0, 0, kBlack}, {5, 5, kBlack}}), "") << "mode " << mode;
    }
    n.m_left = n.m_right = 2;
    for (int32_t mode : {NineSlice_Stretch, NineSlice_Repeat}) {
        Clear();
        n.m_tileMode[4] = mode;
        n.MarkDirty();
        CallAs(nullptr, "draw_sprite_stretched", Nums({double(sprite), 0, 0, 0, 12, 10}));
        EXPECT_EQ(Misses({{0, 0, Texel(0, 0, 0)}, {1, 5, Texel(0, 1, 2)}, {3, 9, Texel(0, 3, 3)}, {5, 5, kBlack},
                          {11, 5, kBlack}}),
                  "")
            << "mode " << mode;
    }
    EXPECT_TRUE(AllErrors().empty());
}

} // namespace
