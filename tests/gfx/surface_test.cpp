// Surfaces from game code: made, bound as targets (nested to the limit),
// drawn into and drawn back, read pixel by pixel, resized (the application
// surface by its kept size), and every refusal of ids that are missing,
// freed or still on the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceFixture.h"
#include "core/MemoryManager.h"

using testsupport::Num;
using testsupport::Str;

namespace {

// kBlack is what a screen pixel is expected to read when no draw has covered it.
constexpr uint32_t kRed = Rgba(255, 0, 0), kBlue = Rgba(0, 0, 255), kBlack = Rgba(0, 0, 0);

} // namespace

// Takes one 16 by 16 surface through the whole cycle: bind, fill, unbind, read directly, draw to
// the screen three ways and read the screen. The reset has to come before the draws, since until
// then drawing still lands in the surface itself.
TEST_F(SurfaceScript, DrawnIntoThenDrawnOnTheScreenAndReadBack)
{
    const int s = Create(16, 16);
    EXPECT_EQ(CallNumber("surface_get_format", {S(s)}), 6);
    EXPECT_EQ(CallNumber("surface_get_width", {S(s)}), 16);
    EXPECT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    EXPECT_EQ(CallNumber("surface_get_target", {}), s);
    Graphics::Clear(kBlue, 1.0f, 0, 7);
    Rect(0, 0, 8, 8, kRed);
    EXPECT_EQ(CallNumber("surface_reset_target", {}), 1);
    EXPECT_EQ(CallNumber("surface_get_target", {}), -1);

    // The surface's top-left quarter is red, the rest blue: its rows come
    // back the right way up whichever way it is read.
    const struct {
        int x, y;
        // Both numbers pack red in the lowest byte and blue in the third; only the ext form adds
        // alpha on top. Opaque blue is therefore 16711680 (0xFF0000) from one call and 4294901760
        // (0xFFFF0000) from the other.
        double pixel, pixelExt;
    } reads[] = {{2, 2, 255, 4278190335.0}, {12, 12, 16711680, 4294901760.0}, {12, 2, 16711680, 4294901760.0}};
    for (const auto& r : reads) {
        EXPECT_EQ(CallNumber("surface_getpixel", {S(s), Num(r.x), Num(r.y)}), r.pixel) << r.x << "," << r.y;
        EXPECT_EQ(CallNumber("surface_getpixel_ext", {S(s), Num(r.x), Num(r.y)}), r.pixelExt) << r.x << "," << r.y;
    }

    // Drawn at (20, 10), so screen pixel (22, 12) is surface pixel (2, 2), in the red quarter, and
    // (32, 22) is (12, 12), in the blue.
    Call("draw_surface", {S(s), Num(20), Num(10)});
    Call("draw_surface_stretched", {S(s), Num(40), Num(0), Num(0), Num(10)});
    // At half scale the 16 pixel surface covers 40 to 47 across and 30 to 37 down. Screen (45, 35)
    // samples around surface (10, 10), which is blue, and (49, 39) lies past the edge and stays
    // black.
    Call("draw_surface_ext", {S(s), Num(40), Num(30), Num(0.5), Num(0.5), Num(0), Num(0xFFFFFF), Num(1)});
    EXPECT_EQ(Hex(Pixel(22, 12)), Hex(kRed));
    EXPECT_EQ(Hex(Pixel(32, 22)), Hex(kBlue));
    EXPECT_EQ(Hex(Pixel(41, 1)), Hex(kBlack)) << "stretched to no width: nothing drawn";
    EXPECT_EQ(Hex(Pixel(41, 31)), Hex(kRed)) << "half size: the red quarter is 4 wide";
    EXPECT_EQ(Hex(Pixel(45, 35)), Hex(kBlue));
    EXPECT_EQ(Hex(Pixel(49, 39)), Hex(kBlack));
    EXPECT_EQ(CallNumber("draw_getpixel", {Num(22), Num(12)}), 255);
    EXPECT_EQ(CallNumber("draw_getpixel_ext", {Num(32), Num(22)}), 4294901760.0);
    EXPECT_TRUE(Errors().empty());
}

