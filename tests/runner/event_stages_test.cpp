// The event stages of a step on instances of a packed game: alarms, step
// kinds and the created-this-pass rule, outside room and boundary events,
// view events with and without a camera, animation end, motion, the
// timeline moment ranges, asynchronous events and queued methods.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "StageGame.h"
#include "core/ObjectBase.h"
#include "object/InstanceDeferred.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "runner/EventStages.h"
#include "sequence/SequenceModule.h"

namespace {

using Lines = std::vector<std::string>;

// Instances of object 1 made by test_spawn; deleted before the game ends.
std::vector<std::unique_ptr<CInstance>> g_spawned;
// The step-kinds test sets this back to 200001 before its first pass, so its expected traces can
// name the children by id.
int32_t g_nextSpawnId = 200001;

// Called from the spawner's events, so the new instance appears in the middle of a pass. g_spawned
// owns it, which keeps it alive from one HandleStep call to the next.
void F_TestSpawn(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    g_spawned.emplace_back(new CInstance(0, 0, g_nextSpawnId++, 1, true));
}

// Begin step makes 200001 and traces nothing. Step makes 200002 and traces 200001, which existed
// before that pass. End step spawns nothing and traces both. The dead 100002 and the deactivated
// 100003 belong to the child object, which has code for the three step kinds, so their absence
// from the traces shows that the flags are honoured.
TEST(EventStages, StepKindsRunInTheirStagesAndSkipInstancesCreatedDuringThePass)
{
    // The spawner is walked before the child's object, so a child made by
    // its event is already on the child object's list when that is walked.
    const char* objects = R"(objects {
      object "spawner" { event step 1 "spawn"; event step 0 "spawn" }
      object "child" { event step 1 "trace"; event step 0 "trace"; event step 2 "trace" }
    })";
    Function_Add("test_spawn", F_TestSpawn, 0, false);
    Lines begin, step, end;
    const auto run = stagetest::Run(
        objects,
        [&] {
            objtest::TestRoom room;
            objtest::TestInstance spawner(100001, 0), dead(100002, 1), off(100003, 1);
            dead->m_InstanceFlags |= INSTANCE_DEAD;
            off->m_InstanceFlags |= INSTANCE_DEACTIVATED;
            g_nextSpawnId = 200001;
            // The argument is the step subtype as written in the object text: 1 is begin step, 0
            // is step, 2 is end step. The trace is taken after each call, so its lines belong to
            // that one pass.
            HandleStep(1);
            begin = stagetest::TakeTrace();
            HandleStep(0);
            step = stagetest::TakeTrace();
            HandleStep(2);
            end = stagetest::TakeTrace();
            // g_spawned is a global, so without this the children would outlive the room declared
            // above.
            g_spawned.clear();
        },
        R"(entry "spawn" { asm { call test_spawn, 0; popnull.v; exit } })");
    // Checked first because a run that failed early leaves the vectors empty, and an empty begin
    // would pass the next check.
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(begin, Lines{}) << "the child made by begin step is not in its pass";
    EXPECT_EQ(step, (Lines{"200001:3/0"})) << "a later pass reaches it; the child made by step is skipped";
    EXPECT_EQ(end, (Lines{"200001:3/2", "200002:3/2"}));
}

// Records "id:object" of the instance and the object whose event runs.
void F_TraceObject(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    // An id of -1 stands for a call without an instance. Current_Object is read while the event
    // runs, so it gives the object whose code was picked, which can differ from the list the
    // instance was found on.
    stagetest::Trace().push_back(std::to_string(self ? self->m_ID : -1) + ":" + std::to_string(Current_Object));
}

