// Layer effects in packed games: a whole-target filter under two views
// changes each view's part of the application surface once, and the whole
// of a view's own surface; with the room
// drawn straight to the screen a single-layer filter still composites its
// layer and a whole-target one leaves the screen alone; a sampler parameter
// binds its sprite's texture and sizes; and effects made by constructor
// scripts get their parameters as members and their methods called. Pixels
// are judged against the room's own picture worked out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Array.h"
#include "core/CollectorState.h"
#include "core/Console.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"
#include "room/AppSurface.h"
#include "room/EffectObjects.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "runner/LifeGame.h"
#include "vm/StructRuntime.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr uint32_t kBlue = Rgba(0, 0, 255), kGreen = Rgba(0, 160, 0), kRed = Rgba(255, 0, 0), kYellow = Rgba(255, 255, 0);
constexpr uint32_t Inverted(uint32_t c) { return (c & 0xFF000000u) | (~c & 0xFFFFFFu); }

// The background sprite's 4 x 4 tile: top-left and bottom-right quarters
// blue, the rest green; tiled from the room's origin.
uint32_t Background(int roomX, int roomY) { return ((roomX & 3) < 2) == ((roomY & 3) < 2) ? kBlue : kGreen; }

std::string PixelsHex(int width, int height, const std::function<uint32_t(int, int)>& texel)
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = texel(x, y);
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
}

constexpr const char* kVertex =
    "attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;"
    " uniform mat4 qb_Matrices[5]; varying vec2 v_uv;"
    " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; }";
constexpr const char* kInvert =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D qb_BaseTexture;"
    " void main() { vec4 c = texture2D(qb_BaseTexture, v_uv); gl_FragColor = vec4(1.0 - c.rgb, c.a); }";
constexpr const char* kTint =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D qb_BaseTexture; uniform vec4 g_Tint;"
    " void main() { gl_FragColor = texture2D(qb_BaseTexture, v_uv) * g_Tint; }";
// Shows what the sampler parameter "noise" brought: its dimensions in red
// and green, its texture's blue a quarter beyond its right edge (repeated:
// from the left half; clamped: from the right edge) in blue, and the
// product of its texel size and dimensions in alpha.
constexpr const char* kProbe =
    "precision highp float; varying vec2 v_uv; uniform sampler2D qb_BaseTexture; uniform sampler2D noise;"
    " uniform vec2 noiseDimensions; uniform vec2 noiseTexelSize;"
    " void main() { vec4 base = texture2D(qb_BaseTexture, v_uv); vec4 n = texture2D(noise, vec2(1.25, 0.5));"
    " gl_FragColor = vec4(noiseDimensions.x / 255.0, noiseDimensions.y / 255.0, n.b,"
    " noiseTexelSize.x * noiseDimensions.x * noiseTexelSize.y * noiseDimensions.y);"
    " if (base.a < -1.0) gl_FragColor = base; }";

// Texture 0: the background tile, a red and a yellow 4 x 4 frame; texture
// 1: 64 x 32, the sampler's sprite, its left half one colour, its right
// half another.
constexpr uint32_t kNoiseLeft = Rgba(10, 20, 200), kNoiseRight = Rgba(10, 20, 40);

