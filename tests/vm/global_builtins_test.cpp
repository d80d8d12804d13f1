// The built-in global variables read and written by game code: every one
// once, with and without a running room, and the table's global names in
// their fixed order.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "InterpreterFixture.h"
#include "SemanticsFixture.h"
#include "core/Array.h"
#include "core/FileNames.h"
#include "core/FilePrePends.h"
#include "core/FileWhiteList.h"
#include "core/FrameState.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/RunSwitches.h"
#include "core/SupportFile.h"
#include "core/WorkingDirectory.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "platform/DeviceInfo.h"
#include "platform/InputState.h"
#include "platform/TouchTracking.h"
#include "runner/BuiltinVariables.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"

namespace {

using semantics::Case;
using semantics::Check;
using semantics::ScriptEntry;
using semantics::Setting;

// Builds short pieces of bytecode that read or write built-in global variables, runs them in a
// packed game through Check and compares the lines they produce. The cases of one Check share a
// game, so what one writes a later one can see. Values that depend on the machine or the run are
// fetched by TextOf and NumberOf in a hook after the cases, kept in a local struct and judged once
// the run is over. Further tests cover a game without a room, the header's debug bit, the table's
// names and the packing of version numbers.
std::string Read(const std::string& name) { return "pushbuiltin " + name + "; ret.v"; }
// The index goes on the stack first, and the array form of the push takes it from there. Read uses
// the plain form, which passes no index; some variables answer the two forms differently, as
// instance_id does.
std::string ReadAt(const std::string& name, int index)
{
    return "pushi " + std::to_string(index) + "; push.v builtin." + name + "[]; ret.v";
}
// Writes the number, then reads the variable back.
std::string Write(const std::string& name, const std::string& number)
{
    // The number is popped straight from a double, so rounding seen in the result comes from the
    // variable and not from the bytecode.
    return "push.d " + number + "; pop.v.d builtin." + name + "; pushbuiltin " + name + "; ret.v";
}
// The string is converted to a variable value before the pop, unlike the number in Write. The text
// is placed between the quotes as it is, so it must not hold a quote itself.
std::string WriteText(const std::string& name, const std::string& text)
{
    return "push.s \"" + text + "\"; conv.s.v; pop.v.v builtin." + name + "; pushbuiltin " + name + "; ret.v";
}
std::string WriteAt(const std::string& name, int index, const std::string& number)
{
    // The value is pushed before the index, which must be on top for the indexed pop. The pop uses
    // up the index, so it is pushed again for the read that follows.
    const std::string i = std::to_string(index);
    return "push.d " + number + "; pushi " + i + "; pop.v.d builtin." + name + "[]; pushi " + i + "; push.v builtin." +
           name + "[]; ret.v";
}

// Every global built-in that game code may read but not write.
const char* const kReadOnly[] = {
    "argument_relative", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
    "infinity", "room_first", "room_last", "game_id", "game_display_name", "game_project_name", "game_save_id",
    "working_directory", "temp_directory", "cache_directory", "program_directory", "instance_count", "instance_id",
    "view_current", "mouse_x", "mouse_y", "fps", "fps_real", "current_time", "current_year", "current_month",
    "current_day", "current_weekday", "current_hour", "current_minute", "current_second", "event_type",
    "event_number", "event_object", "event_action", "application_surface", "audio_bus_main", "os_type", "os_device",
    "os_version", "os_browser", "browser_width", "browser_height", "rollback_current_frame",
    "rollback_confirmed_frame", "rollback_event_id", "rollback_event_param", "rollback_game_running",
    "rollback_api_server", "wallpaper_config", "wallpaper_subscription_data",
};

// The running room: one watcher instance whose no-more-lives and
// no-more-health events print, and views 0 and 1 described.
const char* const kRoomGame = R"(
objects { object "watcher" { event other 6 "lives_event"; event other 9 "health_event" } }
rooms {
  room "r" {
    caption "Start"; size 300 200; speed 30; flags views
    view { visible on; view 10 20 400 300; port 1 2 800 600; border 5 6; speed 7 8; object 0 }
    view { visible off; view 0 0 640 480; port 0 0 640 480 }
    instance { at 0 0; object 0; id 100001 }
  }
}
)";

