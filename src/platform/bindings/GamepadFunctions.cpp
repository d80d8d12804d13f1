// Button and axis arguments are script constants, turned into each slot's
// indices first; a device outside the slot table gives the default result.
#include "platform/bindings/GamepadFunctions.h"

#include <cstdlib>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "platform/GamepadMapping.h"
#include "platform/Gamepads.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinValues.h"
#include "vm/FunctionTable.h"

namespace {

// Argument 0 goes into slot before the lookup, so a caller has the number even when the pad comes
// back null. Callers use it to translate constants for that slot and to name it in log lines, and
// they must test the pointer before using the pad.
QBGamePad* Pad(RValue* args, int& slot)
{
    slot = QXGetInt32(args, 0);
    return Gamepad(slot);
}
QBGamePad* Pad(RValue* args)
{
    // Needs no starting value, because the other overload assigns it before anything reads it.
    int slot;
    return Pad(args, slot);
}

// The support call returns a number; a nonzero one becomes true.
void F_IsSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { SetBool(&result, GamepadSupportedM() != 0); }
void F_GetDeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, GamepadCount()); }

void F_IsConnected(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    SetBool(&result, pad && pad->connected());
}

void F_GetDescription(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    // A slot outside the table reads as an empty string here, while the mapping and GUID getters
    // return a message for the same case.
    builtin::SetText(&result, pad ? pad->description() : "");
}

void F_GetButtonThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    // The fallback 0.0 is also a value a script may set, so this result alone does not tell a
    // missing slot from a threshold of zero.
    SetReal(&result, pad ? pad->threshold : 0.0);
}

// A setting kept within 0..1; a value outside is refused with the error.
void SetUnitSetting(RValue& result, RValue* args, float QBGamePad::*setting, const char* error)
{
    // Written first so that the early return and the refused value both leave a defined result.
    // The setters return 0 whether or not the value was taken.
    SetReal(&result, 0);
    QBGamePad* pad = Pad(args);
    if (!pad) return;
    const double value = QXGetReal(args, 1);
    // Both ends are accepted and NaN fails the comparisons, so it is refused too. The test runs on
    // the double, before narrowing: 1.00000001 is refused although it would round to 1.0 as a
    // float. A refused value leaves the old setting in place.
    if (value >= 0.0 && value <= 1.0) pad->*setting = float(value);
    else QXError("%s", error);
}

void F_SetButtonThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The member pointer picks the field, so the threshold and the dead zone share one range check
    // and differ only in the field and the error text.
    SetUnitSetting(result, args, &QBGamePad::threshold, "Button threshold is outside the accepted range");
}

void F_GetAxisDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    SetReal(&result, pad ? pad->deadZone : 0.0);
}

void F_SetAxisDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetUnitSetting(result, args, &QBGamePad::deadZone, "Axis dead zone is outside the accepted range");
}

void F_ButtonCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    SetReal(&result, pad ? pad->ButtonCount() : 0);
}
void F_AxisCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    SetReal(&result, pad ? pad->AxisCount() : 0);
}
void F_HatCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    SetReal(&result, pad ? pad->HatCount() : 0);
}

// A button query: the slot and its translated index, or null.
const QBGamePad* ButtonQuery(RValue* args, int& index)
{
    // The slot number is kept because the translation below depends on it: the same script
    // constant can map to a different index on another slot.
    int slot;
    const QBGamePad* pad = Pad(args, slot);
    if (!pad) return nullptr;
    // Reached only with a pad. On a null return index keeps what the caller put there, which is
    // why the callers start it at -1.
    index = TranslateGamepadButtonM(slot, QXGetInt32(args, 1));
    return pad;
}

void F_ButtonCheck(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int index = -1;
    const QBGamePad* pad = ButtonQuery(args, index);
    // The pointer is tested first, so a missing slot gives false and the pad is never asked about
    // the untranslated -1.
    SetBool(&result, pad && pad->ButtonDown(index));
}
void F_ButtonCheckPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int index = -1;
    const QBGamePad* pad = ButtonQuery(args, index);
    SetBool(&result, pad && pad->ButtonPressed(index));
}
void F_ButtonCheckReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int index = -1;
    const QBGamePad* pad = ButtonQuery(args, index);
    SetBool(&result, pad && pad->ButtonReleased(index));
}
void F_ButtonValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int index = -1;
    const QBGamePad* pad = ButtonQuery(args, index);
    // Unlike the three checks above, this gives a number, so a missing slot reads as 0.0, not
    // false.
    SetReal(&result, pad ? pad->ButtonValue(index) : 0.0);
}

