// Instances on layers in whole games: depth changes moving instances
// between dynamic layers (made, reused, moved whole, merged, removed when
// empty, in depth order), and the layers a room keeps when it restarts or
// is left and entered again as a persistent room.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "runner/LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::SayValue;
using lifetest::WhenCount;

// The running room's layers in order: "name#id" for a layer of the game
// data, "d<depth>" for a dynamic one, then the instances placed on it. An
// instance whose layer id or flags disagree with its element is marked "!".
std::string Layers()
{
    std::string out;
    if (!g_RunningRoom) return "no room";
    for (CLayer* l = g_RunningRoom->m_layers.m_pFirst; l; l = l->m_next) {
        if (!out.empty()) out += ' ';
        out += l->m_dynamic ? "d" + std::to_string(l->m_depth)
                            : std::string(l->m_name ? l->m_name : "?") + "#" + std::to_string(l->m_id);
        std::string ids;
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_next) {
            if (e->m_type != kElementInstance) continue;
            const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            ids += ids.empty() ? "" : ",";
            ids += instance ? std::to_string(instance->m_ID) : "unbound";
            if (instance && (instance->m_LayerID != l->m_id || !(instance->m_InstanceFlags & INSTANCE_ON_LAYER)))
                ids += "!";
        }
        if (!ids.empty()) out += "[" + ids + "]";
    }
    return out;
}

std::string SetDepth(const char* depth) { return std::string("push.d ") + depth + "; pop.v.d self.depth\n"; }

// Instances 100001 (object a) and 100002 (object b), both of object depth
// 10, in a room without layers. Each step, a reports its depth and then
// changes it as its count says; b changes its own once.
TEST(InstancesOnLayersGame, DepthChangesMoveInstancesBetweenDynamicLayers)
{
    const char* aDepths[] = {"25", "30.5", "60", "10", nullptr, "15", "14.5"};
    std::string aStep = std::string(lifetest::kCountUp) + SayValue("depth ", "push.v self.depth");
    for (int n = 0; n < 7; ++n)
        if (aDepths[n]) aStep += WhenCount(n + 1, SetDepth(aDepths[n]), "a" + std::to_string(n));
    const std::string bStep = std::string(lifetest::kCountUp) + WhenCount(5, SetDepth("15"), "b5");
    const std::string game = "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
                             Entry("zero", "push.d 0; pop.v.d self.count\n") + Entry("a_step", aStep) +
                             Entry("b_step", bStep) + R"(}
objects {
  object "a" { depth 10; event create 0 "zero"; event step 0 "a_step" }
  object "b" { depth 10; event create 0 "zero"; event step 0 "b_step" }
}
rooms { room "only" {
  instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002
} }
)";
    std::vector<std::string> layers;
    std::vector<int32_t> ids;   // the id of the layer holding 100001
    const auto run = lifetest::Run(game, 7, {}, [&](int64_t) {
        layers.push_back(Layers());
        ids.push_back(CLayerManager::GetLayerIDForInstance(g_RunningRoom, 100001));
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(layers, (std::vector<std::string>{
                          "d10[100002] d25[100001]",   // 25: the shared layer stays, a new one is made
                          "d10[100002] d30[100001]",   // 30.5: alone and near, its layer moves along
                          "d10[100002] d60[100001]",   // 60: too far, re-placed; the emptied layer goes
                          "d10[100001,100002]",        // 10: joins the layer already there, in front
                          "d10[100001] d15[100002]",   // b to 15: shared, so b is re-placed
                          "d15[100001,100002]",        // a to 15: alone, its layer merges into b's
                          "d14[100001] d15[100002]",   // 14.5: shared again, a new layer of depth 14
                      }));
    // Moved whole: the same layer; re-placed: another.
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_NE(ids[2], ids[1]);
    EXPECT_NE(ids[6], ids[5]);
    // A moved layer keeps the depth as written; placing an instance gives
    // it its layer's depth.
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"frame 1", "100001 depth 10", "frame 2", "100001 depth 25", "frame 3", "100001 depth 30.50",
                     "frame 4", "100001 depth 60", "frame 5", "100001 depth 10", "frame 6", "100001 depth 10",
                     "frame 7", "100001 depth 15"}))
        << run.log;
}

