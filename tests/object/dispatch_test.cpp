// Event dispatch on instances made directly in a packed game: the event
// found through the object's map (inherited events report their defining
// object), the current event seen by the code and restored afterwards,
// variables written by event code landing in the instance, the dispatch
// filter (pending room change, clean-up, no room, non-instances), the
// broadcast to the room, the nesting limit and the state after errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ObjectGame.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"
#include "vm/VariableTable.h"

namespace {

// base: create and clean-up print, user event 0 recurses through a native
// call, user event 1 fails. child inherits them and has a step that writes x
// and a game variable and prints the current event.
const char* const kGame = R"(
header { version 17 }
code {
  entry "base_create" { asm {
    push.s "create"; conv.s.v; call show_debug_message, 1; popnull.v
    pushbuiltin event_object; call show_debug_message, 1; popnull.v
    push.v self.object_index; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "child_step" { asm {
    push.s "step"; conv.s.v; call show_debug_message, 1; popnull.v
    pushbuiltin event_type; call show_debug_message, 1; popnull.v
    pushbuiltin event_number; call show_debug_message, 1; popnull.v
    push.d 7; pop.v.d self.x
    push.d 3; pop.v.d self.hp
    push.v self.hp; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "cleanup" { asm { push.s "clean up"; conv.s.v; call show_debug_message, 1; popnull.v; exit } }
  entry "recurse" { asm { call test_recurse, 0; popnull.v; exit } }
  entry "fail" { asm { call test_fail, 0; popnull.v; exit } }
}
objects {
  object "base" { event create 0 "base_create"; event cleanup 0 "cleanup"; event other 10 "recurse"; event other 11 "fail" }
  object "child" { parent "base"; event step 0 "child_step" }
}
)";

// Shared between F_TestRecurse and the nesting test, which zeroes it before it starts the
// recursion and reads it once the error has come back.
int g_recursions = 0;

// Dispatches the user event that called it, on the same instance, so it has no end of its own; the
// nesting limit's exception has to unwind it.
void F_TestRecurse(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    // Counted before the dispatch, so the call whose dispatch is refused is in the total as well.
    ++g_recursions;
    Perform_Event_Object(self, other, self->m_ObjectIndex, 7, 10, false);
}

// The error is raised inside a native call made by event code, so it has to pass through both the
// VM and the dispatcher before a test can catch it.
void F_TestFail(RValue&, CInstance*, CInstance*, int, RValue*) { QXError("test failure"); }

// The functions are registered before each run: shut-down empties the table.
solvane::harness::RunResult RunGame(const std::function<void()>& inspect)
{
    Function_Add("test_recurse", F_TestRecurse, 0, false);
    Function_Add("test_fail", F_TestFail, 0, false);
    return objtest::Run(kGame, inspect);
}

// Writes into the same log as the game's show_debug_message output; the "@@ " prefix keeps a mark
// from being mistaken for a line the event code printed.
void Mark(const char* text) { DebugConsoleOutput("@@ %s\n", text); }

// Printed lines between two marks.
std::vector<std::string> Between(const solvane::harness::RunResult& run, const std::string& from, const std::string& to)
{
    std::vector<std::string> out;
    // Both marks are left out of the result. If the closing mark was never printed, everything to
    // the end of the log is returned, so a run cut short shows up as extra lines.
    for (const std::string& line : objtest::LinesFrom(run, "@@ " + from)) {
        if (line == "@@ " + to) break;
        if (line != "@@ " + from) out.push_back(line);
    }
    return out;
}

// Child has no create event of its own, so create must come from base: event_object then prints
// base while self.object_index still prints child. Step is child's own code.
TEST(Dispatch, EventsRunInheritedCodeWithTheCurrentEventAndWriteTheInstance)
{
    struct Seen {
        bool createRan = false, stepRan = false, baseStep = true;
        float x = 0;
        double hp = 0;
        // None of the values expected below is -9, so a number that was never read back fails its
        // check.
        int32_t type = -9, number = -9, object = -9, depth = -9;
    } seen;
    const auto run = RunGame([&] {
        // The dispatcher refuses events when no room is running, so the room comes first; being
        // declared before the instances, it is also destroyed after them.
        objtest::TestRoom room;
        // The second argument is the object index in the order kGame declares them: 0 is base and
        // 1 is child.
        objtest::TestInstance base(100001, 0), child(100002, 1);
        room.Add(base.get());
        room.Add(child.get());
        // Arbitrary values that differ from those of the events below. Finding 5, 6 and 7 again
        // afterwards shows that each dispatch put back what it found rather than clearing it.
        Current_Event_Type = 5;
        Current_Event_Number = 6;
        Current_Object = 7;
        Mark("events");
        seen.createRan = Perform_Event(child.get(), child.get(), 0, 0);
        seen.stepRan = Perform_Event(child.get(), child.get(), 3, 0);
        Mark("base step");
        // The filter lets it through; base has no step, so nothing runs.
        seen.baseStep = Perform_Event(base.get(), base.get(), 3, 0);
        Mark("end");
        seen.x = child->x;
        // A negative slot means the name is unknown, and the read may give null. Either way hp
        // keeps its 0 and the expectation of 3 fails instead of the test crashing.
        const int hp = Code_Variable_Find_Slot_From_Local_Name("hp");
        if (const RValue* cell = hp >= 0 ? child->InternalReadQXVar(hp) : nullptr) seen.hp = cell->val;
        seen.type = Current_Event_Type;
        seen.number = Current_Event_Number;
        seen.object = Current_Object;
        seen.depth = g_EventDepth;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(seen.createRan);
    EXPECT_TRUE(seen.stepRan);
    EXPECT_TRUE(seen.baseStep);
    // Three lines come from create (text, defining object, own object) and four from step: its
    // text, event type 3, event number 0, and hp read back as 3.
    EXPECT_EQ(Between(run, "events", "base step"),
              (std::vector<std::string>{"create", "ref object base", "ref object child", "step", "3", "0", "3"}))
        << run.log;
    EXPECT_EQ(Between(run, "base step", "end"), std::vector<std::string>{});
    EXPECT_EQ(seen.x, 7.0f) << "x written by code lands in the instance field";
    EXPECT_EQ(seen.hp, 3.0) << "a game variable lands in the instance's variables";
    EXPECT_EQ(seen.type, 5);
    EXPECT_EQ(seen.number, 6);
    EXPECT_EQ(seen.object, 7);
    EXPECT_EQ(seen.depth, 0);
}

TEST(Dispatch, TheFilterHoldsEventsBackDuringARoomChangeAndWithoutARoom)
{
    // Flags are added to those of a new instance, and type is the event type with number 0: 0 is
    // create, 3 is step and 12 is clean-up.
    struct Case {
        const char* what;
        int type;
        uint32_t flags;
        bool pendingRoom;
        bool room;
        bool dispatched;
    };
    // During a pending change, create passes for a persistent instance but step does not, while
    // INSTANCE_DOMAIN_1 lets step through. Clean-up ignores the change and depends on
    // INSTANCE_CREATED instead.
    const Case cases[] = {
        {"step, no room change", 3, 0, false, true, true},
        {"step, room change pending", 3, 0, true, true, false},
        {"create, room change pending", 0, 0, true, true, false},
        {"create, persistent instance", 0, INSTANCE_PERSISTENT, true, true, true},
        {"step, persistent instance", 3, INSTANCE_PERSISTENT, true, true, false},
        {"step, on a layer other than a room layer", 3, INSTANCE_DOMAIN_1, true, true, true},
        {"clean-up before the create stage", 12, 0, false, true, false},
        {"clean-up after it", 12, INSTANCE_CREATED, false, true, true},
        {"clean-up during a room change", 12, INSTANCE_CREATED, true, true, true},
        {"no room", 3, 0, false, false, false},
    };
    // Mismatches are gathered by name inside the run and compared after it, so one failure message
    // lists every wrong case.
    std::vector<std::string> failures;
    const auto run = RunGame([&] {
        for (const Case& c : cases) {
            // A new instance for each case keeps the flags of one row from leaking into the next.
            objtest::TestInstance child(100002, 1);
            child->m_InstanceFlags |= c.flags;
            // Room index 0 counts as a pending change; ROOM_NONE is the value that means there is
            // none.
            g_PendingRoom = c.pendingRoom ? 0 : ROOM_NONE;
            // This is the filter's verdict, not proof that code ran: the test above gets true for
            // a step event that base does not have.
            bool dispatched;
            if (c.room) {
                objtest::TestRoom room;
                dispatched = Perform_Event(child.get(), child.get(), c.type, 0);
            } else {
                // The running room is saved and put back, so the missing room is confined to this
                // case.
                CRoom* running = g_RunningRoom;
                Run_Room_Set(nullptr);
                dispatched = Perform_Event(child.get(), child.get(), c.type, 0);
                Run_Room_Set(running);
            }
            g_PendingRoom = ROOM_NONE;
            if (dispatched != c.dispatched) failures.push_back(c.what);
        }
        // Ignoring the room change dispatches whatever the flags.
        objtest::TestRoom room;
        objtest::TestInstance child(100002, 1);
        g_PendingRoom = 0;
        // Same instance, event and pending room as the "step, room change pending" row, which is
        // refused; the last argument alone turns the answer to true.
        if (!Perform_Event_Object(child.get(), child.get(), 1, 3, 0, true)) failures.push_back("ignore room change");
        g_PendingRoom = ROOM_NONE;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// Dead and deactivated instances stay in the room's list, so the broadcast itself has to pass over
// them.
TEST(Dispatch, BroadcastSkipsDeadAndDeactivatedInstancesAndWaitsOutARoomChange)
{
    std::vector<std::string> printed;
    const auto run = RunGame([&] {
        objtest::TestRoom room;
        objtest::TestInstance a(100001, 0), dead(100002, 0), off(100003, 1), b(100004, 1);
        dead->m_InstanceFlags |= INSTANCE_DEAD;
        off->m_InstanceFlags |= INSTANCE_DEACTIVATED;
        for (CInstance* i : {a.get(), dead.get(), off.get(), b.get()}) room.Add(i);
        Mark("all");
        Perform_Event_All(0, 0);
        g_PendingRoom = 0;
        // Adds nothing to the log. Had the pending change been ignored, the six expected lines,
        // three for each of the two live instances, would appear twice.
        Perform_Event_All(0, 0);
        g_PendingRoom = ROOM_NONE;
        Mark("end");
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(Between(run, "all", "end"),
              (std::vector<std::string>{"create", "ref object base", "ref object base", "create", "ref object base", "ref object child"}))
        << run.log;
}

TEST(Dispatch, NestingStopsAtThirtyTwoAndErrorsLeaveNoStateBehind)
{
    struct Seen {
        std::string recursion, failure, nan, nonInstance;
        int recursions = 0;
        int32_t depthAfterRecursion = -1, depthAfterFailure = -1, typeAfter = -1, objectAfter = -1;
        bool linked = true, laterRuns = false;
    } seen;
    // Copies the text, because the exception object is gone once its handler ends.
    auto message = [](const QXQBLException& e) { return std::string(e.what()); };
    const auto run = RunGame([&] {
        objtest::TestRoom room;
        objtest::TestInstance base(100001, 0);
        // Markers that must survive two failed dispatches: the current event has to be restored on
        // the exception path as well as on a normal return.
        Current_Event_Type = 8;
        Current_Object = 1;
        g_recursions = 0;
        try {
            Perform_Event_Object(base.get(), base.get(), 0, 7, 10, false);
        } catch (const QXQBLException& e) {
            seen.recursion = message(e);
        }
        seen.recursions = g_recursions;
        seen.depthAfterRecursion = g_EventDepth;
        try {
            Perform_Event_Object(base.get(), base.get(), 0, 7, 11, false);
        } catch (const QXQBLException& e) {
            seen.failure = message(e);
        }
        seen.depthAfterFailure = g_EventDepth;
        seen.typeAfter = Current_Event_Type;
        seen.objectAfter = Current_Object;
        // An execution record still linked here would point into a call that the exception has
        // already unwound.
        seen.linked = pCurrentExec != nullptr;
        Mark("later");
        // Shows that dispatch still works after both errors; create prints its usual three lines.
        seen.laterRuns = Perform_Event(base.get(), base.get(), 0, 0);
        Mark("end");
        try {
            base->SetImageAngle(std::nanf(""));
        } catch (const QXQBLException& e) {
            seen.nan = message(e);
        }
        try {
            // The global object is passed off as an instance through the cast, so the dispatcher
            // has to recognise its kind and raise an error.
            Perform_Event(reinterpret_cast<CInstance*>(pGlobal), nullptr, 0, 0);
        } catch (const QXQBLException& e) {
            seen.nonInstance = message(e);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_NE(seen.recursion.find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos)
        << seen.recursion;
    // Each dispatch that is let in runs the code once and so counts once. With a limit of 32, the
    // 32nd call asks for a 33rd level and gets the error.
    EXPECT_EQ(seen.recursions, kMaxEventDepth);
    EXPECT_EQ(seen.depthAfterRecursion, 0);
    EXPECT_NE(seen.failure.find("test failure"), std::string::npos) << seen.failure;
    // The report names the event that failed: type 7 with number 11 is user event 1, since user
    // events start at number 10.
    EXPECT_NE(seen.failure.find("Other Event: User Defined 1"), std::string::npos) << seen.failure;
    EXPECT_EQ(seen.depthAfterFailure, 0);
    EXPECT_EQ(seen.typeAfter, 8);
    EXPECT_EQ(seen.objectAfter, 1);
    EXPECT_FALSE(seen.linked);
    EXPECT_TRUE(seen.laterRuns);
    EXPECT_EQ(Between(run, "later", "end").size(), 3u) << run.log;
    EXPECT_NE(seen.nan.find("Attempting to set image angle to NaN"), std::string::npos) << seen.nan;
    EXPECT_NE(seen.nonInstance.find("Attempt to dispatch event on non-instance object"), std::string::npos)
        << seen.nonInstance;
}

} // namespace
