// Touches in the game view: devices in landing order, the touch points of
// each refresh, taps, pointer buttons and the mouse as the first finger.
#include <vector>

#include "InputFixture.h"

namespace {

using Touches = InputTest;

struct Point {
    int32_t flags, x, y, device;
    bool operator==(const Point&) const = default;
};

// The entries of this refresh that carry a point.
std::vector<Point> Published()
{
    std::vector<Point> out;
    for (const TouchEvent& e : InputEvents)
        if (e.flags < 0) out.push_back({e.flags, e.x, e.y, e.device});
    return out;
}

// A refresh and the step that follows it; the touch points the refresh
// published (the step's virtual keys use them up).
std::vector<Point> Frame()
{
    UpdateIOEvents();
    std::vector<Point> published = Published();
    IO_Start_Step();
    return published;
}

constexpr int32_t kNewFinger = int32_t(0x80000003u);
constexpr int32_t kFinger = int32_t(0x80000002u);

} // namespace

TEST_F(Touches, FingersTakeDevicesInLandingOrderAndTheEleventhNone)
{
    fDoubleClickAsMbRight = false;  // the later finger on device 0 stays button 1
    for (int f = 0; f < 11; ++f) Touch_Began(f, 10 * f, 5, TOUCH_BUTTON_PRIMARY);
    const std::vector<Point> first = Frame();
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        EXPECT_TRUE(IO_Button_Pressed(1, d)) << d;
        EXPECT_EQ(MousePosX[d], 10 * d) << d;
    }
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first[10], (Point{kNewFinger, 100, 5, -1}));
    // A finger held still is published at every refresh with its device;
    // the eleventh follows its finger without moving any mouse.
    Touch_Moved(10, 120, 7);
    const std::vector<Point> second = Frame();
    ASSERT_EQ(second.size(), 11u);
    EXPECT_EQ(second[3], (Point{kFinger, 30, 5, 3}));
    EXPECT_EQ(second[10], (Point{kFinger, 120, 7, -1}));
    EXPECT_EQ(MousePosX[0], 0);

    // The first finger lifts: its device is free at the next refresh and
    // the next finger takes the lowest free one.
    Touch_Ended(0);
    Frame();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    Touch_Began(50, 1, 2, TOUCH_BUTTON_PRIMARY);
    Frame();
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_EQ(MouseX, 1);
}

TEST_F(Touches, TheSixtyFifthTouchIsIgnored)
{
    for (int f = 0; f < 65; ++f) Touch_Began(f, f, 0, TOUCH_BUTTON_PRIMARY);
    UpdateIOEvents();
    EXPECT_EQ(Published().size(), 64u);
}

TEST_F(Touches, QuickFingerIsHeldForOneFrame)
{
    // Landed and lifted between two refreshes: the game still sees it.
    Touch_Began(7, 20, 30, TOUCH_BUTTON_PRIMARY);
    Touch_Ended(7);
    EXPECT_EQ(Frame().size(), 1u);
    EXPECT_TRUE(IO_Button_Pressed(1, 0) && IO_Button_Down(1, 0));
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(IO_Button_Released(1, 0) && !IO_Button_Down(1, 0));
}

TEST_F(Touches, TapHoldsButtonOneForOneFrame)
{
    RecordTapGesture(4, 5);
    Touch_Began(1, 40, 50, TOUCH_BUTTON_PRIMARY);  // lands before the refresh
    EXPECT_EQ(Frame(), (std::vector<Point>{{int32_t(0x80000006u), 4, 5, 0}, {kNewFinger, 40, 50, 1}}));
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    Frame();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_TRUE(IO_Button_Down(1, 1));
    // While a finger is down a tap is ignored.
    RecordTapGesture(9, 9);
    Frame();
    EXPECT_FALSE(IO_Button_Down(1, 0));
}

TEST_F(Touches, SecondaryPointerButtonPressesDeviceZeroWithoutTheTouchMarker)
{
    Touch_Began(1, 3, 3, 2);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(IO_Button_Pressed(2, 0));
    EXPECT_EQ(DoMouseButton[0] & IO_BUTTON_TOUCH, 0u);
    Touch_Ended(1);
    Frame();
    EXPECT_TRUE(IO_Button_Released(2, 0));
    // A quick click of the middle button is held for one frame too.
    Touch_Began(2, 3, 3, 4);
    Touch_Ended(2);
    Frame();
    EXPECT_TRUE(IO_Button_Pressed(3, 0));
    Frame();
    EXPECT_TRUE(IO_Button_Released(3, 0));
}

TEST_F(Touches, ContentScaleTurnsPointsIntoPixels)
{
    Touch_SetContentScale(3);
    Touch_Began(1, 10.6, 20.2, TOUCH_BUTTON_PRIMARY);
    EXPECT_EQ(MouseX, 31);
    EXPECT_EQ(MouseY, 60);
    Touch_Moved(1, 10.6, 20.2);  // moves go through whole points
    EXPECT_EQ(MouseX, 30);
    EXPECT_EQ(MouseY, 60);
}

TEST_F(Touches, MouseIsTheFirstFingerAndMovesDeviceZeroBetweenPresses)
{
    Pointer_Move(5, 6);
    EXPECT_EQ(MouseX, 5);
    Pointer_Button(1, true, 5, 6);
    Touch_Began(9, 70, 80, TOUCH_BUTTON_PRIMARY);  // a real finger takes device 1
    Frame();
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_TRUE(IO_Button_Pressed(1, 1));
    Pointer_Move(15, 16);  // dragging
    EXPECT_EQ(MouseX, 15);
    Pointer_Button(1, false, 15, 16);
    Frame();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    // A finger on device 0 keeps it: the hovering pointer does not move it.
    Touch_Began(10, 1, 1, TOUCH_BUTTON_PRIMARY);
    Pointer_Move(99, 99);
    EXPECT_EQ(MouseX, 1);
}
