/*
 * Turns an event's type and subtype into text for a reader. Get_Event_Name picks a wording by
 * type; for keyboard, mouse and other events it passes the subtype to KeyToStr, MouseToStr or
 * OtherToStr and builds their answer into its sentence. Mouse, other and async names come from
 * tables indexed by subtype, keys from a switch and a few code ranges. Fixed names come back as
 * literals, formatted ones in static buffers, so a caller that keeps a formatted name past the
 * next call must copy it.
 */
#include "object/EventNames.h"

#include <cstdio>

#include "object/ObjectTable.h"

namespace {

// Two buffers, because a key name in g_KeyName is an input when g_EventName is formatted; snprintf
// must not read from the buffer it writes.
char g_EventName[512];
char g_KeyName[64];

// Never returns null, so the result can go straight to a %s. The range test comes before the table
// read, and a gap inside the table gives the same fallback as an index outside it.
const char* Entry(const char* const* table, int count, int index)
{
    const char* name = index >= 0 && index < count ? table[index] : nullptr;
    return name ? name : "<unknown>";
}

// Indices without a name are null.
const char* const kMouseNames[] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    nullptr, nullptr, nullptr, nullptr,
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8", nullptr, nullptr,
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
    "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released", nullptr,
    "Mouse Wheel Up", "Mouse Wheel Down",
};
// Ties the table to the literal 62 that MouseToStr passes as its bound; adding or dropping an
// entry stops the build until both agree. Position is meaning here: the null runs keep "Glob Left
// Button" at 50 and "Mouse Wheel Down" at 61.
static_assert(sizeof kMouseNames / sizeof *kMouseNames == 62);

// Indexed by subtype: 10 is "User Defined 0", 30 "Close Button", 40 "Outside View 0" and 58
// "Animation Update".
const char* const kOtherNames[] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End", "No More Lives",
    "Animation End", "End Of Path", "No More Health",
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4", "User Defined 5",
    "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9", "User Defined 10", "User Defined 11",
    "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15",
    nullptr, nullptr, nullptr, nullptr, "Close Button", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4", "Outside View 5",
    "Outside View 6", "Outside View 7", nullptr, nullptr,
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3", "Boundary View 4",
    "Boundary View 5", "Boundary View 6", "Boundary View 7", "Animation Update",
};
static_assert(sizeof kOtherNames / sizeof *kOtherNames == 59);

// Indexed by subtype minus 60, so subtype 62 reads entry 2, "HTTP", and 80 the last entry.
const char* const kAsyncNames[] = {
    "Image Loaded", "Sound Loaded", "HTTP", "Dialog", nullptr, nullptr, nullptr, "Cloud", "Networking", "Steam",
    "Social", "Push", "Save-Load", "Audio Recording", "Audio Playback", "System Event", nullptr, nullptr,
    nullptr, nullptr, "Audio Playback Ended",
};
static_assert(sizeof kAsyncNames / sizeof *kAsyncNames == 21);

// Null tells KeyToStr to try its ranges; none of the codes here falls inside one of them.
const char* NamedKey(int key)
{
    switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: return nullptr;
    }
}

} // namespace

const char* KeyToStr(int key)
{
    if (const char* name = NamedKey(key)) return name;
    // Digit and capital letter codes equal their ASCII characters, so 65 gives "A-key". Below, 96
    // gives "Keypad-0" and 112 gives "F1".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        std::snprintf(g_KeyName, sizeof g_KeyName, "%c-key", key);
    else if (key >= 96 && key <= 105)
        std::snprintf(g_KeyName, sizeof g_KeyName, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123)
        std::snprintf(g_KeyName, sizeof g_KeyName, "F%d", key - 111);
    else
        return "<unknown>";
    return g_KeyName;
}

const char* MouseToStr(int subtype) { return Entry(kMouseNames, 62, subtype); }

const char* OtherToStr(int subtype) { return Entry(kOtherNames, 59, subtype); }

// Cases that break have filled the buffer; those that return a literal leave the earlier text in
// it. Text too long for the buffer is cut short but still terminated.
const char* Get_Event_Name(int type, int subtype)
{
    char* out = g_EventName;
    const size_t size = sizeof g_EventName;
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, size, "Alarm Event for alarm %d", subtype); break;
    case 3: std::snprintf(out, size, " Step Event%d", subtype); break;
    case 4: std::snprintf(out, size, " Step Event%s", Object_Name(subtype)); break;
    case 5: std::snprintf(out, size, "%s%s%s", "Keyboard Event for ", KeyToStr(subtype), " Key"); break;
    case 6: std::snprintf(out, size, "%s%s", "Mouse Event for ", MouseToStr(subtype)); break;
    case 7:
        // Async events share type 7 and start at subtype 60. Subtype 59 still goes to OtherToStr,
        // lies past its table and reads "<unknown>", as does a negative one.
        if (subtype < 60)
            std::snprintf(out, size, "%s%s", "Other Event: ", OtherToStr(subtype));
        else
            std::snprintf(out, size, "Async Event: %s", Entry(kAsyncNames, 21, subtype - 60));
        break;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, size, "%s%s%s", "Key Press Event for ", KeyToStr(subtype), " Key"); break;
    case 10: std::snprintf(out, size, "%s%s%s", "Key Release Event for ", KeyToStr(subtype), " Key"); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return out;
}