// 100001 runs the event of object 0. 100002 is still on that object's list but runs the event of
// object 1. 100003 now belongs to an object without a step event and leaves no line. 100004 was
// object 1 from the start, so it shows that the new object's own list is walked as well.
TEST(EventStages, StepEventsFollowAnObjectChangeBeforeTheListsDo)
{
    // Changed instances stay on their old object's list until relinked; the
    // step event they get there is their new object's, or none.
    const char* objects = R"(objects {
      object "old" { event step 0 "trace_object" }
      object "new" { event step 0 "trace_object" }
      object "bare" { }
    })";
    Function_Add("test_trace_object", F_TraceObject, 0, false);
    Lines step;
    const auto run = stagetest::Run(
        objects,
        [&] {
            objtest::TestRoom room;
            objtest::TestInstance kept(100001, 0), toNew(100002, 0), toBare(100003, 0), born(100004, 1);
            toNew->ChangeObjectIndex(1);
            toBare->ChangeObjectIndex(2);
            HandleStep(0);
            step = stagetest::TakeTrace();
            // Relinking waits until after HandleStep, since the test needs the lists stale during
            // the pass. It must also happen before the lambda ends: the array is global, while the
            // instances it refers to are locals here.
            for (int i = 0; i < g_InstanceChangeArray.Count(); ++i) g_InstanceChangeArray.At(i)->RelinkObjectTypes();
            g_InstanceChangeArray.Clear();
        },
        R"(entry "trace_object" { asm { call test_trace_object, 0; popnull.v; exit } })");
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(step, (Lines{"100001:0", "100002:1", "100004:1"}));
}

// A stage takes one off a running alarm and fires it when that gives 0. Alarm 0 at 1 therefore
// fires in the first stage, and alarm 11 at 2 goes to 1, then fires in the second. The third stage
// shows that a fired alarm does not fire again.
TEST(EventStages, AlarmsCountDownAndFireOnReachingZero)
{
    const char* objects =
        R"(objects { object "alarmed" { event alarm 0 "trace"; event alarm 11 "trace"; event alarm 5 none } })";
    Lines first, second, third;
    // One row per instance, in the order of the array below. Column 0 holds alarm 0; column 1
    // holds alarm 11, except in row 2, where it holds alarm 5.
    int32_t after[5][2] = {};
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        objtest::TestInstance one(1, 0), zero(2, 0), eleven(3, 0), stopped(4, 0), dead(5, 0);
        one->SetTimer(0, 1);
        zero->SetTimer(0, 0);
        eleven->SetTimer(11, 2);
        eleven->SetTimer(5, 1);  // an alarm without code still counts down
        dead->SetTimer(0, 1);
        dead->m_InstanceFlags |= INSTANCE_DEAD;
        HandleAlarm();
        first = stagetest::TakeTrace();
        HandleAlarm();
        second = stagetest::TakeTrace();
        HandleAlarm();
        third = stagetest::TakeTrace();
        const objtest::TestInstance* all[] = {&one, &zero, &eleven, &stopped, &dead};
        // The timers are copied out here because the instances end with the lambda, before the
        // checks run.
        for (int i = 0; i < 5; ++i) {
            after[i][0] = (*all[i])->GetTimer(0);
            after[i][1] = (*all[i])->GetTimer(i == 2 ? 5 : 11);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(first, (Lines{"1:2/0"})) << "1 fires next stage; 0 never fires";
    EXPECT_EQ(second, (Lines{"3:2/11"}));
    EXPECT_EQ(third, Lines{});
    EXPECT_EQ(after[0][0], -1) << "a fired alarm runs out";
    EXPECT_EQ(after[1][0], -1) << "an alarm set to 0 becomes -1 without firing";
    EXPECT_EQ(after[2][1], -1) << "alarm 5 without code counted down too";
    EXPECT_EQ(after[3][0], -1);
    EXPECT_EQ(after[4][0], 1) << "a dead instance's alarm is left alone";
}

// The rows are one journey of a single instance starting at 50, 50, so their order matters. Row 0
// leaves the room and gets both events; rows 1 and 2 stay outside and get just 7/1. Row 3 comes
// back in, which arms 7/0 again, so row 4 gets both once more at y 101.
TEST(EventStages, OutsideRoomRunsOnceOnLeavingWhileIntersectBoundaryRunsEveryStep)
{
    const char* objects = R"(objects { object "roamer" { event other 0 "trace"; event other 1 "trace" } })";
    // Room 100 x 100; instances without a sprite are tested by position.
    const struct {
        float x, y;
        Lines events;
    } steps[] = {
        {-10, 50, {"1:7/0", "1:7/1"}},
        {-20, 50, {"1:7/1"}},
        {50, 150, {"1:7/1"}},  // still outside, through another edge
        {100, 100, {}},        // edges belong to the room
        {50, 101, {"1:7/0", "1:7/1"}},
    };
    std::vector<Lines> seen;
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        room.room().m_width = 100;
        room.room().m_height = 100;
        objtest::TestInstance roamer(1, 0, 50, 50);
        room.Add(roamer.get());
        for (const auto& s : steps) {
            roamer->x = s.x;
            roamer->y = s.y;
            HandleOther();
            seen.push_back(stagetest::TakeTrace());
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The loop below indexes both containers by the size of seen, so the sizes have to agree
    // first.
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], steps[i].events) << "step " << i;
}