void F_AxisValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int slot;
    const QBGamePad* pad = Pad(args, slot);
    // The axis argument is read and translated only when the slot has a pad; otherwise the result
    // is 0.0 and argument 1 is not looked at.
    SetReal(&result, pad ? pad->AxisValue(TranslateGamepadAxisM(slot, QXGetInt32(args, 1))) : 0.0);
}

void F_HatValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    // The hat index goes to the pad as the script gave it; hats have no translation step as
    // buttons and axes do.
    SetReal(&result, pad ? pad->HatValue(QXGetInt32(args, 1)) : 0);
}

void F_SetVibration(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    // Both speeds are passed on without a range check here. The result stays 0 with or without a
    // pad.
    if (QBGamePad* pad = Pad(args)) pad->SetMotorSpeeds(QXGetFloat(args, 1), QXGetFloat(args, 2));
}

void F_SetColour(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    if (QBGamePad* pad = Pad(args)) pad->SetColour(QXGetInt32(args, 1));
}

// An option name that is not a string matches none.
const char* OptionName(RValue* args)
{
    // The kind is checked before the string is read, so a number given as the name becomes null.
    // Both option functions test for that null and skip the pad's own lookup.
    return args[1].Kind() == VALUE_STRING ? QXGetString(args, 1) : nullptr;
}

void F_SetOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int slot;
    QBGamePad* pad = Pad(args, slot);
    // False stands for a missing slot, a name that is not a string and an option the pad turns
    // down; only the accepted path below changes it.
    SetBool(&result, false);
    if (!pad) return;
    const char* name = OptionName(args);
    if (name && pad->SetOption(name, args[2])) {
        SetBool(&result, true);
        return;
    }
    // Reached for a bad name or a refused option, but not for a slot outside the table, which
    // returned silently above. A null name is printed as an empty one.
    DebugConsoleOutput("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
}

void F_GetOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int slot;
    QBGamePad* pad = Pad(args, slot);
    // Undefined is the answer for failure, so a script can tell a missing option from one whose
    // value is 0 or false.
    SetUndefined(&result);
    if (!pad) return;
    const char* name = OptionName(args);
    // A null name skips the lookup and joins the same path as an option the pad does not have, so
    // both end in the log line below.
    if (RValue* value = name ? pad->GetOption(name) : nullptr) {
        ASSIGN_RValue(&result, value);
        return;
    }
    DebugConsoleOutput("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (QBGamePad* pad = Pad(args)) pad->AddMapping(QXGetString(args, 1));
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (QBGamePad* pad = Pad(args)) pad->RemoveMapping();
}

void F_GetMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    // Failures come back as ordinary text in the place of the mapping, so a script has to compare
    // the string to notice them. These messages are therefore part of what scripts see.
    if (!pad) return builtin::SetText(&result, "device index out of range");
    if (!pad->Mapping()) return builtin::SetText(&result, "no mapping");
    builtin::SetText(&result, pad->Mapping()->ToString().c_str());
}

void F_GetGuid(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const QBGamePad* pad = Pad(args);
    if (!pad) return builtin::SetText(&result, "device index out of range");
    // The GUID may be null even for a valid slot; the text "none" keeps that null from reaching
    // SetText.
    builtin::SetText(&result, pad->GetGuid() ? pad->GetGuid() : "none");
}

void F_Enumerate(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Parsed only to tell game code whether it reads; the list keeps what
// mapping files give.
void ParseAndDrop(const char* text)
{
    // The parsed object belongs to this function and is deleted below; deleting the null of a
    // failed parse does nothing.
    SGamepadMapping* mapping = SGamepadMapping::CreateFromString(text);
    if (!mapping) DebugConsoleOutput("Unable to parse mapping string - %s\n", text ? text : "");
    delete mapping;
}

void F_AddHardwareMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParseAndDrop(QXGetString(args, 0));
}

