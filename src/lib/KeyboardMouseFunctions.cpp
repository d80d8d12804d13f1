// Keyboard and mouse queries of the current step, key remapping, simulated
// key presses and clearing. Key 0 stands for no key and 1 for any key;
// button 0 for no button and -1 for any. The mouse functions read device 0.
#include "core/RValue.h"
#include "lib/InteractionFunctions.h"
#include "lib/TamloFunctions.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputState.h"
#include "platform/InputString.h"
#include "platform/MouseViews.h"
#include "platform/PlatformModule.h"
#include "platform/VirtualKeyboard.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// These pseudo numbers differ between the two devices: 1 means any for keys but is a real button
// for the mouse, so the key and button constants cannot stand in for each other.
constexpr int kNoKey = 0;
constexpr int kAnyKey = 1;
constexpr int kAnyButton = -1;
constexpr int kNoButton = 0;
constexpr int kMouseDevice = 0;

// Scans the table from slot 0, so a flag set in slot 0 or 1 counts as a key too.
bool AnyKey(const uint8_t* flags)
{
    for (int key = 0; key < IO_KEY_COUNT; ++key)
        if (flags[key]) return true;
    return false;
}

// Shared by the down, pressed and released queries, which differ in the flag table they pass. Key
// numbers come straight from scripts, so the range test must stay ahead of flags[key]: -5 or
// IO_KEY_COUNT answers false without touching the table.
bool CheckKey(const uint8_t* flags, int key, int firstOwnKey)
{
    // The exact opposite of the any-key answer: with one flag set, key 0 gives false and key 1
    // gives true.
    if (key == kNoKey) return !AnyKey(flags);
    if (key == kAnyKey) return AnyKey(flags);
    // Keys 0 and 1 have returned by now, so the lower bound is what keeps negative numbers from
    // indexing the table.
    return key >= firstOwnKey && key < IO_KEY_COUNT && flags[key];
}

// Answers a real 1 or 0, not a value of the bool kind.
void SetFlag(RValue& result, bool on) { SetReal(&result, on ? 1.0 : 0.0); }

// Serves both keyboard_check and keyboard_check_direct, so the two names read the same table and
// always agree.
void F_CheckKey(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckKey(IO_KeyDown, QXGetInt32(args, 0), 0));
}

// With key 0 this answers 1 in a step where no pressed flag is set, even if a key is still held
// down, because held keys are in IO_KeyDown.
void F_CheckKeyPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckKey(IO_KeyPressed, QXGetInt32(args, 0), 2));
}

void F_CheckKeyReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckKey(IO_KeyReleased, QXGetInt32(args, 0), 2));
}

// Passes both keys on in the script's argument order and leaves the result as it was.
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IO_Keymap_Set(QXGetInt32(args, 0), QXGetInt32(args, 1));
}

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, IO_Keymap_Get(QXGetInt32(args, 0)));
}

// Takes no key: the reset is for the whole map, not for one mapping.
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Keymap_Clear(); }

// Simulated keys are applied with the real ones at the next step; the key
// is also the character they type.
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int key = QXGetInt32(args, 0);
    RegisteriOSKeyEvent(IO_KEY_EVENT_DOWN, key, key, 0);
}

// The counterpart of F_KeyboardKeyPress. It queues its own event, so a script that simulates a
// press has to call this as well to simulate letting go.
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int key = QXGetInt32(args, 0);
    RegisteriOSKeyEvent(IO_KEY_EVENT_UP, key, key, 0);
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* args) { IO_Key_Clear(QXGetInt32(args, 0)); }

using ButtonTest = bool (*)(int button, int device);

// Real buttons, 1 to IO_MOUSE_BUTTONS, go straight to the test. The two pseudo buttons need a scan
// over them, and other numbers answer false without calling the test. The default device lets the
// mouse_* handlers leave it out.
bool CheckButton(ButtonTest test, int button, int device = kMouseDevice)
{
    if (button >= 1 && button <= IO_MOUSE_BUTTONS) return test(button, device);
    if (button != kAnyButton && button != kNoButton) return false;
    bool any = false;
    // Once any is true the short circuit stops further calls of test, though the loop runs on.
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) any = any || test(b, device);
    // With just button 2 down, any is true: -1 answers true and 0 answers false.
    return button == kAnyButton ? any : !any;
}

// The device functions take (device, button); a device outside 0..9 has no
// button down.
void F_DeviceMouseCheckButton(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Scripts pass the device first, while CheckButton takes the button first, hence argument 1
    // before argument 0.
    SetFlag(result, CheckButton(IO_Button_Down, QXGetInt32(args, 1), QXGetInt32(args, 0)));
}

void F_DeviceMouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckButton(IO_Button_Pressed, QXGetInt32(args, 1), QXGetInt32(args, 0)));
}

void F_DeviceMouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckButton(IO_Button_Released, QXGetInt32(args, 1), QXGetInt32(args, 0)));
}

// A device's position in the room through the views, whatever space the
// calling instance is in; 0 for a device that does not exist.
void F_DeviceMouseX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Window_Views_Mouse_Get_X(QXGetInt32(args, 0)));
}

