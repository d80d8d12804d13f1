// Sprites added by game code from image files of the bundle and the save
// area, replaced, duplicated, merged and deleted, checked by what they draw;
// names that leave the file areas, damaged images and sizes a frame cannot
// hold are refused.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Mutex.h"
#include "core/ValueText.h"
#include "core/VariableSlots.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "data/Json.h"
#include "draw/ConvexHullFunctions.h"
#include "draw/SpriteInfoFunctions.h"
#include "gamedata/ImageEncode.h"
#include "gfx/GfxFixture.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/ImageCorpus.h"
#include "gfx/Surface.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "sprite/NineSlice.h"
#include "sprite/NineSliceObject.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"
#include "support/TempFileAreas.h"
#include "vm/BuiltinVariables.h"
#include "vm/FunctionRegistrars.h"

using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

namespace {

constexpr uint32_t kRefSprite = 0x1000001;
constexpr uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
                   kYellow = Rgba(255, 255, 0), kBlack = Rgba(0, 0, 0);

// A width x height PNG whose columns [0, split) are one colour and the rest
// another.
std::vector<uint8_t> TwoColourPng(int width, int height, int split, uint32_t left, uint32_t right)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = x < split ? left : right;
    return solvane::gamedata::EncodePng(uint32_t(width), uint32_t(height),
                                        reinterpret_cast<const uint8_t*>(pixels.data()));
}

class SpriteFiles : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite()
    {
        InitResourceFunctions();
        AddSpriteInfoFunctions();
        AddConvexHullFunctions();
    }
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        GfxTest::SetUp();
        m_areas.Open("sprite-files");
        SpriteTable_Free();
        m_savedCull = g_IgnoreSpriteCull;
        g_IgnoreSpriteCull = true;
    }
    void TearDown() override
    {
        g_IgnoreSpriteCull = m_savedCull;
        ClearAsyncMapEvents();
        SpriteTable_Free();
        GR_Texture_End();
        m_areas.Close();
        GfxTest::TearDown();
    }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void Bundle(const std::string& name, const std::vector<uint8_t>& bytes) { Write(m_areas.m_games + name, bytes); }
    void Save(const std::string& name, const std::vector<uint8_t>& bytes) { Write(m_areas.m_root + "save/" + name, bytes); }

    // sprite_add with frames, no background removal, origin 0, 0: the
    // index of the sprite reference, or -2 for a result of another kind.
    int Add(const std::string& name, int frames = 1)
    {
        RValue r = Call("sprite_add", {Str(name), Num(frames), Num(0), Num(0), Num(0), Num(0)});
        const int index = r.Kind() == VALUE_REF && uint32_t(r.v64 >> 32) == kRefSprite ? int32_t(r.v64) : -2;
        RELEASE_RValue(&r);
        return index;
    }

    // A frame drawn at (x, y) untransformed on a cleared screen, read back.
    static uint32_t DrawnAt(int sprite, int frame, float x, float y, int px, int py)
    {
        Graphics::Clear(kBlack, 1.0f, 0, 7);
        if (CSprite* s = Sprite_Data(sprite)) s->Draw(float(frame), x, y, 1, 1, 0, 0xFFFFFF, 1);
        Graphics::Flush();
        return Pixel(px, py);
    }

    testsupport::TempFileAreas m_areas;
    bool m_savedCull = false;
};