// The save area's copy first, else the bundle's; 0 when neither has it.
int AddMappingFile(const char* name)
{
    // Existence picks the source, not a successful read: a save-area file that exists but cannot
    // be read gives 0 and does not fall back to the bundle's copy.
    uint32_t length = 0;
    char* bytes = LoadSave::SaveFileExists(name)     ? LoadSave::ReadSaveFile(name, &length)
                  : LoadSave::BundleFileExists(name) ? LoadSave::ReadBundleFile(name, &length)
                                                     : nullptr;
    if (!bytes) return 0;
    // The count is taken before the buffer is released, since the parser works on those bytes. The
    // buffer is this function's to free, through MemoryManager as below.
    const int added = SGamepadMapping::CreateFromFileAsString(bytes, length);
    MemoryManager::Free(bytes);
    return added;
}

void F_AddHardwareMappingFromFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, AddMappingFile(QXGetString(args, 0)));
}

void F_GetHardwareMappings(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    std::string text;
    // Each mapping gets its own line, with a newline after the last one too. An empty list gives
    // an empty string.
    for (const SGamepadMapping* m = GamepadMappings_List(); m; m = m->next) text += m->ToString() + "\n";
    builtin::SetText(&result, text.c_str());
}

} // namespace

// The handlers ignore the argument count they receive and index args directly, so the number
// registered here must cover the highest argument read. Vibration reads arguments 0, 1 and 2 and
// is registered with 3.
void InitGamepadFunctions()
{
    Function_Add("gamepad_is_supported", F_IsSupported, 0, true);
    Function_Add("gamepad_get_device_count", F_GetDeviceCount, 0, true);
    Function_Add("gamepad_is_connected", F_IsConnected, 1, true);
    Function_Add("gamepad_get_description", F_GetDescription, 1, true);
    Function_Add("gamepad_get_button_threshold", F_GetButtonThreshold, 1, true);
    Function_Add("gamepad_set_button_threshold", F_SetButtonThreshold, 2, true);
    Function_Add("gamepad_get_axis_deadzone", F_GetAxisDeadzone, 1, true);
    Function_Add("gamepad_set_axis_deadzone", F_SetAxisDeadzone, 2, true);
    Function_Add("gamepad_button_count", F_ButtonCount, 1, true);
    Function_Add("gamepad_axis_count", F_AxisCount, 1, true);
    Function_Add("gamepad_hat_count", F_HatCount, 1, true);
    Function_Add("gamepad_button_check", F_ButtonCheck, 2, true);
    Function_Add("gamepad_button_check_pressed", F_ButtonCheckPressed, 2, true);
    Function_Add("gamepad_button_check_released", F_ButtonCheckReleased, 2, true);
    Function_Add("gamepad_button_value", F_ButtonValue, 2, true);
    Function_Add("gamepad_axis_value", F_AxisValue, 2, true);
    Function_Add("gamepad_hat_value", F_HatValue, 2, true);
    Function_Add("gamepad_set_vibration", F_SetVibration, 3, true);
    // Both spellings lead to the same handler, so a change to it affects the two names alike.
    Function_Add("gamepad_set_colour", F_SetColour, 2, true);
    Function_Add("gamepad_set_color", F_SetColour, 2, true);
    Function_Add("gamepad_set_option", F_SetOption, 3, true);
    Function_Add("gamepad_get_option", F_GetOption, 2, true);
    Function_Add("gamepad_test_mapping", F_TestMapping, 2, true);
    Function_Add("gamepad_remove_mapping", F_RemoveMapping, 1, true);
    Function_Add("gamepad_get_mapping", F_GetMapping, 1, true);
    Function_Add("gamepad_get_guid", F_GetGuid, 1, true);
    Function_Add("gamepad_enumerate", F_Enumerate, 0, true);
    Function_Add("gamepad_add_hardware_mapping_from_string", F_AddHardwareMappingFromString, 1, true);
    Function_Add("gamepad_add_hardware_mapping_from_file", F_AddHardwareMappingFromFile, 1, true);
    Function_Add("gamepad_get_hardware_mappings", F_GetHardwareMappings, 0, true);

    // Mapping files and the environment's mapping, once per registration.
    GamepadMappings_Clear();
    // Follows the clear, so registering again does not add to an earlier run's list. The count is
    // ignored: a game without this file simply adds nothing.
    AddMappingFile("gamecontrollerdb.txt");
    // An unset variable gives null and is skipped; text that does not parse leaves a line in the
    // log.
    if (const char* config = std::getenv("SDL_GAMECONTROLLERCONFIG")) ParseAndDrop(config);
}