std::string Common(const std::string& effects, const std::string& probeOptions = "repeat|filter")
{
    const std::string attributes = R"(attributes "in_Position" "in_Colour" "in_TextureCoord")";
    const auto shader = [&](const char* name, const char* fragment) {
        return std::string("  shader \"") + name + "\" { vertex \"" + kVertex + "\"; fragment \"" + fragment + "\"; " +
               attributes + " }\n";
    };
    std::string effectList;
    for (const char* name : {"fx_invert", "fx_tint", "fx_probe"}) {
        std::string json = std::string(R"({"name":")") + name + R"(","type":"filter","parameters":[)";
        if (std::string(name) == "fx_tint")
            json += R"({"name":"g_Tint","type":"float","elements":4,"defaults":[1,1,1,1]})";
        if (std::string(name) == "fx_probe")
            json += R"({"name":"noise","type":"sampler","elements":1,"default":"spr_noise","options":")" + probeOptions + R"("})";
        json += "]}";
        effectList += std::string("effect \"") + name + "\" \"" + Escaped(json) + "\"; ";
    }
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr; page 0 8 0 4 4 label hero; page 1 0 0 64 32 label noise }
textures { texture { raw 12 4 )" +
           PixelsHex(12, 4, [](int x, int y) { return x < 4 ? Background(x, y) : x < 8 ? kRed : kYellow; }) +
           " }; texture { raw 64 32 " + PixelsHex(64, 32, [](int x, int) { return x < 32 ? kNoiseLeft : kNoiseRight; }) + R"( } }
sprites {
  sprite "bg" { size 4 4; origin 0 0; frame bg }
  sprite "spr" { size 4 4; origin 0 0; frame spr }
  sprite "hero" { size 4 4; origin 0 0; frame hero }
  sprite "spr_noise" { size 64 32; origin 0 0; frame noise }
}
shaders {
)" + shader("fx_invert_shader", kInvert) +
           shader("fx_tint_shader", kTint) + shader("fx_probe_shader", kProbe) + "}\neffects { " + effectList +
           "}\n" + effects;
}

struct Probe {
    int x, y;
    uint32_t colour;
    const char* what;
};

// What a frame is read from: the application surface, the screen (with the
// application surface off), or the surface view 1 draws into.
enum class Source { App, Screen, View1 };

// Runs the game and reads width x height pixels of the source once the room
// has been drawn.
std::vector<uint32_t> Frame(const std::string& game, int width, int height, Source source)
{
    const bool screen = source == Source::Screen;
    std::vector<uint32_t> pixels;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.beforeTick = [&](int64_t, HeadlessHost&) {
        if (screen) AppSurfaceEnabled = false;
    };
    options.afterTick = [&](int64_t frame) {
        if (!pixels.empty() || frame < 2 || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        if (screen) {
            // The room fills the screen: each room pixel is read at the
            // centre of the screen area it covers.
            const int sw = DeviceWidth(), sh = DeviceHeight();
            std::vector<uint8_t> whole(size_t(sw) * size_t(sh) * 4);
            if (!Graphics::ReadPixels(0, 0, sw, sh, whole.data())) return;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const size_t from = (size_t((2 * y + 1) * sh / (2 * height)) * size_t(sw) + size_t((2 * x + 1) * sw / (2 * width))) * 4;
                    for (int c = 0; c < 4; ++c) rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] = whole[from + size_t(c)];
                }
        } else {
            const int surface = source == Source::App ? g_Run.applicationSurface : g_RunningRoom->m_views[1]->m_surfaceId;
            if (!GR_Surface_Exists(surface)) return;
            uint8_t* read = GR_Surface_Screenshot_Part(surface, 0, 0, width, height);
            if (!read) return;
            rgba.assign(read, read + rgba.size());
            MemoryManager::Free(read);
        }
        for (size_t i = 0; i < rgba.size(); i += 4) pixels.push_back(Rgba(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
    };
    solvane::harness::RunDescription(game, options);
    AppSurfaceEnabled = true;
    return pixels;
}

void Check(const std::vector<uint32_t>& pixels, int width, const std::vector<Probe>& probes)
{
    ASSERT_FALSE(pixels.empty()) << "nothing read";
    for (const Probe& p : probes) {
        const uint32_t got = pixels[size_t(p.y) * size_t(width) + size_t(p.x)];
        EXPECT_EQ(got, p.colour) << p.what << " at (" << p.x << ", " << p.y << "): got " << std::hex << got;
    }
}

} // namespace

// Two views side by side (room 0..32 at port 0..32, room 16..48 at port
// 32..64): the effect layer inverts what each view drew, once, and never
// the other view's part.
TEST(LayerEffectsGame, WholeTargetFilterUnderViewsChangesEachViewOnce)
{
    const std::string game = Common(R"(
rooms { room "rm" { size 64 48
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  view { visible on; view 16 0 32 48; port 32 0 32 48 }
  layer "Invert" { id 2; depth 100; effect "fx_invert"; effect_layer }
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
} }
)");
    std::vector<Probe> probes;
    // Interior points of each view's port, away from tile edges.
    for (int y : {1, 6, 22, 45})
        for (int x : {1, 5, 18, 30}) {
            probes.push_back({x, y, Inverted(Background(x, y)), "view 0"});
            probes.push_back({32 + x, y, Inverted(Background(16 + x, y)), "view 1"});
        }
    Check(Frame(game, 64, 48, Source::App), 64, probes);
}

// View 1 drawing into a surface of its own (made by the room's creation
// code): the filter covers that whole surface, and view 0's part of the
// application surface is inverted once.
TEST(LayerEffectsGame, WholeTargetFilterInAViewsOwnSurface)
{
    const std::string game = Common(R"(
code { entry "rm_code" { asm {
  push.d 48; conv.d.v; push.d 32; conv.d.v; call surface_create, 2; pushi 1; pop.v.v builtin.view_surface_id[]
  exit
} } }
rooms { room "rm" { size 64 48
  creation_code "rm_code"
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  view { visible on; view 16 0 32 48; port 32 0 32 48 }
  layer "Invert" { id 2; depth 100; effect "fx_invert"; effect_layer }
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
} }
)");
    std::vector<Probe> own, app;
    for (int y : {1, 6, 22, 45})
        for (int x : {1, 5, 18, 30}) {
            own.push_back({x, y, Inverted(Background(16 + x, y)), "view 1's surface"});
            app.push_back({x, y, Inverted(Background(x, y)), "view 0"});
        }
    Check(Frame(game, 32, 48, Source::View1), 32, own);
    Check(Frame(game, 32, 48, Source::App), 32, app);
}

// Straight to the screen: the single-layer filter tints its layer, the
// whole-target filter has no surface to read and changes nothing, and a
// layer drawn after them keeps its place (not turned upside down).
TEST(LayerEffectsGame, FiltersDrawnStraightToTheScreen)
{
    const std::string game = Common(R"(
rooms { room "rm" { size 64 48
  layer "Top" { id 4; depth 50; sprite { name "top"; sprite 2; at 40 30; scale 2 2; colour 0xFFFFFFFF } }
  layer "Invert" { id 3; depth 100; effect "fx_invert"; effect_layer }
  layer "Tinted" { id 2; depth 200; effect "fx_tint"; property colour "g_Tint" "#FFFFFF66"
    sprite { name "s"; sprite 1; at 20 4; scale 2 2; colour 0xFFFFFFFF }
  }
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
} }
)");
    // The stored colour tints red by 0x66 / 255 = 0.4: red 102.
    const uint32_t tinted = Rgba(102, 0, 0);
    Check(Frame(game, 64, 48, Source::Screen), 64,
          {
              {1, 1, Background(1, 1), "background, not inverted"},
              {6, 45, Background(6, 45), "background, bottom left"},
              {21, 5, tinted, "tinted sprite"},
              {26, 10, tinted, "tinted sprite, far corner"},
              {21, 37, Background(21, 37), "where an upturned sprite would be"},
              {29, 5, Background(29, 5), "beside the tinted sprite"},
              {41, 31, kYellow, "top sprite"},
              {46, 36, kYellow, "top sprite, far corner"},
              {41, 11, Background(41, 11), "where an upturned top sprite would be"},
          });
}

// The sampler parameter "noise" names a 64 x 32 sprite: its texture on the
// sampler's unit, (64, 32) in noiseDimensions, (1/64, 1/32) in
// noiseTexelSize, and the unit wrapping with the "repeat" option and
// clamping without it.
TEST(LayerEffectsGame, SamplerParameterBindsItsSprite)
{
    const struct {
        const char* options;
        uint32_t beyondTheEdge;
    } cases[] = {{"repeat|filter", kNoiseLeft}, {"filter", kNoiseRight}};
    for (const auto& c : cases) {
        const std::string game = Common(R"(
rooms { room "rm" { size 64 48
  layer "Probe" { id 2; depth 100; effect "fx_probe"; effect_layer }
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
} }
)",
                                        c.options);
        const std::vector<uint32_t> pixels = Frame(game, 64, 48, Source::App);
        ASSERT_FALSE(pixels.empty()) << c.options;
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 3}, {40, 20}, {60, 44}}) {
            const uint32_t p = pixels[size_t(y) * 64 + size_t(x)];
            EXPECT_NEAR(int(p & 0xFF), 64, 1) << c.options << ": width";
            EXPECT_NEAR(int((p >> 8) & 0xFF), 32, 1) << c.options << ": height";
            EXPECT_NEAR(int((p >> 16) & 0xFF), int((c.beyondTheEdge >> 16) & 0xFF), 1) << c.options << ": wrap";
            EXPECT_NEAR(int(p >> 24), 255, 1) << c.options << ": texel size times dimensions";
        }
    }
}

