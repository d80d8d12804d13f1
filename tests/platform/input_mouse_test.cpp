// Mouse devices: button words turned into held, pressed and released
// buttons per step, double taps, the wheel, and clearing.
#include "InputFixture.h"

#include <vector>

namespace {

using MouseInput = InputTest;

struct ButtonReading {
    bool down, pressed, released;
};

void ExpectButton(int button, int device, ButtonReading want, const char* when)
{
    EXPECT_EQ(IO_Button_Down(button, device), want.down) << when;
    EXPECT_EQ(IO_Button_Pressed(button, device), want.pressed) << when;
    EXPECT_EQ(IO_Button_Released(button, device), want.released) << when;
}

int64_t g_now;
int64_t FakeClock() { return g_now; }

constexpr uint32_t kTouch = 1u | IO_BUTTON_TOUCH;

// One tap on device 0 at the given time: finger down for a step, then up.
void Tap(int64_t at)
{
    g_now = at;
    DoMouseButton[0] = kTouch;
    IO_Start_Step();
}

void Lift()
{
    DoMouseButton[0] = 0;
    IO_Start_Step();
}

} // namespace

TEST_F(MouseInput, TouchHeldThreeStepsIsPressedOnceAndReleasedAfter)
{
    DoMouseButton[2] = kTouch;
    for (int step = 1; step <= 3; ++step) {
        IO_Start_Step();
        ExpectButton(1, 2, {true, step == 1, false}, "held");
        EXPECT_EQ(IO_Button_Current_Get(2), 1);
    }
    DoMouseButton[2] = 0;
    IO_Start_Step();
    ExpectButton(1, 2, {false, false, true}, "lifted");
    EXPECT_EQ(IO_Button_Current_Get(2), 0);
    EXPECT_EQ(IO_Button_Last_Get(2), 1);
    IO_Start_Step();
    ExpectButton(1, 2, {false, false, false}, "step after");
}

TEST_F(MouseInput, HighestNewButtonWinsAndReleaseClearsOnlyItsOwn)
{
    DoMouseButton[0] = 0b101;  // buttons 1 and 3 together
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Current_Get(0), 3);
    EXPECT_EQ(IO_Button_Last_Get(0), 3);

    DoMouseButton[0] = 0b100;  // button 1 up: button 3 stays current
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Current_Get(0), 3);
    ExpectButton(1, 0, {false, false, true}, "button 1 up");

    DoMouseButton[0] = 0;
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Current_Get(0), 0);
    EXPECT_EQ(IO_Button_Last_Get(0), 3);
}

TEST_F(MouseInput, AccessorsRejectOutOfRangeButtonsAndDevices)
{
    DoMouseButton[0] = 1;
    IO_Start_Step();
    struct Case {
        int button, device;
    };
    for (Case c : {Case{0, 0}, Case{6, 0}, Case{1, -1}, Case{1, 10}}) {
        SCOPED_TRACE(testing::Message() << c.button << "," << c.device);
        EXPECT_FALSE(IO_Button_Down(c.button, c.device));
        IO_Button_Clear(c.button, c.device);
        IO_Button_Last_Set(c.button, c.device);
        IO_Button_Current_Set(c.button, c.device);
    }
    EXPECT_EQ(IO_Button_Last_Get(0), 1);  // button 0 cannot be stored
    EXPECT_EQ(IO_Button_Current_Get(0), 1);
    EXPECT_EQ(IO_Button_Last_Get(10), 0);
    EXPECT_TRUE(IO_Button_Down(1, 0));
    IO_Button_Clear(1, 0);
    ExpectButton(1, 0, {false, false, false}, "cleared");
}

TEST_F(MouseInput, SecondTapSoonAfterTheFirstIsTheRightButton)
{
    IO_SetTapClock(FakeClock);
    struct Case {
        int64_t gap;
        bool enabled;
        int button;
    };
    const Case cases[] = {{250000, true, 2}, {299999, true, 2}, {300000, true, 1}, {1000000, true, 1}, {250000, false, 1}};
    int64_t t = 10000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << (c.enabled ? "" : " disabled"));
        fDoubleClickAsMbRight = c.enabled;
        t += 5000000;  // far from the previous case
        Tap(t);
        Lift();
        Tap(t + c.gap);
        EXPECT_EQ(IO_Button_Current_Get(0), c.button);
        EXPECT_TRUE(IO_Button_Pressed(c.button, 0));
        EXPECT_TRUE(IO_Button_Down(c.button, 0));
        EXPECT_FALSE(IO_Button_Down(3 - c.button, 0));
        Lift();
        EXPECT_TRUE(IO_Button_Released(c.button, 0));
    }
}

