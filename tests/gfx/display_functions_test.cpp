// The display and window script functions: the values kept for reading
// back, the full-screen answers of a host without a desktop window, the
// desktop window's caption, place, size and full-screen state going through
// the platform's table, and the mouse position through the views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "core/RunSwitches.h"
#include "core/Timing.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Window.h"
#include "platform/InputState.h"
#include "platform/PlatformDevice.h"
#include "platform/headless/HeadlessPlatform.h"
#include "sprite/VectorShapeCache.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::Num;
using testsupport::Shown;
using testsupport::Str;

// A desktop window that remembers what it was told.
struct DesktopWindow {
    std::string caption;
    int x = 0, y = 0, width = 0, height = 0;
    bool fullscreen = false;
} g_desktop;

void Nothing() {}
void NothingInt(int, int) {}
void NothingText(const char*) {}
void NothingBool(bool) {}

constexpr PlatformBackend kDesktop = {
    "desktop test", NothingInt, Nothing, NothingText, NothingBool, Nothing, Nothing,
    [](const char* text) { g_desktop.caption = text; },
    [](int x, int y) { g_desktop.x = x, g_desktop.y = y; },
    [](int w, int h) { g_desktop.width = w, g_desktop.height = h; },
    [](bool on) { g_desktop.fullscreen = on; },
    [](int& x, int& y) { return x = g_desktop.x, y = g_desktop.y, true; },
    [](bool& on) { return on = g_desktop.fullscreen, true; },
};

// Collects what the debug console prints while it lives.
struct ConsoleCapture {
    static inline std::string* sink = nullptr;
    std::string text;
    void (*saved)(const char*) = pOutputFunc;
    ConsoleCapture()
    {
        sink = &text;
        pOutputFunc = [](const char* line) { *sink += line; };
    }
    ~ConsoleCapture() { pOutputFunc = saved, sink = nullptr; }
};

class DisplayFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        InitGraphicFunctions();
        INITIALIZE_Graphics_Window();
        Graphics_SetDisplaySize(800, 600);
        g_desktop = {};
    }
    void TearDown() override
    {
        FINALIZE_Code_Function();
        Platform_SetBackend(nullptr);
        Graphics_SetDisplaySize(0, 0);
        GR_Window_Set_Color(0);
        MousePosX[0] = MousePosY[0] = 0;
    }

    struct Query {
        const char* function;
        std::vector<double> args;
        std::string want;  // kind and text as the game sees them
    };
    void Expect(const std::vector<Query>& queries, const char* when)
    {
        for (const Query& q : queries) {
            std::vector<RValue> args;
            for (double a : q.args) args.push_back(Num(a));
            RValue r = Call(q.function, std::move(args));
            EXPECT_EQ(Shown(r), q.want) << when << ": " << q.function;
            RELEASE_RValue(&r);
        }
    }
};

TEST_F(DisplayFunctions, KeptValuesAndFixedAnswersWithoutADesktopWindow)
{
    Platform_SetBackend(HeadlessPlatformBackend());
    Expect({{"window_get_caption", {}, "string "}, {"window_get_colour", {}, "number 0"}}, "at start");
    for (const char* setter : {"window_set_colour", "window_set_color"}) {
        Call(setter, {Num(0x123456)});
        Expect({{"window_get_colour", {}, "number 1193046"}, {"window_get_color", {}, "number 1193046"}}, setter);
        Call(setter, {Num(double(0xAB654321u))});  // the alpha byte is not kept
        Expect({{"window_get_color", {}, "number 6636321"}}, setter);
    }
    Call("window_set_caption", {Str("Level 1")});
    Call("window_set_cursor", {Num(3)});
    Call("window_set_position", {Num(40), Num(30)});
    Call("window_set_fullscreen", {Num(0)});
    Expect({{"window_get_caption", {}, "string Level 1"},
            {"window_get_cursor", {}, "number 0"},
            {"window_get_x", {}, "number 0"},
            {"window_get_y", {}, "number 0"},
            {"window_get_fullscreen", {}, "number 1"},
            {"window_get_showborder", {}, "number 1"},
            {"window_get_visible", {}, "number 1"},
            {"window_mouse_get_locked", {}, "bool 0"},
            {"window_mouse_get_delta_x", {}, "number 0"},
            {"display_get_width", {}, "number 800"},
            {"window_get_height", {}, "number 600"},
            {"window_minimise", {}, "undefined undefined"}},
           "headless");

    RValue rects = Call("window_get_visible_rects", {Num(0), Num(0), Num(100), Num(100)});
    ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Array_GetLength(rects.pRefArray), 0);
    RELEASE_RValue(&rects);
    EXPECT_TRUE(Errors().empty());
}