TEST_F(SpriteFiles, AddReplaceDuplicateMergeDeleteDraw)
{
    // A strip of two 4 x 4 frames, red then green.
    Bundle("strip.png", TwoColourPng(8, 4, 4, kRed, kGreen));
    // The save area's picture is found before the bundle's.
    Bundle("pic.png", TwoColourPng(6, 6, 6, kYellow, kYellow));
    Save("pic.png", TwoColourPng(6, 6, 6, kBlue, kBlue));

    const int strip = Add("strip.png", 2);
    ASSERT_GE(strip, 0) << testing::PrintToString(ConsoleLines::Lines());
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(strip)}), 2);
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(strip)}), 4);
    EXPECT_EQ(CallNumber("sprite_get_height", {Num(strip)}), 4);
    EXPECT_EQ(Hex(DrawnAt(strip, 0, 10, 10, 11, 12)), Hex(kRed));
    EXPECT_EQ(Hex(DrawnAt(strip, 1, 10, 10, 12, 11)), Hex(kGreen));
    // Nothing beyond the frame: the strip was cut, not squeezed.
    EXPECT_EQ(Hex(DrawnAt(strip, 0, 10, 10, 15, 12)), Hex(kBlack));

    const int pic = Add("pic.png");
    ASSERT_GE(pic, 0);
    EXPECT_EQ(Hex(DrawnAt(pic, 0, 20, 20, 23, 23)), Hex(kBlue));

    // Replacing keeps the index and takes the new image and size.
    RValue replaced = Call("sprite_replace", {Num(strip), Str("pic.png"), Num(1), Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(int32_t(replaced.v64), strip);
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(strip)}), 1);
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(strip)}), 6);
    EXPECT_EQ(Hex(DrawnAt(strip, 0, 30, 10, 34, 14)), Hex(kBlue));

    // A copy draws the same and outlives its source.
    const int source = Add("strip.png", 2);
    RValue copy = Call("sprite_duplicate", {Num(source)});
    const int dup = int32_t(copy.v64);
    ASSERT_GT(dup, source);
    EXPECT_EQ(CallNumber("sprite_delete", {Num(source)}), 1);
    EXPECT_EQ(CallNumber("sprite_exists", {Num(source)}), 0);
    EXPECT_EQ(Hex(DrawnAt(dup, 1, 5, 5, 7, 7)), Hex(kGreen));

    // Merging appends the source's frames stretched to the destination's
    // size: the 6 x 6 blue picture takes the two 4 x 4 frames as 6 x 6.
    Call("sprite_merge", {Num(pic), Num(dup)});
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(pic)}), 3);
    EXPECT_EQ(Hex(DrawnAt(pic, 0, 40, 30, 42, 32)), Hex(kBlue));
    EXPECT_EQ(Hex(DrawnAt(pic, 1, 40, 30, 45, 35)), Hex(kRed));
    EXPECT_EQ(Hex(DrawnAt(pic, 2, 40, 30, 41, 34)), Hex(kGreen));

    // A deleted sprite draws nothing and is no longer an argument.
    EXPECT_EQ(CallNumber("sprite_delete", {Num(dup)}), 1);
    EXPECT_EQ(Hex(DrawnAt(dup, 1, 5, 5, 7, 7)), Hex(kBlack));
    Errors();
    Call("sprite_get_height", {Num(dup)});
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("invalid reference to (sprite)"), std::string::npos) << errors[0];
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SpriteFiles, NamesThatLeaveTheFileAreasAreRefused)
{
    const std::vector<uint8_t> png = TwoColourPng(4, 4, 4, kRed, kRed);
    Write(m_areas.m_root + "outside.png", png);
    const int before = g_NumberOfSprites;
    ConsoleLines log;
    for (const std::string& name : {std::string("../../outside.png"), std::string("../outside.png"),
                                    m_areas.m_root + "outside.png", std::string("save/../../outside.png")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Add(name), -1);
        EXPECT_EQ(g_NumberOfSprites, before);
    }
    // The same file inside the bundle loads.
    Bundle("inside.png", png);
    EXPECT_GE(Add("inside.png"), 0);
}

TEST_F(SpriteFiles, FramesWiderThanAnEntryHoldsAreRefused)
{
    // 40000 columns fit the decoder's limit but not a page entry's 16 bits.
    Bundle("wide.png", TwoColourPng(40000, 1, 20000, kRed, kGreen));
    ConsoleLines log;
    EXPECT_EQ(Add("wide.png", 1), -1);
    EXPECT_TRUE(log.Has("cannot make 1 frames")) << testing::PrintToString(ConsoleLines::Lines());
    // Cut into two frames each is small enough.
    const int two = Add("wide.png", 2);
    ASSERT_GE(two, 0);
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(two)}), 20000);
}

