// The built-in global variables, registered after the instance ones in this
// exact order: `argument_relative` takes nStartGlobalVariables, `argument`
// the next slot and `argument0` .. `argument15` the sixteen after it, which
// the interpreter's argument reads count on. Built-ins whose subsystems are
// not built yet (rooms, views, input, directories, audio ...) are stand-ins.
#include <cmath>
#include <ctime>
#include <limits>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/Saturate.h"
#include "core/Timing.h"
#include "lib/DateTime.h"
#include "object/ObjectModule.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"
#include "vm/StringResult.h"
#include "vm/VM.h"
#include "vm/VarInstructions.h"

namespace {

// The number of argumentN variables, and the range of indexes SV_Argument takes as they are.
constexpr int kArgumentVariables = 16;

double NumberOf(RValue* value) { return REAL_RValue_Ex(value); }
// Nearest integer, ties to even, as a signed 32-bit integer.
int32_t Rounded(RValue* value) { return TruncSaturated32(std::nearbyint(NumberOf(value))); }

void SetText(RValue* out, const char* text)
{
    QXSetString(out, text);
    out->flags = 0;
}

// A string value sharing the record (an empty text without one).
void SetShared(RValue* out, RefString* record)
{
    if (!record) {
        SetText(out, "");
        return;
    }
    // The output gets a reference of its own, so releasing it later leaves the holder's record
    // alive.
    ++record->m_refCount;
    out->pRefString = record;
    out->flags = 0;
    out->kind = VALUE_STRING;
}

// The record takes a reference to the value's string; other values leave it.
void ShareInto(RefString*& record, RValue* value)
{
    // A value that is no string is dropped silently, and the setters built on this still answer
    // success.
    if (value->Kind() != VALUE_STRING || !value->pRefString) return;
    // The new reference is taken before the old one is released, so a record assigned to itself
    // can't reach zero in between.
    ++value->pRefString->m_refCount;
    if (record) RefString_Release(record);
    record = value->pRefString;
}

// ---- The running call's arguments.

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out)
{
    // Event code runs with the flag cleared, and nothing else sets it.
    SetReal(out, 0.0);
    return true;
}

bool GV_Argument(CInstance*, int32_t index, RValue* out)
{
    // With two arguments passed, indexes 0 and 1 are read and 2 raises the error. The false result
    // tells the caller that out was not filled.
    if (index < 0 || index >= ArgumentCount || !pCurrentArgs) {
        QXError("illegal access of argument, argument is not provided to script");
        return false;
    }
    CopyScriptValue(out, &pCurrentArgs[index]);
    return true;
}

// Writes argument n of the running call; a slot the call does not hold
// has nowhere to go and is left alone.
bool StoreArgument(int n, int32_t index, RValue* value)
{
    // Writing argument3 in a call that got two arguments does nothing and still answers success.
    // The callers never pass a negative n, so just the upper end is tested.
    if (n >= ArgumentCount || !pCurrentArgs) return true;
    RValue* argument = &pCurrentArgs[n];
    // The caller still owns the string its argument holds.
    if (argument->Kind() == VALUE_STRING && argument->pRefString) ++argument->pRefString->m_refCount;
    // ARRAY_INDEX_NO_INDEX replaces the whole argument; another index is handed on to address an
    // element of it.
    SET_RValue(argument, value, nullptr, index);
    return true;
}

bool SV_Argument(CInstance*, int32_t index, RValue* value)
{
    // An index outside 0 .. 15 falls back to the first argument, so a write to index 16 lands in
    // argument 0.
    const int n = (index >= 0 && index < kArgumentVariables) ? index : 0;
    // The index has already picked the argument, so it must not be applied a second time as an
    // element index.
    return StoreArgument(n, ARRAY_INDEX_NO_INDEX, value);
}

// One getter per argument number, with K fixed at compile time. Unlike GV_Argument, it reads an
// argument the call did not get as undefined, without an error.
template <int K>
bool GV_ArgumentK(CInstance*, int32_t index, RValue* out)
{
    if (K >= ArgumentCount || !pCurrentArgs) {
        SetUndefined(out);
        return true;
    }
    // A plain argument2 copies the value itself, while argument2[3] arrives with index 3 and reads
    // that element below.
    if (index == ARRAY_INDEX_NO_INDEX) {
        CopyScriptValue(out, &pCurrentArgs[K]);
        return true;
    }
    // The result is passed up unchanged, so a failed element read fails the variable read too.
    return GET_RValue(out, &pCurrentArgs[K], nullptr, index, false, false);
}

