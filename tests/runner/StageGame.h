// Games for the stage tests: every event of interest calls test_trace, which
// records "id:type/number" of the instance and event it runs in. The stages
// are called directly from inside the running game, on instances made in a
// room of the test's own (see tests/object/ObjectGame.h).
#pragma once

#include <string>
#include <vector>

#include "../object/ObjectGame.h"
#include "core/FrameState.h"
#include "core/RValue.h"
#include "object/EventDispatch.h"
#include "object/ObjectLists.h"
#include "vm/FunctionTable.h"

namespace stagetest {

inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

inline void F_TestTrace(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    Trace().push_back(std::to_string(self ? self->m_ID : -1) + ":" + std::to_string(Current_Event_Type) + "/" +
                      std::to_string(Current_Event_Number));
}

// The trace since the last call, which empties it.
inline std::vector<std::string> TakeTrace()
{
    std::vector<std::string> taken;
    taken.swap(Trace());
    return taken;
}


// Runs a game of the trace code and the given objects directive; inspect
// runs inside the game with the event lists built and no room change pending. The function table is
// emptied at shut-down, so test functions are added before every run.
// extraCode: further code entries beside "trace", which calls test_trace.
inline solvane::harness::RunResult Run(const std::string& objects, const std::function<void()>& inspect,
                                       const std::string& extraCode = "")
{
    Function_Add("test_trace", F_TestTrace, 0, false);
    Trace().clear();
    const std::string code =
        "code { entry \"trace\" { asm { call test_trace, 0; popnull.v; exit } }\n" + extraCode + "\n}\n";
    return objtest::Run("header { version 17 }\n" + code + objects, [&] {
        Create_Object_Lists();
        // A game without rooms may have a room change pending, which holds
        // events back; the stages are tested as in a room that stays.
        const int pending = g_PendingRoom;
        g_PendingRoom = ROOM_NONE;
        inspect();
        g_PendingRoom = pending;
    });
}

} // namespace stagetest
