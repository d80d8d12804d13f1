// Leaving a room releases the run-time data of its ordinary layers' elements
// and drops the layer script instance; a kept (persistent) room binds its
// elements again when it is entered again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LifeGame.h"
#include "core/RValue.h"
#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "room/CameraManager.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RunningRooms.h"

namespace {

using lifetest::Entry;

// Room 0 holds an instance that goes to room 1 at its second step; room
// 1's instance goes back at its first. Room 0 is persistent or not.
std::string Game(bool persistent)
{
    return std::string("header { version 17; room_order 0 1 }\ncode {\n") +
           Entry("qbl_Script_noop", "") + Entry("start", "push.d 0; pop.v.d self.count\n") +
           Entry("next", std::string(lifetest::kCountUp) +
                             lifetest::WhenCount(2, "call room_goto_next, 0; popnull.v\n", "leave")) +
           Entry("back", "push.d 0; conv.d.v; call room_goto, 1; popnull.v\n") +
           "}\nscripts { script \"noop\" code \"qbl_Script_noop\" }\n"
           "objects { object \"walker\" { event create 0 \"start\"; event step 0 \"next\" }; object \"returner\" { event step 0 \"back\" } }\n"
           "rooms {\n  room \"first\" { size 64 48; persistent " +
           (persistent ? "on" : "off") +
           "\n    instance { at 4 4; object 0; id 100001 }; creation_order 100001\n"
           "    layer \"Main\" { id 1; depth 0; instances 100001 }\n"
           "    layer \"Assets\" { id 2; depth 10; sprite { name \"s\"; sprite -1; at 1 1 }; "
           "tile { sprite -1; source 0 0 4 4; at 2 2 } }\n  }\n"
           "  room \"second\" { size 64 48; instance { at 4 4; object 1; id 100002 }; creation_order 100002 }\n}\n";
}

// Whether every element of room 0's copy is built, and the instance bound.
struct Seen {
    int room = -1;
    bool copy = false, built = false, unbuilt = false, bound = false;
    bool layerScriptInstance = false, cameraScriptInstance = false;
};

Seen Look()
{
    Seen s;
    s.room = g_CurrentRoomIndex;
    s.layerScriptInstance = CLayerManager::m_pScriptInstance != nullptr;
    s.cameraScriptInstance = CameraManager().m_scriptInstance != nullptr;
    CRoom* copy = RunningRoomCopy(0);
    if (!copy) return s;
    s.copy = true;
    s.built = s.unbuilt = true;
    for (CLayer* layer = copy->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
            (e->m_runtimeDataInitialised ? s.unbuilt : s.built) = false;
            if (auto* element = ElementAs<CLayerInstanceElement>(e))
                s.bound = element->m_pInstance && element->m_pInstance->m_ID == 100001;
        }
    return s;
}

TEST(RoomEndCleanup, LeavingARoomReleasesItsElementsRunTimeData)
{
    for (bool persistent : {true, false}) {
        SCOPED_TRACE(persistent ? "persistent" : "not persistent");
        std::vector<Seen> seen;
        const auto run = lifetest::Run(Game(persistent), 3, {}, [&](int64_t) {
            // A layer script that can run makes the layer script instance.
            if (seen.empty() && g_RunningRoom) {
                RValue script;
                SetReal(&script, 0);
                SetLayerBeginScript(CLayerManager::GetLayerFromID(g_RunningRoom, 1), script);
            }
            seen.push_back(Look());
        });
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        ASSERT_EQ(seen.size(), 3u) << run.log;
        // Frame 1 in room 0, frame 2 ends in room 1, frame 3 back in room 0.
        EXPECT_EQ(seen[0].room, 0);
        EXPECT_TRUE(seen[0].layerScriptInstance);
        EXPECT_EQ(seen[1].room, 1);
        EXPECT_FALSE(seen[1].layerScriptInstance) << "the layer script instance outlived its room";
        EXPECT_TRUE(seen[1].cameraScriptInstance) << "the next room made no camera script instance";
        EXPECT_EQ(seen[1].copy, persistent);
        if (persistent) {
            EXPECT_TRUE(seen[1].unbuilt) << "a kept room's elements kept their run-time data";
            EXPECT_FALSE(seen[1].bound);
        }
        // Entered again, the room's elements are built and its instance bound.
        EXPECT_EQ(seen[2].room, 0);
        EXPECT_TRUE(seen[2].copy && seen[2].built && seen[2].bound);
    }
}

} // namespace
