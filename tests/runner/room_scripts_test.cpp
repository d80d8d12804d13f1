// Camera and layer scripts in a packed game: they run in a hidden instance
// (id 0) that the room start makes and the room end drops. A view's camera
// runs its update script once a frame, its begin and end scripts around the
// view; a layer's begin and end scripts run around its elements and, once
// set, around every draw event pass over the layer.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayValue;

// Scripts 0-4: camera begin, end and update (printing the view), layer
// begin and end (printing the event number). The instance prints "draw".
const std::string kGame = "header { version 17; room_order 0 1 }\ncode {\n" +
                          Entry("qbl_Script_cb", SayValue("camera begin view ", "pushbuiltin view_current")) +
                          Entry("qbl_Script_ce", SayValue("camera end view ", "pushbuiltin view_current")) +
                          Entry("qbl_Script_cu", Say("camera update")) +
                          Entry("qbl_Script_lb", SayValue("layer begin ", "pushbuiltin event_number")) +
                          Entry("qbl_Script_le", SayValue("layer end ", "pushbuiltin event_number")) +
                          Entry("draw", Say("draw")) + R"(}
scripts {
  script "cb" code "qbl_Script_cb"; script "ce" code "qbl_Script_ce"; script "cu" code "qbl_Script_cu"
  script "lb" code "qbl_Script_lb"; script "le" code "qbl_Script_le"
}
objects { object "o" { event draw 0 "draw" } }
rooms {
  room "rm" { size 64 48
    flags views
    view { visible on; view 0 0 64 48; port 0 0 64 48 }
    instance { at 4 4; object 0; id 100001 }
    creation_order 100001
    layer "L" { id 1; depth 0; instances 100001 }
  }
  room "next" { size 64 48 }
}
)";

RValue Number(double v)
{
    RValue r;
    SetReal(&r, v);
    return r;
}

// The lines of frame `n`.
Lines Frame(const Lines& all, int n)
{
    Lines out;
    bool inside = false;
    for (const std::string& line : all) {
        if (line.rfind("frame ", 0) == 0) {
            inside = line == "frame " + std::to_string(n);
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

TEST(RoomScripts, CameraAndLayerScriptsRunInTheHiddenInstance)
{
    bool set = false, madeAtStart = false;
    const auto run = lifetest::Run(kGame, 3, {}, [&](int64_t) {
        CRoom* room = g_RunningRoom;
        if (set || !room) return;
        set = true;
        madeAtStart = CameraManager().m_scriptInstance != nullptr;
        CCamera* camera = CameraManager().GetCamera(room->m_views[0]->m_cameraId);
        ASSERT_NE(camera, nullptr);
        camera->SetBeginScript(Number(0));
        camera->SetEndScript(Number(1));
        camera->SetUpdateScript(Number(2));
        CLayer* layer = CLayerManager::GetLayerFromID(room, 1);
        ASSERT_NE(layer, nullptr);
        SetLayerBeginScript(layer, Number(3));
        SetLayerEndScript(layer, Number(4));
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(madeAtStart) << "no camera script instance after the room start";
    auto around = [](int event, Lines inner = {}) {
        Lines out = {"0 layer begin " + std::to_string(event)};
        out.insert(out.end(), inner.begin(), inner.end());
        out.push_back("0 layer end " + std::to_string(event));
        return out;
    };
    Lines expected;
    for (const Lines& part : {around(76),                                   // pre-draw
                              Lines{"0 camera update", "0 camera begin view 0"},
                              around(72),                                   // draw begin
                              around(0, {"100001 draw"}),                   // the layer's elements
                              around(73),                                   // draw end
                              Lines{"0 camera end view 0"},
                              around(77), around(74), around(64), around(75)})   // post-draw, GUI
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Frame(lifetest::Transcript(run), 2), expected) << run.log;
}

} // namespace