namespace {

// Assembly printing "> TEXT" and then the values the pieces of assembly
// leave, separated by spaces.
std::string Say(const std::string& text, const std::vector<std::string>& values = {})
{
    std::string code = "push.s \"> " + text + "\"; conv.s.v\n";
    for (const std::string& v : values)
        code += "push.s \" \"; conv.s.v; add.v.v; " + v + "; call string, 1; add.v.v\n";
    return code + "call show_debug_message, 1; popnull.v\n";
}

std::string MethodOf(int script, const char* member)
{
    return "push.i " + std::to_string(100000 + script) + "; conv.i.v; call \"@@NullObject@@\", 0; call method, 2; pop.v.v self." +
           member + "\n";
}

std::string EffectStructGame()
{
    using lifetest::Entry;
    const std::string glow =
        R"({"name":"fx_glow","type":"effect","scriptname":"make_glow","parameters":[{"name":"g_Level","type":"float","elements":1,"default":3}]})";
    const std::string info =
        R"({"name":"fx_info","type":"effect","scriptname":"make_glow","parameters":[{"name":"g_Level","type":"float","elements":1,"default":7}]})";
    return "header { version 17; room_order 0 }\ncode {\n" +
           Entry("qbl_Script_make_glow", MethodOf(1, "step") + MethodOf(2, "layer_begin") + MethodOf(3, "room_start") + Say("made")) +
           Entry("qbl_Script_fx_step", Say("step", {"push.v self.g_Level", "push.v self.qbAffectsSingleLayerOnly"})) +
           Entry("qbl_Script_fx_begin", Say("begin", {"push.v arg.0", "pushbuiltin event_number"})) +
           Entry("qbl_Script_fx_room_start", Say("room_start")) + Entry("qbl_Script_ripple", Say("made ripple")) +
           Entry("init", "push.s \"" + Escaped(info) + "\"; conv.s.v; pop.v.v global.fx_info_info\n") +
           Entry("nothing", "") + R"(}
scripts {
  script "make_glow" code 0x80000000
  script "fx_step" code "qbl_Script_fx_step"
  script "fx_begin" code "qbl_Script_fx_begin"
  script "fx_room_start" code "qbl_Script_fx_room_start"
  script "_effect_ripple" code 0x80000004
}
global_init { code "init" }
objects { object "drawer" { event draw 72 "nothing" } }
effects { effect "fx_glow" ")" +
           Escaped(glow) + R"(" }
rooms { room "rm" { size 32 32
  layer "Glow" { id 2; depth 100; effect "fx_glow"; property number "g_Level" "5" }
  layer "effect_ripple" { id 3; depth 200 }
  layer "Info" { id 4; depth 300; effect "fx_info" }
  instance { object 0; id 100001 }; instance { object 0; id 100002 }; creation_order 100001 100002
  layer "Things" { id 5; depth 400; instances 100001 100002 }
} }
)";
}

} // namespace

