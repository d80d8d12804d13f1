// Debug-view controls on what game code may bind them to, drawn in a running
// game: sliders whose ranges reach past what the widget takes (the default
// range among them) draw and drag; controls bound to a value of a kind they
// cannot show (a text, a struct, an array) or through a reference that fails
// are drawn disabled and raise nothing; a sprite control shows a frame of a
// sprite from the game file.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debug/GraphicsPerf.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"
#include "support/SquarePages.h"

namespace {

// Restores the masks the controls open.
struct OverlayMasks {
    unsigned open = GraphicsPerf::ms_DisplayFlags, collapsed = GraphicsPerf::ms_MinimisedFlags;
    ~OverlayMasks()
    {
        GraphicsPerf::ms_DisplayFlags = open;
        GraphicsPerf::ms_MinimisedFlags = collapsed;
    }
};

// The view "Tuning" at (0, 20), 400 wide; make is the code that adds its
// controls (self.rV refers to self.v); every step logs self.v.
std::string SliderGame(const std::string& make)
{
    return R"(header { version 17; room_order 0; window 400 240 }
code {
entry "start" { asm {
  pushi 0; pop.v.i self.v
  pushi 120; conv.i.v; pushi 400; conv.i.v; pushi 20; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v
  push.s "Tuning"; conv.s.v; call dbg_view, 6; popnull.v
  push.s "v"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; pop.v.v self.rV
)" + make + R"(
  exit
} }
entry "report" { asm {
  push.s "> v "; conv.s.v; push.v self.v; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
}
objects { object "tuner" { event create 0 "start"; event step 0 "report" } }
rooms { room "only" { size 400 240; instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

// Presses the first control's widget left of its middle, drags it right of
// the middle and lets go; the result's last logged value.
struct Dragged {
    solvane::harness::RunResult run;
    std::string last;
};

Dragged DragFirstControl(const std::string& game)
{
    solvane::harness::RunOptions options;
    options.frames = 24;
    options.beforeTick = [](int64_t f, HeadlessHost& host) {
        if (f == 6) host.InjectMouseMove(215, 80);
        if (f == 8) host.InjectMouseButton(1, true);
        if (f == 10) host.InjectMouseMove(325, 80);
        if (f == 12) host.InjectMouseButton(1, false);
    };
    Dragged out;
    out.run = solvane::harness::RunDescription(game, options);
    for (const std::string& line : out.run.lines)
        if (line.rfind("> v ", 0) == 0) out.last = line.substr(4);
    while (!out.last.empty() && out.last.back() == '\n') out.last.pop_back();
    return out;
}

} // namespace

TEST(OverlayControlKinds, SlidersPastTheWidgetsRangeDrawAndDrag)
{
    const struct {
        const char* name;
        const char* make;
    } cases[] = {
        {"dbg_slider with its default range", "push.v self.rV; call dbg_slider, 1; popnull.v"},
        {"an explicit maximum of 1e39",
         "push.d 1e39; conv.d.v; pushi 0; conv.i.v; push.v self.rV; call dbg_slider, 3; popnull.v"},
        {"a range of -1e39 to 1e39",
         "push.d 1e39; conv.d.v; push.d -1e39; conv.d.v; push.v self.rV; call dbg_slider, 3; popnull.v"},
        {"an integer slider over -3e9 to 3e9",
         "push.d 3e9; conv.d.v; push.d -3e9; conv.d.v; push.v self.rV; call dbg_slider_int, 3; popnull.v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayMasks keep;
        const Dragged d = DragFirstControl(SliderGame(c.make));
        ASSERT_EQ(d.run.exitStatus, 0) << d.run.log;
        ASSERT_FALSE(d.last.empty()) << d.run.log;
        // Dragged right of the middle of a range about 0 or starting at 0:
        // a finite value above 0 that a float can hold.
        const double value = std::stod(d.last);
        EXPECT_GT(value, 0) << d.run.log;
        EXPECT_LE(std::fabs(value), 3.5e38) << d.run.log;
    }
}

namespace {

// One pixel of a frame read back, red in the low byte.
uint32_t PixelAt(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(Channel(a, c) - Channel(b, c));
    return d;
}

// Where the sections of the view named "Tuning" lie on screen: the child
// window's inner rectangle (empty while the view is not drawn).
ImRect SectionsRect()
{
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || !w->ParentWindow || !w->WasActive) continue;
        if (std::strncmp(w->ParentWindow->Name, "Tuning##", 8) == 0) return w->InnerRect;
    }
    return ImRect();
}

// Runs a game whose view is drawn, clicks at each of the points (one click
// each four frames, from frame 8) and reads the last frame's pixels back.
struct Shown {
    solvane::harness::RunResult run;
    std::vector<uint32_t> pixels;
    ImRect sections;
};

Shown RunView(const std::string& game, int width, int height, const std::function<std::vector<ImVec2>()>& clicks = {})
{
    Shown out;
    std::vector<ImVec2> points;
    solvane::harness::RunOptions options;
    options.frames = 40;
    options.beforeTick = [&](int64_t f, HeadlessHost& host) {
        if (f == 6 && clicks) points = clicks();
        const int64_t k = (f - 8) / 4, t = (f - 8) % 4;
        if (f < 8 || k >= int64_t(points.size())) return;
        if (t == 0) host.InjectMouseMove(int(points[size_t(k)].x), int(points[size_t(k)].y));
        if (t == 1) host.InjectMouseButton(1, true);
        if (t == 2) host.InjectMouseButton(1, false);
    };
    options.afterTick = [&](int64_t f) {
        if (f + 1 != options.frames || !Graphics::Initialised()) return;
        out.sections = SectionsRect();
        out.pixels.assign(size_t(width) * size_t(height), 0);
        if (!Graphics::ReadPixels(0, 0, width, height, reinterpret_cast<uint8_t*>(out.pixels.data())))
            out.pixels.clear();
    };
    out.run = solvane::harness::RunDescription(game, options);
    return out;
}

// Self holds a text, a struct and a two-element array; the view "Tuning"
// at (0, 20), 400 by 340, shows in order: a slider on the text, an integer
// slider on the struct, a drop-down on the array, a check box on the text,
// a colour on the struct, a sprite on the text and the array, a text input
// on element 5 of the array (which fails); then, bound as they should be, a
// slider on a number and a text input on the text. Every step logs the
// text's kind and value.
const char* kWrongKindsGame = R"(header { version 17; room_order 0; window 400 380 }
code {
entry "start" { asm {
  push.s "abc"; pop.v.s self.txt
  push.s "{}"; conv.s.v; call json_parse, 1; pop.v.v self.st
  push.d 0; conv.d.v; pushi 2; conv.i.v; call array_create, 2; pop.v.v self.arr
  pushi 5; pop.v.i self.num
  pushi 340; conv.i.v; pushi 400; conv.i.v; pushi 20; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v
  push.s "Tuning"; conv.s.v; call dbg_view, 6; popnull.v
  push.s "txt"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; pop.v.v self.rTxt
  push.s "st"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; pop.v.v self.rSt
  push.s "arr"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; pop.v.v self.rArr
  pushi 10; conv.i.v; pushi 0; conv.i.v; push.v self.rTxt; call dbg_slider, 3; popnull.v
  pushi 10; conv.i.v; pushi 0; conv.i.v; push.v self.rSt; call dbg_slider_int, 3; popnull.v
  push.s "a,b"; conv.s.v; push.v self.rArr; call dbg_drop_down, 2; popnull.v
  push.v self.rTxt; call dbg_checkbox, 1; popnull.v
  push.v self.rSt; call dbg_colour, 1; popnull.v
  push.v self.rArr; push.v self.rTxt; call dbg_sprite, 2; popnull.v
  pushi 5; conv.i.v; push.s "arr"; conv.s.v; pushi -1; conv.i.v; call ref_create, 3; call dbg_text_input, 1; popnull.v
  pushi 10; conv.i.v; pushi 0; conv.i.v; push.s "num"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2
  call dbg_slider, 3; popnull.v
  push.v self.rTxt; call dbg_text_input, 1; popnull.v
  exit
} }
entry "report" { asm {
  push.s "> txt "; conv.s.v; push.v self.txt; call typeof, 1; add.v.v
  push.s " "; conv.s.v; add.v.v; push.v self.txt; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
}
objects { object "tuner" { event create 0 "start"; event step 0 "report" } }
rooms { room "only" { size 400 380; instance { object 0; id 100001 }; creation_order 100001 } }
)";

} // namespace

TEST(OverlayControlKinds, ControlsOnValuesOfAnotherKindAreDrawnDisabled)
{
    OverlayMasks keep;
    constexpr int kW = 400, kH = 380;
    // A click on the slider and on the check box bound to the text.
    const Shown shown = RunView(kWrongKindsGame, kW, kH, [] {
        const ImRect r = SectionsRect();
        const float x = (r.Min.x + r.Max.x) / 2 + 10;
        return std::vector<ImVec2>{{x + 40, r.Min.y + 35}, {x, r.Min.y + 35 + 3 * 23}};
    });
    ASSERT_EQ(shown.run.exitStatus, 0) << shown.run.log;
    EXPECT_FALSE(shown.run.Contains("unable to convert")) << shown.run.log;
    EXPECT_FALSE(shown.run.Contains("argument")) << shown.run.log;
    // The text stays a text: nothing wrote through the disabled controls.
    int last = -1;
    for (size_t i = 0; i < shown.run.lines.size(); ++i)
        if (shown.run.lines[i].rfind("> txt ", 0) == 0) last = int(i);
    ASSERT_GE(last, 0) << shown.run.log;
    EXPECT_EQ(shown.run.lines[size_t(last)].substr(0, 16), "> txt string abc") << shown.run.log;

    if (shown.pixels.empty()) GTEST_SKIP() << "no EGL device";
    ASSERT_GT(shown.sections.GetWidth(), 0);
    // Down the widget column, just right of its start, from inside the
    // section's header: each control's frame starts a run of rows unlike the
    // background. The sprite control draws nothing, so eight runs: six
    // disabled, then the two bound as they should be.
    const int x = int((shown.sections.Min.x + shown.sections.Max.x) / 2) + 22;
    const int y0 = int(shown.sections.Min.y) + 1, y1 = std::min(int(shown.sections.Max.y), kH - 1);
    auto at = [&](int y) { return PixelAt(shown.pixels, kW, x, y); };
    const uint32_t background = at(y1 - 2);
    std::vector<uint32_t> runs;
    for (int y = y0; y < y1; ++y)
        if (Distance(at(y), background) > 12 && Distance(at(y - 1), background) <= 12) runs.push_back(at(y + 1));
    ASSERT_EQ(runs.size(), 8u);
    const uint32_t enabled = runs[6];
    EXPECT_LT(Distance(runs[7], enabled), 12) << "both bound controls look alike";
    for (int i = 0; i < 6; ++i) {
        // Disabled: the frame lies between the background and an enabled frame.
        EXPECT_GT(Distance(runs[size_t(i)], enabled), 12) << "control " << i;
        EXPECT_LT(Distance(runs[size_t(i)], background), Distance(enabled, background)) << "control " << i;
    }
}

TEST(OverlayControlKinds, ASpriteControlShowsAFrameOfASpriteFromTheGameFile)
{
    OverlayMasks keep;
    constexpr int kW = 400, kH = 240;
    // Three 8 x 8 frames, red, green and blue, on the game file's one page;
    // the control shows the frame self.f = 7 at 32 by 32: frame 7 of three
    // is frame 1, the green one.
    const std::string game = R"(header { version 17; room_order 0; window 400 240 }
texture_pages { page 0 0 0 8 8 label r; page 0 8 0 8 8 label g; page 0 16 0 8 8 label b }
textures { texture { raw 24 8 )" + testsupport::SquaresPageHex({testsupport::kRed, testsupport::kGreen, testsupport::kBlue}) +
                             R"( } }
sprites { sprite "squares" { size 8 8; frame r g b } }
code { entry "start" { asm {
  pushasset 1 0; pop.v.v self.spr
  pushi 7; pop.v.i self.f
  pushi 160; conv.i.v; pushi 400; conv.i.v; pushi 20; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v
  push.s "Tuning"; conv.s.v; call dbg_view, 6; popnull.v
  pushi 32; conv.i.v; pushi 32; conv.i.v; push.s "shown"; conv.s.v
  push.s "f"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2
  push.s "spr"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2
  call dbg_sprite, 5; popnull.v
  exit
} } }
objects { object "viewer" { event create 0 "start" } }
rooms { room "only" { size 400 240; instance { object 0; id 100001 }; creation_order 100001 } }
)";
    const Shown shown = RunView(game, kW, kH);
    ASSERT_EQ(shown.run.exitStatus, 0) << shown.run.log;
    if (shown.pixels.empty()) GTEST_SKIP() << "no EGL device";
    int counts[3] = {};
    const uint32_t squares[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (uint32_t p : shown.pixels)
        for (int c = 0; c < 3; ++c) counts[c] += (p | 0xFF000000u) == squares[c];
    // The 32 x 32 image of the green frame, nearly whole (its edges may blend).
    EXPECT_GE(counts[1], 28 * 28);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[2], 0);
}
