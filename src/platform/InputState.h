// What the keyboard, the mouse devices and the wheel did, as the current step
// sees it. Filled once at the start of every step (IO_Start_Step) from what
// the platform queued or stored since the previous step; read by the script
// functions, the keyboard and mouse stages and the debug overlay.
//
// Key codes are the runner's virtual-key codes 0..255. A mouse device is a
// touch slot (device 0 is the first finger and the pointer); each device has
// buttons 1..5 (left, right, middle, two extra).
#pragma once

#include <cstdint>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 5;
constexpr int IO_STRING_MAX = 1024;  // characters of the keyboard string

// Bits of a device button word (DoMouseButton).
constexpr uint32_t IO_BUTTON_BITS = 0x1Fu;         // bits 0..4: buttons 1..5 held
constexpr uint32_t IO_BUTTON_TOUCH = 1u << 30;     // the press was made by a touch
constexpr uint32_t IO_BUTTON_DOUBLETAP = 1u << 31; // a double tap turned it into button 2

// Keyboard
extern uint8_t IO_KeyDown[IO_KEY_COUNT];
extern uint8_t IO_KeyPressed[IO_KEY_COUNT];
extern uint8_t IO_KeyReleased[IO_KEY_COUNT];
extern uint8_t IO_KeysProcessedThisFrame[IO_KEY_COUNT];
extern int32_t IO_KeyMap[IO_KEY_COUNT];
extern int32_t IO_LastKey;
extern int32_t IO_CurrentKey;
extern int32_t IO_LastUniqueKey;
extern uint32_t IO_LastChar;
// Key codes outside 1..255 only raise these flags (all cleared every update).
extern uint8_t IO_AnySpecialKeysPressed;
extern uint8_t IO_AnySpecialKeysReleased;
extern uint8_t IO_AnySpecialKeysDown;

// Mouse devices; button arrays hold element device * 5 + button - 1.
extern uint8_t IO_ButtonDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t IO_ButtonPressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t IO_ButtonReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern int32_t IO_LastButton[IO_MOUSE_DEVICES];
extern int32_t IO_CurrentButton[IO_MOUSE_DEVICES];
extern uint8_t IO_WheelUp[IO_MOUSE_DEVICES];
extern uint8_t IO_WheelDown[IO_MOUSE_DEVICES];
extern float IO_WheelX[IO_MOUSE_DEVICES];
extern float IO_WheelY[IO_MOUSE_DEVICES];

// Written by the platform between steps: the button words of the devices,
// the wheel amount gathered since the last step (positive is up) and the
// device positions in window pixels.
extern uint32_t DoMouseButton[IO_MOUSE_DEVICES];
extern uint32_t DoMouseButton_Last[IO_MOUSE_DEVICES];
extern float IO_WheelDelta;
extern int32_t MousePosX[IO_MOUSE_DEVICES];
extern int32_t MousePosY[IO_MOUSE_DEVICES];
extern int32_t MouseX;  // device 0's position
extern int32_t MouseY;

// A second touch press of button 1 this soon after the first becomes a
// right-button press, while fDoubleClickAsMbRight is set.
constexpr int64_t doubleClickThreshold = 300000;  // microseconds
extern bool fDoubleClickAsMbRight;

// Accessors. Keys are compared unsigned, so negative codes are out of range.
bool IO_Key_Down(int key);
bool IO_Key_Pressed(int key);
bool IO_Key_Released(int key);
void IO_Key_Clear(int key);
int IO_Key_Last_Get();
void IO_Key_Last_Set(int key);
int IO_Key_Current_Get();
void IO_Key_Current_Set(int key);
uint32_t IO_Char_Last_Get();
void IO_Char_Last_Set(uint32_t character);

bool IO_Button_Down(int button, int device);
bool IO_Button_Pressed(int button, int device);
bool IO_Button_Released(int button, int device);
void IO_Button_Clear(int button, int device);
int IO_Button_Last_Get(int device);
int IO_Button_Current_Get(int device);
void IO_Button_Last_Set(int button, int device);
void IO_Button_Current_Set(int button, int device);
bool IO_Wheel_Up(int device);
bool IO_Wheel_Down(int device);
float IO_Wheel_X(int device);
float IO_Wheel_Y(int device);

int IO_Keymap_Get(int key);
void IO_Keymap_Set(int key, int value);
void IO_Keymap_Clear();

// The live update of a step: double taps, then IO_UpdateM.
void IO_Update();
// Key events and keyboard string, then the button and wheel passes.
void IO_UpdateM();

// The clock the double-tap rule reads (microseconds); null restores the
// runner clock. Forgets earlier taps. Lets tests place taps in time.
void IO_SetTapClock(int64_t (*clock)());
