// The camera and view functions in a whole game: one call a frame, each
// checked for what it returns (or the error it raises) and for the state it
// leaves in the camera manager, the cameras and the running room's views.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "runner/LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;

// A camera's fields as "x,y wxh angle speed sx,sy border bx,by target t"
// with "dirty" when its matrices wait for a rebuild; "none" when it is gone.
std::string Describe(int32_t id)
{
    const CCamera* c = CameraManager().GetCamera(id);
    // A destroyed or unknown id gives null, which becomes text so that a row can expect it.
    if (!c) return "none";
    auto n = [](float v) {
        // std::to_string writes six decimals. Cutting the zeros stops at the point, so 12.500000
        // becomes 12.5, and 320.000000 becomes "320." and then 320; the zero of 320 itself is
        // kept.
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    // Only fields are read here, which leaves the dirty flag alone. Asking for a matrix could
    // rebuild it and change what later rows see.
    return n(c->m_viewX) + "," + n(c->m_viewY) + " " + n(c->m_viewWidth) + "x" + n(c->m_viewHeight) + " angle " +
           n(c->m_viewAngle) + " speed " + n(c->m_speedX) + "," + n(c->m_speedY) + " border " + n(c->m_borderX) + "," +
           n(c->m_borderY) + " target " + std::to_string(c->m_target) + (c->IsViewDirty() ? " dirty" : "");
}

int32_t Global(const char* name)
{
    // -100 stands for a missing global. It differs from -1, which the functions themselves return,
    // so the two cannot be confused in a failure.
    const RValue* v = pGlobal ? pGlobal->FindValue(name) : nullptr;
    return v ? INT32_RValue(v) : -100;
}

std::string Id(int32_t id) { return std::to_string(id); }

// Where the rows store the cameras they make.
struct Ids {
    int32_t a = -100, b = -100, c = -100;
};

// The parameter has no name because it isn't needed; it is there so that the function fits
// Row::state.
std::string Managers(const Ids&)
{
    // No active camera is written as -1, the same value that camera_get_active gives to a script.
    const CCamera* active = CameraManager().GetActiveCamera();
    return "active " + Id(active ? active->m_id : -1) + " default " + Id(DefaultCameraID);
}

// The first four views; a view's camera shows as B when it is that one,
// else as "own" (the camera made for the view) or "none".
std::string Views(const Ids& ids)
{
    std::string out;
    // The room declares four views, so these four show both the changed views and their untouched
    // neighbours.
    for (int i = 0; i < 4; ++i) {
        const CRoomView* v = g_RunningRoom->m_views[i];
        // B has to be tested before the lookup, since B is a living camera too and would otherwise
        // show as "own".
        out += (i ? " | " : "") + std::to_string(v->m_visible) + " " + Id(v->m_xport) + "," + Id(v->m_yport) + " " +
               Id(v->m_wport) + "x" + Id(v->m_hport) + " cam " +
               (v->m_cameraId == ids.b ? "B" : CameraManager().GetCamera(v->m_cameraId) ? "own" : "none") + " surf " + Id(v->m_surfaceId);
    }
    return out;
}

// Whether two cameras hold the same matrix, element for element.
std::string SameMatrix(int32_t a, int32_t b, qxMatrix CCamera::*matrix)
{
    // The pointer to member lets one function compare either the view or the projection matrix,
    // reading the stored elements directly.
    const CCamera* x = CameraManager().GetCamera(a);
    const CCamera* y = CameraManager().GetCamera(b);
    if (!x || !y) return "missing";
    // The elements must be equal exactly: the matrix went through a script array and back, and
    // that must not change it.
    for (int i = 0; i < 16; ++i)
        if ((x->*matrix).m[i] != (y->*matrix).m[i]) return "differs at " + std::to_string(i);
    return "same";
}

// Row n runs in frame n, and the rows share one game, so each starts from the state the earlier
// ones left. Inserting or moving a row can change what the later ones must expect.
struct Row {
    std::string call;    // assembly leaving the result on the stack
    std::string result;  // printed result, or "! " and the error's text; {A}, {B}, {C} stand for the ids
    // Called just after the row's frame, with the ids known by then.
    std::function<std::string(const Ids&)> state;
    // May hold {A}, {B} and {C} like the result, replaced once the run is over.
    std::string expected;
};

// The number is pushed as a double and then converted, since the functions take their arguments as
// variables.
std::string Num(double v) { return "push.d " + std::to_string(v) + "; conv.d.v; "; }
// The id is read from the global while the game runs, because it isn't known yet when the rows are
// built.
std::string A() { return "push.v global.a; "; }
std::string B() { return "push.v global.b; "; }
std::string C() { return "push.v global.c; "; }
// Arguments are pushed last first.
std::string Call(const std::string& name, const std::vector<std::string>& args)
{
    // An argument is itself code that leaves one value on the stack, so a Call can be an argument
    // of another. Call("f", {A(), Num(2)}) pushes 2, then global.a, then calls f with 2 arguments.
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}

std::string Replace(std::string text, const Ids& ids)
{
    // A placeholder is three characters long, hence the 3. The loop ends because an id's digits
    // never form a new placeholder. With b as 9, "active -1 default {B}" becomes "active -1
    // default 9".
    for (const auto& [key, id] : {std::pair{"{A}", ids.a}, {"{B}", ids.b}, {"{C}", ids.c}})
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 3, Id(id));
    return text;
}

