// A camera's begin, end and update scripts given as methods bound to new
// structs that nothing else holds: the camera keeps them through forced
// whole collections while it calls them every frame, a copy of the camera
// keeps its own once the original is gone, and destroying the camera lets
// them go.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/RunGlobals.h"
#include "core/WeakRef.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "runner/LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::SayPlain;

// A method of script `script` bound to a new struct, set as the camera
// script `setter` of view 0's camera.
std::string SetMethod(const char* setter, int script)
{
    return "push.i " + std::to_string(100000 + script) + "; conv.i.v; call \"@@NewObject@@\", 0; call method, 2\n" +
           "pushi 0; push.v builtin.view_camera[]\ncall " + setter + ", 2; popnull.v\n";
}

std::string Game()
{
    const std::string step =
        std::string(lifetest::kCountUp) +
        lifetest::WhenCount(1,
                            SetMethod("camera_set_update_script", 0) + SetMethod("camera_set_begin_script", 1) +
                                SetMethod("camera_set_end_script", 2),
                            "set") +
        lifetest::WhenCount(8, "pushi 0; push.v builtin.view_camera[]\ncall camera_destroy, 1; popnull.v\n", "gone");
    return "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
           Entry("qbl_Script_on_update", SayPlain("update")) + Entry("qbl_Script_on_begin", SayPlain("begin")) +
           Entry("qbl_Script_on_end", SayPlain("end")) + Entry("zero", "push.d 0; pop.v.d self.count\n") +
           Entry("ctl_step", step) + R"(}
scripts {
  script "on_update" code "qbl_Script_on_update"
  script "on_begin" code "qbl_Script_on_begin"
  script "on_end" code "qbl_Script_on_end"
}
objects { object "ctl" { event create 0 "zero"; event step 0 "ctl_step" } }
rooms { room "only" {
  size 160 120
  flags views
  view { visible on; view 0 0 160 120; port 0 0 160 120 }
  instance { object 0; id 100001 }; creation_order 100001
  layer "Things" { id 1; depth 0; instances 100001 }
} }
)";
}

int32_t ViewCameraId() { return g_RunningRoom ? g_RunningRoom->m_views[0]->m_cameraId : -1; }

TEST(CameraScriptsGame, MethodsOnlyTheCameraHoldsLiveAsLongAsTheCamera)
{
    constexpr int kFrames = 11;
    // Ticks (from 1) that start with a whole collection of generation 3:
    // while the view's own camera holds the methods, while only its copy
    // does, and after the copy was destroyed in tick 8.
    const std::set<int64_t> forced = {2, 3, 4, 5, 6, 7, 9, 10, 11};
    std::vector<CWeakRef*> watched;
    int aliveWithCamera = -1, aliveWithCopy = -1, aliveAfterDestroy = -1;
    int32_t originalId = -1, copyId = -1;
    std::string copiedScripts;
    auto alive = [&] {
        int n = 0;
        for (CWeakRef* ref : watched) n += ref->m_pTarget ? 1 : 0;
        return n;
    };

    solvane::harness::RunOptions options;
    options.frames = kFrames;
    options.runnerArgs = {};  // not headless: the collector runs
    options.beforeTick = [&](int64_t frame, HeadlessHost&) {
        DebugConsoleOutput("> frame %d\n", int(frame + 1));
        fDoGC = true;
        if (forced.count(frame + 1)) {
            fForceSingleGC = true;
            GenToCollect = 3;
        }
    };
    options.afterTick = [&](int64_t tick) {  // the ticks run so far
        if (tick == 1) {
            CCamera* camera = CameraManager().GetCamera(ViewCameraId());
            if (!camera) return;
            originalId = camera->m_id;
            for (RValue* script : {&camera->m_updateScript, &camera->m_beginScript, &camera->m_endScript}) {
                if (script->Kind() != VALUE_OBJECT) continue;
                auto* ref = new CWeakRef();
                ref->SetReference(script->pObj);
                script->pObj->AddWeakReference(ref);
                AddGlobalObject(ref);
                watched.push_back(ref);
            }
        } else if (tick == 4) {
            aliveWithCamera = alive();
            // As a copied room's view does: the view takes a copy of its
            // camera, and the original goes.
            CCameraManager& cameras = CameraManager();
            CCamera* copy = cameras.CloneCamera(originalId);
            if (!copy) return;
            copyId = copy->m_id;
            for (const RValue* script : {&copy->m_updateScript, &copy->m_beginScript, &copy->m_endScript})
                copiedScripts += script->Kind() == VALUE_OBJECT ? "m" : "-";
            g_RunningRoom->m_views[0]->m_cameraId = copyId;
            cameras.DestroyCamera(originalId);
        } else if (tick == 7) {
            aliveWithCopy = alive();
        } else if (tick == kFrames) {
            aliveAfterDestroy = alive();
        }
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    ASSERT_EQ(watched.size(), 3u) << "the three scripts hold methods after the first step\n" << run.log;
    EXPECT_EQ(aliveWithCamera, 3) << "kept by the camera through three whole collections";
    EXPECT_NE(copyId, originalId);
    EXPECT_EQ(copiedScripts, "mmm");
    EXPECT_EQ(aliveWithCopy, 3) << "kept by the copy once the original was destroyed";
    EXPECT_EQ(aliveAfterDestroy, 0) << "let go with the destroyed copy";

    // What each frame's scripts printed: all three in every frame while a
    // camera holds them, none once it is destroyed (in tick 8's step).
    std::map<int, std::set<std::string>> printed;
    int tick = 0;
    for (const std::string& line : lifetest::Transcript(run)) {
        if (line.rfind("frame ", 0) == 0)
            tick = std::stoi(line.substr(6));
        else
            printed[tick].insert(line);
    }
    for (int t = 1; t <= kFrames; ++t) {
        const std::set<std::string> expected =
            t < 8 ? std::set<std::string>{"begin", "end", "update"} : std::set<std::string>{};
        EXPECT_EQ(printed[t], expected) << "tick " << t << "\n" << run.log;
    }
}

} // namespace
