#include "platform/InputState.h"

#include <cstring>

#include "core/Timing.h"
#include "platform/Gamepads.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputSink.h"
#include "platform/InputString.h"
#include "platform/PlatformModule.h"
#include "platform/RawInputFile.h"
#include "platform/TouchTracking.h"
#include "platform/VirtualKeys.h"

uint8_t IO_KeyDown[IO_KEY_COUNT];
uint8_t IO_KeyPressed[IO_KEY_COUNT];
uint8_t IO_KeyReleased[IO_KEY_COUNT];
uint8_t IO_KeysProcessedThisFrame[IO_KEY_COUNT];
int32_t IO_KeyMap[IO_KEY_COUNT];
int32_t IO_LastKey;
int32_t IO_CurrentKey;
int32_t IO_LastUniqueKey;
uint32_t IO_LastChar;
uint8_t IO_AnySpecialKeysPressed;
uint8_t IO_AnySpecialKeysReleased;
uint8_t IO_AnySpecialKeysDown;

uint8_t IO_ButtonDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
uint8_t IO_ButtonPressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
uint8_t IO_ButtonReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
int32_t IO_LastButton[IO_MOUSE_DEVICES];
int32_t IO_CurrentButton[IO_MOUSE_DEVICES];
uint8_t IO_WheelUp[IO_MOUSE_DEVICES];
uint8_t IO_WheelDown[IO_MOUSE_DEVICES];
float IO_WheelX[IO_MOUSE_DEVICES];
float IO_WheelY[IO_MOUSE_DEVICES];

uint32_t DoMouseButton[IO_MOUSE_DEVICES];
uint32_t DoMouseButton_Last[IO_MOUSE_DEVICES];
float IO_WheelDelta;
int32_t MousePosX[IO_MOUSE_DEVICES];
int32_t MousePosY[IO_MOUSE_DEVICES];
int32_t MouseX;
int32_t MouseY;

bool fDoubleClickAsMbRight = true;

namespace {

// Double-tap memory per device: the word seen at the previous update and
// when the last touch press of button 1 was made.
uint32_t s_TapWordLast[IO_MOUSE_DEVICES];
int64_t s_TapTime[IO_MOUSE_DEVICES];
// A device that never tapped has no last tap: its first tap can never be
// taken for the second of a pair, however early it comes.
bool s_TapSeen[IO_MOUSE_DEVICES];
int64_t (*s_TapClock)() = Timing_Time;

bool KeyInRange(int key) { return static_cast<unsigned>(key) < IO_KEY_COUNT; }

bool ButtonInRange(int button, int device)
{
    return static_cast<unsigned>(button) - 1u < IO_MOUSE_BUTTONS && static_cast<unsigned>(device) < IO_MOUSE_DEVICES;
}

bool DeviceInRange(int device) { return static_cast<unsigned>(device) < IO_MOUSE_DEVICES; }

int Slot(int button, int device) { return device * IO_MOUSE_BUTTONS + button - 1; }

// Keyboard state, and device 0's buttons and wheel, back to rest. Other
// devices keep their state: their fingers are still where they were.
void ClearKeyboardAndPointer()
{
    IO_String_Reset();
    IO_LastKey = 0;
    IO_CurrentKey = 0;
    IO_LastChar = 0;
    IO_AnySpecialKeysPressed = 0;
    IO_AnySpecialKeysReleased = 0;
    IO_AnySpecialKeysDown = 0;
    std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);

    IO_LastButton[0] = 0;
    IO_CurrentButton[0] = 0;
    for (int button = 1; button <= IO_MOUSE_BUTTONS; ++button) {
        IO_ButtonDown[Slot(button, 0)] = 0;
        IO_ButtonPressed[Slot(button, 0)] = 0;
        IO_ButtonReleased[Slot(button, 0)] = 0;
    }
    IO_WheelUp[0] = 0;
    IO_WheelDown[0] = 0;
}

