// The keyboard, mouse and virtual-key script functions called between the
// frames of a running game: what they answer for the step, when simulated
// keys arrive, and the life of virtual keys across rooms and saved games.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LifeGame.h"
#include "ScriptCalls.h"
#include "gfx/VertexBatch.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputString.h"
#include "platform/VirtualKeys.h"
#include "platform/headless/Host.h"

namespace {

using scriptcalls::Call;
using scriptcalls::Num;
using scriptcalls::Str;

// Draws of the two shown keys' triangles.
int g_drawn = 0;

// The second room gives room_goto somewhere to go in the virtual key test.
const std::string kGame = R"(header { version 17; room_order 0 1 }
rooms { room "first" { }; room "second" { } }
)";

// Calls a script function and returns its result as a number. The empty default serves functions
// without arguments, such as mouse_wheel_up.
double Answer(const char* function, std::vector<RValue> args = {})
{
    return scriptcalls::Number(Call(function, nullptr, std::move(args)));
}

struct Query {
    const char* function;
    std::vector<double> args;
    double want;
};

// Checks a batch of queries against the current input state. The label, such as "keyboard_check
// 65", only serves the failure message, and its cast to int doesn't affect the arguments passed. A
// wrong answer doesn't stop the remaining queries.
void ExpectAnswers(const std::vector<Query>& queries, const char* when)
{
    for (const Query& q : queries) {
        std::vector<RValue> args;
        for (double a : q.args) args.push_back(Num(a));
        std::string call = q.function;
        for (double a : q.args) call += " " + std::to_string(int(a));
        EXPECT_EQ(Answer(q.function, args), q.want) << when << ": " << call;
    }
}