// Subtype 40 is raised for being outside view 0 and 41 for being outside view 1. At 150, 150 the
// viewer is within the camera's area but outside the zero bounds, giving 40 alone; at 0, 0 it is
// the other way round. At 200, 99 it is one unit above the camera's area and outside both.
TEST(EventStages, ViewEventsUseTheCameraAreaOrZeroBoundsWithoutACamera)
{
    // View 0 has no camera (bounds 0, 0, 0, 0); view 1 shows 100,100 .. 300,200.
    const char* objects = R"(objects { object "viewer" { event other 40 "trace"; event other 41 "trace" } })";
    const struct {
        float x, y;
        Lines events;
    } cases[] = {
        {150, 150, {"1:7/40"}},
        {0, 0, {"1:7/41"}},
        {299, 199, {"1:7/40"}},
        {100, 150, {"1:7/40", "1:7/41"}},  // on the camera's edge counts as outside
        {301, 150, {"1:7/40", "1:7/41"}},
        {200, 99, {"1:7/40", "1:7/41"}},
    };
    std::vector<Lines> seen;
    Lines viewsOff, viewSpace;
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        CRoom& r = room.room();
        r.m_enableViews = true;
        r.m_views[0]->m_visible = true;
        r.m_views[1]->m_visible = true;
        CCamera* camera = CameraManager().CreateCamera();
        camera->m_viewX = 100;
        camera->m_viewY = 100;
        camera->m_viewWidth = 200;
        camera->m_viewHeight = 100;
        // Called once the four fields are set, so that it works from the finished area.
        camera->BuildView();
        // A view refers to its camera by id. View 0 is left without this assignment, which is what
        // makes it the case without a camera.
        r.m_views[1]->m_cameraId = camera->GetID();
        objtest::TestInstance viewer(1, 0);
        for (const auto& c : cases) {
            viewer->x = c.x;
            viewer->y = c.y;
            HandleOther();
            seen.push_back(stagetest::TakeTrace());
        }
        // The viewer still stands at 200, 99, where the last case raised both events, so silence
        // now can come from the flag alone. The flag is cleared again before views are turned off,
        // to keep the two causes apart.
        viewer->m_InstanceFlags |= INSTANCE_DOMAIN_1;
        HandleOther();
        viewSpace = stagetest::TakeTrace();
        viewer->m_InstanceFlags &= ~INSTANCE_DOMAIN_1;
        r.m_enableViews = false;
        HandleOther();
        viewsOff = stagetest::TakeTrace();
        CameraManager().DestroyCamera(camera->GetID());
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].events) << "at " << cases[i].x << ", " << cases[i].y;
    EXPECT_EQ(viewSpace, Lines{}) << "view-space instances take no view events";
    EXPECT_EQ(viewsOff, Lines{}) << "views disabled";
}