// Fills the target stack, tries one set too many, then unwinds it fully and tries one reset too
// many. In between, a surface that is still on the stack must refuse to be freed or resized.
TEST_F(SurfaceScript, NestedTargetsToTheLimitAndStackedSurfacesRefused)
{
    std::vector<int> ids;
    // One surface more than the stack holds, so that the last can be used for the set that
    // overflows.
    for (int i = 0; i < kSurfaceStackSize + 1; ++i) ids.push_back(Create(4, 4));
    for (int i = 0; i < kSurfaceStackSize; ++i) {
        ASSERT_EQ(CallNumber("surface_set_target", {S(ids[size_t(i)])}), 1) << i;
        // Each level gets its own red value, 0, 10, 20 and so on, so the readback after unwinding
        // shows whether a clear reached the wrong surface.
        Graphics::Clear(Rgba(uint32_t(i) * 10, 0, 0), 1.0f, 0, 7);
    }
    EXPECT_EQ(CallNumber("surface_set_target", {S(ids.back())}), 0);
    // Every comparison with Errors() expects just the messages raised since the one before, so a
    // new call that can report an error must not be slipped in between without its own check.
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."});

    // Index 3 is bound only if the stack limit is at least four.
    const int stacked = ids[3];
    const std::string inUseFree =
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface stack.";
    const std::string inUseResize = "Surface in use via surface_set_target(). It can not be resized until it has been "
                                    "removed from the surface stack.";
    Call("surface_free", {S(stacked)});
    EXPECT_EQ(Errors(), std::vector<std::string>{inUseFree});
    EXPECT_EQ(CallNumber("surface_resize", {S(stacked), Num(8), Num(8)}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{inUseResize});
    // The refused free must leave the surface in existence, not merely report the error.
    EXPECT_EQ(CallNumber("surface_exists", {S(stacked)}), 1);

    for (int i = 0; i < kSurfaceStackSize; ++i) ASSERT_EQ(CallNumber("surface_reset_target", {}), 1) << i;
    EXPECT_EQ(CallNumber("surface_reset_target", {}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Unbalanced surface stack. you are trying to pop a surface that has not been set."});
    // Each level drew into its own surface and nothing else.
    for (int i = 0; i < kSurfaceStackSize; ++i)
        EXPECT_EQ(CallNumber("surface_getpixel", {S(ids[size_t(i)]), Num(1), Num(1)}), i * 10) << i;

    // The same surface twice: two entries, each reset balanced.
    const int a = ids[0];
    EXPECT_EQ(CallNumber("surface_set_target", {S(a)}), 1);
    EXPECT_EQ(CallNumber("surface_set_target", {S(a)}), 1);
    EXPECT_EQ(GR_Surface_Stack_Depth(), 2);
    EXPECT_EQ(CallNumber("surface_reset_target", {}), 1);
    // After one of the two resets the surface is still the target, because the entry beneath names
    // the same surface.
    EXPECT_EQ(CallNumber("surface_get_target", {}), a);
    EXPECT_EQ(CallNumber("surface_reset_target", {}), 1);
    EXPECT_EQ(CallNumber("surface_get_target", {}), -1);

    // A stage other than 0 cannot be bound on this device: the set fails,
    // pushes nothing and leaves the surface free to be resized or freed.
    EXPECT_EQ(CallNumber("surface_set_target_ext", {Num(1), S(a)}), 0);
    EXPECT_EQ(GR_Surface_Stack_Depth(), 0);
    EXPECT_EQ(CallNumber("surface_get_target_ext", {Num(1)}), -1);
    // A successful resize shows that the failed set left no entry behind, since a stacked surface
    // would be refused as above.
    EXPECT_EQ(CallNumber("surface_resize", {S(a), Num(8), Num(8)}), 1);

    // The same free that was refused earlier now works, because the unwinding took the surface off
    // the stack.
    Call("surface_free", {S(stacked)});
    EXPECT_EQ(CallNumber("surface_exists", {S(stacked)}), 0);
    EXPECT_TRUE(Errors().empty());
}

// Runs the same calls on three kinds of bad id: one that was valid and then freed, one never
// handed out and a negative one. Each call must raise exactly one error with its own wording.
TEST_F(SurfaceScript, FreedAndNeverMadeIdsAreRefusedNeverUsed)
{
    const int freed = Create(4, 4);
    Call("surface_free", {S(freed)});
    const std::string missing = "Trying to use non-existing surface.";
    for (const int id : {freed, 999, -1}) {
        const struct {
            const char* name;
            std::vector<RValue> args;
            std::string error;
        } cases[] = {
            {"surface_set_target", {S(id)}, "Trying to set a surface target that does not exist."},
            {"draw_surface", {S(id), Num(0), Num(0)}, missing},
            {"draw_surface_part", {S(id), Num(0), Num(0), Num(2), Num(2), Num(0), Num(0)}, missing},
            {"surface_getpixel", {S(id), Num(0), Num(0)}, missing},
            {"surface_save", {S(id), Str("x.png")}, missing},
            {"surface_copy", {S(id), Num(0), Num(0), S(id)}, missing},
            {"surface_resize", {S(id), Num(8), Num(8)}, "Surface does not exist"},
            {"surface_has_depth", {S(id)}, "surface_has_depth() - surface does not exist!"},
        };
        for (auto& c : cases) {
            Call(c.name, c.args);
            EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.name << " of " << id;
        }
        // These queries answer with 0 or -1 and raise no error; a stray message would show up in
        // the next comparison with Errors().
        EXPECT_EQ(CallNumber("surface_exists", {S(id)}), 0);
        EXPECT_EQ(CallNumber("surface_get_width", {S(id)}), -1);
        EXPECT_EQ(CallNumber("surface_get_texture", {S(id)}), -1);
    }
    // The colour surface is valid and only the depth surface is missing, yet the whole set fails
    // and the stack stays empty.
    EXPECT_EQ(CallNumber("surface_set_target", {S(Create(4, 4)), S(999)}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Trying to use a depth buffer of a surface target that does not exist."});
    EXPECT_EQ(GR_Surface_Stack_Depth(), 0);
}

// Covers refused sizes and formats, resizing, the depth switch and saving in a format other than
// rgba8.
TEST_F(SurfaceScript, CreationSizesAndFormats)
{
    const struct {
        std::vector<double> args;
        std::string error;
    } refused[] = {
        {{16, 0}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{0, 16}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{16, 16, 7}, "Surface can't be created with format 7"},
        {{16, 16, 16}, "Surface can't be created with format 16"},
    };
    for (const auto& c : refused) {
        std::vector<RValue> args;
        // Sizes are kept as plain doubles so that one loop can pass two arguments or three, the
        // third being the format.
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(CallNumber("surface_create", args), -1);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    for (const int f : {7, 8, 16, -1}) EXPECT_EQ(CallNumber("surface_format_is_supported", {Num(f)}), 0) << f;
    EXPECT_EQ(CallNumber("surface_format_is_supported", {Num(6)}), 1);
    EXPECT_STREQ(GetSurfaceFormatName(7), "surface_unknown");
    EXPECT_STREQ(GetSurfaceFormatName(14), "surface_rgba16float");

    const int s = Create(16, 16);
    EXPECT_EQ(CallNumber("surface_resize", {S(s), Num(8193), Num(8)}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Invalid surface dimensions"});
    // The refused resize leaves the surface usable: a valid one then succeeds, and the format and
    // depth buffer survive it.
    EXPECT_EQ(CallNumber("surface_resize", {S(s), Num(20), Num(10)}), 1);
    EXPECT_EQ(CallNumber("surface_get_width", {S(s)}), 20);
    EXPECT_EQ(CallNumber("surface_get_height", {S(s)}), 10);
    EXPECT_EQ(CallNumber("surface_get_format", {S(s)}), 6);
    EXPECT_EQ(CallNumber("surface_has_depth", {S(s)}), 1);
    Call("surface_depth_disable", {testsupport::Bool(true)});
    EXPECT_EQ(CallNumber("surface_get_depth_disable", {}), 1);
    // The switch is judged on a surface made after it was set; the earlier one was checked for
    // depth before.
    EXPECT_EQ(CallNumber("surface_has_depth", {S(Create(4, 4))}), 0);

    // Support for format 12 depends on the device, so this part is skipped where it is absent.
    if (CallNumber("surface_format_is_supported", {Num(12)}) == 1) {
        RValue made = Call("surface_create", {Num(4), Num(4), Num(12)});
        // The surface id sits in the low 32 bits of the returned value, so the upper half is
        // masked off.
        const int id = int(made.v64 & 0xFFFFFFFF);
        Call("surface_save", {S(id), Str("r8.png")});
        EXPECT_EQ(Errors(), std::vector<std::string>{
                                "F_SurfaceSave: surface format is surface_r8unorm but must be surface_rgba8unorm"});
    }
}

// Preparing the application surface stands for the start of a frame. A resize only records the new
// size, and the next prepare applies it.
TEST_F(SurfaceScript, ApplicationSurfaceKeepsItsSizeUntilTheNextFrame)
{
    const int app = GR_Surface_PrepareApplicationSurface(kGameWidth, kGameHeight);
    ASSERT_GE(app, 0);
    EXPECT_EQ(CallNumber("surface_get_width", {S(app)}), kGameWidth);
    EXPECT_EQ(CallNumber("surface_resize", {S(app), Num(32), Num(24)}), 1);
    EXPECT_EQ(CallNumber("surface_get_width", {S(app)}), 32) << "the kept size answers at once";
    EXPECT_EQ(GR_Surface_Get(app)->width, kGameWidth) << "the textures change at the next frame";
    // The game's own size is passed again, but the recorded 32 by 24 wins, and the id stays the
    // same.
    EXPECT_EQ(GR_Surface_PrepareApplicationSurface(kGameWidth, kGameHeight), app);
    EXPECT_EQ(GR_Surface_Get(app)->width, 32);
    EXPECT_EQ(GR_Surface_Get(app)->height, 24);
    Call("surface_free", {S(app)});
    EXPECT_EQ(CallNumber("surface_exists", {S(app)}), 1) << "only the runner frees it";
    EXPECT_TRUE(Errors().empty());
}

// Asks for a 10 by 10 block at (5, 5) of a 10 by 10 surface, so only the block's top-left 5 by 5
// pixels have a source.
TEST_F(SurfaceScript, PartReadsOutsideTheSurfaceAreZero)
{
    ConsoleLines console;
    const int s = Create(10, 10);
    ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    Graphics::Clear(kRed, 1.0f, 0, 7);
    ASSERT_EQ(CallNumber("surface_reset_target", {}), 1);
    uint8_t* pixels = GR_Surface_Screenshot_Part(s, 5, 5, 10, 10);
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(console.Has("Trying to grab data from outside surface bounds: x = 5, y = 5, w = 10, h = 10"));
    auto at = [&](int x, int y) {
        // The buffer is as wide as the requested block, not the part inside the surface: pixel (4,
        // 4) starts at byte (4 * 10 + 4) * 4 = 176.
        const uint8_t* p = pixels + (y * 10 + x) * 4;
        return Rgba(p[0], p[1], p[2], p[3]);
    };
    EXPECT_EQ(Hex(at(0, 0)), Hex(kRed));
    // Block pixel (4, 4) is surface pixel (9, 9), the last one inside; (5, 0) would be (10, 5), so
    // all four of its bytes, alpha included, are zero.
    EXPECT_EQ(Hex(at(4, 4)), Hex(kRed));
    EXPECT_EQ(at(5, 0), 0u);
    EXPECT_EQ(at(0, 5), 0u);
    EXPECT_EQ(at(9, 9), 0u);
    // The caller owns the returned buffer and gives it back through MemoryManager.
    MemoryManager::Free(pixels);
}
