// Keyboard and mouse stages on instances of a packed game: held, pressed and
// released keys with the any-key and no-key events, the order of mouse
// events in a step, button events only under the mouse, enter and leave,
// and the wheel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StageGame.h"
#include "platform/InputState.h"
#include "runner/InputEvents.h"

namespace {

using Lines = std::vector<std::string>;

// Zeroes the key, button and wheel state, which is global and would otherwise carry over into the
// next case. The sizeof sizes are right only while these names are true arrays; for a pointer they
// would cover just the pointer. The mouse position is not touched, so tests that move the mouse
// set and reset it themselves.
void ClearInput()
{
    std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
    IO_AnySpecialKeysDown = IO_AnySpecialKeysPressed = IO_AnySpecialKeysReleased = 0;
    std::memset(IO_ButtonDown, 0, sizeof IO_ButtonDown);
    std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
    std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
    std::memset(IO_WheelUp, 0, sizeof IO_WheelUp);
    std::memset(IO_WheelDown, 0, sizeof IO_WheelDown);
}

// Sets the key flags by hand for each case, calls HandleKeyboard once and compares the trace. A
// trace line reads instance:event/subevent, with 5 for keyboard, 9 for keypress and 10 for
// keyrelease. Subevent 1 is the any-key event and 0 the no-key event.
TEST(InputEvents, KeysRaiseTheirEventsThenTheAnyKeyAndNoKeyEvents)
{
    // Code 3 has a handler of its own, so its absence from the trace shows that the code was
    // skipped, not that nobody listened.
    const char* objects = R"(objects { object "keys" {
      event keyboard 65 "trace"; event keyboard 200 "trace"; event keyboard 3 "trace"
      event keyboard 0 "trace"; event keyboard 1 "trace"
      event keypress 65 "trace"; event keypress 0 "trace"; event keypress 1 "trace"
      event keyrelease 65 "trace"; event keyrelease 0 "trace"; event keyrelease 1 "trace" } })";
    struct Case {
        const char* what;
        int down, pressed, released;  // a key code, or -1
        uint8_t specialDown;
        Lines events;
    };
    // Events for single keys come first, then one any-key or no-key event for each of the three
    // kinds. With 65 held but not newly pressed that gives 5/65, then 5/1 for a key down, and 9/0
    // and 10/0 as nothing was pressed or released. The special key sets only the down state, so
    // its other two kinds stay at 0.
    const Case cases[] = {
        {"pressed", 65, 65, -1, 0, {"1:5/65", "1:9/65", "1:5/1", "1:9/1", "1:10/0"}},
        {"held", 65, -1, -1, 0, {"1:5/65", "1:5/1", "1:9/0", "1:10/0"}},
        {"released", -1, -1, 65, 0, {"1:10/65", "1:5/0", "1:9/0", "1:10/1"}},
        {"no key", -1, -1, -1, 0, {"1:5/0", "1:9/0", "1:10/0"}},
        {"codes below 8 are not keys", 3, 3, -1, 0, {"1:5/0", "1:9/0", "1:10/0"}},
        {"codes above 128 reach their objects", 200, -1, -1, 0, {"1:5/200", "1:5/1", "1:9/0", "1:10/0"}},
        {"a special key counts as any key", -1, -1, -1, 1, {"1:5/1", "1:9/0", "1:10/0"}},
    };
    std::vector<Lines> seen;
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        // The id 1 is the prefix of every expected trace line.
        objtest::TestInstance keys(1, 0);
        for (const Case& c : cases) {
            ClearInput();
            if (c.down >= 0) IO_KeyDown[c.down] = 1;
            if (c.pressed >= 0) IO_KeyPressed[c.pressed] = 1;
            if (c.released >= 0) IO_KeyReleased[c.released] = 1;
            IO_AnySpecialKeysDown = c.specialDown;
            HandleKeyboard();
            seen.push_back(stagetest::TakeTrace());
        }
        ClearInput();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Guards the indexing below and also fails when the callback never ran.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].events) << cases[i].what;
}

