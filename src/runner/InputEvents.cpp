// Keyboard and mouse stages of a step.
#include "runner/InputEvents.h"

#include "core/RunGlobals.h"
#include "debug/GraphicsPerf.h"
#include "gfx/Window.h"
#include "object/CollisionHooks.h"
#include "object/EventDispatch.h"
#include "platform/InputState.h"
#include "platform/Gestures.h"
#include "platform/MouseViews.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "runner/EventPass.h"
#include "runner/GameOptions.h"

namespace {

constexpr int kFirstKeyCode = 8;  // codes below are never raised as keys
constexpr int kMouseDevice = 0;
constexpr int kButtonCount = 3;   // left, right, middle: input buttons 1, 2, 3

// Subtypes of the mouse event. Adding a button index of 0 to 2 gives the ranges 0-2, 4-6, 7-9,
// 50-52, 53-55 and 56-58, which do not overlap; a right press, index 1, is 4 + 1 = 5 under the
// mouse and 53 + 1 = 54 globally.
constexpr int kMouseDown = 0;          // + button
constexpr int kMouseNoButton = 3;
constexpr int kMousePressed = 4;       // + button
constexpr int kMouseReleased = 7;      // + button
constexpr int kMouseEnter = 10;
constexpr int kMouseLeave = 11;
constexpr int kGlobalDown = 50;        // + button
constexpr int kGlobalPressed = 53;     // + button
constexpr int kGlobalReleased = 56;    // + button
constexpr int kWheelUp = 60;
constexpr int kWheelDown = 61;

// Mouse-over state bits.
constexpr uint16_t kOver = 0x1;
constexpr uint16_t kNotOver = 0x2;
// Each changed bit is its state bit shifted left by two. HandleEnter computes them with that
// shift, so the four values must move together.
constexpr uint16_t kOverChanged = 0x4;
constexpr uint16_t kNotOverChanged = 0x8;

// The step's mouse positions, taken once per mouse stage.
struct MousePositions {
    int32_t roomX = 0, roomY = 0;
    int32_t windowX = 0, windowY = 0;
};
// Shared by the hit tests below and by GestureInstancePoint. HandleMouse is its one writer and
// fills it after HandleGestures, so a point tested during that call still sees the positions of
// the previous mouse stage.
MousePositions s_mouse;

void RaiseOnAll(int type, int subtype)
{
    ForEachListedInstance(type, subtype, TakePassThreshold(), kPassSkipMask,
                          [&](CInstance* instance) { Perform_Event(instance, instance, type, subtype); });
}

// Picks the mouse position in the space the instance lives in, then tests it. The GUI bit is
// looked at first, so it wins when both domain bits are set.
bool MouseOver(CInstance* instance)
{
    float x, y;
    const uint32_t flags = instance->m_InstanceFlags;
    if (flags & INSTANCE_DOMAIN_2) {
        x = mouse_x_to_gui(float(s_mouse.windowX), float(s_mouse.windowY));
        y = mouse_y_to_gui(float(s_mouse.windowX), float(s_mouse.windowY));
    } else {
        x = float(s_mouse.roomX);
        y = float(s_mouse.roomY);
        // The room position goes in as the starting value, because GetViewDimensions subtracts the
        // camera origin from what it is given.
        if (flags & INSTANCE_DOMAIN_1) GetViewDimensions(x, y);
    }
    return Collision_Point(instance, x, y, true);
}

} // namespace

void HandleKey(int subtype) { RaiseOnAll(EVENT_KEYBOARD, subtype); }
void HandleKeyPress(int subtype) { RaiseOnAll(EVENT_KEYPRESS, subtype); }
void HandleKeyRelease(int subtype) { RaiseOnAll(EVENT_KEYRELEASE, subtype); }

