/*
 * Opens, clears, draws on, resets and reopens the graphics device, and judges the outcome mostly
 * by pixels read back from a small frame. Other tests need no drawing: they parse extension and
 * version strings, or work out the visible room rectangle from view and projection matrices.
 * Device, render states, clear switch, draw hook and room size source are all global. A test that
 * changes the switch, the hook or the source therefore puts it back before it ends.
 */
#include "GfxFixture.h"

#include <cmath>

#include "core/RunSwitches.h"
#include "data/DsMap.h"
#include "data/Buffer.h"
#include "gfx/GraphicsCapabilities.h"
#include "runner/ModuleHooks.h"
#include "support/BuiltinCaller.h"

namespace {

TEST_F(GfxTest, ClearGivesTheExactColourEverywhereInside)
{
    // The last two colours are not opaque, so the alpha byte is checked as well as the three
    // channels.
    const uint32_t colours[] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(16, 32, 64, 128), Rgba(0, 0, 0, 0)};
    for (uint32_t c : colours) {
        Graphics::Clear(c, 1.0f, 0, Graphics::CLEAR_COLOUR);
        // (1, 1) and (62, 46) lie one pixel inside opposite corners of the 64 x 48 frame.
        for (auto [x, y] : {std::pair{1, 1}, {32, 24}, {62, 46}, {5, 40}})
            EXPECT_EQ(Hex(Pixel(x, y)), Hex(c)) << x << "," << y;
    }
}

TEST_F(GfxTest, ClearLeavesTheBuffersItIsNotAskedFor)
{
    // This colour must survive the next two clears, which are handed a different grey but no
    // colour flag; the first of them has no flag at all.
    Graphics::Clear(Rgba(10, 20, 30), 1.0f, 0, Graphics::CLEAR_COLOUR);
    Graphics::Clear(Rgba(200, 200, 200), 0.0f, 0, 0);
    Graphics::Clear(Rgba(200, 200, 200), 0.0f, 0, Graphics::CLEAR_DEPTH | Graphics::CLEAR_STENCIL);
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(10, 20, 30)));
    // The states the clear changed come back as they were.
    EXPECT_EQ(g_States.GetRenderState(24), 15u);
    EXPECT_EQ(g_States.GetRenderState(12), 1u);
    // A clear that saves states has to restore as many, or the stack would grow with each one.
    EXPECT_EQ(g_States.stackCount, 0);
}

// Both ways of clearing, the GL's own and the quad drawn under states that
// write only what is asked for (the "-intel" switch), leave the same
// buffers behind. Depth 0 is nearer than a rectangle at z 0, depth 1 farther.
TEST_F(GfxTest, BothClearMethodsWriteExactlyTheBuffersAskedFor)
{
    const uint32_t red = Rgba(255, 0, 0), grey = Rgba(50, 50, 50), green = Rgba(0, 255, 0);
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "standard");
        g_Switches.manualClear = manual;
        // The hook is a plain function pointer, so its lambda can capture nothing and counts in a
        // static, which has to be zeroed again for the second round.
        static int draws;
        draws = 0;
        // Only a strip of four vertices counts, the shape of the quad the manual method draws.
        Graphics_SetDrawHook([](int prim, int count) { draws += prim == PT_TRIANGLESTRIP && count == 4; });
        Graphics::Clear(red, 1.0f, 0, 7);
        Graphics_SetDrawHook(nullptr);
        EXPECT_EQ(draws, manual ? 1 : 0) << "a quad drawn only by the manual method";
        // Depth near and stencil 5: the colour stays.
        Graphics::Clear(grey, -1.0f, 5, Graphics::CLEAR_DEPTH | Graphics::CLEAR_STENCIL);
        EXPECT_EQ(Hex(Pixel(1, 1)), Hex(red));
        // With the depth test on, the rectangle must fail everywhere against the near depth just
        // cleared, so red stays.
        g_States.SetRenderState(1, 1);
        Rect(0, 0, 64, 48, green);
        EXPECT_EQ(Hex(Pixel(20, 20)), Hex(red)) << "behind the cleared depth";
        g_States.SetRenderState(1, 0);
        g_States.SetRenderState(25, 1);
        g_States.SetRenderState(29, 3);
        // The reference value equals the 5 that the clear wrote, so green appears only if the
        // stencil was really cleared to it.
        g_States.SetRenderState(30, 5);
        // Just the left half is covered: the right half stays red for the colour check at (50, 20)
        // after the next clear.
        Rect(0, 0, 32, 48, green);
        EXPECT_EQ(Hex(Pixel(20, 20)), Hex(green)) << "stencil cleared to 5";
        g_States.SetRenderState(25, 0);
        // Depth far again, colour untouched; then colour alone.
        Graphics::Clear(grey, 1.0f, 0, Graphics::CLEAR_DEPTH);
        EXPECT_EQ(Hex(Pixel(50, 20)), Hex(red));
        // The depth of -1 is passed without its flag. If it were written all the same, the green
        // rectangle below would be hidden.
        Graphics::Clear(grey, -1.0f, 0, Graphics::CLEAR_COLOUR);
        g_States.SetRenderState(1, 1);
        Rect(0, 0, 64, 48, green);
        EXPECT_EQ(Hex(Pixel(50, 20)), Hex(green)) << "depth left far by the colour clear";
        g_States.SetRenderState(1, 0);
        EXPECT_EQ(g_States.GetRenderState(24), 15u);
        EXPECT_EQ(g_States.GetRenderState(12), 1u);
        EXPECT_EQ(g_States.stackCount, 0);
    }
    // The switch is global and would otherwise leave the manual method on for later tests.
    g_Switches.manualClear = false;
}