// Walks the mouse through five steps over two live instances and a dead one. Enter and leave
// depend on where the mouse was in the step before, so the steps can't be reordered or run alone
// without changing their expected events.
TEST(InputEvents, MouseEventsFollowTheButtonsAndReachOnlyInstancesUnderTheMouse)
{
    const char* objects = R"(sprites { sprite "box" { size 33 33; collision box; frames 1 } }
    objects { object "button" { sprite 0;
      event mouse 0 "trace"; event mouse 1 "trace"; event mouse 3 "trace"; event mouse 4 "trace"
      event mouse 7 "trace"; event mouse 10 "trace"; event mouse 11 "trace"
      event mouse 50 "trace"; event mouse 53 "trace"; event mouse 56 "trace"
      event mouse 60 "trace"; event mouse 61 "trace" } })";
    // near (300001) covers 0,0 .. 32,32; far (300002) 100,100 .. 132,132.
    struct Step {
        const char* what;
        int32_t x, y;
        bool pressed, down, released, wheelUp, wheelDown;
        Lines events;
    };
    // Subevents 4, 0 and 7 are left pressed, held and released under the mouse; 53, 50 and 56 are
    // the same for every live instance wherever the mouse is. In a step the pressed events come
    // first, then held or no-button (3), then released, then enter (10) and leave (11), and the
    // wheel (60, 61) last. Far is expected to get a leave event in the first step, although no
    // step has put the mouse over it yet.
    const Step steps[] = {
        {"left pressed over near",
         10, 10, true, true, false, false, false,
         {"300001:6/4", "300001:6/53", "300002:6/53", "300001:6/0", "300001:6/50", "300002:6/50", "300001:6/10",
          "300002:6/11"}},
        {"nothing held: no-button event under the mouse only",
         10, 10, false, false, false, false, false,
         {"300001:6/3"}},
        {"left released",
         10, 10, false, false, true, false, false,
         {"300001:6/3", "300001:6/7", "300001:6/56", "300002:6/56"}},
        {"moved onto far, wheel up",
         110, 110, false, false, false, true, false,
         {"300002:6/3", "300002:6/10", "300001:6/11", "300001:6/60", "300002:6/60"}},
        {"wheel down",
         110, 110, false, false, false, false, true,
         {"300002:6/3", "300001:6/61", "300002:6/61"}},
    };
    std::vector<Lines> seen;
    const auto run = stagetest::Run(objects, [&] {
        objtest::TestRoom room;
        objtest::TestInstance nearInstance(300001, 0), farInstance(300002, 0), dead(300003, 0);
        for (CInstance* i : {nearInstance.get(), farInstance.get(), dead.get()}) i->SetSpriteIndex(0);
        farInstance->SetPosition(100, 100);
        // The dead instance stays where near is, under the mouse in the first three steps. No
        // expected list holds 300003, so it must be passed over even by the events that ignore the
        // mouse position.
        dead->m_InstanceFlags |= INSTANCE_DEAD;
        for (const Step& s : steps) {
            ClearInput();
            // The position is held both in MouseX and MouseY and in the per-device arrays, so both
            // are set to the same point.
            MouseX = MousePosX[0] = s.x;
            MouseY = MousePosY[0] = s.y;
            IO_ButtonPressed[0] = s.pressed;
            IO_ButtonDown[0] = s.down;
            IO_ButtonReleased[0] = s.released;
            IO_WheelUp[0] = s.wheelUp;
            IO_WheelDown[0] = s.wheelDown;
            HandleMouse();
            seen.push_back(stagetest::TakeTrace());
        }
        ClearInput();
        // ClearInput leaves the position alone, so it is put back here.
        MouseX = MouseY = MousePosX[0] = MousePosY[0] = 0;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], steps[i].events) << steps[i].what;
}

} // namespace