void HandleKeyboard()
{
    // Leaves before the closing "no key" events too, so the game gets no keyboard event at all
    // from this stage.
    if (GraphicsPerf::IsKeyboardDebugOverlay()) return;
    // The special-key flags only seed the three summaries; no event for a particular key comes
    // from them here.
    bool anyPressed = IO_AnySpecialKeysPressed != 0;
    bool anyReleased = IO_AnySpecialKeysReleased != 0;
    // A press counts as held as well, so a key that went down and up within one step still raises
    // "any key" as held.
    bool anyDown = IO_AnySpecialKeysDown != 0 || anyPressed;
    for (int key = kFirstKeyCode; key < IO_KEY_COUNT; ++key) {
        // Held comes before pressed for the same key, and a press with the down state already
        // clear still raises the held event once.
        if (IO_KeyDown[key] || IO_KeyPressed[key]) {
            HandleKey(key);
            if (IO_KeyPressed[key]) {
                HandleKeyPress(key);
                anyPressed = true;
            }
            anyDown = true;
        }
        if (IO_KeyReleased[key]) {
            HandleKeyRelease(key);
            anyReleased = true;
        }
    }
    // Subtype 0 is "no key", 1 "any key".
    HandleKey(anyDown ? 1 : 0);
    // All three summary events go out on every pass, with 0 or 1. A key merely held since an
    // earlier step gives held 1, pressed 0 and released 0.
    HandleKeyPress(anyPressed ? 1 : 0);
    HandleKeyRelease(anyReleased ? 1 : 0);
}

void GetViewDimensions(float& x, float& y)
{
    // Relative to the view of the camera under the mouse: the point is then
    // in the view's own room units, wherever its camera has moved.
    const CRoom* room = g_RunningRoom;
    if (room && room->m_enableViews) {
        int vx, vy;
        const int view = GetViewForMouse(s_mouse.windowX, s_mouse.windowY, vx, vy, true);
        // An index outside the view table becomes a null view, which leads to the window
        // conversion below instead of an out-of-range read.
        const CRoomView* roomView = view >= 0 && view < kRoomViewCount ? room->m_views[view] : nullptr;
        if (const CCamera* camera = roomView ? CameraManager().GetCamera(roomView->m_cameraId) : nullptr) {
            // With the point at room x 500 and the camera's view at x 320, the result is 180.
            x -= camera->GetViewX();
            y -= camera->GetViewY();
            return;
        }
    }
    int rx, ry;
    // Without views, or without a camera for the view, the incoming point is overwritten by the
    // converted window position of the mouse.
    GR_Window_Views_Convert(s_mouse.windowX, s_mouse.windowY, rx, ry, true);
    x = float(rx);
    y = float(ry);
}

// An instance with neither domain bit keeps the point as it was passed, in room space.
void GestureInstancePoint(uint32_t instanceFlags, float& x, float& y)
{
    if (instanceFlags & INSTANCE_DOMAIN_2) {
        x = mouse_x_to_gui(float(s_mouse.windowX), float(s_mouse.windowY));
        y = mouse_y_to_gui(float(s_mouse.windowX), float(s_mouse.windowY));
    } else if (instanceFlags & INSTANCE_DOMAIN_1) {
        GetViewDimensions(x, y);
    }
}

void HandleButton(int subtype)
{
    // The hit test runs just before each event, inside the walk, so an instance moved by an
    // earlier handler of this pass is tested where it then stands.
    ForEachListedInstance(EVENT_MOUSE, subtype, TakePassThreshold(), kPassSkipMask, [&](CInstance* instance) {
        if (MouseOver(instance)) Perform_Event(instance, instance, EVENT_MOUSE, subtype);
    });
}

void HandleMouseGlobal(int subtype) { RaiseOnAll(EVENT_MOUSE, subtype); }