// The damaged images of the decoders' corpus, added as sprites: each is
// refused with a line or loads; nothing reads outside the file.
TEST_F(SpriteFiles, DamagedImagesAreRefusedWithALine)
{
    const int w = 24, h = 20;
    std::vector<uint32_t> pixels;
    uint32_t seed = 7;
    for (int i = 0; i < w * h; ++i) pixels.push_back(corpus::Noise(seed) | 0xFF000000u);
    corpus::Bytes rgb;
    for (uint32_t p : pixels) rgb.insert(rgb.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    corpus::GifImage gif;
    gif.width = w, gif.height = h;
    for (uint32_t p : pixels) gif.indices.push_back(uint8_t(p & 7));
    const std::vector<GifColorType> table(8, GifColorType{1, 2, 3});
    const std::vector<std::pair<const char*, corpus::Bytes>> files = {
        {"png", solvane::gamedata::EncodePng(w, h, reinterpret_cast<const uint8_t*>(pixels.data()))},
        {"jpeg", corpus::WriteJpeg(w, h, 3, rgb, 95)},
        {"gif", corpus::WriteGif(w, h, table, gif)},
    };
    ConsoleLines log;
    int loaded = 0, refused = 0;
    for (const auto& [kind, file] : files) {
        SCOPED_TRACE(kind);
        Bundle("whole.img", file);
        EXPECT_GE(Add("whole.img"), 0);
        const size_t n = file.size();
        for (size_t cut : {size_t(3), size_t(11), size_t(30), n / 3, n / 2, n * 9 / 10}) {
            Bundle("cut.img", corpus::Bytes(file.begin(), file.begin() + long(cut)));
            ConsoleLines::Lines().clear();
            EXPECT_EQ(Add("cut.img"), -1) << "cut at " << cut;
            EXPECT_TRUE(log.Has("was refused")) << "cut at " << cut;
        }
        for (int round = 0; round < 60; ++round) {
            corpus::Bytes damaged = file;
            for (int c = 0; c < 3; ++c) damaged[4 + corpus::Noise(seed) % (damaged.size() - 4)] = uint8_t(corpus::Noise(seed));
            Bundle("damaged.img", damaged);
            ConsoleLines::Lines().clear();
            const int index = Add("damaged.img");
            if (index >= 0) {
                ++loaded;
                EXPECT_EQ(CallNumber("sprite_get_width", {Num(index)}), w);
            } else {
                ++refused;
                EXPECT_TRUE(log.Has("was refused"));
            }
        }
    }
    EXPECT_GT(refused, 0);
    RecordProperty("loaded", loaded);
    RecordProperty("refused", refused);

    // Headers that ask for more than an image may hold.
    const uint32_t pixel = 0xFF00FF00u;
    corpus::Bytes png = solvane::gamedata::EncodePng(1, 1, reinterpret_cast<const uint8_t*>(&pixel));
    png[17] = 0x01, png[18] = 0x86, png[19] = 0xA0;
    png[21] = 0x01, png[22] = 0x86, png[23] = 0xA0;
    Bundle("huge.png", png);
    EXPECT_EQ(Add("huge.png"), -1);
    corpus::GifImage one;
    one.width = 1, one.height = 1, one.indices = {0};
    Bundle("huge.gif", corpus::WriteGif(65535, 65535, {{1, 2, 3}, {4, 5, 6}}, one));
    EXPECT_EQ(Add("huge.gif"), -1);
    // Not an image at all.
    Bundle("text.png", {'h', 'e', 'l', 'l', 'o'});
    ConsoleLines::Lines().clear();
    EXPECT_EQ(Add("text.png"), -1);
    EXPECT_TRUE(log.Has("is not a PNG, JPEG, GIF, DDS or ASTC file"));
}

// The image-load events queued so far, each as "subtype filename id
// http_status status".
std::vector<std::string> ImageLoadEvents()
{
    static std::vector<std::string>* seen;
    std::vector<std::string> out;
    seen = &out;
    HttpMutex().Lock();
    ProcessAsyncMapEvents([](int subtype) {
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        std::string line = std::to_string(subtype);
        for (const char* key : {"filename", "id", "http_status", "status"}) {
            RValue k = Str(key);
            const RValue* v = map ? map->Find(&k) : nullptr;
            RELEASE_RValue(&k);
            line += " " + (v ? STRING_RValueText(&v[1]) : std::string("(none)"));
        }
        seen->push_back(line);
    });
    HttpMutex().Unlock();
    return out;
}

// Web images come through HTTP (tests/net); files are looked up at once.
TEST_F(SpriteFiles, AMissingFileFailsWithTheImageLoadEventAtOnce)
{
    // A missing file is reported at once; a file found gets its slot at
    // once and its event when the background load ends (a later frame).
    Bundle("here.png", TwoColourPng(4, 4, 4, kRed, kRed));
    Call("sprite_add_ext", {Str("gone.png"), Num(1), Num(0), Num(0), Num(0)});
    RValue here = Call("sprite_add_ext", {Str("here.png"), Num(1), Num(0), Num(0), Num(0)});
    EXPECT_EQ(int32_t(here.v64), 0);
    EXPECT_EQ(ImageLoadEvents(), (std::vector<std::string>{
                                     "60 gone.png -1 0 -3",
                                 }));
    g_TextureLoadManager.Reset();
}

// The nine-slice settings of a sprite as a live struct: asking twice gives
// the same struct, writing through it changes the sprite, a struct made on
// its own can be shared by sprites and -1 takes it off again.
TEST_F(SpriteFiles, NineSliceStructsAreTheSpritesLiveSettings)
{
    Bundle("pic.png", TwoColourPng(6, 6, 3, kRed, kBlue));
    const int a = Add("pic.png"), b = Add("pic.png");
    ASSERT_GE(b, 0);
    RValue first = Call("sprite_get_nineslice", {Num(a)});
    RValue second = Call("sprite_get_nineslice", {Num(a)});
    ASSERT_EQ(first.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(first.pObj, second.pObj);
    EXPECT_STREQ(first.pObj->m_class, "NineSlice");
    ASSERT_NE(first.pObj->m_prototype, nullptr);
    EXPECT_STREQ(first.pObj->m_prototype->m_class, "NineSlicePrototype");

    const int left = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "left");
    const int enabled = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "enabled");
    RValue two = Num(2), on = Num(1);
    ASSERT_TRUE(Variable_SetValue_Direct(first.pObj, left, ARRAY_INDEX_NO_INDEX, &two));
    ASSERT_TRUE(Variable_SetValue_Direct(first.pObj, enabled, ARRAY_INDEX_NO_INDEX, &on));
    ASSERT_NE(Sprite_Data(a)->m_nineSlice, nullptr);
    EXPECT_EQ(Sprite_Data(a)->m_nineSlice->m_left, 2);
    EXPECT_TRUE(Sprite_Data(a)->m_nineSlice->m_enabled);
    // The object keeps no copy of its own: what the sprite holds is read.
    Sprite_Data(a)->m_nineSlice->m_left = 5;
    RValue read;
    SetUndefined(&read);
    ASSERT_TRUE(Variable_GetValue_Direct(second.pObj, left, ARRAY_INDEX_NO_INDEX, &read, false, false));
    EXPECT_EQ(read.val, 5);
    // Its JSON text reads the settings through the same accessors.
    json_object* json = EncodeObject(second.pObj);
    const std::string text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    EXPECT_NE(text.find(":5"), std::string::npos) << text;

    // sprite_get_info shows the same struct.
    RValue info = Call("sprite_get_info", {Num(a)});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    const RValue* shown = info.pObj->FindValue("nineslice");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pObj, first.pObj);

    // A new struct shared by sprite b: writes reach it.
    RValue made = Call("sprite_nineslice_create", {});
    ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
    RValue shared = made;
    Call("sprite_set_nineslice", {Num(b), shared});
    RValue seven = Num(7);
    Variable_SetValue_Direct(made.pObj, left, ARRAY_INDEX_NO_INDEX, &seven);
    ASSERT_NE(Sprite_Data(b)->m_nineSlice, nullptr);
    EXPECT_EQ(Sprite_Data(b)->m_nineSlice->m_left, 7);
    EXPECT_EQ(NineSlice_FromValue(&made), Sprite_Data(b)->m_nineSlice);

    Call("sprite_set_nineslice", {Num(b), Num(-1)});
    EXPECT_EQ(Sprite_Data(b)->m_nineSlice, nullptr);
    // The struct lives on with its settings.
    EXPECT_EQ(NineSlice_FromValue(&made)->m_left, 7);

    ConsoleLines log;
    Call("sprite_set_nineslice", {Num(b), Str("no")});
    EXPECT_TRUE(log.Has("should be a nineslice object"));
    EXPECT_TRUE(Errors().empty());
}

} // namespace