// The index means an element here, since K already names the argument; GV_ArgumentK reads it the
// same way.
template <int K>
bool SV_ArgumentK(CInstance*, int32_t index, RValue* value)
{
    return StoreArgument(K, index, value);
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out)
{
    // The number of arguments the running call got, which may be more than the sixteen that have a
    // variable of their own.
    SetReal(out, double(ArgumentCount));
    return true;
}

// ---- Constants and the game header.

bool GV_DebugMode(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Header.debugServicesOn ? 1.0 : 0.0);
    return true;
}

bool GV_PointerInvalid(CInstance*, int32_t, RValue* out)
{
    // Written through the 64-bit integer member that the pointer shares, so -1 sets every bit of
    // the payload.
    out->v64 = -1;
    out->flags = 0;
    out->kind = VALUE_PTR;
    return true;
}

bool GV_PointerNull(CInstance*, int32_t, RValue* out)
{
    out->v64 = 0;
    out->flags = 0;
    // The kind stays a pointer, so this value is distinct from undefined although its payload is
    // zero.
    out->kind = VALUE_PTR;
    return true;
}

bool GV_Undefined(CInstance*, int32_t, RValue* out)
{
    SetUndefined(out);
    return true;
}

bool GV_NaN(CInstance*, int32_t, RValue* out)
{
    SetReal(out, std::numeric_limits<double>::quiet_NaN());
    return true;
}

bool GV_Infinity(CInstance*, int32_t, RValue* out)
{
    SetReal(out, std::numeric_limits<double>::infinity());
    return true;
}

bool GV_GameId(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Header.gameId));
    return true;
}

bool GV_GameDisplayName(CInstance*, int32_t, RValue* out)
{
    // A header without a display name gives the default title, so scripts never read an empty text
    // here; the project name below has no such default.
    SetText(out, g_Header.displayName.empty() ? "Made with Solvane" : g_Header.displayName.c_str());
    return true;
}

bool GV_GameProjectName(CInstance*, int32_t, RValue* out)
{
    SetText(out, g_Header.projectName.c_str());
    return true;
}

// ---- Run globals.

bool GV_TransitionKind(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.transitionKind));
    return true;
}

bool SV_TransitionKind(CInstance*, int32_t, RValue* value)
{
    // Whatever is written, later reads give 0: a 3 is stored, the message printed, and the 0 below
    // takes its place.
    g_Run.transitionKind = Rounded(value);
    DebugConsoleOutput(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_Run.transitionKind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int32_t, RValue* out)
{
    // Constant, because the setter below stores nothing.
    SetReal(out, 0.0);
    return true;
}

// Answers success, so that an assignment is accepted and dropped instead of failing.
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_Score(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.score));
    return true;
}

bool SV_Score(CInstance*, int32_t, RValue* value)
{
    // The score is kept as an integer, with ties going to the even neighbour: 2.5 is stored as 2
    // and 3.5 as 4. Values beyond the 32-bit range saturate.
    g_Run.score = Rounded(value);
    return true;
}

bool GV_CursorSprite(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.cursorSprite));
    return true;
}

bool SV_CursorSprite(CInstance*, int32_t, RValue* value)
{
    // Rounded like the score and stored without a look at the sprite table, so a negative number
    // is kept as it is.
    g_Run.cursorSprite = Rounded(value);
    return true;
}

bool GV_ShowScore(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.showScore ? 1.0 : 0.0);
    return true;
}

bool SV_ShowScore(CInstance*, int32_t, RValue* value)
{
    // The value is rounded before the test, so 0.5 becomes 0 and switches the display off, 0.6
    // becomes 1 and switches it on, and negative numbers switch it off.
    g_Run.showScore = Rounded(value) > 0;
    // Records that a script has set the flag, whichever value it chose; the lives and health
    // setters keep no such mark.
    g_Run.showScoreSet = true;
    return true;
}

bool GV_ShowLives(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.showLives ? 1.0 : 0.0);
    return true;
}

bool SV_ShowLives(CInstance*, int32_t, RValue* value)
{
    g_Run.showLives = Rounded(value) > 0;
    return true;
}

bool GV_ShowHealth(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.showHealth ? 1.0 : 0.0);
    return true;
}

bool SV_ShowHealth(CInstance*, int32_t, RValue* value)
{
    g_Run.showHealth = Rounded(value) > 0;
    return true;
}

// The parameter is the address of the global that holds the record, so one body serves the three
// captions and each read sees the record held at that moment.
template <RefString** Caption>
bool GV_Caption(CInstance*, int32_t, RValue* out)
{
    SetShared(out, *Caption);
    return true;
}

template <RefString** Caption>
bool SV_Caption(CInstance*, int32_t, RValue* value)
{
    // The caption shares the script's string record instead of copying its text; assigning a
    // number leaves the old caption in place.
    ShareInto(*Caption, value);
    return true;
}

