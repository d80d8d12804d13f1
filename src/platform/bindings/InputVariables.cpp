/*
 * Lets game code read the mouse and keyboard input state as built-in variables and, for those with
 * a setter, assign to it. The accessors keep no state of their own: a getter fills the out value
 * from the input state and a setter writes back to it. They return true even when an assigned
 * value is ignored. The table at the end ties names to accessors, and InitInputVariables hands it
 * over in one call.
 */
#include "platform/bindings/InputVariables.h"

#include "core/RValue.h"
#include "core/Utf8.h"
#include "core/ValueText.h"
#include "gfx/Window.h"
#include "object/Instance.h"
#include "platform/InputState.h"
#include "platform/InputString.h"
#include "platform/MouseViews.h"
#include "platform/VirtualKeyboard.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"

namespace {

using builtin::Rounded;
using builtin::SetText;

constexpr int kMouseDevice = 0;

// Device 0's position as the reading instance sees it: in GUI coordinates
// for an instance in GUI space (collision space 2), in room coordinates
// through the views otherwise.
bool InGuiSpace(CInstance* self)
{
    // A self that yields no instance is treated as outside GUI space and so gets room coordinates.
    const CInstance* instance = InstanceOf(self);
    return instance && (instance->m_InstanceFlags & INSTANCE_DOMAIN_2);
}

bool GV_MouseX(CInstance* self, int32_t, RValue* out)
{
    // The raw position feeds only the GUI conversion; the views look the device up by its number.
    const int x = MousePosX[kMouseDevice], y = MousePosY[kMouseDevice];
    SetReal(out, InGuiSpace(self) ? double(mouse_x_to_gui(float(x), float(y)))
                                  : double(GR_Window_Views_Mouse_Get_X(kMouseDevice)));
    return true;
}

bool GV_MouseY(CInstance* self, int32_t, RValue* out)
{
    const int x = MousePosX[kMouseDevice], y = MousePosY[kMouseDevice];
    SetReal(out, InGuiSpace(self) ? double(mouse_y_to_gui(float(x), float(y)))
                                  : double(GR_Window_Views_Mouse_Get_Y(kMouseDevice)));
    return true;
}

bool GV_MouseButton(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(IO_Button_Current_Get(kMouseDevice)));
    return true;
}

bool SV_MouseButton(CInstance*, int32_t, RValue* value)
{
    // The setters for buttons and keys round the script's number to a whole code first.
    IO_Button_Current_Set(Rounded(value), kMouseDevice);
    return true;
}

bool GV_MouseLastButton(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(IO_Button_Last_Get(kMouseDevice)));
    return true;
}

bool SV_MouseLastButton(CInstance*, int32_t, RValue* value)
{
    IO_Button_Last_Set(Rounded(value), kMouseDevice);
    return true;
}

bool GV_KeyboardKey(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(IO_Key_Current_Get()));
    return true;
}

bool SV_KeyboardKey(CInstance*, int32_t, RValue* value)
{
    IO_Key_Current_Set(Rounded(value));
    return true;
}

bool GV_KeyboardLastKey(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(IO_Key_Last_Get()));
    return true;
}

bool SV_KeyboardLastKey(CInstance*, int32_t, RValue* value)
{
    IO_Key_Last_Set(Rounded(value));
    return true;
}

bool GV_KeyboardLastChar(CInstance*, int32_t, RValue* out)
{
    // Room for one UTF-8 character, at most four bytes, and its terminator. The encoder moves the
    // cursor past what it wrote, so the zero lands right after it.
    char text[8] = {};
    char* cursor = text;
    utf8_add_char(&cursor, IO_Char_Last_Get());
    *cursor = '\0';
    SetText(out, text);
    return true;
}

bool SV_KeyboardLastChar(CInstance*, int32_t, RValue* value)
{
    // Anything but a string with text behind it is ignored, and the last character stays.
    if (value->Kind() != VALUE_STRING || !value->pRefString || !value->pRefString->m_thing) return true;
    const char* text = value->pRefString->m_thing;
    // Takes the first byte, so "Abc" stores 65. An empty string changes nothing.
    if (text[0]) IO_Char_Last_Set(uint8_t(text[0]));
    return true;
}

bool GV_KeyboardString(CInstance*, int32_t, RValue* out)
{
    SetText(out, IO_String_Get());
    return true;
}

bool SV_KeyboardString(CInstance*, int32_t, RValue* value)
{
    const bool isText = value->Kind() == VALUE_STRING && value->pRefString;
    // A value that is not a string passes null here, while the virtual keyboard below is given the
    // value's text form.
    IO_String_Set(isText ? value->pRefString->m_thing : nullptr);
    VirtualKeyboardSetUIset(STRING_RValueText(value).c_str());
    return true;
}

// Each row is name, getter, setter. The mouse position has a null setter because it has no
// assignment function.
const BuiltinFill kInputVariables[] = {
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton},
    {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
};

} // namespace

void InitInputVariables() { Variable_BuiltIn_FillAll(kInputVariables); }