namespace {

// Sprites from a surface's pixels: a new one from a region, a frame added
// to a sprite made at run time, and the refusals of a sprite of the game's
// own frames.
TEST_F(SpriteFiles, SurfaceRegionsBecomeSpritesAndFrames)
{
    const int surface = GR_Surface_Create(16, 8, -1, eTextureFormat_A8R8G8B8);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(QXQBL_surface_set_target_ext(0, surface, -1));
    Graphics::Clear(kBlack, 1.0f, 0, 7);
    Rect(0, 0, 8, 8, kRed);
    Rect(8, 0, 16, 8, kGreen);
    Graphics::Flush();
    ASSERT_TRUE(QXQBL_surface_reset_target());
    const RValue surfaceRef = Ref(0x8000004, surface);

    // Zero width: nothing is added.
    RValue none = Call("sprite_create_from_surface",
                       {surfaceRef, Num(0), Num(0), Num(0), Num(8), Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(int32_t(none.v64), -1);
    EXPECT_EQ(g_NumberOfSprites, 0);

    RValue made = Call("sprite_create_from_surface",
                       {surfaceRef, Num(2), Num(0), Num(4), Num(4), Num(0), Num(0), Num(1), Num(1)});
    const int sprite = int32_t(made.v64);
    ASSERT_EQ(sprite, 0);
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(sprite)}), 4);
    EXPECT_EQ(CallNumber("sprite_get_xoffset", {Num(sprite)}), 1);
    EXPECT_EQ(Hex(DrawnAt(sprite, 0, 20, 20, 21, 21)), Hex(kRed));