TEST_F(MouseInput, FirstTapIsNeverTheSecondOfAPair)
{
    // A device that never tapped has no previous tap, even right after the
    // clock started.
    IO_SetTapClock(FakeClock);
    Tap(100);
    EXPECT_EQ(IO_Button_Current_Get(0), 1);
}

TEST_F(MouseInput, PointerPressesAreNotTaps)
{
    IO_SetTapClock(FakeClock);
    for (int i = 0; i < 2; ++i) {
        g_now = 1000000 + i * 1000;
        DoMouseButton[0] = 1;  // a mouse click, not a touch
        IO_Start_Step();
        EXPECT_EQ(IO_Button_Current_Get(0), 1);
        Lift();
    }
}

TEST_F(MouseInput, WheelMovesForOneStepOnDeviceZero)
{
    IO_WheelDelta = 2.5f;
    IO_Start_Step();
    EXPECT_TRUE(IO_Wheel_Up(0));
    EXPECT_FALSE(IO_Wheel_Down(0));
    EXPECT_FALSE(IO_Wheel_Up(1));
    EXPECT_EQ(IO_Wheel_Y(0), 0.0f);
    EXPECT_EQ(IO_Wheel_X(-1), 0.0f);
    IO_Start_Step();
    EXPECT_FALSE(IO_Wheel_Up(0));

    IO_WheelDelta = -1;
    IO_Start_Step();
    EXPECT_TRUE(IO_Wheel_Down(0));
    EXPECT_FALSE(IO_Wheel_Up(0));
}

TEST_F(MouseInput, ClearForgetsKeysStringAndPointerWithoutReleases)
{
    IO_String_Set("abc");
    RegisterRunnerKeyEvent(IO_KEY_EVENT_DOWN, 65, 0);
    DoMouseButton[0] = 1;
    DoMouseButton[1] = 1;
    IO_Start_Step();
    ASSERT_TRUE(IO_Key_Down(65));

    IO_Clear();
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Pressed(65));
    EXPECT_STREQ(IO_String_Get(), "");
    ExpectButton(1, 0, {false, false, false}, "device 0 cleared");
    EXPECT_EQ(IO_Button_Current_Get(0), 0);
    ExpectButton(1, 1, {true, true, false}, "device 1 kept");

    IO_Start_Step();  // the finger is still down: held again, not pressed
    ExpectButton(1, 0, {true, false, false}, "still touching");
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Released(65));
}

// A game that ends with pointers down, a key queued and double taps off
// leaves nothing to the next game started in the same process.
TEST_F(MouseInput, AGameStartedAfterAnotherFindsEveryDeviceAtRest)
{
    IO_SetTapClock(FakeClock);
    Tap(1000);
    Lift();
    fDoubleClickAsMbRight = false;
    UpdateMousePos(0, 310, 10);
    UpdateMousePos(3, 40, 50);
    DoMouseButton[0] = 1;
    DoMouseButton[3] = kTouch;
    IO_WheelDelta = 1;
    RegisterRunnerKeyEvent(IO_KEY_EVENT_DOWN, 65, 0);
    IO_Quit();

    IO_Init();
    IO_Start_Step();
    EXPECT_EQ((std::vector<int>{MousePosX[0], MousePosY[0], MouseX, MouseY, MousePosX[3], MousePosY[3]}),
              (std::vector<int>{0, 0, 0, 0, 0, 0}));
    for (int device : {0, 3}) {
        ExpectButton(1, device, {false, false, false}, "new game");
        EXPECT_EQ(IO_Button_Last_Get(device), 0) << device;
    }
    EXPECT_FALSE(IO_Wheel_Up(0));
    EXPECT_FALSE(IO_Key_Down(65)) << "the queued key was the old game's";
    EXPECT_TRUE(fDoubleClickAsMbRight);

    // The first tap of the new game is not the second of the old one's pair.
    Tap(2000);
    EXPECT_EQ(IO_Button_Current_Get(0), 1);
}