TEST(CameraFunctionsGame, EachCallsResultErrorAndCameraState)
{
    const auto camA = [](const Ids& ids) { return Describe(ids.a); };
    const auto camB = [](const Ids& ids) { return Describe(ids.b); };
    const auto camC = [](const Ids& ids) { return Describe(ids.c); };
    // array_create takes the size first and the value second, so the value 0 is pushed before the
    // size 15. That is one entry short of a matrix.
    const std::string array15 = "push.d 0; conv.d.v; push.d 15; conv.d.v; call array_create, 2\n";
    // The first three rows must stay first and in this order, as the run reads their ids after
    // frames 1 to 3. Their dup.v leaves one copy of the id to be printed while the other goes to
    // the global. Cameras made with a view start at speed -1, without a limit, and a plain one at
    // 0. Port sizes are rounded to the nearest whole number, so 100.4 and 99.6 both give 100.
    const std::vector<Row> rows = {
        {Call("camera_create", {}) + "dup.v; pop.v.v global.a\n", "{A}", camA,
         "0,0 0x0 angle 0 speed 0,0 border 0,0 target -1"},
        {Call("camera_create_view", {Num(10), Num(20), Num(320), Num(240)}) + "dup.v; pop.v.v global.b\n", "{B}",
         camB, "10,20 320x240 angle 0 speed -1,-1 border 0,0 target -1"},
        {Call("camera_create_view", {Num(1), Num(2), Num(100), Num(50), Num(30), Num(7), Num(4), Num(5), Num(6), Num(8)}) +
             "dup.v; pop.v.v global.c\n",
         "{C}", camC, "1,2 100x50 angle 30 speed 4,5 border 6,8 target 7"},
        {Call("camera_create_view", {Num(1), Num(2), Num(3)}), "! camera_create_view() - must have at least 4 arguments",
         Managers, "active -1 default 0"},
        {Call("camera_create", {Num(1)}), "! camera_create() - doesn't take any arguments", Managers,
         "active -1 default 0"},
        {Call("camera_set_view_size", {A(), Num(200), Num(100)}), "-1", camA,
         "0,0 200x100 angle 0 speed 0,0 border 0,0 target -1 dirty"},
        {Call("camera_set_view_pos", {A(), Num(40), Num(50)}), "-1", camA,
         "40,50 200x100 angle 0 speed 0,0 border 0,0 target -1 dirty"},
        // Rebuilt on demand around the new centre (140, 100).
        {Call("camera_get_view_mat", {A()}), "[ 1,0,0,0,0,1,0,0,0,0,1,0,-140,-100,16000,1 ]", camA,
         "40,50 200x100 angle 0 speed 0,0 border 0,0 target -1"},
        {Call("camera_set_view_speed", {A(), Num(3), Num(4)}), "-1", camA,
         "40,50 200x100 angle 0 speed 3,4 border 0,0 target -1"},
        {Call("camera_set_view_border", {A(), Num(5), Num(6)}), "-1", camA,
         "40,50 200x100 angle 0 speed 3,4 border 5,6 target -1"},
        {Call("camera_set_view_angle", {A(), Num(90)}), "-1", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1 dirty"},
        {Call("camera_get_view_angle", {A()}), "90", camA, "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1 dirty"},
        {Call("camera_set_view_target", {A(), Num(0)}), "-1", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target 0 dirty"},
        {Call("camera_get_view_target", {A()}), "ref instance 0", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target 0 dirty"},
        {Call("camera_set_view_target", {A(), Num(-1)}), "-1", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1 dirty"},
        {Call("camera_get_view_target", {A()}), "-1", camA, "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1 dirty"},
        {Call("camera_get_view_x", {A()}), "40", Managers, "active -1 default 0"},
        {Call("camera_get_view_y", {A()}), "50", Managers, "active -1 default 0"},
        {Call("camera_get_view_width", {A()}), "200", Managers, "active -1 default 0"},
        {Call("camera_get_view_height", {A()}), "100", Managers, "active -1 default 0"},
        {Call("camera_get_view_speed_x", {A()}), "3", Managers, "active -1 default 0"},
        {Call("camera_get_view_speed_y", {A()}), "4", Managers, "active -1 default 0"},
        {Call("camera_get_view_border_x", {A()}), "5", Managers, "active -1 default 0"},
        {Call("camera_get_view_border_y", {A()}), "6", Managers, "active -1 default 0"},
        {Call("camera_get_view_x", {Num(999)}), "-1", Managers, "active -1 default 0"},
        // A rejected matrix leaves the camera as it was, rebuilt first.
        {Call("camera_set_view_mat", {A(), array15}), "! camera_set_view_mat() - must be 16 entries in array", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1"},
        {Call("camera_set_proj_mat", {A(), Num(5)}),
         "! camera_set_proj_mat() - array invalid (has it been created properly?)", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1"},
        {Call("camera_set_view_mat", {A(), Call("camera_get_view_mat", {B()})}), "-1",
         [](const Ids& ids) { return SameMatrix(ids.a, ids.b, &CCamera::m_viewMat); }, "same"},
        {Call("camera_set_proj_mat", {A(), Call("camera_get_proj_mat", {C()})}), "-1",
         [](const Ids& ids) { return SameMatrix(ids.a, ids.c, &CCamera::m_projMat); }, "same"},
        // 2 / 100 and 2 / 50: the projection of C's 100 x 50 view.
        {Call("camera_get_proj_mat", {A()}), "[ 0.02,0,0,0,0,0.04,0,0,0,0,0.00,0,0,0,0,1 ]", camA,
         "40,50 200x100 angle 90 speed 3,4 border 5,6 target -1"},
        // Rectangle, speeds, borders and angle; not the target.
        {Call("camera_copy_transforms", {A(), C()}), "-1", camA, "1,2 100x50 angle 30 speed 4,5 border 6,8 target -1"},
        {Call("camera_copy_transforms", {A(), A()}),
         "! camera_copy_transforms() - source and destination cameras are the same", camA,
         "1,2 100x50 angle 30 speed 4,5 border 6,8 target -1"},
        {Call("camera_copy_transforms", {Num(999), A()}),
         "! camera_copy_transforms() - camera to copy to doesn't exist", Managers, "active -1 default 0"},
        {Call("camera_copy_transforms", {A(), Num(999)}),
         "! camera_copy_transforms() - camera to copy from doesn't exist", Managers, "active -1 default 0"},
        {Call("camera_set_view_pos", {A(), Num(1)}), "! camera_set_view_pos() - wrong number of arguments", camA,
         "1,2 100x50 angle 30 speed 4,5 border 6,8 target -1"},
        {Call("camera_get_view_angle", {}), "! camera_get_view_angle() - wrong number of arguments", camA,
         "1,2 100x50 angle 30 speed 4,5 border 6,8 target -1"},
        {Call("camera_set_update_script", {A(), "push.s \"text\"; conv.s.v; "}),
         "! camera_set_update_script :: invalid script reference", Managers, "active -1 default 0"},
        {Call("camera_set_begin_script", {A(), Num(12)}), "-1", Managers, "active -1 default 0"},
        {Call("camera_get_begin_script", {A()}), "12", Managers, "active -1 default 0"},
        {Call("camera_get_update_script", {A()}), "-1", Managers, "active -1 default 0"},
        // The room's drawing applies the views' cameras after the step:
        // the camera applied is active until then.
        {Call("camera_apply", {A()}) + "popnull.v\n" + Call("camera_get_active", {}), "{A}", Managers,
         "active -1 default 0"},
        {Call("camera_get_default", {}), "0", Managers, "active -1 default 0"},
        {Call("camera_set_default", {B()}), "-1", Managers, "active -1 default {B}"},
        {Call("camera_set_default", {Num(999)}), "-1", Managers, "active -1 default {B}"},
        {Call("camera_get_default", {}), "{B}", Managers, "active -1 default {B}"},
        {Call("camera_destroy", {A()}), "-1", camA, "none"},
        {Call("camera_get_active", {}), "-1", Managers, "active -1 default {B}"},
        {Call("camera_destroy", {Num(999)}), "-1", Managers, "active -1 default {B}"},
        // Views: an index outside 0 .. 7 is view 0.
        {Call("view_set_xport", {Num(0), Num(33)}), "undefined", Views,
         "1 33,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1"},
        {Call("view_get_xport", {Num(9)}), "33", Views,
         "1 33,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1"},
        {Call("view_set_visible", {Num(1), Num(0.6)}), "undefined", Views,
         "1 33,0 640x480 cam own surf -1 | 1 0,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1 | 0 0,0 640x480 cam own surf -1"},
        {Call("view_set_yport", {Num(1), Num(7)}) + "popnull.v\n" + Call("view_set_wport", {Num(2), Num(100.4)}) +
             "popnull.v\n" + Call("view_set_hport", {Num(3), Num(99.6)}) + "popnull.v\n" +
             Call("view_set_camera", {Num(2), B()}) + "popnull.v\n" + Call("view_set_surface_id", {Num(3), Num(5)}) +
             "popnull.v\n" + Call("view_get_visible", {Num(1)}),
         "1", Views,
         "1 33,0 640x480 cam own surf -1 | 1 0,7 640x480 cam own surf -1 | 0 0,0 100x480 cam B surf -1 | 0 0,0 640x100 cam own surf 5"},
        {Call("view_get_camera", {Num(2)}), "{B}", Views,
         "1 33,0 640x480 cam own surf -1 | 1 0,7 640x480 cam own surf -1 | 0 0,0 100x480 cam B surf -1 | 0 0,0 640x100 cam own surf 5"},
        {Call("view_get_yport", {Num(1)}), "7", Managers, "active -1 default {B}"},
        {Call("view_get_wport", {Num(2)}), "100", Managers, "active -1 default {B}"},
        {Call("view_get_hport", {Num(3)}), "100", Managers, "active -1 default {B}"},
        {Call("view_get_surface_id", {Num(3)}), "ref surface 5", Managers, "active -1 default {B}"},
    };

    std::string step = lifetest::kCountUp;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The number makes the labels c, d and w unique, as all the rows share one step event.
        const std::string n = std::to_string(i + 1);
        // The result is stored before anything else is pushed, then printed after the row's
        // number. The "> " in front marks the line for the transcript, which returns it without
        // the mark.
        const std::string print = "pop.v.v self.r; push.s \"> " + n +
                                  " \"; conv.s.v; push.v self.r; call string, 1; add.v.v; "
                                  "call show_debug_message, 1; popnull.v\n";
        // The row runs under a hook whose handler is label c. When the call succeeds, its result
        // is printed, the hook is removed and the branch to d skips the handler. When it raises an
        // error, the print is skipped and the handler stores the exception and prints its message
        // after "! ". Both paths remove the hook, so none is left for the next frame, and both
        // print one line, which keeps the output in step with the rows.
        std::string body = "pushi -1; conv.i.v; push.i @c" + n + "; conv.i.v; call \"@@try_hook@@\", 2; popnull.v\n" +
                           rows[i].call + print + "call \"@@try_unhook@@\", 0; popnull.v\nb d" + n + "\nc" + n +
                           ":\npop.v.v local.e\ncall \"@@try_unhook@@\", 0; popnull.v\n"
                           "push.s \"> " + n + " ! \"; conv.s.v; push.v local.e; push.v target.message; add.v.v; "
                           "call show_debug_message, 1; popnull.v\n"
                           "call \"@@finish_catch@@\", 0; popnull.v\nd" + n + ":\n";
        // The body is run only in the step where the counter equals the row's number.
        step += lifetest::WhenCount(int(i + 1), body, "w" + n);
    }
    // The create event sets the counter to 0 before the first step counts up, so frame 1 runs row
    // 1. Only the first view is declared visible; the three empty ones show the defaults that the
    // view rows expect, such as a 640 x 480 port.
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" +
                             Entry("zero", "push.d 0; pop.v.d self.count\n") +
                             "entry \"step\" { locals 2\nasm {\n" + step + "exit\n} }\n" + R"(}
objects { object "runner" { event create 0 "zero"; event step 0 "step" } }
rooms { room "r" {
  flags views
  view { visible on; view 0 0 320 240; port 0 0 640 480 }
  view { }
  view { }
  view { }
  instance { object 0; id 100001 }; creation_order 100001
} }
)";
    Ids ids;
    std::vector<std::string> states;
    // The run lasts exactly as many frames as there are rows, so a new row needs no other change.
    const auto run = lifetest::Run(game, int(rows.size()), {}, [&](int64_t frame) {
        // Called after frame 1, 2, ...: frame n ran row n.
        if (frame == 1) ids.a = Global("a");
        // An id is read before the state function is called below, because the row that makes a
        // camera already describes it.
        if (frame == 2) ids.b = Global("b");
        if (frame == 3) ids.c = Global("c");
        const size_t row = size_t(frame - 1);
        // The state is recorded at once, as text, since later rows change or destroy the same
        // cameras.
        if (row < rows.size()) states.push_back(rows[row].state(ids));
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    Lines printed, expectedPrinted;
    // The transcript also holds a "frame" line for each frame; without these, entry i is the
    // output of row i + 1.
    for (const std::string& line : lifetest::Transcript(run))
        if (line.rfind("frame ", 0) != 0) printed.push_back(line);
    // The loop below indexes states by row, so a run that stopped early has to end the test here.
    ASSERT_EQ(states.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        // The printed line starts with the row's number, so row 5 wants "5 ! camera_create() -
        // doesn't take any arguments". The number also shows up a row that printed nothing, as the
        // lines after it no longer match.
        const std::string want = std::to_string(i + 1) + " " + Replace(rows[i].result, ids);
        // The number of printed lines isn't asserted, so a missing one is reported as "(nothing)"
        // instead of being read past the end.
        EXPECT_EQ(i < printed.size() ? printed[i] : "(nothing)", want);
        EXPECT_EQ(states[i], Replace(rows[i].expected, ids));
    }
}

// A game started after another in the same process numbers its cameras
// afresh: the default camera is slot 0 again and a new camera takes the
// same slot as it did in the first game, however many cameras the first
// game's views made.
TEST(CameraFunctionsGame, EachGameNumbersItsCamerasFromSlotZero)
{
    // Expects a text with a value above it on the stack: the value is made a string, joined to the
    // text and printed as one line.
    const std::string say = "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
    // The three views get cameras of their own before the script makes another. If the numbering
    // carried on from the first game, the second would print higher ids.
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" +
                             Entry("step", "push.s \"> default \"; conv.s.v; call camera_get_default, 0; " + say +
                                               "push.s \"> made \"; conv.s.v; call camera_create, 0; " + say) +
                             R"(}
objects { object "runner" { event step 0 "step" } }
rooms { room "r" {
  flags views
  view { visible on; view 0 0 320 240; port 0 0 640 480 }
  view { visible on; view 0 0 160 120; port 0 0 320 240 }
  view { }
  instance { object 0; id 100001 }; creation_order 100001
} }
)";
    // Both games run one after the other in this process, so anything the first leaves behind in
    // the camera manager would reach the second.
    const auto first = lifetest::Run(game, 1);
    const auto second = lifetest::Run(game, 1);
    ASSERT_EQ(first.exitStatus, 0) << first.log;
    ASSERT_EQ(second.exitStatus, 0) << second.log;
    const Lines firstLines = lifetest::Transcript(first);
    // One frame gives its "frame" line, the default camera's and the new camera's, and the size
    // has to be certain before entry 1 is read.
    ASSERT_EQ(firstLines.size(), 3u) << first.log;
    EXPECT_EQ(firstLines[1], "default 0");
    // Comparing the whole transcripts checks the new camera's slot as well, without fixing which
    // number it is.
    EXPECT_EQ(lifetest::Transcript(second), firstLines) << second.log;
}

} // namespace