// Reads a global straight through the getter, without bytecode, so that C++ hooks can use it while
// the game is up. A failed read, an undefined value and a value of another kind each give their
// own bracketed mark, which then shows up in the failing expectation.
std::string TextOf(const char* name)
{
    RValue v;
    // The value must be a valid one before the getter sees it, since the kind is examined and the
    // value released afterwards.
    SetUndefined(&v);
    if (!Variable_BuiltIn_Get(Variable_BuiltIn_Find(name), nullptr, ARRAY_INDEX_NO_INDEX, &v)) return "<failed>";
    // Copies the characters into a string of its own, because the release below may free the text
    // they came from. A string value with a null reference also ends up as not a string.
    std::string text = v.Kind() == VALUE_STRING && v.pRefString ? v.pRefString->m_thing : "<not a string>";
    if (v.Kind() == VALUE_UNDEFINED) text = "<undefined>";
    RELEASE_RValue(&v);
    return text;
}

// The numeric partner of TextOf: the value is converted to a double before it is released, so the
// result does not depend on the value's storage.
double NumberOf(const char* name)
{
    RValue v;
    SetUndefined(&v);
    Variable_BuiltIn_Get(Variable_BuiltIn_Find(name), nullptr, ARRAY_INDEX_NO_INDEX, &v);
    const double d = REAL_RValue_Ex(&v);
    RELEASE_RValue(&v);
    return d;
}

// The machine table's device type of this machine: 18 for the x86 names,
// 1 for a machine it does not name.
std::string MachineDeviceType()
{
    utsname u;
    // A question mark matches no number, so the os_device case fails visibly if the machine cannot
    // be asked.
    if (uname(&u) != 0) return "?";
    const std::string machine = u.machine;
    return machine == "x86_64" || machine == "i386" ? "18" : "1";
}