// ---- Clock, events and errors.

bool GV_Fps(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_fps));
    return true;
}

bool GV_CurrentTime(CInstance*, int32_t, RValue* out)
{
    // Microseconds to whole milliseconds: the division is done on integers, so 1999 gives 1 and
    // the script never sees a fraction.
    SetReal(out, double(Timing_Time() / 1000));
    return true;
}

std::tm Now() { return CurrentTimeToTM(); }

// Field picks the member of the broken-down time and Offset corrects its base: tm_year counts from
// 1900, so 124 gives 2024, and tm_mon counts from 0, so January gives 1. The time is taken anew on
// each read, so two fields read one after the other may fall on either side of a second or a
// midnight.
template <int std::tm::*Field, int Offset>
bool GV_CurrentField(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Now().*Field + Offset));
    return true;
}

bool GV_EventType(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Current_Event_Type));
    return true;
}

bool GV_EventNumber(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Current_Event_Number));
    return true;
}

bool GV_EventObject(CInstance*, int32_t, RValue* out)
{
    // Given as an object reference and not as a plain number, so the value carries its asset type
    // with it.
    SetRef(out, REF_OBJECT, Current_Object);
    return true;
}

bool GV_EventAction(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Current_Action_Index));
    return true;
}

bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_ErrorDisplayed ? 1.0 : 0.0);
    return true;
}

bool SV_ErrorOccurred(CInstance*, int32_t, RValue* value)
{
    // Compared without rounding, so 0.5 sets the flag here although it clears the show_ flags
    // above; NaN clears it.
    g_ErrorDisplayed = NumberOf(value) >= 0.5;
    return true;
}

bool GV_ErrorLast(CInstance*, int32_t, RValue* out)
{
    // The kind is tested first because the variable may hold no string yet; scripts then read an
    // empty text, never undefined.
    if (g_LastErrorMessage.Kind() == VALUE_STRING)
        SetShared(out, g_LastErrorMessage.pRefString);
    else
        SetText(out, "");
    return true;
}

bool SV_ErrorLast(CInstance*, int32_t, RValue* value)
{
    // Values of another kind are ignored, which keeps the variable either a string or as it
    // started as far as scripts can change it.
    if (value->Kind() == VALUE_STRING) ASSIGN_RValue(&g_LastErrorMessage, value);
    return true;
}

// One row of the table below; a null setter marks the variable read-only.
struct Registration {
    const char* name;
    PFUNC_BuiltinVariable getter;
    PFUNC_BuiltinVariable setter;
};

// The number is used both as text and as template argument, so ARGUMENT_K(3) gives the name
// "argument3" with the getter and setter of slot 3 and the two can't drift apart.
#define ARGUMENT_K(k) {"argument" #k, GV_ArgumentK<k>, SV_ArgumentK<k>}
// Writes to a variable registered this way are accepted and dropped; the read-only form below has
// no setter at all.
#define NOT_BUILT_RW(name) {name, GV_NotBuilt, SV_NotBuilt}
#define NOT_BUILT_RO(name) {name, GV_NotBuilt, nullptr}