// Room "first" (persistent or not) with layers Back (id 1) and Things (id
// 2, listing 100001 and 100099, which no instance has), an instance 100002
// that no layer lists (object depth 50) and a view following object 0; a
// persistent controller (object 2) changes rooms by its count, from its
// second step on.
std::string RoomsGame(bool persistent, const std::string& commands)
{
    return "header { version 17; room_order 0 1; max_instance_id 100100 }\ncode {\n" +
           Entry("zero", "push.d 0; pop.v.d self.count\n") +
           Entry("ctl_step", std::string(lifetest::kCountUp) + commands) + R"(}
objects {
  object "thing" { depth 100 }
  object "loose" { depth 50 }
  object "ctl" { depth -50; persistent on; event create 0 "zero"; event step 0 "ctl_step" }
}
rooms {
  room "first" { persistent )" +
           (persistent ? "on" : "off") + R"(; flags views
    view { visible on; view 0 0 320 240; object 0 }
    instance { object 0; id 100001 }; instance { object 1; id 100002 }; instance { object 2; id 100003 }
    creation_order 100001 100002 100003
    layer "Back" { id 1; depth 300 }
    layer "Things" { id 2; depth 100; instances 100001 100099 }
  }
  room "second" { layer "Other" { id 3; depth 0 } }
}
)";
}

std::string Goto(int room) { return "pushi " + std::to_string(room) + "; conv.i.v; call room_goto, 1; popnull.v\n"; }

struct RoomState {
    std::string layers;
    std::vector<int32_t> elementIds;   // of Things, in order
    int32_t looseLayer = -1;           // the dynamic layer of 100002
    int32_t camera = -1;               // view 0's camera
    const CCamera* cameraRecord = nullptr;
};

RoomState Capture()
{
    RoomState s;
    s.layers = Layers();
    if (CLayer* things = CLayerManager::GetLayerFromID(g_RunningRoom, 2))
        for (CLayerElementBase* e = things->m_elements.m_pFirst; e; e = e->m_next) s.elementIds.push_back(e->m_id);
    s.looseLayer = CLayerManager::GetLayerIDForInstance(g_RunningRoom, 100002);
    s.camera = g_RunningRoom->m_views[0]->m_cameraId;
    s.cameraRecord = CameraManager().GetCamera(s.camera);
    return s;
}

TEST(InstancesOnLayersGame, ARestartedRoomRebuildsItsLayersWithTheTemplatesIds)
{
    std::vector<RoomState> states;
    const auto run = lifetest::Run(RoomsGame(false, WhenCount(2, "call room_restart, 0; popnull.v\n", "r")), 2, {},
                                   [&](int64_t) { states.push_back(Capture()); });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(states.size(), 2u);
    // The listed instance stands on its layer, the unlisted ones on dynamic
    // layers of their depths; the element of an instance that does not
    // exist is gone.
    EXPECT_EQ(states[0].layers, "d-50[100003] d50[100002] Things#2[100001] Back#1");
    EXPECT_EQ(states[0].elementIds.size(), 1u);
    EXPECT_EQ(states[1].layers, states[0].layers);
    EXPECT_EQ(states[1].elementIds, states[0].elementIds);
}

TEST(InstancesOnLayersGame, APersistentRoomKeepsItsLayersAndViewCameras)
{
    std::vector<RoomState> states;
    // A room change asked for in a step happens at the end of that frame.
    const std::string commands = WhenCount(2, Goto(1), "g1") + WhenCount(3, Goto(0), "g0");
    const auto run = lifetest::Run(RoomsGame(true, commands), 3, {}, [&](int64_t) { states.push_back(Capture()); });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1].layers, "d-50[100003] Other#3");
    EXPECT_EQ(states[2].layers, states[0].layers);
    EXPECT_EQ(states[2].elementIds, states[0].elementIds);
    // The same dynamic layer, made at the first visit, and the same camera.
    EXPECT_EQ(states[2].looseLayer, states[0].looseLayer);
    EXPECT_EQ(states[2].camera, states[0].camera);
    ASSERT_NE(states[2].cameraRecord, nullptr);
    EXPECT_EQ(states[2].cameraRecord, states[0].cameraRecord);
    EXPECT_EQ(states[2].cameraRecord->m_target, 0);
    EXPECT_FLOAT_EQ(states[2].cameraRecord->m_viewWidth, 320);
}

} // namespace