TEST(EventStages, AnimationWithoutASpriteRaisesAnimationEndEveryStep)
{
    const char* objects = R"(objects { object "anim" { event other 7 "trace" } })";
    Lines events;
    float forward = 0, backward = 0, loop = 0;
    // Each flag starts as the opposite of what is expected, so a call that left it untouched would
    // fail the test.
    bool anyTimeline = true, anyPath = true, laterTimeline = false, laterPath = false;
    float xprevious = 0, pathPrevious = 0;
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        objtest::TestInstance a(1, 0), b(2, 0);
        room.Add(a.get());
        room.Add(b.get());
        b->m_ImageIndex = 0.5f;
        b->m_ImageSpeed = -1.0f;
        // Two passes take a from 0 to 2 at its default speed, and b from 0.5 through -0.5 to -1.5
        // at speed -1.
        Instance_AnimateAll(&room.room(), anyTimeline, anyPath);
        Instance_AnimateAll(&room.room(), anyTimeline, anyPath);
        events = stagetest::TakeTrace();
        forward = a->m_ImageIndex;
        backward = b->m_ImageIndex;
        loop = a->m_ImageLoopOffset;

        a->x = 7;
        // The running flag on b is what the third pass should report as a timeline, and a path
        // index of 0 as a path; the first two passes had neither.
        b->m_InstanceFlags |= INSTANCE_TIMELINE_RUNNING;
        b->PathAndTimeline()->m_pathIndex = 0;
        b->m_pPathAndTimeline->m_pathPosition = 0.25f;
        Instance_AnimateAll(&room.room(), laterTimeline, laterPath);
        // The third pass raises animation end too. Its lines are not part of events, so they are
        // taken and dropped.
        stagetest::TakeTrace();
        xprevious = a->xprevious;
        pathPrevious = b->m_pPathAndTimeline->m_pathPositionPrevious;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // A frame count of 0 wraps by nothing: the index keeps going, and the
    // event runs every step on both sides of 0.
    EXPECT_EQ(events, (Lines{"1:7/7", "2:7/7", "1:7/7", "2:7/7"}));
    EXPECT_EQ(forward, 2.0f);
    EXPECT_EQ(backward, -1.5f);
    EXPECT_EQ(loop, 0.0f);
    EXPECT_FALSE(anyTimeline);
    EXPECT_FALSE(anyPath);
    EXPECT_TRUE(laterTimeline);
    EXPECT_TRUE(laterPath);
    EXPECT_EQ(xprevious, 7.0f);
    EXPECT_EQ(pathPrevious, 0.25f);
}

// Directions are in degrees with 90 up and 270 down, while y grows downwards. In the last case
// speed 2 upwards is a y change of -2 and gravity adds 1, leaving -1. In the friction case 4 loses
// 1 before the move, so x changes by 3.
TEST(EventStages, MovementAppliesFrictionAndGravityThenSpeed)
{
    const struct {
        const char* what;
        float speed, direction, friction, gravity, gravityDirection;
        float dx, dy;
    } cases[] = {
        {"speed", 4, 0, 0, 0, 270, 4, 0},
        {"friction first", 4, 0, 1, 0, 270, 3, 0},
        {"friction stops, never reverses", 0.5f, 180, 1, 0, 270, 0, 0},
        {"gravity down", 0, 0, 0, 0.5f, 270, 0, 0.5f},
        {"gravity adds to speed", 2, 90, 0, 1, 270, 0, -1},
    };
    std::vector<std::string> failures;
    const auto run = stagetest::Run(R"(objects { object "mover" { } })", [&] {
        for (const auto& c : cases) {
            // A new room and mover for each case, so that speed left over from one row cannot
            // reach the next.
            objtest::TestRoom room;
            objtest::TestInstance mover(1, 0, 10, 10);
            room.Add(mover.get());
            mover->SetDirection(c.direction);
            mover->SetSpeed(c.speed);
            mover->friction = c.friction;
            mover->gravity = c.gravity;
            mover->gravity_direction = c.gravityDirection;
            const bool physics = HandleInstanceMovement(false);
            if (physics || std::abs(mover->x - (10 + c.dx)) > 1e-4f || std::abs(mover->y - (10 + c.dy)) > 1e-4f)
                failures.push_back(std::string(c.what) + " -> " + std::to_string(mover->x) + ", " +
                                   std::to_string(mover->y));
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// The results are indexes into the moments sorted by step, here 0, 1, 2, 5, 10, and end is not run
// itself. Position 0.5 at speed 1 covers 0.5 up to but not including 1.5, which holds the moment
// at 1, so first is 1 and end is 2. Position 5 at speed -3 covers 5 down to but not including 2,
// which holds the moment at 5: first 3, end 2, step -1.
TEST(EventStages, TimelineMomentRangesFollowPositionAndSpeed)
{
    CTimeLine timeline;
    // Added out of order on purpose: the expected indexes are right only if the timeline keeps its
    // moments sorted.
    for (int32_t step : {10, 0, 5, 1, 2}) timeline.AddMomentScript(step, 0);
    const struct {
        const char* what;
        float previous, position, speed;
        int32_t first, end, step;
    } cases[] = {
        {"speed 2 from 0 runs moments at 0 and 1", 0, 0, 2, 0, 2, 1},
        {"then the one at 2", 0, 2, 2, 2, 3, 1},
        {"fractional position", 0, 0.5f, 1, 1, 2, 1},
        {"past the last moment runs nothing", 10, 11, 1, 5, 5, 1},
        {"speed 0 runs what lies between previous and position", 0, 5, 0, 0, 3, 1},
        {"negative speed runs down, start included", 0, 5, -3, 3, 2, -1},
        {"negative speed at the first moment", 0, 0, -1, 0, 0, -1},
    };
    for (const auto& c : cases) {
        const TimeLineRange r = TimeLine_MomentRange(timeline, c.previous, c.position, c.speed);
        EXPECT_EQ(r.first, c.first) << c.what;
        EXPECT_EQ(r.end, c.end) << c.what;
        EXPECT_EQ(r.step, c.step) << c.what;
    }
}

// The object has code for the nine subtypes tried, so a missing line means the stage refused the
// subtype. 59 and 81 lie just outside the accepted numbers, while 65 and 76 are refused although
// their neighbours 64, 66 and 75 pass. The deactivated instance has the same code and must stay
// silent.
TEST(EventStages, WebEventsRaiseOnlyAsynchronousSubtypes)
{
    const char* objects = R"(objects { object "web" {
      event other 59 "trace"; event other 60 "trace"; event other 64 "trace"; event other 65 "trace"
      event other 66 "trace"; event other 75 "trace"; event other 76 "trace"; event other 80 "trace"
      event other 81 "trace" } })";
    Lines raised;
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        objtest::TestInstance web(1, 0), off(2, 0);
        off->m_InstanceFlags |= INSTANCE_DEACTIVATED;
        for (int subtype : {59, 60, 64, 65, 66, 75, 76, 80, 81}) HandleWebEvent(subtype);
        raised = stagetest::TakeTrace();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(raised, (Lines{"1:7/60", "1:7/64", "1:7/66", "1:7/75", "1:7/80"}));
}

std::vector<std::string> g_asyncCalls;

void RecordAsyncCall(const char* name, CInstance* self, int argc, RValue* args)
{
    // The global object arrives through the CInstance parameter, so the pointer is cast for
    // comparison and never dereferenced as an instance.
    const bool global = reinterpret_cast<QXObjectBase*>(self) == pGlobal;
    std::string argument;
    if (argc > 0 && args[0].Kind() == VALUE_UNDEFINED) argument = " undefined";
    if (argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].pObj) {
        const RValue* text = args[0].pObj->FindValue("text");
        // A question mark stands for an object whose text member is absent or not a string, so a
        // wrong argument shows up in the comparison.
        argument = " text " + (text && text->Kind() == VALUE_STRING ? std::string(text->pRefString->m_thing) : "?");
    }
    g_asyncCalls.push_back(std::string(name) + (global ? " global" : " not global") + " argc " + std::to_string(argc) +
                           argument);
}