// Works in two phases: first every state is brought up to date, then the events are raised from
// the stored states. A handler that moves another instance therefore does not change who enters or
// leaves in this call.
void HandleEnter()
{
    const int64_t threshold = TakePassThreshold();
    auto update = [&](CInstance* instance) {
        // The stamp marks the instance as updated, so an object with both
        // events updates its instances once.
        if ((instance->m_InstanceFlags & kPassSkipMask) || instance->m_CreateCounter >= threshold) return;
        instance->m_CreateCounter = threshold;
        const uint16_t hit = MouseOver(instance) ? kOver : kNotOver;
        const uint16_t old = instance->m_MouseOver;
        // The XOR finds the state bits that differ and the shift turns them into changed bits.
        // From not over (0x2) to over (0x1): 0x1 ^ 0x2 = 0x3, shifted 0xC, stored as 0xD. Staying
        // over stores plain 0x1. An old value of 0 counts as a change either way.
        instance->m_MouseOver = uint16_t(hit | ((hit ^ (old & (kOver | kNotOver))) << 2));
    };
    ForEachInstanceOfEvent(EVENT_MOUSE, kMouseEnter, update);
    ForEachInstanceOfEvent(EVENT_MOUSE, kMouseLeave, update);

    ForEachListedInstance(EVENT_MOUSE, kMouseEnter, TakePassThreshold(), kPassSkipMask, [&](CInstance* instance) {
        const uint16_t state = instance->m_MouseOver;
        // Both bits must be set. A flip in either direction sets both changed bits, so leaving
        // stores 0xE, and the changed bit alone could not tell enter from leave.
        if ((state & (kOver | kOverChanged)) == (kOver | kOverChanged))
            Perform_Event(instance, instance, EVENT_MOUSE, kMouseEnter);
    });
    ForEachListedInstance(EVENT_MOUSE, kMouseLeave, TakePassThreshold(), kPassSkipMask, [&](CInstance* instance) {
        const uint16_t state = instance->m_MouseOver;
        if ((state & (kNotOver | kNotOverChanged)) == (kNotOver | kNotOverChanged))
            Perform_Event(instance, instance, EVENT_MOUSE, kMouseLeave);
    });
}

void HandleMouse()
{
    // Nothing below runs while the mouse is over the overlay: the stored positions stay as they
    // were and no enter or leave is raised.
    if (GraphicsPerf::IsMouseOverDebugOverlay()) return;
    HandleGestures();
    s_mouse.windowX = MousePosX[kMouseDevice];
    s_mouse.windowY = MousePosY[kMouseDevice];
    s_mouse.roomX = GR_Window_Views_Mouse_Get_X(kMouseDevice);
    s_mouse.roomY = GR_Window_Views_Mouse_Get_Y(kMouseDevice);

    for (int b = 0; b < kButtonCount; ++b) {
        // Input buttons count from 1 and the event subtypes from 0, hence b + 1 here and plain b
        // below.
        if (!IO_Button_Pressed(b + 1, kMouseDevice)) continue;
        HandleButton(kMousePressed + b);
        HandleMouseGlobal(kGlobalPressed + b);
    }
    bool anyDown = false;
    for (int b = 0; b < kButtonCount; ++b) {
        // A press also counts as down, so a click that begins and ends within one step raises
        // pressed, held and released, in that order.
        if (!IO_Button_Down(b + 1, kMouseDevice) && !IO_Button_Pressed(b + 1, kMouseDevice)) continue;
        anyDown = true;
        HandleButton(kMouseDown + b);
        HandleMouseGlobal(kGlobalDown + b);
    }
    // Goes only to instances under the mouse; this event has no global counterpart.
    if (!anyDown) HandleButton(kMouseNoButton);
    for (int b = 0; b < kButtonCount; ++b) {
        if (!IO_Button_Released(b + 1, kMouseDevice)) continue;
        HandleButton(kMouseReleased + b);
        HandleMouseGlobal(kGlobalReleased + b);
    }
    // Comes after the button events, so instances that those handlers moved are judged at their
    // new place.
    HandleEnter();
    if (IO_Wheel_Up(kMouseDevice)) HandleMouseGlobal(kWheelUp);
    if (IO_Wheel_Down(kMouseDevice)) HandleMouseGlobal(kWheelDown);
}