// Runs the long list of cases in one game with a room, then checks what the hooks saw. The order
// of the cases is part of the test. For lives, the writes go 1.5, 1, 0, -1: the first rounds to 2,
// the step to 0 runs the event, and the step to -1 must not run it again. Likewise
// keyboard_lastchar must hold the "x" of one case when the next writes a number.
TEST(GlobalBuiltins, ReadAndWrittenInARunningRoom)
{
    // A case is a title, its code and the lines expected from it. A line starting with "= " is the
    // returned value, one with "! " an error, and other lines are printed along the way, in order.
    // The halves among the rounded values tell ties to even from rounding up: 2.5 gives 2 and
    // 320.5 gives 320, while 1.5 gives 2 and 201.5 gives 202.
    std::vector<Case> cases = {
        // The running call's arguments (the fixture passes nine).
        {"argument_relative", Read("argument_relative"), {"= real 0"}},
        {"argument_count", Read("argument_count"), {"= real 9"}},
        {"argument by index", ReadAt("argument", 2), {"= bool 1"}},
        {"argument beyond those passed", ReadAt("argument", 9),
         {"! illegal access of argument, argument is not provided to script"}},
        {"argument written by index", "push.d 3; pushi 1; pop.v.d builtin.argument[]; pushbuiltin argument1; ret.v",
         {"= real 3"}},
        {"argument written outside 0 .. 15 writes argument 0",
         "push.d 4; pushi 20; pop.v.d builtin.argument[]; pushbuiltin argument0; ret.v", {"= real 4"}},
        {"argumentK indexed reads an element", ReadAt("argument3", 1), {"= real 20"}},
        {"argumentK indexed writes an element", WriteAt("argument3", 2, "99"), {"= real 99"}},
        // Constants.
        {"debug_mode with debug services on", Read("debug_mode"), {"= real 1"}},
        {"pointer_invalid", Read("pointer_invalid"), {"= ptr -1"}},
        {"pointer_null", Read("pointer_null"), {"= ptr 0"}},
        {"undefined", Read("undefined"), {"= undefined"}},
        {"NaN", Read("NaN"), {"= real nan"}},
        {"infinity", Read("infinity"), {"= real inf"}},
        // Rooms.
        {"room", Read("room"), {"= ref 0x1000003 0"}},
        {"room_first", Read("room_first"), {"= ref 0x1000003 0"}},
        {"room_last", Read("room_last"), {"= ref 0x1000003 0"}},
        {"transition_kind logs and falls back to 0", Write("transition_kind", "3"),
         {"BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .",
          "= real 0"}},
        {"transition_steps ignores writes", Write("transition_steps", "5"), {"= real 0"}},
        // Score, lives and health.
        {"score ties to even", Write("score", "2.5"), {"= real 2"}},
        {"lives rounds", Write("lives", "1.5"), {"= real 2"}},
        {"lives staying above 0 runs nothing", Write("lives", "1"), {"= real 1"}},
        {"lives reaching 0 runs its event once", Write("lives", "0"), {"no more lives 7 6", "= real 0"}},
        {"lives going further down runs nothing", Write("lives", "-1"), {"= real -1"}},
        {"health is not rounded", Write("health", "0.5"), {"= real 0.5"}},
        {"health reaching 0 runs its event once", Write("health", "-0.25"), {"no more health 7 9", "= real -0.25"}},
        {"health going further down runs nothing", Write("health", "-3"), {"= real -3"}},
        // The game header.
        {"game_id", Read("game_id"), {"= real 42"}},
        {"game_display_name", Read("game_display_name"), {"= string \"Shown\""}},
        {"game_project_name", Read("game_project_name"), {"= string \"proj\""}},
        // The running room and its instances.
        {"instance_count", Read("instance_count"), {"= real 1"}},
        {"instance_id of the first", ReadAt("instance_id", 0), {"= ref 0x4000001 100001"}},
        {"instance_id at the count is noone", ReadAt("instance_id", 1), {"= ref 0x4000001 -4"}},
        {"instance_id without an index is noone", Read("instance_id"), {"= ref 0x4000001 -4"}},
        {"room_width ties to even", Write("room_width", "320.5"), {"= real 320"}},
        {"room_height rounds", Write("room_height", "201.5"), {"= real 202"}},
        {"room_caption", Read("room_caption"), {"= string \"Start\""}},
        {"room_caption takes a text", WriteText("room_caption", "New"), {"= string \"New\""}},
        {"room_caption has no text after a number", Write("room_caption", "5"), {"= string \"\""}},
        {"room_speed is the game's rate", Read("room_speed"), {"= real 60"}},
        {"room_speed refuses a rate that rounds to 0", Write("room_speed", "0.4"),
         {"! Trying to set the room speed to a value <= 0."}},
        {"room_speed unchanged after the refusal", Read("room_speed"), {"= real 60"}},
        {"room_speed takes a fractional rate", Write("room_speed", "59.94"), {"= real 59.94"}},
        {"room_persistent", Write("room_persistent", "0.6"), {"= real 1"}},
        {"room_persistent off below a half", Write("room_persistent", "0.4"), {"= real 0"}},
        {"view_enabled", Read("view_enabled"), {"= real 1"}},
        {"view_enabled written", Write("view_enabled", "0"), {"= real 0"}},
        {"view_current", Read("view_current"), {"= real 0"}},
        {"view_xview index 9 reads view 0", ReadAt("view_xview", 9), {"= real 10"}},
        {"view_xview without an index reads view 0", Read("view_xview"), {"= real 10"}},
        {"view_visible", Write("view_visible", "0.6"), {"= real 1"}},
        {"view_surface_id", ReadAt("view_surface_id", 0), {"= ref 0x8000004 -1"}},
        {"view_surface_id written", WriteAt("view_surface_id", 1, "3"), {"= ref 0x8000004 3"}},
        {"view_camera written", WriteAt("view_camera", 1, "5.5"), {"= real 6"}},
        // Input. The mouse at window (11, 37): the 320 x 240 window shows
        // view 0's 800 x 600 port at 0.4, so the point is port pixel
        // (27, 92), (26, 90) inside the port at (1, 2). The view's camera
        // followed the watcher at (0, 0) in the first frame, by its speeds
        // 7 and 8 from (10, 20), and shows 400 x 300 of the room from
        // (3, 12): half a port pixel a room unit, so (3 + 13, 12 + 45).
        {"mouse_x", Read("mouse_x"), {"= real 16"}},
        {"mouse_y", Read("mouse_y"), {"= real 57"}},
        {"mouse_button", Write("mouse_button", "2.5"), {"= real 2"}},
        {"mouse_lastbutton", Write("mouse_lastbutton", "3"), {"= real 3"}},
        {"keyboard_key", Write("keyboard_key", "65.5"), {"= real 66"}},
        {"keyboard_lastkey", Write("keyboard_lastkey", "13"), {"= real 13"}},
        {"keyboard_lastchar reads UTF-8", Read("keyboard_lastchar"), {"= string \"\xC3\xA9\""}},
        {"keyboard_lastchar takes the first byte", WriteText("keyboard_lastchar", "xyz"), {"= string \"x\""}},
        {"keyboard_lastchar keeps its character for a number", Write("keyboard_lastchar", "5"), {"= string \"x\""}},
        {"keyboard_string", WriteText("keyboard_string", "typed"), {"= string \"typed\""}},
        {"keyboard_string empties for a number", Write("keyboard_string", "5"), {"= string \"\""}},
        // Run globals.
        {"cursor_sprite rounds", Write("cursor_sprite", "3.5"), {"= real 4"}},
        {"show_score", Write("show_score", "0.4"), {"= real 0"}},
        {"show_lives", Write("show_lives", "1"), {"= real 1"}},
        {"show_health", Write("show_health", "0.6"), {"= real 1"}},
        {"caption_score", WriteText("caption_score", "S: "), {"= string \"S: \""}},
        {"caption_lives", WriteText("caption_lives", "L: "), {"= string \"L: \""}},
        {"caption_health", Read("caption_health"), {"= string \"Health: \""}},
        {"caption_health keeps its text for a number", Write("caption_health", "1"), {"= string \"Health: \""}},
        // Errors.
        {"error_occurred", Write("error_occurred", "0.5"), {"= real 1"}},
        {"error_occurred below a half", Write("error_occurred", "0.4"), {"= real 0"}},
        {"error_last", WriteText("error_last", "oops"), {"= string \"oops\""}},
        {"error_last keeps its text for a number", Write("error_last", "2"), {"= string \"oops\""}},
        // Handles.
        {"font_texture_page_size starts at 1024", Read("font_texture_page_size"), {"= int64 1024"}},
        {"font_texture_page_size", Write("font_texture_page_size", "2048"), {"= int64 2048"}},
        {"audio_bus_main", Read("audio_bus_main"), {"= struct"}},
        // The platform, rollback and the wallpaper link.
        {"os_type", Read("os_type"), {"= real 3"}},
        {"os_device", Read("os_device"), {"= real " + MachineDeviceType()}},
        {"os_browser", Read("os_browser"), {"= real -1"}},
        {"browser_width", Read("browser_width"), {"= real 320"}},
        {"browser_height", Read("browser_height"), {"= real 240"}},
        {"rollback_current_frame", Read("rollback_current_frame"), {"= int64 0"}},
        {"rollback_confirmed_frame without a session", Read("rollback_confirmed_frame"), {"= int64 -1"}},
        {"rollback_event_id", Read("rollback_event_id"), {"= int64 0"}},
        {"rollback_event_param", Read("rollback_event_param"), {"= struct"}},
        {"rollback_game_running", Read("rollback_game_running"), {"= bool 0"}},
        {"rollback_api_server from the command line", Read("rollback_api_server"),
         {"= string \"https://api.example\""}},
        {"wallpaper_config", Read("wallpaper_config"), {"LiveWallpaper is not supported on the current platform!", "= real 0"}},
        {"wallpaper_subscription_data", Read("wallpaper_subscription_data"),
         {"LiveWallpaper is not supported on the current platform!", "= real 0"}},
    };
    // The view fields of view 1: floats keep a fraction, the others round.
    const struct {
        const char* name;
        const char* read;  // view 0 as described
        // What view 1 reads back after 2.5 was written: "2.5" where the field keeps a fraction,
        // and "2" where it rounds, as 2.5 lies between 2 and 3 and the tie goes to the even one.
        const char* written;
    } views[] = {
        {"view_xview", "10", "2.5"}, {"view_yview", "20", "2.5"}, {"view_wview", "400", "2.5"},
        {"view_hview", "300", "2.5"}, {"view_xport", "1", "2"},   {"view_yport", "2", "2"},
        {"view_wport", "800", "2"},   {"view_hport", "600", "2"}, {"view_angle", "0", "2.5"},
        {"view_hborder", "5", "2"},   {"view_vborder", "6", "2"}, {"view_hspeed", "7", "2"},
        {"view_vspeed", "8", "2"},    {"view_object", "0", "2"},
    };
    // Reads use view 0 and writes go to view 1, so the writes cannot disturb the described numbers
    // that the read cases expect. The pair for view_hborder, for example, expects 5 from view 0
    // and 2 from view 1.
    for (const auto& v : views) {
        cases.push_back({std::string(v.name) + " of view 0", ReadAt(v.name, 0), {std::string("= real ") + v.read}});
        cases.push_back({std::string(v.name) + " written", WriteAt(v.name, 1, "2.5"), {std::string("= real ") + v.written}});
    }
    // The arguments are fresh for each case: earlier cases wrote 4 to argument0 and 3 to
    // argument1, yet int32 7 and int64 5 are expected here.
    for (int k = 0; k < 16; ++k) {
        const std::string name = "argument" + std::to_string(k);
        // Indexed by k, one entry for each of the nine arguments passed. The "= ptr" entry is not
        // compared, but it must stay so that the entries for 7 and 8 keep their places.
        const char* shown[] = {"= int32 7", "= int64 5", "= bool 1", "= array of 3", "= undefined", "= struct",
                               "= ptr", "= null", "= ref 0x1000005 100000"};
        if (k == 6) continue;  // the pointer's payload is an address
        // Arguments 9 to 15 were not passed and read as undefined by name. This differs from the
        // indexed form above, where argument[9] raises an error.
        cases.push_back({name, Read(name), {k < 9 ? shown[k] : "= undefined"}});
    }
    cases.push_back({"argument15 written beyond the passed ones is dropped", Write("argument15", "1"), {"= undefined"}});
    // The error text ends in a newline, which is part of the expected line. The same list gives
    // the number of read-only names in the table test below, so a variable that becomes writable
    // has to leave it.
    for (const char* name : kReadOnly)
        cases.push_back({std::string(name) + " is read-only", "push.d 1; pop.v.d builtin." + std::string(name) + "; exit",
                         {"! unable to set built in variable " + std::string(name) + "\n"}});
    // Last: writing room asks for a room change, which stops other events.
    cases.push_back({"room written asks for the room", "push.d 0; pop.v.d builtin.room; exit", {}});

    Setting setting;
    // These settings are what the cases read back: debug on gives debug_mode 1, the window gives
    // browser_width 320 and browser_height 240, and a room order holding only room 0 makes it both
    // first and last.
    setting.header = "debug on; game_id 42; display_name \"Shown\"; project \"proj\"; window 320 240; room_order 0";
    setting.chunks = kRoomGame;
    // Leaves one string on the stack, the event type and number with a space between. The scripts
    // below push their own prefix first and join the two with a final add.v.v, so type 7 and
    // number 6 print "no more lives 7 6".
    const std::string eventPrint = "pushbuiltin event_type; call string, 1; push.s \" \"; add.s.v; pushbuiltin "
                                   "event_number; call string, 1; add.v.v; ";
    // The script names must match the ones the watcher's two events name in kRoomGame, or reaching
    // 0 would not print the expected line.
    setting.scripts = {
        {"lives_event", "push.s \"no more lives \"; conv.s.v; " + eventPrint +
                            "add.v.v; call show_debug_message, 1; popnull.v; exit"},
        {"health_event", "push.s \"no more health \"; conv.s.v; " + eventPrint +
                             "add.v.v; call show_debug_message, 1; popnull.v; exit"},
    };
    // Filled by the after hook while the game's globals and directories still exist, and examined
    // after Check has returned. The expectations thus need nothing from the finished run.
    struct Seen {
        std::string save, working, temp, cache, program, rootWorking, backslashWorking;
        double fpsReal = 0, osVersion = 0, year = 0, month = 0;
        int pendingRoom = 0;
        bool tempAdmitted = false, cacheAdmitted = false, showScoreSet = false;
    } seen;
    // Static so that the before hook can use it without a capture; the after hook restores from
    // the same copy.
    static std::vector<std::string> savedArgs;
    setting.before = [] {
        savedArgs = g_CommandLineArgs;
        // Cleared so that a true value afterwards can only stem from the run, where a case writes
        // show_score.
        g_Run.showScoreSet = false;
        // The window point from which the mouse_x and mouse_y cases work out 16 and 57.
        UpdateMousePos(0, 11, 37);
        // Character 0xE9 needs two bytes in UTF-8, C3 A9, which is the text the first
        // keyboard_lastchar case expects.
        IO_Char_Last_Set(0xE9);
        g_CommandLineArgs.push_back("api_env");  // the key alone is skipped
        g_CommandLineArgs.push_back("api_env=api.example");
    };
    setting.after = [&] {
        // Holds the room asked for by the last case, which the hook can still see because it runs
        // after all of them.
        seen.pendingRoom = g_PendingRoom;
        seen.save = TextOf("game_save_id");
        seen.working = TextOf("working_directory");
        seen.temp = TextOf("temp_directory");
        seen.cache = TextOf("cache_directory");
        seen.program = TextOf("program_directory");
        // The global pointer is aimed at two local buffers in turn to try directories the real run
        // does not have. It must be put back before the hook ends, since the buffers die with it.
        char* saved = pWorkingDirectory;
        char empty[] = "";
        char backslash[] = "C:\\games\\";
        pWorkingDirectory = empty;
        // An empty directory must still read with a closing separator, so it comes out as a single
        // slash.
        seen.rootWorking = TextOf("working_directory");
        pWorkingDirectory = backslash;
        // The text already ends in a backslash, so no slash may be added to it.
        seen.backslashWorking = TextOf("working_directory");
        pWorkingDirectory = saved;
        // Read inside the hook because the rate is measured from frames of this run.
        seen.fpsReal = NumberOf("fps_real");
        seen.osVersion = NumberOf("os_version");
        seen.year = NumberOf("current_year");
        seen.month = NumberOf("current_month");
        // Both lists must admit a file here, one for saving and one for loading. The temporary
        // directory's text already ends in a slash, so the file name follows directly.
        seen.tempAdmitted = File_TempDir() && WhiteListAllows(&g_pSaveWhiteList, (seen.temp + "f.txt").c_str()) &&
                            WhiteListAllows(&g_pLoadWhiteList, (seen.temp + "f.txt").c_str());
        // Here the slash is supplied by the test, as the cache directory is not expected to end in
        // one.
        seen.cacheAdmitted = File_CacheDir() && WhiteListAllows(&g_pSaveWhiteList, (seen.cache + "/f").c_str());
        seen.showScoreSet = g_Run.showScoreSet;
        // The arguments are global to the process, so the two added entries would otherwise reach
        // later tests, among them the one that expects no server name.
        g_CommandLineArgs = savedArgs;
    };
    // The cache directory is made under a cache home of the test's own.
    solvane::harness::TempFolder cacheHome("solvane-cache-home");
    const char* savedCacheHome = getenv("XDG_CACHE_HOME");
    // A copy is needed because setenv may invalidate the pointer that getenv returned. After this,
    // the pointer serves only to tell whether the variable was set.
    const std::string restoreCacheHome = savedCacheHome ? savedCacheHome : "";
    // Must come before Check, since the cache directory is created during the run and its place is
    // taken from this variable.
    setenv("XDG_CACHE_HOME", cacheHome.path.c_str(), 1);
    // Runs the game and both hooks; seen holds its defaults until this returns.
    Check(cases, setting);
    // An unset variable is removed again instead of being set to an empty text, which other code
    // could tell apart.
    if (savedCacheHome)
        setenv("XDG_CACHE_HOME", restoreCacheHome.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");

    // rfind with start position 0 can match only at the beginning, so this asks whether the path
    // starts with the test's own folder.
    EXPECT_EQ(seen.cache.rfind(cacheHome.path.string(), 0), 0u) << seen.cache;
    EXPECT_EQ(seen.pendingRoom, 0) << "writing room asks for that room";
    EXPECT_TRUE(seen.showScoreSet) << "writing show_score marks it written";
    EXPECT_EQ(seen.save, GetSavePrePend());
    EXPECT_EQ(seen.save.back(), '/');
    EXPECT_FALSE(seen.working.empty());
    EXPECT_EQ(seen.working.back(), '/');
    EXPECT_EQ(seen.rootWorking, "/") << "no directory reads as the root";
    EXPECT_EQ(seen.backslashWorking, "C:\\games\\") << "a trailing backslash counts as the separator";
    // Made before the game file is read: the project name is not known yet.
    EXPECT_NE(seen.temp.find("/Solvane."), std::string::npos) << seen.temp;
    EXPECT_EQ(seen.temp.back(), '/');
    EXPECT_TRUE(seen.tempAdmitted) << "files in the temporary directory may be opened";
    EXPECT_TRUE(seen.cacheAdmitted) << "files in the cache directory may be opened";
    // Unlike the temporary directory, the cache directory is expected to outlive the run;
    // cacheHome is still in scope, so it has not been removed with its parent.
    EXPECT_TRUE(std::filesystem::is_directory(seen.cache)) << seen.cache;
    EXPECT_FALSE(std::filesystem::exists(seen.temp)) << "the temporary directory goes with the run";
    // The caller owns the returned buffer, so it is copied into a string for the comparison and
    // released with MEM_FREE.
    char* exeDir = ExtractFilePath(GetExeName(), true);
    EXPECT_EQ(seen.program, std::string(exeDir));
    MEM_FREE(exeDir);
    // The true rate varies with the machine, so only its sign is checked.
    EXPECT_GT(seen.fpsReal, 0.0) << "measured from the frame that ran";
    EXPECT_EQ(seen.osVersion, double(Platform_OsVersion()));
    // The clock cannot be fixed here, so year and month are held to plausible ranges. Months count
    // from 1: a January given as 0 would fail.
    EXPECT_GE(seen.year, 2024.0);
    EXPECT_GE(seen.month, 1.0);
    EXPECT_LE(seen.month, 12.0);
}

// The setting describes no room at all. Room and view numbers mostly read -1 and drop writes, but
// not uniformly: view_camera gives 0, room_caption an empty text, and view_surface_id and
// instance_id give references holding -1 and -4. Setting lives to 0 still works, with no event
// line expected because no instance exists.
TEST(GlobalBuiltins, WithoutARoom)
{
    Setting setting;
    // No display name is stored, so the default one must show; leaving out "debug on" also makes
    // debug_mode read 0.
    setting.header = "display_name none";
    Check({
              {"debug_mode with debug services off", Read("debug_mode"), {"= real 0"}},
              {"game_display_name until the header sets one", Read("game_display_name"),
               {"= string \"Made with Solvane\""}},
              {"room_width", Read("room_width"), {"= real -1"}},
              {"room_width ignores writes", Write("room_width", "50"), {"= real -1"}},
              {"room_caption", Read("room_caption"), {"= string \"\""}},
              {"room_persistent", Write("room_persistent", "1"), {"= real -1"}},
              {"view_enabled", Write("view_enabled", "1"), {"= real -1"}},
              {"view_current", Read("view_current"), {"= real -1"}},
              {"view_xview", WriteAt("view_xview", 0, "5"), {"= real -1"}},
              {"view_camera", WriteAt("view_camera", 0, "5"), {"= real 0"}},
              {"view_surface_id", WriteAt("view_surface_id", 0, "5"), {"= ref 0x8000004 -1"}},
              {"instance_count", Read("instance_count"), {"= real -1"}},
              {"instance_id", ReadAt("instance_id", 0), {"= ref 0x4000001 -4"}},
              {"lives reaching 0 with no one to tell", Write("lives", "0"), {"= real 0"}},
              {"rollback_api_server without the parameter", Read("rollback_api_server"), {"= string \"https://\""}},
          },
          setting);
}

// debug_mode answers bit 0 of the header's first byte, whatever the
// other bits hold.
TEST(GlobalBuiltins, DebugModeReadsBitZeroOfTheFirstHeaderByte)
{
    // The smallest game needed: a header, one global and an entry script that exits at once. It is
    // packed once, and the cases below patch copies of the bytes.
    const solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(
        "header { version 17 }\nvariables { global \"g\" }\ncode { entry \"main\" { asm { exit } } }\n", "debug");
    ASSERT_TRUE(packed.ok()) << packed.error;
    const std::string bytes(packed.bytes.begin(), packed.bytes.end());
    const size_t tag = bytes.find("GEN8");
    ASSERT_NE(tag, std::string::npos);
    // The answer is the inverse of bit 0: a clear bit reads as 1 and a set bit as 0. First bytes 2
    // and 3 repeat the pair with bit 1 set, to show that it has no influence.
    const struct {
        uint8_t firstByte;
        double debugMode;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    for (const auto& c : cases) {
        // A fresh copy for each case, so the patched byte is the one difference between the runs.
        std::vector<uint8_t> game = packed.bytes;
        // The chunk's four-byte tag and four-byte length precede its data, so the first header
        // byte lies 8 bytes after the start of the tag.
        game[tag + 8] = c.firstByte;
        // Neither 0 nor 1, so the comparison fails if the hook never runs.
        double seen = -99;
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 1;
            // The variable is read inside the tick hook because the game's header is loaded at
            // that point; one frame is enough to get there.
            options.afterTick = [&](int64_t) { seen = NumberOf("debug_mode"); };
            solvane::harness::RunGameBytes(game, options);
        });
        EXPECT_EQ(seen, c.debugMode) << "first header byte " << int(c.firstByte);
    }
}