TEST_F(GfxTest, PixelReadsGiveTheColourWord)
{
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    // State 12 goes off so that the second rectangle's alpha of 4 is stored as given and not
    // blended with the black.
    g_States.SetRenderState(12, 0);
    Rect(0, 0, 16, 16, Rgba(255, 0, 0, 255));
    Rect(16, 0, 32, 16, Rgba(1, 2, 3, 4));
    // 4278190335 is 0xFF0000FF, opaque red with alpha in the top byte. It has to come back as a
    // positive number although it does not fit a signed 32-bit integer.
    const struct {
        int x, y;
        double expected;
    } cases[] = {{4, 4, 4278190335.0}, {20, 4, double(Rgba(1, 2, 3, 4))}, {40, 40, double(Rgba(0, 0, 0))}};
    for (const auto& c : cases) {
        // Starting from undefined shows that the read itself fills in the result.
        RValue result = testsupport::Undef();
        EXPECT_TRUE(GR_D3D_GetPixel(c.x, c.y, result));
        EXPECT_EQ(testsupport::Shown(result), testsupport::Shown(testsupport::Num(c.expected))) << c.x << "," << c.y;
    }
}

TEST_F(GfxTest, GraphicsInfoNamesTheDevice)
{
    CDS_Map map;
    AddGraphicsInfo(&map);
    // A null map must be accepted and must leave the first map as it is.
    AddGraphicsInfo(nullptr);
    // Find returns the key with its value right behind it, hence entry[1]. The key string is made
    // for the lookup and has to be released after it.
    const auto value = [&](const char* key) {
        RValue k = testsupport::Str(key);
        const RValue* entry = map.Find(&k);
        RELEASE_RValue(&k);
        return entry ? testsupport::Shown(entry[1]) : std::string("missing");
    };
    // Six entries, and each of them is looked up below.
    EXPECT_EQ(map.Size(), 6);
    EXPECT_NE(value("GL_VERSION").find("string OpenGL ES 3"), std::string::npos) << value("GL_VERSION");
    EXPECT_NE(value("GL_EXTENSIONS").find("GL_EXT_blend_minmax"), std::string::npos);
    for (const char* key : {"GL_VENDOR", "GL_RENDERER", "GL_SHADING_LANGUAGE_VERSION"})
        EXPECT_EQ(value(key).rfind("string ", 0), 0u) << key;
    EXPECT_EQ(value("GL_MAX_TEXTURE_SIZE"), testsupport::Shown(testsupport::Num(g_MaxTextureSize)));
}

TEST_F(GfxTest, ClearAfterAViewPortClearsOnlyItsRectangle)
{
    // The port covers the top-left quarter of the frame, so (40, 30) lies outside it and must stay
    // black.
    GR_D3D_Set_View_Port(0, 0, 32, 24);
    Graphics::Clear(Rgba(0, 255, 0), 1.0f, 0, Graphics::CLEAR_COLOUR);
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(0, 255, 0)));
    EXPECT_EQ(Hex(Pixel(40, 30)), Hex(Rgba(0, 0, 0)));
}

