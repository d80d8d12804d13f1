// Views and cameras in the room drawing: a layer laid out in view space
// gives its view's camera back whole after it is drawn.
#include <gtest/gtest.h>

#include "core/RunGlobals.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Layer.h"
#include "room/Room.h"

namespace {

TEST(RoomDrawViews, ViewSpaceLayerKeepsTheCameraSizeFraction)
{
    const char* game = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 64 48
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  layer "Hud" { id 1; depth 0; assets }
} }
)";
    int frames = 0;
    float width = 0, height = 0;
    int layerType = 0;
    solvane::harness::RunOptions options;
    options.frames = 6;
    options.afterTick = [&](int64_t) {
        if (!RoomLink_HasRoom() || !g_RunningRoom || !g_RunningRoom->m_views[0]) return;
        CCamera* camera = CameraManager().GetCamera(g_RunningRoom->m_views[0]->m_cameraId);
        if (!camera) return;
        if (frames++ == 0) {
            // The layer becomes a view-space layer and the camera takes a
            // fractional size.
            layerType = g_RunningRoom->m_layers.m_pFirst->m_type;
            g_RunningRoom->m_layers.m_pFirst->m_type = kLayerTypeUIView;
            camera->m_viewWidth = 31.5f;
            camera->m_viewHeight = 47.25f;
            camera->BuildView();
            return;
        }
        width = camera->m_viewWidth, height = camera->m_viewHeight;
        // Drawn once as a view-space layer is enough; a real UI layer would
        // have its UI structure, which this one lacks, so it must not be held
        // across the game's end as UI layers are.
        g_RunningRoom->m_layers.m_pFirst->m_type = layerType;
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(frames, 3) << run.log;
    EXPECT_EQ(width, 31.5f);
    EXPECT_EQ(height, 47.25f);
}

} // namespace
