// What a surface target keeps for the drawing it interrupts: the camera
// (brought back, or its view handed to the default camera when it was
// destroyed meanwhile), the sprite culling of each target, the primitives'
// nudge of y; and the clear that reaches past a surface smaller than its
// texture, and a graphics reset that frees every surface.
#include <gtest/gtest.h>

#include "SurfaceFixture.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/RoomModule.h"

using testsupport::Num;

namespace {

constexpr uint32_t kRed = Rgba(255, 0, 0), kBlue = Rgba(0, 0, 255), kBlack = Rgba(0, 0, 0);

class SurfaceState : public SurfaceScript {
protected:
    void SetUp() override
    {
        SurfaceScript::SetUp();
        CameraManager().Clean();
        CreateDefaultCamera();
    }
    void TearDown() override
    {
        CameraManager().Clean();
        DefaultCameraID = -1;
        g_IgnoreSpriteCull = false;
        GLCoordFixScaleY = 1.0f;
        SurfaceScript::TearDown();
    }
    // A 2D camera over the room rectangle (100, 50) 64 x 48, active and
    // applied: room (100, 50) lands on the screen's top-left pixel.
    static CCamera* RoomCamera()
    {
        CCamera* c = CameraManager().CreateCamera();
        c->m_viewX = 100, c->m_viewY = 50, c->m_viewWidth = 64, c->m_viewHeight = 48;
        c->Build2DView(132, 74);
        CameraManager().m_activeCamera = c;
        c->ApplyMatrices();
        return c;
    }
};

TEST_F(SurfaceState, TheCameraComesBackOrItsViewGoesToTheDefaultCamera)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "camera destroyed while the surface is set" : "camera kept");
        const int s = Create(16, 16);
        const int camera = RoomCamera()->GetID();
        Graphics::Clear(kBlack, 1.0f, 0, 7);
        ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
        // Inside, the default camera shows the surface from its corner.
        const CCamera* inside = CameraManager().GetActiveCamera();
        ASSERT_TRUE(inside);
        EXPECT_EQ(inside->GetID(), DefaultCameraID);
        EXPECT_EQ(inside->m_viewWidth, 16);
        Rect(0, 0, 8, 8, kRed);
        if (destroyed) CameraManager().DestroyCamera(camera);
        ASSERT_EQ(CallNumber("surface_reset_target", {}), 1);
        EXPECT_EQ(CallNumber("surface_getpixel", {S(s), Num(2), Num(2)}), 255);

        const CCamera* after = CameraManager().GetActiveCamera();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->GetID(), destroyed ? DefaultCameraID : camera);
        EXPECT_EQ(after->m_viewX, 100);
        EXPECT_EQ(after->m_viewY, 50);
        const int* port = Graphics_ViewPort();
        EXPECT_EQ(port[2], kGameWidth);
        // Drawing at the room point goes where the saved view put it, the
        // right way up.
        Rect(100, 50, 108, 54, kBlue);
        EXPECT_EQ(Hex(Pixel(2, 2)), Hex(kBlue));
        EXPECT_EQ(Hex(Pixel(2, 6)), Hex(kBlack));
        EXPECT_EQ(Hex(Pixel(20, 20)), Hex(kBlack));
        Call("surface_free", {S(s)});
        CameraManager().DestroyCamera(camera);
    }
    EXPECT_TRUE(Errors().empty());
}

// Each target keeps the sprite culling it was set with; the y nudge of
// primitives is 0 on a surface and -1 back on the screen.
TEST_F(SurfaceState, CullingAndTheYNudgeFollowTheTargets)
{
    const int outer = Create(8, 8), inner = Create(8, 8);
    g_IgnoreSpriteCull = false;
    ASSERT_EQ(CallNumber("surface_set_target", {S(outer)}), 1);
    EXPECT_EQ(GLCoordFixScaleY, 0.0f);
    g_IgnoreSpriteCull = true;
    ASSERT_EQ(CallNumber("surface_set_target", {S(inner)}), 1);
    g_IgnoreSpriteCull = false;
    const struct {
        bool ignoreCull;
        float nudge;
    } afterReset[] = {{true, 0.0f}, {false, -1.0f}};
    for (const auto& want : afterReset) {
        ASSERT_EQ(CallNumber("surface_reset_target", {}), 1);
        EXPECT_EQ(g_IgnoreSpriteCull, want.ignoreCull);
        EXPECT_EQ(GLCoordFixScaleY, want.nudge);
    }
    EXPECT_TRUE(Errors().empty());
}

// A surface smaller than its texture (a device that rounds sizes up): the
// clear reaches one texel past it, so a filtered draw of its edge does not
// pick up stale texels; the view port is put back afterwards.
TEST_F(SurfaceState, ClearingReachesOnePixelPastASurfaceSmallerThanItsTexture)
{
    const int s = Create(16, 8);
    SurfaceRecord* record = GR_Surface_Get(s);
    ASSERT_TRUE(record);
    record->width = 14, record->height = 6;  // the texture stays 16 x 8
    ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    Graphics::Clear(kBlack, 1.0f, 0, 7);
    GR_D3D_Set_View_Port(0, 0, 16, 8);
    Graphics::Clear(kBlack, 1.0f, 0, 7);
    GR_D3D_Set_View_Port(0, 0, 14, 6);
    Call("draw_clear", {Num(0x0000FF)});
    EXPECT_EQ(Graphics_ViewPort()[2], 14);
    ASSERT_EQ(CallNumber("surface_reset_target", {}), 1);
    record->width = 16, record->height = 8;
    const struct {
        int x, y;
        double pixel;
    } reads[] = {{13, 5, 255}, {14, 6, 255}, {15, 7, 0}};
    for (const auto& r : reads)
        EXPECT_EQ(CallNumber("surface_getpixel", {S(s), Num(r.x), Num(r.y)}), r.pixel) << r.x << "," << r.y;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SurfaceState, AGraphicsResetFreesEverySurface)
{
    const int a = Create(8, 8), b = Create(4, 4);
    g_Run.applicationSurface = Create(16, 16);
    GR_D3D_Reset();
    EXPECT_EQ(CallNumber("surface_exists", {S(a)}), 0);
    EXPECT_EQ(CallNumber("surface_exists", {S(b)}), 0);
    EXPECT_EQ(g_Run.applicationSurface, kNoApplicationSurface);
    EXPECT_EQ(Create(8, 8), 0) << "ids start again";
}

} // namespace