TEST_F(GfxTest, AFrameDrawsWhatWasBatchedWhenItEnds)
{
    EXPECT_TRUE(GR_D3D_Start_Frame());
    // The count is taken inside the first frame, so one finish and one start later it must be
    // exactly one higher.
    const int scenes = Graphics::SceneCount();
    Rect(8, 8, 24, 16, Rgba(255, 255, 0));
    EXPECT_TRUE(GR_D3D_Finish_Frame(true));
    // Top-left of the game is row 0 of the read-back.
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(255, 255, 0)));
    EXPECT_EQ(Hex(Pixel(10, 20)), Hex(Rgba(0, 0, 0)));
    EXPECT_EQ(Hex(Pixel(30, 10)), Hex(Rgba(0, 0, 0)));
    GR_D3D_Start_Frame();
    EXPECT_EQ(Graphics::SceneCount(), scenes + 1);
    GR_D3D_Finish_Frame(false);
}

TEST_F(GfxTest, ResetKeepsTheDeviceDrawing)
{
    // Drawing goes on right after the reset with no new setup by the caller.
    GR_D3D_Reset();
    Rect(0, 0, 64, 48, Rgba(1, 2, 3));
    EXPECT_EQ(Hex(Pixel(30, 30)), Hex(Rgba(1, 2, 3)));
}

TEST_F(GfxTest, ADeviceOpenedAgainDrawsAtItsNewSize)
{
    GR_D3D_End();
    // The backend is set again before the device is opened, the same order as for a first opening.
    Graphics_SetBackend(HeadlessGraphicsBackend());
    ASSERT_TRUE(GR_D3D_Init(128, 16, 0));
    Graphics::Clear(Rgba(9, 9, 9), 1.0f, 0, 1);
    // Column 120 lies beyond the old width of 64, so a viewport or projection left from the first
    // device would miss it.
    Rect(100, 8, 128, 16, Rgba(255, 0, 0));
    EXPECT_EQ(Hex(Pixel(120, 12)), Hex(Rgba(255, 0, 0)));
    EXPECT_EQ(Hex(Pixel(90, 12)), Hex(Rgba(9, 9, 9)));
}

// Run in a process of its own (ctest): the first device of a process is
// the one whose context has never had a viewport or scissor box.
TEST(FreshDevice, OpensWithItsBuffersCleared)
{
    // A failed ASSERT returns from the test at once; the destructor closes the device on that path
    // too.
    struct Close {
        ~Close() { GfxTest::TearDownDevice(); }
    } close;
    Graphics_SetBackend(HeadlessGraphicsBackend());
    ASSERT_TRUE(GR_D3D_Init(kGameWidth, kGameHeight, 0));
    ASSERT_TRUE(Graphics::Initialised()) << "no EGL device";
    // Nothing is cleared between opening and drawing: the device's own
    // first clear must have reached the whole frame, depth included.
    EXPECT_EQ(Hex(GfxTest::Pixel(30, 30)), Hex(Rgba(0, 0, 0, 0)));
    g_States.SetRenderState(1, 1);
    g_States.SetRenderState(9, 2); // less
    // At z 100 under the "less" test the rectangle shows only if the depth buffer already holds
    // something farther, which the opening clear must have put there.
    GfxTest::Rect(0, 0, 64, 48, Rgba(255, 0, 0), 100.0f);
    EXPECT_EQ(Hex(GfxTest::Pixel(30, 30)), Hex(Rgba(255, 0, 0)));
}

TEST_F(GfxTest, RegionIsLimitedToTheDisplay)
{
    GR_D3D_Set_Region(2000, 2000);
    int w = 0, h = 0;
    GR_D3D_Get_Region(w, h);
    EXPECT_EQ(w, kGameWidth);
    EXPECT_EQ(h, kGameHeight);
    // A region smaller than the display is taken as it is; only the larger one above was cut down.
    GR_D3D_Set_Region(32, 24);
    GR_D3D_Get_Region(w, h);
    EXPECT_EQ(w, 32);
    // The 2D view now shows 32 x 24 game pixels over the 32 x 24 viewport.
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
    // Both wrong combinations would show. A view still 64 x 48 wide would shrink the rectangle to
    // 8 x 6 pixels and miss (8, 6), and a viewport still of full size would stretch it to 32 x 24
    // and cover (20, 6).
    Rect(0, 0, 16, 12, Rgba(0, 0, 255));
    EXPECT_EQ(Hex(Pixel(8, 6)), Hex(Rgba(0, 0, 255)));
    EXPECT_EQ(Hex(Pixel(20, 6)), Hex(Rgba(0, 0, 0)));
}