void F_DeviceMouseY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Window_Views_Mouse_Get_Y(QXGetInt32(args, 0)));
}

// Passes no device, so CheckButton falls back on kMouseDevice; the device form above shares the
// rest of the path and gives the same answer for device 0.
void F_CheckMouseButton(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckButton(IO_Button_Down, QXGetInt32(args, 0)));
}

void F_CheckMouseButtonPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckButton(IO_Button_Pressed, QXGetInt32(args, 0)));
}

void F_CheckMouseButtonReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlag(result, CheckButton(IO_Button_Released, QXGetInt32(args, 0)));
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetFlag(result, IO_Wheel_Up(kMouseDevice));
}

void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetFlag(result, IO_Wheel_Down(kMouseDevice));
}

// Only -1 is expanded here, into one clear per real button. Any other number, 0 included, goes to
// IO_Button_Clear as it is.
void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int button = QXGetInt32(args, 0);
    if (button != kAnyButton) {
        IO_Button_Clear(button, kMouseDevice);
        return;
    }
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_Button_Clear(b, kMouseDevice);
}

// Takes no arguments and hands the whole reset to the input state, unlike keyboard_clear and
// mouse_clear, which name a key or a button.
void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Clear(); }

// Sets a flag shared with the input code; the button states themselves are not changed here.
void F_IoEnableDbClickAsMbRight(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    fDoubleClickAsMbRight = QXGetBool(args, 0);
}

// The on-screen keyboard: shown with the keyboard string as its text.
void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VirtualKeyboardToggle(true, QXGetInt32(args, 0), QXGetInt32(args, 1), QXGetInt32(args, 2), QXGetBool(args, 3),
                          IO_InputString, IO_String_Curr);
}
// Hiding goes through the same toggle as showing; with false as the first argument, the rest are
// filler and no text is handed over.
void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VirtualKeyboardToggle(false, 0, 0, 0, false, nullptr, 0);
}

// Answers a bool value, where the key and button queries answer a real through SetFlag.
void F_KeyboardVirtualGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, VirtualKeyboardStatus());
}

void F_KeyboardVirtualGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, VirtualKeyboardHeight());
}

// Functions of other platforms: no effect, undefined result.
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

} // namespace

// Binds script names to the handlers above, with the argument count as the third value. A name can
// share a handler with another, so a change to F_CheckKey reaches two script functions.
void AddKeyboardMouseFunctions()
{
    Function_Add("keyboard_check", F_CheckKey, 1, true);
    Function_Add("keyboard_check_pressed", F_CheckKeyPressed, 1, true);
    Function_Add("keyboard_check_released", F_CheckKeyReleased, 1, true);
    Function_Add("keyboard_check_direct", F_CheckKey, 1, true);
    Function_Add("keyboard_set_map", F_KeyboardSetMap, 2, true);
    Function_Add("keyboard_get_map", F_KeyboardGetMap, 1, true);
    Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0, true);
    Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1, true);
    Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1, true);
    Function_Add("keyboard_clear", F_KeyboardClear, 1, true);
    Function_Add("mouse_check_button", F_CheckMouseButton, 1, true);
    Function_Add("mouse_check_button_pressed", F_CheckMouseButtonPressed, 1, true);
    Function_Add("mouse_check_button_released", F_CheckMouseButtonReleased, 1, true);
    Function_Add("mouse_wheel_up", F_MouseWheelUp, 0, true);
    Function_Add("mouse_wheel_down", F_MouseWheelDown, 0, true);
    Function_Add("mouse_clear", F_MouseClear, 1, true);
    Function_Add("io_clear", F_IoClear, 0, true);
    Function_Add("device_mouse_dbclick_enable", F_IoEnableDbClickAsMbRight, 1, true);
    Function_Add("keyboard_virtual_show", F_KeyboardVirtualShow, 4, true);
    Function_Add("keyboard_virtual_hide", F_KeyboardVirtualHide, 0, true);
    Function_Add("keyboard_virtual_status", F_KeyboardVirtualGetStatus, 0, true);
    Function_Add("keyboard_virtual_height", F_KeyboardVirtualGetHeight, 0, true);
    // These names stay registered so that scripts using them still find a function; F_Nothing
    // ignores whatever they pass.
    Function_Add("keyboard_virtual_set_position", F_Nothing, 2, true);
    Function_Add("keyboard_get_numlock", F_Nothing, 0, true);
    Function_Add("keyboard_set_numlock", F_Nothing, 1, true);
    Function_Add("browser_input_capture", F_Nothing, 1, true);
}

// InitInteractionFunctions does not call this, so the device_mouse_* queries need their own
// registration call, and its place among the others decides where they land in the function table.
void AddDeviceMouseFunctions()
{
    Function_Add("device_mouse_check_button", F_DeviceMouseCheckButton, 2, true);
    Function_Add("device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2, true);
    Function_Add("device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2, true);
    Function_Add("device_mouse_x", F_DeviceMouseX, 1, true);
    Function_Add("device_mouse_y", F_DeviceMouseY, 1, true);
}
