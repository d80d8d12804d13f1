// The game's view on the desktop and headless hosts: the orientation the
// options allow, forced when the window's own is not among them; the safe
// area told to the game at start; the on-screen keyboard, which on these
// hosts is the player's own keyboard: shown and hidden with its events, at
// a height of 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Mutex.h"
#include "core/RefString.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "harness/GameHarness.h"
#include "platform/PlatformDevice.h"
#include "platform/ViewController.h"
#include "platform/VirtualKeyboard.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

using Lines = std::vector<std::string>;

std::string Field(const char* key)
{
    return std::string("push.s \" \"; conv.s.v; add.v.v; push.s \"") + key +
           "\"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; call string, 1; add.v.v\n";
}

// Create: the orientation, then the keyboard shown (its status and height)
// and hidden. Every system event prints its fields.
const std::string kGame = std::string(R"(header { version 17; room_order 0 }
code {
entry "create" { asm {
push.s "> orientation "; conv.s.v; call display_get_orientation, 0; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
push.s "> before "; conv.s.v; call keyboard_virtual_status, 0; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
push.d 0; conv.d.v; push.d 10; conv.d.v; push.d 0; conv.d.v; push.d 9; conv.d.v; call keyboard_virtual_show, 4; popnull.v
push.s "> shown "; conv.s.v; call keyboard_virtual_status, 0; call string, 1; add.v.v
push.s " "; conv.s.v; add.v.v; call keyboard_virtual_height, 0; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
call keyboard_virtual_hide, 0; popnull.v
push.s "> hidden "; conv.s.v; call keyboard_virtual_status, 0; call string, 1; add.v.v
call show_debug_message, 1; popnull.v
exit
} }
entry "system" { asm {
push.s "> event"; conv.s.v
)") + Field("type") + Field("event_type") + Field("keyboard_status") + Field("screen_height") +
                            Field("safeinsettop") + Field("safeinsetbottom") + Field("safeinsetleft") +
                            Field("safeinsetright") + R"(call show_debug_message, 1; popnull.v
exit
} }
}
objects { object "view" { event create 0 "create"; event other 75 "system" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

Lines Printed(const std::string& options)
{
    solvane::harness::RunOptions run;
    run.frames = 2;
    run.bundleFiles = {{"games/options.ini", options}};
    const auto result = solvane::harness::RunDescription(kGame, run);
    EXPECT_EQ(result.exitStatus, 0) << result.log;
    Lines out;
    for (const std::string& line : result.lines)
        if (line.rfind("> ", 0) == 0 && line.find("audio_system_status") == std::string::npos)
            out.push_back(line.substr(2));
    return out;
}

} // namespace

// The window is wider than high: landscape left (0) unless the options
// leave it out; then landscape left is preferred, then landscape right (2),
// portrait (1), upside down (3).
TEST(ViewController, OrientationFollowsTheOptionsAndTheGameHearsItsView)
{
    // Every key given: a key left out keeps what the last options said.
    auto options = [](bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {
        auto v = [](bool b) { return b ? "True" : "False"; };
        return std::string("[iOS]\nOrientLandscape=") + v(landscape) + "\nOrientPortrait=" + v(portrait) +
               "\nOrientLandscapeFlipped=" + v(landscapeFlipped) + "\nOrientPortraitFlipped=" + v(portraitFlipped) + "\n";
    };
    const struct {
        std::string options;
        int orientation;
    } cases[] = {
        {options(true, true, true, true), 0},
        {options(true, false, false, false), 0},
        {options(false, true, false, false), 1},
        {options(false, false, false, true), 3},
        {options(false, false, true, false), 2},
        {options(false, true, true, false), 2},
        {options(false, true, false, true), 1},
        {options(false, false, false, false), 0},  // none: all allowed
    };
    for (const auto& c : cases) {
        const Lines printed = Printed(c.options);
        ASSERT_FALSE(printed.empty()) << c.options;
        EXPECT_EQ(printed[0], "orientation " + std::to_string(c.orientation)) << c.options;
    }

    // The hardware keyboard comes and goes below the window: each change is
    // an event with nothing of it inside the window. Then the safe area,
    // told once the game has started.
    EXPECT_EQ(Printed(options(true, true, true, true)), (Lines{"orientation 0", "before 0", "shown 1 0", "hidden 0",
                                  "event undefined virtual keyboard status showing 0 undefined undefined undefined undefined",
                                  "event undefined virtual keyboard status visible 0 undefined undefined undefined undefined",
                                  "event undefined virtual keyboard status hiding 0 undefined undefined undefined undefined",
                                  "event undefined virtual keyboard status hidden 0 undefined undefined undefined undefined",
                                  "event DisplayLayoutInfo undefined undefined undefined 0 0 0 0"}));
}

// Without a view the keyboard calls do nothing and answer 0; the height
// counts only the part of the keyboard inside the window, in pixels.
TEST(ViewController, KeyboardAnswersWithAndWithoutAView)
{
    const PlatformBackend* saved = Platform_GetBackend();
    VirtualKeyboard_Reset();
    Platform_SetBackend(nullptr);
    EXPECT_EQ(VirtualKeyboardToggle(true, 0, 0, 0, false, nullptr, 0), 0);
    EXPECT_FALSE(VirtualKeyboardStatus());
    EXPECT_EQ(VirtualKeyboard_State(), kKeyboardHidden);

    for (const PlatformBackend* backend : {HeadlessPlatformBackend(), SdlPlatformBackend()}) {
        Platform_SetBackend(backend);
        VirtualKeyboardToggle(true, 0, 0, 0, false, nullptr, 0);
        EXPECT_TRUE(VirtualKeyboardStatus()) << backend->name;
        EXPECT_EQ(VirtualKeyboardHeight(), 0) << backend->name;
        VirtualKeyboardToggle(false, 0, 0, 0, false, nullptr, 0);
        EXPECT_FALSE(VirtualKeyboardStatus()) << backend->name;
    }

    // A keyboard reaching 40 points below a 600-point window at 3 pixels a
    // point; one lying wholly below it.
    const struct {
        KeyboardFrame frame;
        int pixels;
    } frames[] = {{{0, 340, 320, 300}, 780}, {{0, 300, 320, 300}, 900}, {{0, 600, 320, 300}, 0}};
    for (const auto& f : frames) {
        VirtualKeyboard_Notify(kKeyboardVisible, f.frame, 0, 600, 3.0);
        EXPECT_EQ(VirtualKeyboardHeight(), f.pixels) << f.frame.y;
    }
    const struct {
        int32_t in, type, ret;
    } kinds[] = {{9, 0, 9}, {2, 3, 10}, {3, 7, 11}, {0, 0, 0}, {-4, 0, 0}};
    for (const auto& k : kinds) {
        EXPECT_EQ(KeyboardTypeFor(k.in), k.type) << k.in;
        EXPECT_EQ(ReturnKeyFor(k.in == 2 ? 11 : k.in == 3 ? 10 : k.in), k.ret) << k.in;
    }
    ClearAsyncMapEvents();
    VirtualKeyboard_Reset();
    Platform_SetBackend(saved);
}