    // A second frame from the green half, at the sprite's size.
    Call("sprite_add_from_surface", {Num(sprite), surfaceRef, Num(10), Num(2), Num(4), Num(4), Num(0), Num(0)});
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(sprite)}), 2);
    EXPECT_EQ(Hex(DrawnAt(sprite, 1, 20, 20, 21, 21)), Hex(kGreen));
    EXPECT_TRUE(Errors().empty());
    GR_Surface_Free(surface, true);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A DDS file of DXT1 blocks, one block per 4 x 4 pixels in row order, each
// a single RGB565 colour (colour 0, colour 1 black, every index 0).
std::vector<uint8_t> Dxt1(int width, int height, const std::vector<uint16_t>& colours)
{
    std::vector<uint8_t> b(128);
    std::memcpy(b.data(), "DDS ", 4);
    PutU32(b, 4, 124);
    PutU32(b, 8, 0x1007);
    PutU32(b, 12, uint32_t(height));
    PutU32(b, 16, uint32_t(width));
    PutU32(b, 20, uint32_t(colours.size() * 8));
    PutU32(b, 28, 1);
    PutU32(b, 76, 32);
    PutU32(b, 80, 4);
    std::memcpy(b.data() + 84, "DXT1", 4);
    for (uint16_t c : colours) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0, 0, 0});
    return b;
}