// A row's position decides its slot: counted from nStartGlobalVariables, argument0 is at 2 and
// argument15 at 17. A row inserted before or among these would shift them away from where the
// interpreter looks, so new variables belong after argument15.
const Registration kGlobalVariables[] = {
    {"argument_relative", GV_ArgumentRelative, nullptr},
    {"argument", GV_Argument, SV_Argument},
    ARGUMENT_K(0), ARGUMENT_K(1), ARGUMENT_K(2), ARGUMENT_K(3), ARGUMENT_K(4), ARGUMENT_K(5), ARGUMENT_K(6),
    ARGUMENT_K(7), ARGUMENT_K(8), ARGUMENT_K(9), ARGUMENT_K(10), ARGUMENT_K(11), ARGUMENT_K(12), ARGUMENT_K(13),
    ARGUMENT_K(14), ARGUMENT_K(15),
    {"argument_count", GV_ArgumentCount, nullptr},
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"NaN", GV_NaN, nullptr},
    {"infinity", GV_Infinity, nullptr},
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
    {"score", GV_Score, SV_Score},
    NOT_BUILT_RW("lives"),   // their setters run events on every instance
    NOT_BUILT_RW("health"),
    {"game_id", GV_GameId, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    NOT_BUILT_RO("game_save_id"),
    NOT_BUILT_RO("working_directory"),
    NOT_BUILT_RO("temp_directory"),
    NOT_BUILT_RO("cache_directory"),
    NOT_BUILT_RO("program_directory"),
    NOT_BUILT_RO("instance_count"),
    NOT_BUILT_RO("instance_id"),
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    NOT_BUILT_RW("view_enabled"),
    NOT_BUILT_RO("view_current"),
    NOT_BUILT_RW("view_visible"),
    NOT_BUILT_RW("view_xview"),
    NOT_BUILT_RW("view_yview"),
    NOT_BUILT_RW("view_wview"),
    NOT_BUILT_RW("view_hview"),
    NOT_BUILT_RW("view_xport"),
    NOT_BUILT_RW("view_yport"),
    NOT_BUILT_RW("view_wport"),
    NOT_BUILT_RW("view_hport"),
    NOT_BUILT_RW("view_angle"),
    NOT_BUILT_RW("view_hborder"),
    NOT_BUILT_RW("view_vborder"),
    NOT_BUILT_RW("view_hspeed"),
    NOT_BUILT_RW("view_vspeed"),
    NOT_BUILT_RW("view_object"),
    NOT_BUILT_RW("view_surface_id"),
    NOT_BUILT_RW("view_camera"),
    NOT_BUILT_RO("mouse_x"),
    NOT_BUILT_RO("mouse_y"),
    NOT_BUILT_RW("mouse_button"),
    NOT_BUILT_RW("mouse_lastbutton"),
    NOT_BUILT_RW("keyboard_key"),
    NOT_BUILT_RW("keyboard_lastkey"),
    NOT_BUILT_RW("keyboard_lastchar"),
    NOT_BUILT_RW("keyboard_string"),
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GV_ShowScore, SV_ShowScore},
    {"show_lives", GV_ShowLives, SV_ShowLives},
    {"show_health", GV_ShowHealth, SV_ShowHealth},
    {"caption_score", GV_Caption<&g_pCaptionScore>, SV_Caption<&g_pCaptionScore>},
    {"caption_lives", GV_Caption<&g_pCaptionLives>, SV_Caption<&g_pCaptionLives>},
    {"caption_health", GV_Caption<&g_pCaptionHealth>, SV_Caption<&g_pCaptionHealth>},
    {"fps", GV_Fps, nullptr},
    NOT_BUILT_RO("fps_real"),
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_CurrentField<&std::tm::tm_year, 1900>, nullptr},
    {"current_month", GV_CurrentField<&std::tm::tm_mon, 1>, nullptr},
    {"current_day", GV_CurrentField<&std::tm::tm_mday, 0>, nullptr},
    {"current_weekday", GV_CurrentField<&std::tm::tm_wday, 0>, nullptr},
    {"current_hour", GV_CurrentField<&std::tm::tm_hour, 0>, nullptr},
    {"current_minute", GV_CurrentField<&std::tm::tm_min, 0>, nullptr},
    {"current_second", GV_CurrentField<&std::tm::tm_sec, 0>, nullptr},
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GV_EventAction, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
    NOT_BUILT_RO("application_surface"),
    NOT_BUILT_RW("font_texture_page_size"),
    NOT_BUILT_RO("audio_bus_main"),
    // The platform's, the rollback layer's and the wallpaper layer's, all read-only.
    NOT_BUILT_RO("os_type"),
    NOT_BUILT_RO("os_device"),
    NOT_BUILT_RO("os_version"),
    NOT_BUILT_RO("os_browser"),
    NOT_BUILT_RO("browser_width"),
    NOT_BUILT_RO("browser_height"),
    NOT_BUILT_RO("rollback_current_frame"),
    NOT_BUILT_RO("rollback_confirmed_frame"),
    NOT_BUILT_RO("rollback_event_id"),
    NOT_BUILT_RO("rollback_event_param"),
    NOT_BUILT_RO("rollback_game_running"),
    NOT_BUILT_RO("rollback_api_server"),
    NOT_BUILT_RO("wallpaper_config"),
    NOT_BUILT_RO("wallpaper_subscription_data"),
};

} // namespace

// Stands outside the unnamed namespace, so other sources can register it too. Reading gives
// undefined and succeeds, which lets a script that merely mentions such a variable run on.
bool GV_NotBuilt(CInstance*, int32_t, RValue* out)
{
    SetUndefined(out);
    return true;
}

bool SV_NotBuilt(CInstance*, int32_t, RValue*) { return true; }

void InitGlobalVariables()
{
    // Must be read before the first addition, as the count at this moment is the slot
    // argument_relative gets. A second call would register the table again and move the start.
    nStartGlobalVariables = Variable_BuiltIn_Count();
    // Added strictly in table order, because the slot numbers follow from it.
    for (const Registration& r : kGlobalVariables) Variable_BuiltIn_Add(r.name, r.getter, r.setter, true);
}