// Every device at rest where a game starts: a game run before it in the same
// process leaves its pointers, buttons, wheel and taps behind otherwise.
void ClearAllDevices()
{
    std::memset(IO_KeysProcessedThisFrame, 0, sizeof IO_KeysProcessedThisFrame);
    IO_LastUniqueKey = 0;
    std::memset(IO_ButtonDown, 0, sizeof IO_ButtonDown);
    std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
    std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
    std::memset(IO_LastButton, 0, sizeof IO_LastButton);
    std::memset(IO_CurrentButton, 0, sizeof IO_CurrentButton);
    std::memset(IO_WheelUp, 0, sizeof IO_WheelUp);
    std::memset(IO_WheelDown, 0, sizeof IO_WheelDown);
    std::memset(IO_WheelX, 0, sizeof IO_WheelX);
    std::memset(IO_WheelY, 0, sizeof IO_WheelY);
    std::memset(DoMouseButton, 0, sizeof DoMouseButton);
    std::memset(DoMouseButton_Last, 0, sizeof DoMouseButton_Last);
    IO_WheelDelta = 0;
    std::memset(MousePosX, 0, sizeof MousePosX);
    std::memset(MousePosY, 0, sizeof MousePosY);
    MouseX = MouseY = 0;
    std::memset(s_TapWordLast, 0, sizeof s_TapWordLast);
    std::memset(s_TapTime, 0, sizeof s_TapTime);
    std::memset(s_TapSeen, 0, sizeof s_TapSeen);
    fDoubleClickAsMbRight = true;
}

// A new touch press of button 1 soon after the previous one becomes a
// right-button press.
void DoubleTapPass()
{
    for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
        const uint32_t word = DoMouseButton[device];
        const uint32_t previous = s_TapWordLast[device];
        s_TapWordLast[device] = word;
        const bool touchPress = (word & 1u) && (word & IO_BUTTON_TOUCH);
        if (!touchPress || (previous & 1u)) continue;
        const int64_t now = s_TapClock();
        const int64_t since = now - s_TapTime[device];
        if (!s_TapSeen[device] || since < 0 || since >= doubleClickThreshold) {
            s_TapTime[device] = now;
            s_TapSeen[device] = true;
        } else {
            DoMouseButton[device] = (word & ~(1u | 2u | IO_BUTTON_DOUBLETAP)) | 2u | IO_BUTTON_DOUBLETAP;
        }
    }
}

void ButtonPass()
{
    for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
        const uint32_t word = DoMouseButton[device];
        const uint32_t previous = DoMouseButton_Last[device];
        // Visiting 1..5 in order lets the highest new button win.
        for (int button = 1; button <= IO_MOUSE_BUTTONS; ++button) {
            const uint32_t mask = 1u << (button - 1);
            const int slot = Slot(button, device);
            if (word & mask) {
                IO_ButtonDown[slot] = 1;
                if (!(previous & mask)) {
                    IO_ButtonPressed[slot] = 1;
                    IO_CurrentButton[device] = button;
                    IO_LastButton[device] = button;
                }
            } else {
                IO_ButtonDown[slot] = 0;
                if (previous & mask) {
                    IO_ButtonReleased[slot] = 1;
                    if (IO_CurrentButton[device] == button) IO_CurrentButton[device] = 0;
                }
            }
        }
        DoMouseButton_Last[device] = word;
    }
}

void WheelPass()
{
    IO_WheelUp[0] = IO_WheelDelta > 0 ? 1 : 0;
    IO_WheelDown[0] = IO_WheelDelta < 0 ? 1 : 0;
    IO_WheelDelta = 0;
}

} // namespace

bool IO_Key_Down(int key) { return KeyInRange(key) && IO_KeyDown[key]; }
bool IO_Key_Pressed(int key) { return KeyInRange(key) && IO_KeyPressed[key]; }
bool IO_Key_Released(int key) { return KeyInRange(key) && IO_KeyReleased[key]; }

void IO_Key_Clear(int key)
{
    if (!KeyInRange(key)) return;
    IO_KeyDown[key] = 0;
    IO_KeyPressed[key] = 0;
    IO_KeyReleased[key] = 0;
}

int IO_Key_Last_Get() { return IO_LastKey; }
void IO_Key_Last_Set(int key) { IO_LastKey = key; }
int IO_Key_Current_Get() { return IO_CurrentKey; }

void IO_Key_Current_Set(int key)
{
    if (KeyInRange(key)) IO_CurrentKey = key;
}

