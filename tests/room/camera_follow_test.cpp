// Cameras following a target inside borders at limited speeds, their 3D
// and turned matrices, the cache of 2D set-ups, rotated bounds, and the
// cameras' block of a saved game read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "data/Buffer.h"
#include "data/SaveReader.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/CameraSave.h"
#include "runner/LifeGame.h"

namespace {

// Room 800 x 600; instance 100001 of "child", whose parent "base" is object 0.
const char* kFollowGame = R"(header { version 17; room_order 0; max_instance_id 100100 }
objects { object "base" { }; object "child" { parent "base" } }
rooms { room "wide" { size 800 600; instance { at 300 100; object 1; id 100001 } } }
)";

// Each row places the target, gives the camera a start position and calls CameraUpdate once. With
// a 200 wide view, a border of 40 and the target at x 300, the right border wants 300 + 40 = 340
// inside the view, so the view moves to 340 - 200 = 140. On y, 100 + 40 = 140 already fits in a
// height of 150, so y stays 0.
TEST(CameraFollow, TheTargetStaysInsideTheBordersAtTheSpeedsWithinTheRoom)
{
    // The expected values show the order of the rules: the move is worked out first, then limited
    // by the speed, then held in the 800 x 600 room. A target at 790, 590 asks for 630, 480 and
    // gets 600, 450. In the last row the far edge wins over the near one: 800 - 1000 = -200, not
    // 0.
    const struct {
        const char* what;
        int32_t target;
        float px, py;
        // A negative speed means no limit, while 0 stops the view completely. A border of at least
        // half the view leaves no free zone, so the target is centred: 300 - 100 = 200 and 200 -
        // 75 = 125.
        float border, speed;   // both axes
        float width;
        float startX, startY;
        float x, y;            // where the view ends
    } cases[] = {
        {"pushed by the border", 100001, 300, 100, 40, -1, 200, 0, 0, 140, 0},
        {"inside the borders", 100001, 100, 75, 40, -1, 200, 0, 0, 0, 0},
        {"at most the speed", 100001, 300, 100, 40, 5, 200, 0, 0, 5, 0},
        {"speed 0 stays", 100001, 300, 100, 40, 0, 200, 0, 0, 0, 0},
        {"a border of half the view centres", 100001, 300, 200, 100, -1, 200, 0, 0, 200, 125},
        {"never past the room's far edges", 100001, 790, 590, 40, -1, 200, 0, 0, 600, 450},
        {"never left of 0", 100001, 10, 10, 40, -1, 200, 300, 300, 0, 0},
        {"the position is floored", 100001, 300.7f, 100, 40, -1, 200, 0, 0, 140, 0},
        {"a parent object's index", 0, 300, 100, 40, -1, 200, 0, 0, 140, 0},
        {"an object without instances", 2, 300, 100, 40, -1, 200, 0, 0, 0, 0},
        {"a view wider than the room", 100001, 300, 100, 40, -1, 1000, 0, 0, -200, 0},
    };
    // Mismatches are gathered with their row's label, so one run reports every wrong row and not
    // just the first.
    std::vector<std::string> failures;
    bool done = false;
    const auto run = lifetest::Run(kFollowGame, 1, {}, [&](int64_t) {
        if (done) return;
        done = true;
        // ASSERT_NE leaves only this lambda, not the test, so the run goes on to its end after a
        // failure here.
        CInstance* instance = CInstance::ms_ID2Instance.Find(100001);
        ASSERT_NE(instance, nullptr);
        // One camera serves all the rows, so the loop sets again every field that a row may have
        // changed, the view's position included.
        CCamera* camera = CameraManager().CreateCamera();
        for (const auto& c : cases) {
            camera->m_target = c.target;
            camera->m_borderX = camera->m_borderY = c.border;
            camera->m_speedX = camera->m_speedY = c.speed;
            camera->m_viewWidth = c.width;
            camera->m_viewHeight = 150;
            camera->m_viewX = c.startX;
            camera->m_viewY = c.startY;
            instance->SetPosition(c.px, c.py);
            camera->CameraUpdate();
            // Exact comparison works because the expected positions are whole numbers that a float
            // holds exactly.
            if (camera->m_viewX != c.x || camera->m_viewY != c.y)
                failures.push_back(std::string(c.what) + ": " + std::to_string(camera->m_viewX) + ", " +
                                   std::to_string(camera->m_viewY));
        }
        // The matrices follow the view: centred on (140 + 100, 0 + 75).
        camera->m_viewWidth = 200;
        // The last row left a view 1000 wide and moved to -200, so the view is put back to the
        // first row's set-up before the matrices are checked.
        camera->m_target = 100001;
        camera->m_speedX = camera->m_speedY = -1;
        camera->m_viewX = camera->m_viewY = 0;
        instance->SetPosition(300, 100);
        camera->CameraUpdate();
        EXPECT_FLOAT_EQ(camera->GetViewMat().m[12], -240);
        EXPECT_FLOAT_EQ(camera->GetViewMat().m[13], -75);

        // A deactivated target is not followed; nor is any target while an
        // update script is set, even one that cannot run yet.
        camera->m_viewX = 0;
        // The target still stands at 300, 100, where following it would move the view to 140.
        // Staying at 0 therefore shows that the flag stopped it.
        instance->m_InstanceFlags |= INSTANCE_DEACTIVATED;
        camera->CameraUpdate();
        EXPECT_EQ(camera->m_viewX, 0);
        // The flag must be cleared before the script check, or the target would be skipped for the
        // wrong reason.
        instance->m_InstanceFlags &= ~INSTANCE_DEACTIVATED;
        RValue script;
        SetReal(&script, 3);
        camera->SetUpdateScript(script);
        camera->CameraUpdate();
        EXPECT_EQ(camera->m_viewX, 0);
        CameraManager().DestroyCamera(camera->m_id);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Without this check a run whose hook was never called would pass, as the list of failures
    // would be empty.
    ASSERT_TRUE(done);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST(CameraMatrices, ThreeDAndTurnedViews)
{
    static CCameraManager manager;   // lives as long as the program, like the real one
    CCamera* camera = manager.CreateCamera();
    camera->m_viewX = 100;
    camera->m_viewY = 50;
    camera->m_viewWidth = 400;
    camera->m_viewHeight = 300;
    // A projection with element 11 set makes the next build a 3D one.
    qxMatrix perspective;
    // BuildView looks at the projection the camera already holds to choose between 2D and 3D, so
    // this matrix matters only for its element 11; its sizes and depths are replaced by the build.
    qxMatrix::PerspectiveLH(&perspective, 1, 1, 1, 10);
    camera->SetProjMat(perspective);
    camera->BuildView();
    EXPECT_FALSE(camera->Is2D());
    const float* v = camera->GetViewMat().m;
    // The centre is 100 + 400 / 2 = 300 and 50 + 300 / 2 = 200, and the view matrix moves it to
    // the origin, hence the negative signs.
    EXPECT_FLOAT_EQ(v[12], -300);   // centre x
    EXPECT_FLOAT_EQ(v[13], -200);   // centre y
    EXPECT_FLOAT_EQ(v[14], 400);    // the eye stands the view's width away
    const float* p = camera->GetProjMat().m;
    // The projection built is 1 wide and -300 / 400 = -0.75 high, the negative height turning y
    // over. Elements 10 and 14 are those of a left-handed perspective with near 1 and far 32000:
    // far / (far - near) and -near * far / (far - near).
    EXPECT_FLOAT_EQ(p[0], 2);
    EXPECT_FLOAT_EQ(p[5], 2.0f / (-300.0f / 400.0f));
    EXPECT_FLOAT_EQ(p[11], 1);
    EXPECT_FLOAT_EQ(p[10], 32000.0f / 31999.0f);
    EXPECT_FLOAT_EQ(p[14], -32000.0f / 31999.0f);

    // Turned by 90 degrees (2D): a point right of the centre shows above it.
    qxMatrix flat;
    // The identity has 0 in element 11, which takes the camera back to the 2D branch.
    qxMatrix::Identity(&flat);
    camera->SetProjMat(flat);
    camera->m_viewAngle = 90;
    camera->BuildView();
    EXPECT_TRUE(camera->Is2D());
    const float* t = camera->GetViewMat().m;
    const float px = 300 + 10, py = 200;
    // Points are row vectors, so x gathers elements 0, 4 and 12, and y gathers 1, 5 and 13. The
    // point lies 10 to the right of the centre and lands on (0, -10), which is above it because y
    // grows downwards. The tolerance takes up the rounding of the sine and cosine.
    EXPECT_NEAR(px * t[0] + py * t[4] + t[12], 0, 1e-3);
    EXPECT_NEAR(px * t[1] + py * t[5] + t[13], -10, 1e-3);
    manager.Clean();
}

TEST(CameraCache, ARecurringRectangleReusesItsSetUpAndKeepsTheCamerasOwnSettings)
{
    bool done = false;
    const auto run = lifetest::Run(kFollowGame, 1, {}, [&](int64_t) {
        if (done) return;
        done = true;
        CCameraManager& manager = CameraManager();
        CCamera* first = manager.CreateCamera();
        CCamera* second = manager.CreateCamera();
        // These are set before the camera meets a cached rectangle, so a hit that copied the whole
        // cached camera would overwrite them and fail the checks below.
        second->m_target = 7;
        second->m_speedX = 3;
        second->m_borderY = 9;
        UpdateCamera(10, 20, 300, 200, 0, first);
        EXPECT_FLOAT_EQ(first->m_viewWidth, 300);
        // The centre is 10 + 300 / 2 = 160.
        EXPECT_FLOAT_EQ(first->GetViewMat().m[12], -160);
        // Within the epsilon the cached set-up is found.
        const CCamera* cached = FindCachedCamera(10.000001f, 20, 300, 200, 0);
        ASSERT_NE(cached, nullptr);
        EXPECT_FLOAT_EQ(cached->m_viewY, 20);
        // A miss gives null, so a caller has to test the result before using it.
        EXPECT_EQ(FindCachedCamera(11, 20, 300, 200, 0), nullptr);

        UpdateCamera(10, 20, 300, 200, 0, second);
        // The matrices are compared byte for byte, which is stricter than comparing floats within
        // a tolerance.
        EXPECT_EQ(std::memcmp(second->GetViewProjMat().m, first->GetViewProjMat().m, sizeof(float) * 16), 0);
        EXPECT_FLOAT_EQ(second->m_viewX, 10);
        EXPECT_EQ(second->m_target, 7);
        EXPECT_FLOAT_EQ(second->m_speedX, 3);
        EXPECT_FLOAT_EQ(second->m_borderY, 9);
        manager.DestroyCamera(first->m_id);
        manager.DestroyCamera(second->m_id);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(done);
}

TEST(CameraBounds, ARotatedRectanglesBoundsAboutAPoint)
{
    const CameraRect rect{0, 0, 100, 50};
    const CameraRect same = RotateRectAroundOrigin(rect, 50, 25, 0);
    EXPECT_FLOAT_EQ(same.right, 100);
    EXPECT_FLOAT_EQ(same.bottom, 50);
    // A quarter turn swaps the half sizes of 50 and 25 about the point (50, 25): x runs over 50 -
    // 25 to 50 + 25, and y over 25 - 50 to 25 + 50.
    const CameraRect turned = RotateRectAroundOrigin(rect, 50, 25, 90);
    EXPECT_NEAR(turned.left, 25, 1e-4);
    EXPECT_NEAR(turned.top, -25, 1e-4);
    EXPECT_NEAR(turned.right, 75, 1e-4);
    EXPECT_NEAR(turned.bottom, 75, 1e-4);
}

TEST(CameraSave, TheBlockReadsBackTheCamerasItHeld)
{
    CCameraManager& manager = CameraManager();
    manager.Clean();
    // Earlier games may leave the search for free slots starting further on.
    CCamera* a = manager.CreateCamera();
    // Making this camera between the other two and destroying it again tests a slot that is saved
    // as empty. Only its id is kept, as the camera itself is gone before the save.
    const int32_t dropped = manager.CreateCamera()->m_id;
    CCamera* c = manager.CreateCamera();
    const int32_t aId = a->m_id, cId = c->m_id;
    manager.DestroyCamera(dropped);
    a->m_viewX = 12.5f;
    a->m_viewWidth = 320;
    a->m_viewHeight = 240;
    a->m_target = 100004;
    a->m_speedY = -1;
    a->m_borderX = 33;
    a->m_viewAngle = 45;
    a->BuildView();
    // The fields above were written directly, so the flag is raised by hand, after the build, to
    // show that the save carries it too.
    a->m_viewDirty = true;
    RValue script;
    SetReal(&script, 4);
    c->SetEndScript(script);

    // The buffer starts at 64 bytes, less than the two camera records need, so writing the block
    // also depends on its growing.
    IBuffer buffer(64, eBuffer_Format_Grow, 1);
    Camera_Serialize(&buffer);
    // The capacity, a flag a slot, and 448 bytes for each camera; the
    // slots before the first camera's are empty.
    ASSERT_EQ(buffer.Position(), 4u + 4 * uint32_t(manager.Capacity()) + 2 * 448);
    int32_t target;
    // The offset skips the capacity (4 bytes) and the flags of slots 0 to aId (4 each), then goes
    // 424 bytes into the record. For slot 0 that is 4 + 4 + 424 = 432.
    std::memcpy(&target, buffer.Data() + 4 + 4 * (aId + 1) + 424, 4);
    EXPECT_EQ(target, 100004);
    // The matrix is copied out now because loading replaces the manager's cameras, after which the
    // check must not go through the old pointer.
    const std::vector<float> view(a->GetViewProjMat().m, a->GetViewProjMat().m + 16);

    manager.CreateCamera();   // made after the save: gone once it is loaded
    // Writing left the position at the end of the block, so the reader has to start again from 0.
    buffer.Seek(eBuffer_Start, 0);
    SaveReader reader(&buffer);
    std::vector<CameraSaveRecord> cameras;
    // Loading takes two steps: the block is first read into plain records, and only then are
    // cameras made from them.
    ASSERT_TRUE(Camera_ReadBlock(reader, cameras)) << reader.Why();
    Camera_DeSerialize(cameras);

    EXPECT_EQ(manager.GetCamera(dropped), nullptr);
    CCamera* back = manager.GetCamera(aId);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->m_viewX, 12.5f);
    EXPECT_FLOAT_EQ(back->m_viewHeight, 240);
    EXPECT_EQ(back->m_target, 100004);
    EXPECT_FLOAT_EQ(back->m_speedY, -1);
    EXPECT_FLOAT_EQ(back->m_borderX, 33);
    EXPECT_FLOAT_EQ(back->m_viewAngle, 45);
    EXPECT_TRUE(back->IsViewDirty());
    EXPECT_EQ(std::vector<float>(back->GetViewProjMat().m, back->GetViewProjMat().m + 16), view);
    ASSERT_NE(manager.GetCamera(cId), nullptr);
    // The end script was set to 4 and the begin script never was, so the pair shows that scripts
    // return to their own fields and that an unset one stays -1.
    EXPECT_EQ(INT32_RValue(&manager.GetCamera(cId)->m_endScript), 4);
    EXPECT_EQ(INT32_RValue(&manager.GetCamera(cId)->m_beginScript), -1);
    manager.Clean();
}

} // namespace