void F_AsyncA(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    RecordAsyncCall("a", self, argc, args);
}

void F_AsyncB(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    RecordAsyncCall("b", self, argc, args);
}

// Two functions that differ just in their label are queued as b, a, b, so the shared log shows
// both the order and which argument went with which call.
TEST(EventStages, QueuedMethodsRunOnceInArrivalOrderWithTheGlobalObject)
{
    // Registered with -1 where the earlier test functions use 0, because the stage hands these one
    // argument.
    Function_Add("test_async_a", F_AsyncA, -1, false);
    Function_Add("test_async_b", F_AsyncB, -1, false);
    std::vector<std::string> first, second;
    const auto run = stagetest::Run(R"(objects { object "o" { } })", [&] {
        RValue a, b;
        // The queued method is given as a plain number, the index under which the function was
        // registered.
        SetReal(&a, Function_Find("test_async_a"));
        SetReal(&b, Function_Find("test_async_b"));
        g_asyncCalls.clear();
        AddAsyncMethod(&b, R"({"text": "given"})");
        AddAsyncMethod(&a, nullptr);
        AddAsyncMethod(&b, "{not json");
        HandleAsyncEvents();
        // Swapping with an empty vector takes the calls and empties the log in one go, so second
        // holds only what the next stage adds.
        first.swap(g_asyncCalls);
        HandleAsyncEvents();
        second.swap(g_asyncCalls);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The record's JSON text is its argument; text that is not JSON gives none.
    EXPECT_EQ(first, (std::vector<std::string>{"b global argc 1 text given", "a global argc 1 undefined",
                                               "b global argc 1 undefined"}));
    EXPECT_EQ(second, std::vector<std::string>{}) << "the queue is empty after the stage";
}

} // namespace