// An ASTC file of 4 x 4 blocks, each a constant-colour (void-extent) block
// of the given 8-bit RGBA, rows of blocks from the top.
std::vector<uint8_t> AstcConstant(int width, int height, const std::vector<uint32_t>& colours, int depth = 1)
{
    std::vector<uint8_t> b = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1};
    for (int v : {width, height, depth}) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    for (uint32_t c : colours) {
        b.insert(b.end(), {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        // UNORM16 channels: the 8-bit value in both bytes.
        for (int ch = 0; ch < 4; ++ch) b.insert(b.end(), {uint8_t(c >> (8 * ch)), uint8_t(c >> (8 * ch))});
    }
    return b;
}

TEST_F(SpriteFiles, CompressedImagesLoadAsFrames)
{
    // DDS: red | blue, uploaded as stored.
    Bundle("rb.dds", Dxt1(8, 4, {0xF800, 0x001F}));
    const int dds = Add("rb.dds");
    ASSERT_GE(dds, 0) << testing::PrintToString(ConsoleLines::Lines());
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(dds)}), 8);
    EXPECT_EQ(CallNumber("sprite_get_height", {Num(dds)}), 4);
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(dds)}), 1);
    EXPECT_EQ(Hex(DrawnAt(dds, 0, 10, 10, 11, 11)), Hex(kRed));
    EXPECT_EQ(Hex(DrawnAt(dds, 0, 10, 10, 16, 12)), Hex(kBlue));
    EXPECT_EQ(Hex(DrawnAt(dds, 0, 10, 10, 19, 12)), Hex(kBlack));
    // A copy holds copies of the textures: it outlives its source.
    RValue copy = Call("sprite_duplicate", {Num(dds)});
    const int dup = int32_t(copy.v64);
    ASSERT_GT(dup, dds);
    EXPECT_EQ(CallNumber("sprite_delete", {Num(dds)}), 1);
    EXPECT_EQ(Hex(DrawnAt(dup, 0, 10, 10, 11, 12)), Hex(kRed));
    EXPECT_EQ(Hex(DrawnAt(dup, 0, 10, 10, 16, 11)), Hex(kBlue));

    // ASTC: green | clear, decoded in software: the clear half is not in
    // the box, and the frame is a CPU image (its hull is the green square).
    Bundle("gc.astc", AstcConstant(8, 4, {kGreen, 0x00FFFFFFu}));
    const int astc = Add("gc.astc", 2);
    ASSERT_GE(astc, 0) << testing::PrintToString(ConsoleLines::Lines());
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(astc)}), 8);
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(astc)}), 1);
    EXPECT_EQ(Hex(DrawnAt(astc, 0, 10, 10, 12, 12)), Hex(kGreen));
    EXPECT_EQ(Hex(DrawnAt(astc, 0, 10, 10, 16, 12)), Hex(kBlack));
    EXPECT_EQ(CallNumber("sprite_get_bbox_right", {Num(astc)}), 3);
    RValue hull = Call("sprite_get_convex_hull", {Num(astc)});
    ASSERT_EQ(hull.Kind(), VALUE_ARRAY);
    std::vector<double> corners;
    for (int i = 0; i < hull.pRefArray->m_length; ++i) corners.push_back(hull.pRefArray->m_pItems[i].val);
    RELEASE_RValue(&hull);
    EXPECT_EQ(corners, (std::vector<double>{3, 3, 3, 0, 0, 0, 0, 3}));
}