// The timing method decides whether the game steps at a fixed rate; a
// method outside 0-2 changes nothing.
TEST_F(DisplayFunctions, TimingMethodSleepMarginAndFrequency)
{
    const int method = g_FrameTimingMethod;
    const int margin = g_Switches.sleepMargin;
    const struct {
        double method;
        const char* kept;
        bool fixedStep;
    } rows[] = {{2, "number 2", false}, {0, "number 0", true}, {3, "number 0", true}, {-1, "number 0", true},
                {1, "number 1", true}};
    for (const auto& row : rows) {
        Call("display_set_timing_method", {Num(row.method)});
        Expect({{"display_get_timing_method", {}, row.kept}}, "after a set");
        EXPECT_EQ(g_GameTimer.IsFixedStep(), row.fixedStep) << row.method;
    }
    Call("display_set_sleep_margin", {Num(4)});
    g_DisplayRefreshRate = 75.0f;
    Expect({{"display_get_sleep_margin", {}, "number 4"}, {"display_get_frequency", {}, "number 75"}}, "kept");
    g_DisplayRefreshRate = 60.0f;
    g_FrameTimingMethod = method;
    g_Switches.sleepMargin = margin;
    g_GameTimer.SetFixedStep(true);
    EXPECT_TRUE(Errors().empty());
}

// The anti-aliasing levels and the cache settings read back as set, the
// levels and the prune fraction held to 0..1; with nothing cached the use
// is 0 and the oldest entry's age -1.
TEST_F(DisplayFunctions, VectorSpriteSettingsReadBackClamped)
{
    const struct {
        const char* setter;
        double value;
        const char* getter;
        const char* want;
    } rows[] = {
        {"draw_set_svg_aa_level", 2, "draw_get_svg_aa_level", "number 1"},
        {"draw_set_svg_aa_level", -1, "draw_get_svg_aa_level", "number 0"},
        {"draw_set_svg_aa_level", 0.25, "draw_get_svg_aa_level", "number 0.25"},
        {"draw_set_swf_aa_level", 7, "draw_get_swf_aa_level", "number 1"},
        {"draw_set_swf_aa_level", 0.5, "draw_get_swf_aa_level", "number 0.50"},
        {"vector_sprite_cache_prune_fraction", 1.5, "vector_sprite_cache_get_prune_fraction", "number 1"},
        {"vector_sprite_cache_prune_fraction", -3, "vector_sprite_cache_get_prune_fraction", "number 0"},
        {"vector_sprite_cache_prune_age", 90, "vector_sprite_cache_get_prune_age", "int32 90"},
        {"vector_sprite_cache_limit", 4096, "vector_sprite_cache_get_limit", "int32 4096"},
        {"vector_sprite_cache_limit", -5, "vector_sprite_cache_get_limit", "int32 0"},
    };
    for (const auto& row : rows) {
        Call(row.setter, {Num(row.value)});
        Expect({{row.getter, {}, row.want}}, row.setter);
    }
    Call("draw_enable_svg_aa", {Num(1)});
    Call("draw_enable_swf_aa", {Num(1)});
    EXPECT_TRUE(SVG_AA && SWF_AA);
    Expect({{"vector_sprite_cache_get_used", {}, "int32 0"},
            {"vector_sprite_cache_get_max_used", {}, "int32 0"},
            {"vector_sprite_cache_get_oldest_entry_age", {}, "int64 -1"}},
           "nothing cached");
    SVG_AA = SWF_AA = false;
    SVG_AA_extrascale = SWF_AA_extrascale = 1.0f;
    VectorShapeLRUPruneFraction = 0.01f;
    VectorShapeLRUPruneAge = 1800;
    SetVectorShapeLRUSize(33554432);
    EXPECT_TRUE(Errors().empty());
}

