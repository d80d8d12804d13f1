// Cameras made for the views of rooms (their follow settings and 2D
// matrices), copies of them, and the camera table's slots.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/RoomData.h"

namespace {

TEST(Camera, AViewBecomesA2DCameraAroundItsCentre)
{
    static CCameraManager manager;   // lives as long as the program, like the real one
    QXRoomView view{1, 100, 50, 320, 240, 0, 0, 640, 480, 4, 5, 6, 7, 9};
    CCamera* camera = manager.CreateCameraFromView(&view);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_viewX, 100);
    EXPECT_EQ(camera->m_viewHeight, 240);
    EXPECT_EQ(camera->m_borderX, 4);
    EXPECT_EQ(camera->m_borderY, 5);
    EXPECT_EQ(camera->m_speedX, 6);
    EXPECT_EQ(camera->m_speedY, 7);
    EXPECT_EQ(camera->m_target, 9);
    EXPECT_TRUE(camera->Is2D());
    EXPECT_FALSE(camera->IsViewDirty());
    const float* v = camera->GetViewMat().m;
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_FLOAT_EQ(v[5], 1);
    EXPECT_FLOAT_EQ(v[12], -260);   // centre x
    EXPECT_FLOAT_EQ(v[13], -170);   // centre y
    EXPECT_FLOAT_EQ(v[14], 16000);
    const float* p = camera->GetProjMat().m;
    EXPECT_FLOAT_EQ(p[0], 2.0f / 320);
    EXPECT_FLOAT_EQ(p[5], 2.0f / 240);
    EXPECT_FLOAT_EQ(p[10], 1.0f / 32000);
    EXPECT_FLOAT_EQ(p[15], 1);
    // The inverse of view x projection takes the view centre's image back.
    const qxMatrix product = qxMatrix::Multiply(&camera->GetViewProjMat(), &camera->GetInvViewProjMat());
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1 : 0, 1e-4) << i;

    CCamera* copy = manager.CloneCamera(camera->m_id);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->m_id, camera->m_id);
    EXPECT_TRUE(copy->m_roomOwned);
    EXPECT_EQ(copy->m_target, 9);
    EXPECT_FLOAT_EQ(copy->GetViewMat().m[12], -260);
    EXPECT_EQ(manager.CloneCamera(-1), nullptr);
    EXPECT_EQ(manager.CreateCameraFromView(nullptr), nullptr);
    manager.Clean();
}

TEST(Camera, TheTableDoublesAndReusesTheLowestFreeSlot)
{
    // A fresh manager each run; its table lives as long as the program.
    static auto* managers = new std::deque<CCameraManager>;  // never destroyed
    CCameraManager& manager = managers->emplace_back();
    int32_t capacities[5];
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(manager.CreateCamera()->m_id, i);
        capacities[i] = manager.Capacity();
    }
    EXPECT_EQ(std::vector<int32_t>(capacities, capacities + 5), (std::vector<int32_t>{1, 2, 4, 4, 8}));
    manager.DestroyCamera(1);
    EXPECT_EQ(manager.GetCamera(1), nullptr);
    EXPECT_EQ(manager.CreateCamera()->m_id, 1);

    manager.SetActiveCamera(2);
    EXPECT_EQ(manager.GetActiveCamera(), manager.GetCamera(2));
    manager.DestroyCamera(2);
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);
    manager.SetActiveCamera(99);
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);

    // A slot far past the end grows the table to the slot plus 16.
    manager.AddCameraToList(new CCamera(), 20);
    EXPECT_EQ(manager.Capacity(), 36);
    EXPECT_EQ(manager.GetCamera(20)->m_id, 20);
    CCamera* replacement = new CCamera();
    manager.AddCameraToList(replacement, 3);
    EXPECT_EQ(manager.GetCamera(3), replacement);
    manager.Clean();
    EXPECT_EQ(manager.GetCamera(3), nullptr);
}

} // namespace