// The global built-ins, in the table's fixed order after the instance ones.
TEST(GlobalBuiltins, TableNamesEveryGlobalInOrder)
{
    // A new global has to be entered here at its exact place, since the lists are compared in
    // order, and the count of 115 below must change with it.
    const std::vector<std::string> expected = {
        "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
        "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
        "argument13", "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null",
        "undefined", "NaN", "infinity", "room", "room_first", "room_last", "transition_kind", "transition_steps",
        "score", "lives", "health", "game_id", "game_display_name", "game_project_name", "game_save_id",
        "working_directory", "temp_directory", "cache_directory", "program_directory", "instance_count",
        "instance_id", "room_width", "room_height", "room_caption", "room_speed", "room_persistent", "view_enabled",
        "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview", "view_xport",
        "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder", "view_hspeed",
        "view_vspeed", "view_object", "view_surface_id", "view_camera", "mouse_x", "mouse_y", "mouse_button",
        "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar", "keyboard_string",
        "cursor_sprite", "show_score", "show_lives", "show_health", "caption_score", "caption_lives",
        "caption_health", "fps", "fps_real", "current_time", "current_year", "current_month", "current_day",
        "current_weekday", "current_hour", "current_minute", "current_second", "event_type", "event_number",
        "event_object", "event_action", "error_occurred", "error_last", "application_surface",
        "font_texture_page_size", "audio_bus_main", "os_type", "os_device", "os_version", "os_browser",
        "browser_width", "browser_height", "rollback_current_frame", "rollback_confirmed_frame",
        "rollback_event_id", "rollback_event_param", "rollback_game_running", "rollback_api_server",
        "wallpaper_config", "wallpaper_subscription_data",
    };
    // No game runs in this test, so the table has to be set up by hand before its slots can be
    // asked for.
    InitBuiltinVariables();
    std::vector<std::string> named;
    // Slots below nStartGlobalVariables belong to the instance variables and are left out.
    for (int slot = nStartGlobalVariables; slot < Variable_BuiltIn_Count(); ++slot)
        named.push_back(Variable_BuiltIn_Find_Name(slot));
    std::vector<std::string> writable;
    for (int slot = nStartGlobalVariables; slot < Variable_BuiltIn_Count(); ++slot)
        if (Variable_BuiltIn_CanSet(slot)) writable.push_back(Variable_BuiltIn_Find_Name(slot));
    // Both lists hold their own copies of the names, so the table can be cleared before they are
    // compared.
    FINALIZE_Variable_Main();
    EXPECT_EQ(named, expected);
    EXPECT_EQ(named.size(), 115u);
    // Compares counts, not names: 115 globals less the 53 in kReadOnly leave 62 writable ones.
    // That the listed names do refuse writes is shown by the read-only cases of the first test.
    EXPECT_EQ(writable.size(), expected.size() - std::size(kReadOnly)) << "every other global is writable";
}

TEST(GlobalBuiltins, OsVersionPacksTheDottedParts)
{
    // The first part is shifted by 24 bits, the second by 12, and the third fills the low bits, so
    // "17.4.1" gives 285212672 + 16384 + 1 = 285229057. Text after the third number is ignored,
    // and missing parts count as 0, as "12" and the empty text show.
    const struct {
        const char* text;
        int32_t packed;
    } cases[] = {
        {"6.1.0-13-amd64", 6 << 24 | 1 << 12},
        {"17.4.1", 17 << 24 | 4 << 12 | 1},
        {"12", 12 << 24},
        {"5.70000.5000", 5 << 24 | (70000 & 0xFFFF) << 12 | (5000 & 0xFFF)},
        {"", 0},
    };
    // The large parts are masked before they are combined: 70000 keeps its low 16 bits, 4464, and
    // 5000 its low 12 bits, 904. The text is added to the message so that a failure names its
    // case.
    for (const auto& c : cases) EXPECT_EQ(Platform_PackVersion(c.text), c.packed) << c.text;
}

} // namespace