// Input injected at frame 1 is not yet seen by that frame's checks and reads as held in frame 2.
// The keys simulated in frame 2 show up in frame 3 in the same way, so each block depends on the
// one before it.
TEST(InputFunctions, QueriesAnswerForTheStepAndSimulatedKeysArriveAtTheNext)
{
    const auto input = [](int64_t frame, HeadlessHost& host) {
        if (frame == 1) {
            host.InjectKeyDown(65, 'a');
            host.InjectMouseButton(2, true);
        }
    };
    const auto run = lifetest::Run(kGame, 4, input, [](int64_t frame) {
        if (frame == 1)
            ExpectAnswers({{"keyboard_check", {0}, 1}, {"keyboard_check", {1}, 0}, {"mouse_check_button", {0}, 1}},
                          "nothing held");
        if (frame == 2) {
            // For keys, 1 asks for any key and 0 for none, while codes outside the table, such as
            // 256 and -5, answer 0. For mouse buttons -1 is the any-button code. Button 2 is down
            // on device 0 only, so device 1 answers 0.
            ExpectAnswers({{"keyboard_check", {65}, 1},        {"keyboard_check_direct", {65}, 1},
                           {"keyboard_check", {1}, 1},         {"keyboard_check", {0}, 0},
                           {"keyboard_check", {256}, 0},       {"keyboard_check", {-5}, 0},
                           {"keyboard_check_pressed", {1}, 1}, {"keyboard_check_pressed", {-1}, 0},
                           {"keyboard_check_released", {0}, 1}, {"mouse_check_button", {-1}, 1},
                           {"mouse_check_button", {2}, 1},     {"mouse_check_button", {0}, 0},
                           {"mouse_check_button", {6}, 0},     {"mouse_check_button_pressed", {-1}, 1},
                           {"device_mouse_check_button", {0, 2}, 1}, {"device_mouse_check_button", {1, 2}, 0},
                           {"mouse_wheel_up", {}, 0}},
                          "A and the right button held");
            // Clearing takes effect within the step: the same queries that answered 1 above must
            // answer 0 straight away.
            Call("mouse_clear", nullptr, {Num(-1)});
            Call("keyboard_clear", nullptr, {Num(65)});
            ExpectAnswers({{"mouse_check_button", {2}, 0}, {"keyboard_check", {65}, 0}}, "cleared");
            // A simulated key goes through the map and waits for the next step.
            Call("keyboard_set_map", nullptr, {Num(67), Num(66)});
            Call("keyboard_key_press", nullptr, {Num(67)});
            // Key 300 lies outside the map and comes back unchanged. Key 66 is not pressed yet, as
            // the press waits for the next step.
            ExpectAnswers({{"keyboard_get_map", {67}, 66}, {"keyboard_get_map", {300}, 300},
                           {"keyboard_check_pressed", {66}, 0}},
                          "simulated press queued");
        }
        if (frame == 3) {
            ExpectAnswers({{"keyboard_check_pressed", {66}, 1}, {"keyboard_check", {67}, 0}}, "simulated press");
            // The 'a' came with the injected key. The 'C' is character 67, the key as passed to
            // keyboard_key_press, so the text takes the key before mapping while the key state
            // takes the mapped 66.
            EXPECT_EQ(std::string(IO_String_Get()), "aC");
            Call("keyboard_unset_map", nullptr, {});
            Call("io_clear", nullptr, {});
            ExpectAnswers({{"keyboard_get_map", {67}, 67}, {"keyboard_check", {66}, 0}}, "after io_clear");
            EXPECT_EQ(std::string(IO_String_Get()), "");
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
}

// Frame 1 fills the table, saves the game and starts counting draws; frame 2 reads the count and
// leaves the room; frame 3 finds the table empty and loads the save; frame 4 looks at the restored
// keys. Problems are gathered as text, so one failing check doesn't hide the later ones.
TEST(InputFunctions, VirtualKeysFillTheTableAndGoWithTheRoom)
{
    std::vector<std::string> problems;
    int triangles = 0;
    Graphics_SetDrawHook(nullptr);
    const auto run = lifetest::Run(kGame, 5, {}, [&](int64_t frame) {
        if (frame == 1) {
            // Handles start at 1 and are given out in order, so the i-th add must return i until
            // the table is full.
            for (int i = 1; i <= VIRTUAL_KEY_RECORDS; ++i)
                if (Answer("virtual_key_add", {Num(i), Num(0), Num(5), Num(5), Num(65)}) != i)
                    problems.push_back("add " + std::to_string(i));
            if (Answer("virtual_key_add", {Num(0), Num(0), Num(5), Num(5), Num(65)}) != -1)
                problems.push_back("a 129th key was added");
            // These are the handles just outside both ends of the valid range, 1 to 128. The error
            // guard is created anew for each handle, so Raised can't report the previous one.
            for (double handle : {0.0, 129.0}) {
                scriptcalls::SuppressedErrors errors;
                Call("virtual_key_show", nullptr, {Num(handle)});
                if (!errors.Raised()) problems.push_back("handle " + std::to_string(int(handle)) + " accepted");
            }
            Call("virtual_key_delete", nullptr, {Num(2)});
            // Uses key 66 where the others use 65, so this record can be told apart after the
            // load.
            if (Answer("virtual_key_add", {Num(0), Num(0), Num(5), Num(5), Num(66)}) != 2)
                problems.push_back("the freed record was not reused");
            Call("virtual_key_show", nullptr, {Num(1)});
            Call("virtual_key_show", nullptr, {Num(2)});
            // Saved after both keys are shown, because frame 4 expects the visible flag to come
            // back too.
            Call("game_save", nullptr, {Str("keys.sav")});
            g_drawn = 0;
            Graphics_SetDrawHook([](int prim, int count) {
                // Two keys of two triangles each make 2 * 2 * 3 = 12 vertices, so the count goes
                // up only when both keys go out in a single draw.
                if (prim == PT_TRIANGLELIST && count == 12) ++g_drawn;
            });
        }
        if (frame == 2) {
            // Taking the hook out before reading the count limits it to draws made since the
            // callback of frame 1.
            Graphics_SetDrawHook(nullptr);
            triangles = g_drawn;
            Call("room_goto", nullptr, {Num(1)});
        }
        if (frame == 3) {
            // The table was full when the room was left. Had the keys stayed, this add would
            // return -1; handle 1 means that the first record is free again.
            if (Answer("virtual_key_add", {Num(0), Num(0), Num(5), Num(5), Num(65)}) != 1)
                problems.push_back("keys outlived their room");
            Call("game_load", nullptr, {Str("keys.sav")});
        }
        if (frame == 4) {
            // VirtualKeyAt counts from 0, so index 1 is handle 2, the record reused in frame 1:
            // key 66, left 0 and width 5, hence right 5.
            const VirtualKey* k = VirtualKeyAt(1);
            if (!k || k->flags != (VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE) || k->key != 66 || k->right != 5)
                problems.push_back("the saved keys did not come back");
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(triangles, 1) << "two shown keys draw as one list of 12 vertices";
}

TEST(InputFunctions, ClickOnTapComesFromTheOptions)
{
    const struct {
        const char* options;
        int32_t want;
    } cases[] = {{"[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n", 1}, {"[IPAD_OPTIONS]\n", 0}};
    // The case with the option set runs first, so the second also shows that a missing
    // CLICK_ON_TAP gives 0 and doesn't keep the 1 of the run before.
    for (const auto& c : cases) {
        // Neither case expects -1, so a run whose tick callback never fires fails the check.
        int32_t seen = -1;
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.bundleFiles = {{"games/options.ini", c.options}};
        options.afterTick = [&](int64_t) { seen = ClickOnTap; };
        const auto run = solvane::harness::RunDescription("header { version 17 }\n", options);
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(seen, c.want) << c.options;
    }
}

} // namespace