// A reset is asked for the next frame with the settings kept for the
// device; vsync is read only when the game passes it. The orientation
// follows the window's shape; the draw flag is the frame's.
TEST_F(DisplayFunctions, ResetOrientationUiAndDrawFlag)
{
    ConsoleCapture console;
    g_DisplayResetPending = 0;
    Call("display_reset", {Num(4), Num(1)});
    EXPECT_EQ(g_DisplayResetPending, 1);
    EXPECT_EQ(Graphics::GetMultiSample(), 4);
    EXPECT_TRUE(Graphics::GetVSync());
    Call("display_reset", {Num(0)});
    EXPECT_TRUE(Graphics::GetVSync()) << "one argument leaves vsync alone";
    Call("display_reset", {Num(0), Num(0)});
    EXPECT_FALSE(Graphics::GetVSync());
    g_DisplayResetPending = 0;

    Expect({{"display_get_orientation", {}, "number 0"}}, "800 x 600");
    Graphics_SetDisplaySize(480, 640);
    Expect({{"display_get_orientation", {}, "number 1"}}, "480 x 640");
    Graphics_SetDisplaySize(0, 0);
    Expect({{"display_get_orientation", {}, "number -1"}}, "no size");

    Expect({{"display_set_ui_visibility", {1}, "number 0"}}, "ui");
    EXPECT_NE(console.text.find("Calling DisplaySetUIVisibility"), std::string::npos) << console.text;

    Call("draw_enable_drawevent", {Num(0)});
    EXPECT_FALSE(g_AutomaticDraw);
    Call("draw_enable_drawevent", {Num(1)});
    EXPECT_TRUE(g_AutomaticDraw);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DisplayFunctions, DesktopWindowTakesCaptionPlaceSizeAndFullScreen)
{
    Platform_SetBackend(&kDesktop);
    Call("window_set_caption", {Str("Title")});
    Call("window_set_rectangle", {Num(10), Num(20), Num(320), Num(240)});
    Call("window_set_fullscreen", {Num(1)});
    EXPECT_EQ(g_desktop.caption, "Title");
    EXPECT_EQ((std::vector<int>{g_desktop.x, g_desktop.y, g_desktop.width, g_desktop.height}),
              (std::vector<int>{10, 20, 320, 240}));
    Expect({{"window_get_x", {}, "number 10"}, {"window_get_y", {}, "number 20"}, {"window_get_fullscreen", {}, "number 1"}},
           "after the sets");
    Call("window_set_size", {Num(64), Num(48)});
    Call("window_set_fullscreen", {Num(0)});
    EXPECT_EQ(g_desktop.width, 64);
    Expect({{"window_get_fullscreen", {}, "number 0"}}, "windowed");
}

// What one game set on its window is gone when the next game in the same
// process starts.
TEST_F(DisplayFunctions, ANewGameStartsWithTheWindowsDefaults)
{
    Platform_SetBackend(HeadlessPlatformBackend());
    Call("window_set_caption", {Str("Old game")});
    Call("window_set_colour", {Num(0x123456)});
    GR_Window_View_Define(5, 0, 0, 10, 10, 0, 0, 10, 10, 0, -1, -1);
    GR_Window_Set_Client_Size(320, 240);
    GR_Window_Set_Port_Scale(2, 2);

    INITIALIZE_Graphics_Window();
    EXPECT_FALSE(GR_Window_View_Get(5)->defined);
    // The client area and port scale follow the display again: the mouse
    // reaches a view's port unscaled.
    MousePosX[0] = 300, MousePosY[0] = 200;
    GR_Window_View_Define(4, 100, 50, 200, 200, 0, 0, 200, 200, 0, -1, -1);
    Expect({{"window_get_caption", {}, "string "},
            {"window_get_colour", {}, "number 0"},
            {"window_view_mouse_get_x", {4}, "number 200"},
            {"window_view_mouse_get_y", {4}, "number 150"}},
           "new game");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DisplayFunctions, MousePositionRawAndThroughAView)
{
    MousePosX[0] = 300, MousePosY[0] = 200;
    // A port at (100, 50) without a camera: the point in port pixels.
    GR_Window_View_Define(4, 100, 50, 200, 200, 0, 0, 200, 200, 0, -1, -1);
    Expect({{"window_mouse_get_x", {}, "number 300"},
            {"window_mouse_get_y", {}, "number 200"},
            {"window_view_mouse_get_x", {4}, "number 200"},
            {"window_view_mouse_get_y", {4}, "number 150"},
            {"window_view_mouse_get_x", {5}, "number 0"},   // not defined
            {"window_view_mouse_get_x", {40}, "number 0"},  // no such view
            {"window_views_mouse_get_x", {}, "number 300"}, // no room: raw
            {"window_views_mouse_get_y", {}, "number 200"}},
           "mouse at 300, 200");
}

} // namespace
