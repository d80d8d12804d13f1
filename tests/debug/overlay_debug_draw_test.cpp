// Debug drawing in window pixels: the visible virtual keys are drawn after
// the game's step through the overlay's 2D set-up, so whatever matrices,
// blending or fog the game's last drawing left, a key covers exactly its
// rectangle taken from GUI units into window pixels; and the game's own
// matrices come back after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debug/GraphicsPerf.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A 320 x 240 room in a window of that size: a GUI unit is a window pixel.
// One visible key at GUI (20, 10) to (70, 60); the GUI-end event leaves
// `spoil` behind (assembly, run at the end of every frame's drawing).
std::string KeyGame(const std::string& spoil)
{
    return R"(header { version 17; room_order 0; window 320 240 }
code {
entry "create" { asm {
  pushi 65; conv.i.v; pushi 50; conv.i.v; pushi 50; conv.i.v; pushi 10; conv.i.v; pushi 20; conv.i.v
  call virtual_key_add, 5; call virtual_key_show, 1; popnull.v
  exit
} }
entry "gui_end" { asm {
)" + spoil + R"(
  exit
} }
}
objects { object "pad" { event create 0 "create"; event draw 75 "gui_end" } }
rooms { room "only" { size 320 240; instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

// matrix_set(which, matrix_build(x, y, 0, 0, 0, angle, 2, 2, 1)).
std::string SetMatrix(int which, int x, int y, int angle)
{
    std::string out;
    for (int v : {1, 2, 2, angle, 0, 0, 0, y, x}) out += "pushi " + std::to_string(v) + "; conv.i.v; ";
    return out + "call matrix_build, 9; pushi " + std::to_string(which) +
           "; conv.i.v; call matrix_set, 2; popnull.v\n";
}

std::vector<uint32_t> LastFrame(const std::string& description, int frames)
{
    std::vector<uint32_t> pixels;
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.afterTick = [&](int64_t f) {
        if (f + 1 != frames || !Graphics::Initialised()) return;
        pixels.assign(size_t(kWidth) * kHeight, 0);
        if (!Graphics::ReadPixels(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data()))) pixels.clear();
    };
    const auto run = solvane::harness::RunDescription(description, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    return pixels;
}

} // namespace

TEST(DebugDraw, VirtualKeysCoverTheirWindowRectangleWhateverTheGameLeftSet)
{
    const struct {
        const char* name;
        std::string spoil;
    } cases[] = {
        {"nothing changed", ""},
        {"world matrix moved, turned and scaled", SetMatrix(2, 60, 30, 30)},
        {"view matrix moved", SetMatrix(0, -40, 25, 0)},
        {"blending that draws nothing", "pushi 1; conv.i.v; pushi 1; conv.i.v; call gpu_set_blendmode_ext, 2; popnull.v\n"},
        {"black fog over everything",
         "pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v; call gpu_set_fog, 4; popnull.v\n"},
    };
    // The key in window pixels.
    const int left = 20, top = 10, right = 70, bottom = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> frame = LastFrame(KeyGame(c.spoil), 3);
        if (frame.empty()) GTEST_SKIP() << "no EGL device";
        int wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A pixel's width from the edges: rasterisation rules may
                // go either way there.
                const bool edge = (x >= left - 1 && x <= left) || (x >= right - 1 && x <= right) ||
                                  (y >= top - 1 && y <= top) || (y >= bottom - 1 && y <= bottom);
                if (edge) continue;
                const bool inside = x > left && x < right && y > top && y < bottom;
                const uint32_t p = frame[size_t(y) * kWidth + size_t(x)] | 0xFF000000u;
                if (inside && p != 0xFFFFFFFFu) ++wrongInside;
                if (!inside && p == 0xFFFFFFFFu) ++wrongOutside;
            }
        EXPECT_EQ(wrongInside, 0) << "key pixels not white";
        EXPECT_EQ(wrongOutside, 0) << "white outside the key";
    }
}

TEST(DebugDraw, TheGameMatricesComeBackAfterIt)
{
    bool checked = false;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t f) {
        if (f != 1 || !Graphics::Initialised()) return;
        checked = true;
        qxMatrix moved;
        qxMatrix::Identity(&moved);
        moved.m[12] = 17.0f;
        moved.m[13] = -9.0f;
        const qxMatrix view = g_Matrices[MATRIX_VIEW], projection = g_Matrices[MATRIX_PROJECTION];
        Graphics::SetMatrix(MATRIX_WORLD, moved.m);
        GraphicsPerf::BeginDebugDraw();
        GraphicsPerf::BeginDebugDraw();  // nested: the outer pair restores
        EXPECT_EQ(g_Matrices[MATRIX_WORLD].m[12], 0.0f) << "debug drawing starts from the identity";
        GraphicsPerf::EndDebugDraw();
        GraphicsPerf::EndDebugDraw();
        GraphicsPerf::EndDebugDraw();  // one too many: nothing to put back
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(g_Matrices[MATRIX_WORLD].m[i], moved.m[i]) << i;
            EXPECT_EQ(g_Matrices[MATRIX_VIEW].m[i], view.m[i]) << i;
            EXPECT_EQ(g_Matrices[MATRIX_PROJECTION].m[i], projection.m[i]) << i;
        }
    };
    const auto run = solvane::harness::RunDescription(KeyGame(""), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    if (!checked) GTEST_SKIP() << "no EGL device";
}