TEST(GfxCapabilities, ExtensionNamesMatchWhole)
{
    // The list holds longer names that begin with the ones asked for, which a plain substring
    // search would take for a match. The last name has no space after it, so the end of the text
    // must count as a boundary too.
    const char* list = "GL_EXT_texture_rg_extra GL_EXT_texture_rgb GL_OES_depth24 GL_EXT_blend_minmax";
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"GL_EXT_texture_rg", false}, {"GL_OES_depth24", true}, {"GL_EXT_blend_minmax", true},
                 {"GL_OES_depth", false},      {"", false}};
    for (const auto& c : cases) EXPECT_EQ(HasExtension(list, c.name), c.found) << c.name;
    EXPECT_FALSE(HasExtension(nullptr, "GL_OES_depth24"));
    EXPECT_TRUE(HasExtension("GL_A GL_A_B GL_A", "GL_A_B"));
}

TEST(GfxCapabilities, VersionIsTheFirstTwoDigitRuns)
{
    // Later numbers are ignored, so "2.0 build 1.9" is 2.0, and letters before the first digit, as
    // in "ES-CM", are skipped.
    const struct {
        const char* text;
        int major, minor;
    } cases[] = {{"OpenGL ES 3.0 Mesa 22.3.6", 3, 0}, {"OpenGL ES 2.0 build 1.9", 2, 0}, {"OpenGL ES 3.2", 3, 2},
                 {"OpenGL ES-CM 1.1", 1, 1}};
    for (const auto& c : cases) {
        GetOpenGLInfoFrom(c.text, "");
        EXPECT_EQ(GLVersionMajor, c.major) << c.text;
        EXPECT_EQ(GLVersionMinor, c.minor) << c.text;
    }
    // The extension list is empty, so these three features must follow from version 3 alone.
    GetOpenGLInfoFrom("OpenGL ES 3.0 V", "");
    EXPECT_TRUE(SupportNPOT);
    EXPECT_TRUE(SupportMinMaxBlending);
    EXPECT_TRUE(IntSurfsUseSizedFormats);
}

TEST(GfxView, ExtentsWidenOrTurnAboutTheCentre)
{
    float e[4];
    // Without an angle each side moves out by 0.999: 10 becomes 9.001 and 10 + 100 becomes
    // 110.999.
    SetViewExtents(10, 20, 100, 50, 0, e);
    EXPECT_FLOAT_EQ(e[0], 9.001f);
    EXPECT_FLOAT_EQ(e[1], 19.001f);
    EXPECT_FLOAT_EQ(e[2], 110.999f);
    EXPECT_FLOAT_EQ(e[3], 70.999f);
    // A quarter turn swaps width and height about the centre (50, 25). No margin is added here:
    // 0.999 on each side would break the tolerance.
    SetViewExtents(0, 0, 100, 50, 90, e);
    EXPECT_NEAR(e[2] - e[0], 50.0f, 1e-3);
    EXPECT_NEAR(e[3] - e[1], 100.0f, 1e-3);
    EXPECT_NEAR((e[0] + e[2]) / 2, 50.0f, 1e-3);
    EXPECT_NEAR((e[1] + e[3]) / 2, 25.0f, 1e-3);
}