uint32_t IO_Char_Last_Get() { return IO_LastChar; }
void IO_Char_Last_Set(uint32_t character) { IO_LastChar = character; }

bool IO_Button_Down(int button, int device) { return ButtonInRange(button, device) && IO_ButtonDown[Slot(button, device)]; }
bool IO_Button_Pressed(int button, int device)
{
    return ButtonInRange(button, device) && IO_ButtonPressed[Slot(button, device)];
}
bool IO_Button_Released(int button, int device)
{
    return ButtonInRange(button, device) && IO_ButtonReleased[Slot(button, device)];
}

void IO_Button_Clear(int button, int device)
{
    if (!ButtonInRange(button, device)) return;
    const int slot = Slot(button, device);
    IO_ButtonDown[slot] = 0;
    IO_ButtonPressed[slot] = 0;
    IO_ButtonReleased[slot] = 0;
}

int IO_Button_Last_Get(int device) { return DeviceInRange(device) ? IO_LastButton[device] : 0; }
int IO_Button_Current_Get(int device) { return DeviceInRange(device) ? IO_CurrentButton[device] : 0; }

void IO_Button_Last_Set(int button, int device)
{
    if (ButtonInRange(button, device)) IO_LastButton[device] = button;
}

void IO_Button_Current_Set(int button, int device)
{
    if (ButtonInRange(button, device)) IO_CurrentButton[device] = button;
}

bool IO_Wheel_Up(int device) { return DeviceInRange(device) && IO_WheelUp[device]; }
bool IO_Wheel_Down(int device) { return DeviceInRange(device) && IO_WheelDown[device]; }
float IO_Wheel_X(int device) { return DeviceInRange(device) ? IO_WheelX[device] : 0.0f; }
float IO_Wheel_Y(int device) { return DeviceInRange(device) ? IO_WheelY[device] : 0.0f; }

int IO_Keymap_Get(int key) { return KeyInRange(key) ? IO_KeyMap[key] : key; }

void IO_Keymap_Set(int key, int value)
{
    if (KeyInRange(key)) IO_KeyMap[key] = value;
}

void IO_Keymap_Clear()
{
    for (int key = 0; key < IO_KEY_COUNT; ++key) IO_KeyMap[key] = key;
}

void IO_SetTapClock(int64_t (*clock)())
{
    s_TapClock = clock ? clock : Timing_Time;
    // Times read from another clock mean nothing to the new one.
    std::memset(s_TapSeen, 0, sizeof s_TapSeen);
    std::memset(s_TapTime, 0, sizeof s_TapTime);
}

void IO_Init()
{
    Touch_ClearEvents();
    ClearKeyboardAndPointer();
    ClearAllDevices();
    IO_Keymap_Clear();
    IO_RawInput_Open();
    VirtualKeys_Create();
}

void IO_Clear() { ClearKeyboardAndPointer(); }

void IO_Quit()
{
    GamepadQuitM();
    IO_RawInput_Close();
    VirtualKeys_Destroy();
    // A recording or playback belongs to the game that ends.
    pInputSink->Reset();
    // Keys still queued were meant for the game that ends.
    IO_KeyEvents_Clear();
    // The view that held the touches goes with the game: nothing it tracked
    // may keep a button down in the next one.
    Touch_Reset();
}

void IO_Setup(IniFile* options) { IO_SetupM(options); }

void IO_Start_Step()
{
    // Pressed and released last for one step; held state carries over.
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
    std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
    std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
    std::memset(IO_WheelUp, 0, sizeof IO_WheelUp);
    std::memset(IO_WheelDown, 0, sizeof IO_WheelDown);
    // A playback file stands in for the live input, even one that did not open.
    if (IO_RawInput_Playing()) IO_Playback_Update();
    else IO_Update();
    if (IO_RawInput_Recording()) IO_Record();
}

void IO_Update()
{
    if (fDoubleClickAsMbRight) DoubleTapPass();
    ProcessVirtualKeys();
    IO_UpdateM();
    GamepadUpdateM();
    // Last: a playback overwrites what the live sources did this step.
    pInputSink->Update();
}

void IO_UpdateM()
{
    IO_ProcessKeyEvents();
    ButtonPass();
    WheelPass();
}
