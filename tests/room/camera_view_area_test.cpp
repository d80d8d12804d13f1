// A camera with a perspective projection set to a view rectangle: the
// drawing shows that rectangle (its view area and visible extents), while
// the camera keeps its own rectangle.
#include <gtest/gtest.h>

#include "gfx/GraphicsDevice.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "runner/LifeGame.h"

namespace {

// Runs a one-room game and, from its callback, gives a camera a perspective projection and passes
// it to UpdateCamera with two rectangles, one upright and one turned by 30. After each call the
// device's view area and room extents must describe the rectangle passed in, and the camera's
// matrices must frame it. Both cases share one camera, so the second starts from the matrices the
// first left.
TEST(CameraViewArea, APerspectiveCameraShowsTheRectangleAskedFor)
{
    bool done = false;
    const std::string game = "header { version 17; room_order 0 }\nrooms { room \"r\" { size 640 480 } }\n";
    // The flag is set before any check, so an ASSERT that returns early from the callback does not
    // make a later call repeat the test.
    const auto run = lifetest::Run(game, 1, {}, [&](int64_t) {
        if (done) return;
        done = true;
        CCameraManager& manager = CameraManager();
        CCamera* camera = manager.CreateCamera();
        camera->m_viewX = 1, camera->m_viewY = 2, camera->m_viewWidth = 300, camera->m_viewHeight = 200;
        qxMatrix perspective;
        qxMatrix::PerspectiveLH(&perspective, 1, 1, 1, 10);
        camera->SetProjMat(perspective);
        ASSERT_FALSE(camera->Is2D());

        struct Case {
            float x, y, w, h, angle;
        };
        for (const Case& c : {Case{10, 20, 100, 50, 0}, Case{40, 30, 120, 60, 30}}) {
            SCOPED_TRACE(c.angle);
            UpdateCamera(c.x, c.y, c.w, c.h, c.angle, camera);
            const float* area = Graphics_ViewArea();
            EXPECT_FLOAT_EQ(area[0], c.x);
            EXPECT_FLOAT_EQ(area[1], c.y);
            EXPECT_FLOAT_EQ(area[2], c.w);
            EXPECT_FLOAT_EQ(area[3], c.h);
            EXPECT_FLOAT_EQ(area[4], c.angle);
            float expected[4];
            SetViewExtents(c.x, c.y, c.w, c.h, c.angle, expected);
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Graphics_RoomExtents()[i], expected[i]) << i;
            // Eye at the centre, the width away; the projection keeps the
            // rectangle's aspect.
            const float* v = camera->GetViewMat().m;
            const float* p = camera->GetProjMat().m;
            if (c.angle == 0) {
                // For the upright case: x -(10 + 100 / 2) = -60, y -(20 + 50 / 2) = -45, depth
                // 100.
                EXPECT_FLOAT_EQ(v[12], -(c.x + c.w / 2));
                EXPECT_FLOAT_EQ(v[13], -(c.y + c.h / 2));
                EXPECT_FLOAT_EQ(v[14], c.w);
            }
            // With a factor of 2, a point w / 2 off the axis at distance w lands on 1, the edge of
            // the view. Both cases are twice as wide as high, so p[5] is -4 in each.
            EXPECT_FLOAT_EQ(p[0], 2);
            EXPECT_FLOAT_EQ(p[5], -2 * c.w / c.h);
            EXPECT_FALSE(camera->Is2D());
        }
        // Still the values assigned before the loop; read before DestroyCamera, which ends the use
        // of the pointer.
        EXPECT_FLOAT_EQ(camera->m_viewX, 1);
        EXPECT_FLOAT_EQ(camera->m_viewWidth, 300);
        manager.DestroyCamera(camera->m_id);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(done);
}

} // namespace