// The visible room rectangle of a camera, from its matrices: each row a
// view of a rectangle (x, y, w, h, angle) and the extents it shows.
TEST(GfxView, ExtentsComeFromTheViewAndProjection)
{
    // Builds the matrices of a 2D view: the eye stands 16000 in front of the rectangle's centre,
    // and the angle in degrees turns the up vector the opposite way. The negative height makes y
    // grow downwards, as it does in the room.
    const auto camera = [](float x, float y, float w, float h, float angle, qxMatrix& view, qxMatrix& projection) {
        const float a = angle * 0.017453292f;
        const qxVector3 eye{x + w / 2, y + h / 2, -16000}, target{x + w / 2, y + h / 2, 0}, up{std::sin(-a), std::cos(-a), 0};
        qxMatrix::LookAtLH(&view, &eye, &target, &up);
        qxMatrix::OrthoLH(&projection, w, -h, 1, 32000);
    };
    // The extents are the box around the turned rectangle. A 100 square at 30 degrees has a half
    // side of 50 * (cos 30 + sin 30) = 68.301, so it runs from 50 - 68.301 = -18.301 to 118.301.
    const struct {
        const char* what;
        float x, y, w, h, angle;
        float extents[4];
    } cases[] = {
        {"level", 100, 50, 64, 48, 0, {100, 50, 164, 98}},
        {"turned a quarter", 0, 0, 100, 50, 90, {25, -25, 75, 75}},
        {"turned a little", 0, 0, 100, 100, 30, {-18.301f, -18.301f, 118.301f, 118.301f}},
    };
    for (const auto& c : cases) {
        qxMatrix view, projection;
        camera(c.x, c.y, c.w, c.h, c.angle, view, projection);
        // With null for both inverses the function has to invert the matrices itself.
        UpdateViewExtents(view, projection, nullptr, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Graphics_RoomExtents()[i], c.extents[i], 0.01f) << c.what << " " << i;
        // The view area keeps the unturned width and height, while the extents grow with the
        // angle.
        EXPECT_NEAR(Graphics_ViewArea()[2], c.w, 0.01f) << c.what;
        EXPECT_NEAR(Graphics_ViewArea()[3], c.h, 0.01f) << c.what;
    }
    // Inverses given are taken as they are.
    qxMatrix view, projection, inverseView, inverseViewProjection;
    camera(0, 0, 64, 48, 0, view, projection);
    camera(0, 0, 64, 48, 0, inverseView, inverseViewProjection);
    // This inverse view disagrees with the view on purpose: it puts the eye at (500, 300) and not
    // at (32, 24). The extents then start at 500 - 32 = 468 and 300 - 24 = 276, which only a
    // function that uses the given inverse can return.
    qxMatrix::Identity(&inverseView);
    inverseView.m[12] = 500;
    inverseView.m[13] = 300;
    inverseViewProjection = qxMatrix::Multiply(&view, &projection);
    // Source and destination are the same matrix, so the inversion must work in place.
    ASSERT_TRUE(qxMatrix::Invert(&inverseViewProjection, &inverseViewProjection));
    UpdateViewExtents(view, projection, &inverseView, &inverseViewProjection);
    EXPECT_NEAR(Graphics_RoomExtents()[0], 468, 0.01f);
    EXPECT_NEAR(Graphics_RoomExtents()[1], 276, 0.01f);
    // A perspective projection shows the whole running room, or a unit
    // square without one.
    qxMatrix::PerspectiveLH(&projection, 64, 48, 1, 1000);
    for (const bool room : {false, true}) {
        // The plus turns each lambda into a function pointer; without it the two arms would have
        // different types and the conditional would not compile.
        Graphics_SetRoomSizeSource(room ? +[](int& w, int& h) { w = 640, h = 480; return true; }
                                        : +[](int&, int&) { return false; });
        UpdateViewExtents(view, projection, nullptr, nullptr);
        // The margin of 0.999 is back in this case: 640 gives 640.999, and the unit square ends at
        // 1.999.
        const float right = room ? 640.999f : 1.999f, bottom = room ? 480.999f : 1.999f;
        EXPECT_FLOAT_EQ(Graphics_RoomExtents()[0], -0.999f);
        EXPECT_FLOAT_EQ(Graphics_RoomExtents()[2], right);
        EXPECT_FLOAT_EQ(Graphics_RoomExtents()[3], bottom);
    }
    // The room size source set above outlives the test, so the module hooks are installed again
    // for whatever runs next.
    InstallModuleHooks();
}

TEST_F(GfxTest, ViewAreaMovesWhatIsDrawn)
{
    // A view of the room from (100, 100): a rectangle drawn there shows at
    // the screen's top-left.
    GR_D3D_Set_View_Area(100, 100, 64, 48, 0);
    // Less the view's origin of 100 this covers screen pixels 0 to 10, which holds (5, 5) and not
    // (20, 20).
    Rect(100, 100, 110, 110, Rgba(0, 255, 255));
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(0, 255, 255)));
    EXPECT_EQ(Hex(Pixel(20, 20)), Hex(Rgba(0, 0, 0)));
    // The frustum of that view holds the room point (120, 120) and not (0, 0).
    const float (*planes)[4] = Graphics::GetViewFrustum();
    // A point is inside when it is on the positive side of all six planes. The third coefficient
    // is left out because the points tested have z 0.
    auto inside = [&](float x, float y) {
        for (int i = 0; i < 6; ++i)
            if (planes[i][0] * x + planes[i][1] * y + planes[i][3] < 0) return false;
        return true;
    };
    EXPECT_TRUE(inside(120, 120));
    EXPECT_FALSE(inside(0, 0));
}

} // namespace