// Effects made by constructor scripts: a definition from the game data
// whose stored property replaces its default, one named by the layer's
// name alone, and one defined by the global "fx_info_info". Each struct is
// made once at room start, gets "room_start", is stepped once a frame with
// its parameter values as members, and its "layer_begin" runs in the main
// draw pass and the passes whose event some object has, with the layer's
// id. Its parameters read out as a parameter struct and are replaced from
// another struct, names that are no parameter left alone.
TEST(LayerEffectsGame, EffectStructsFromConstructorScripts)
{
    // After the first frame the Glow layer's parameters are read as a
    // struct and replaced from another: its second step shows the new value.
    std::string paramsClass, prototypeClass;
    double level = 0;
    std::vector<std::string> names;
    bool refusedOther = false, copied = false, extraKept = true;
    bool done = false;
    const auto afterTick = [&](int64_t) {
        if (done || !g_RunningRoom) return;
        done = true;
        CLayer* layer = CLayerManager::GetLayerFromID(g_RunningRoom, 2);
        ASSERT_TRUE(layer && IsRValueAnEffect(&layer->m_effect));
        auto* effect = static_cast<CEffectInstance*>(layer->m_effect.pObj);
        RValue params;
        ASSERT_TRUE(effect->GetParamVars(&params));
        paramsClass = params.pObj->m_class;
        prototypeClass = params.pObj->m_prototype ? params.pObj->m_prototype->m_class : "";
        if (const RValue* v = params.pObj->FindValue("g_Level")) level = v->val;
        RValue list;
        ASSERT_TRUE(effect->GetParamNames(&list));
        for (int32_t i = 0; i < Array_GetLength(list.pRefArray); ++i)
            names.emplace_back(ARRAY_RVAL_RValue(&list, i)->pRefString->m_thing);
        RELEASE_RValue(&list);
        RValue nine;
        SetReal(&nine, 9);
        refusedOther = !effect->SetParamVar("g_Other", &nine) && !effect->GetParamVar("g_Other");
        RValue values;
        QXObjectBase* source = JS_NewPlainStruct(&values);
        source->Add("g_Level", 9.0, int(ERV_ENUMERABLE | ERV_WRITABLE));
        source->Add("extra", 1.0, int(ERV_ENUMERABLE | ERV_WRITABLE));
        copied = effect->SetParamVars(source);
        extraKept = effect->GetVar("extra") != nullptr;
    };
    // A whole collection before every frame: only the layers hold the effects.
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.runnerArgs = {};  // not headless: the collector runs
    options.beforeTick = [](int64_t frame, HeadlessHost&) {
        DebugConsoleOutput("> frame %d\n", int(frame + 1));
        fDoGC = true;
        fForceSingleGC = true;
        GenToCollect = 3;
    };
    options.afterTick = afterTick;
    const auto run = solvane::harness::RunDescription(EffectStructGame(), options);
    EXPECT_EQ(paramsClass, "EffectParameterObject");
    EXPECT_EQ(prototypeClass, "[[EffectParameterObject]]");
    EXPECT_EQ(level, 5);
    EXPECT_EQ(names, std::vector<std::string>{"g_Level"});
    EXPECT_TRUE(refusedOther) << "a name that is no parameter";
    EXPECT_TRUE(copied);
    EXPECT_FALSE(extraKept) << "only parameters are copied";
    // The room starts before the first frame. Layers with stored settings
    // act on their own layer alone: qbAffectsSingleLayerOnly is 1.
    // The draw begin pass (72), which an object has, calls "layer_begin"
    // before the main pass (0); the draw end pass (73), which none has, not.
    const lifetest::Lines expected = {
        "made",       "made ripple", "made",       "room_start", "room_start", "frame 1",
        "step 5 1",   "step 7 1",    "begin 4 72", "begin 2 72", "begin 4 0",  "begin 2 0",
        "frame 2",    "step 9 1",    "step 7 1",   "begin 4 72", "begin 2 72", "begin 4 0",
        "begin 2 0",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected);
    bool logged = false;
    for (const std::string& line : run.lines) logged = logged || line.find("Info string found for filter/effect \"fx_info\":") == 0;
    EXPECT_TRUE(logged);
}
