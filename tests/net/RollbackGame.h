// A small game for the rollback state tests: managed and unmanaged objects
// with instances in one room, and an animation curve, run on the headless
// host with the test's work done inside the running game.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "room/Room.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"

namespace rbtest {

// Objects: 0 "mgr" (managed), 1 "plain", 2 "other_mgr" (managed).
// Instances: 100001 and 100002 of mgr, 100003 of plain, 100004 of other_mgr.
inline const char* kStateGame = R"(
header { version 17; room_order 0 }
animcurves {
  curve "ac_move" {
    channel "x" { type bezier; iterations 8; point 0 1; point 1 0 -0.25 0 0 0 }
    channel none { point 0 0; point 1 1 }
  }
}
objects {
  object "mgr" { managed on }
  object "plain" { }
  object "other_mgr" { managed on }
}
rooms {
  room "rm" {
    size 320 240
    instance { at 10 20; object 0; id 100001 }
    instance { at 30 40; object 0; id 100002 }
    instance { at 50 60; object 1; id 100003 }
    instance { at 70 80; object 2; id 100004 }
    creation_order 100001 100002 100003 100004
    layer "Instances" { id 1; depth 0; instances 100001 100002 100003 100004 }
  }
}
)";

// Runs the game one frame and calls body once inside it.
inline solvane::harness::RunResult RunInside(const std::function<void()>& body, const char* game = kStateGame)
{
    solvane::harness::RunOptions options;
    options.frames = 4;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done || !g_RunningRoom || !g_RunningRoom->m_active.m_pFirst) return;
        done = true;
        body();
    };
    solvane::harness::RunResult result = solvane::harness::RunDescription(game, options);
    if (!done) ADD_FAILURE() << "the game did not run:\n" << result.log;
    return result;
}

inline CInstance* Inst(int id) { return CInstance::ms_ID2Instance.Find(id); }

// The message of the script error that f raises, or "" when none.
inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const QXQBLException& e) {
        return e.what();
    }
    return "";
}

} // namespace rbtest