TEST_F(SpriteFiles, DamagedCompressedImagesAreRefused)
{
    ConsoleLines log;
    const std::vector<uint8_t> dds = Dxt1(8, 8, {0xF800, 0x001F, 0x07E0, 0xFFFF});
    const std::vector<uint8_t> astc = AstcConstant(8, 8, {kRed, kGreen, kBlue, kYellow});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    std::vector<Case> cases = {
        {"dds without its last block", std::vector<uint8_t>(dds.begin(), dds.end() - 1), "DDS file"},
        {"dds header only", std::vector<uint8_t>(dds.begin(), dds.begin() + 128), "DDS file"},
        {"dds cut in its header", std::vector<uint8_t>(dds.begin(), dds.begin() + 100), "DDS file"},
        {"astc without its last block", std::vector<uint8_t>(astc.begin(), astc.end() - 1), "fewer blocks"},
        {"astc 3D", AstcConstant(4, 4, {kRed, kRed}, 2), "only 2D"},
        {"astc of width 0", AstcConstant(0, 4, {}), "ASTC image refused"},
    };
    std::vector<uint8_t> huge = dds;
    PutU32(huge, 12, 0x7FFFFFFF), PutU32(huge, 16, 0x7FFFFFFF);
    cases.push_back({"dds of 2^31 pixels a side", huge, "DDS file"});
    std::vector<uint8_t> badBlock = astc;
    badBlock[4] = 3;  // 3 x 4 is no ASTC block size
    cases.push_back({"astc block 3 x 4", badBlock, "not an ASTC block size"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleLines::Lines().clear();
        Bundle("bad.img", c.bytes);
        EXPECT_EQ(Add("bad.img"), -1);
        EXPECT_TRUE(log.Has(c.line)) << testing::PrintToString(ConsoleLines::Lines());
    }
    // Any block bits decode (a block the format does not allow comes out in
    // the decoder's error colour): noise loads, nothing reads outside.
    uint32_t seed = 11;
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> noisy = astc;
        for (size_t i = 16; i < noisy.size(); ++i) noisy[i] = uint8_t(corpus::Noise(seed));
        Bundle("noise.astc", noisy);
        EXPECT_GE(Add("noise.astc"), 0) << "round " << round;
    }
    // The whole files load.
    Bundle("good.dds", dds);
    Bundle("good.astc", astc);
    EXPECT_GE(Add("good.dds"), 0);
    EXPECT_GE(Add("good.astc"), 0);
}

TEST_F(SpriteFiles, MergingOntoASpriteHeldAsTextures)
{
    Bundle("rb.dds", Dxt1(8, 4, {0xF800, 0x001F}));
    Bundle("g.dds", Dxt1(4, 4, {0x07E0}));
    Bundle("strip.png", TwoColourPng(8, 4, 4, kYellow, kGreen));
    const int dds = Add("rb.dds"), green = Add("g.dds"), strip = Add("strip.png", 2);
    ASSERT_GE(dds, 0);
    ASSERT_GE(green, 0);
    ASSERT_GE(strip, 0);
    ConsoleLines log;
    // Frames held as images become textures of the destination's size.
    Call("sprite_merge", {Num(dds), Num(strip)});
    // The textures of one held only as textures are copied, its entries
    // scaled: the 4 x 4 block covers the whole 8 x 4 frame.
    Call("sprite_merge", {Num(dds), Num(green)});
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(log.Has("cannot be read back")) << testing::PrintToString(ConsoleLines::Lines());
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(dds)}), 4);
    // The sources go: the merged frames are the destination's own.
    EXPECT_EQ(CallNumber("sprite_delete", {Num(green)}), 1);
    EXPECT_EQ(CallNumber("sprite_delete", {Num(strip)}), 1);
    struct Probe {
        int frame, x, y;
        uint32_t colour;
    };
    for (const Probe& p : {Probe{0, 1, 1, kRed}, Probe{0, 6, 2, kBlue}, Probe{1, 1, 1, kYellow},
                           Probe{1, 6, 2, kYellow}, Probe{2, 1, 2, kGreen}, Probe{2, 7, 3, kGreen},
                           Probe{3, 1, 1, kGreen}, Probe{3, 6, 2, kGreen}, Probe{3, 9, 2, kBlack}}) {
        EXPECT_EQ(Hex(DrawnAt(dds, p.frame, 20, 20, 20 + p.x, 20 + p.y)), Hex(p.colour))
            << "frame " << p.frame << " at (" << p.x << ", " << p.y << ")";
    }
}

} // namespace
