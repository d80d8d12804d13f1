// Table-driven games for the layer functions: each row is assembly that
// leaves one value, printed as "> LABEL VALUE" by the controller's step
// event of the frame the row belongs to. What the call prints first
// (warnings, trimmed to their text, and lines of the events it runs)
// precedes the row's own line; a table lists its rows frame by frame.
// Refusals are called in the running game
// through the built-in caller, which collects the errors they raise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "room/LayerManager.h"
#include "ui/UILayers.h"
#include "runner/LifeGame.h"
#include "support/BuiltinCaller.h"

namespace layergame {

// A number, string or asm value as a call argument.
inline std::string Num(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "push.d %.17g; conv.d.v", d);
    return buf;
}
inline std::string Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v"; }

// Assembly that calls a built-in with the argument values in order (pushed
// last first) and leaves its result.
inline std::string Call(const std::string& name, const std::vector<std::string>& args = {})
{
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it + "\n";
    return code + "call " + name + ", " + std::to_string(args.size());
}

// A layer argument named by its name through layer_get_id (a layer reference).
inline std::string LayerRef(const std::string& name) { return Call("layer_get_id", {Str(name)}); }

struct Row {
    std::string label;
    std::string value;        // assembly leaving one value
    std::string expected;     // the printed value
    std::vector<std::string> before = {};   // lines the call prints itself
    int frame = 1;
};

inline std::string Print(const Row& row)
{
    return "push.s \"> " + row.label + " \"; conv.s.v\n" + row.value +
           "\ncall string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}

// The controller's step code: each frame's rows under a count test.
inline std::string StepCode(const std::vector<Row>& rows)
{
    std::string code = lifetest::kCountUp;
    int last = 0;
    for (const Row& r : rows) last = std::max(last, r.frame);
    for (int f = 1; f <= last; ++f) {
        std::string body;
        for (const Row& r : rows)
            if (r.frame == f) body += Print(r);
        if (!body.empty()) code += lifetest::WhenCount(f, body, "f" + std::to_string(f));
    }
    return code;
}

// What the rows should print.
inline lifetest::Lines Expected(const std::vector<Row>& rows)
{
    lifetest::Lines out;
    for (const Row& r : rows) {
        out.insert(out.end(), r.before.begin(), r.before.end());
        out.push_back(r.label + " " + r.expected);
    }
    return out;
}

// The run's row lines and warnings (the warning's text after its " : ").
inline lifetest::Lines Printed(const solvane::harness::RunResult& run)
{
    lifetest::Lines out;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("> frame", 0) == 0) continue;
        if (line.rfind("> ", 0) == 0) {
            out.push_back(line.substr(2));
        } else if (line.find("Warning") != std::string::npos) {
            const size_t at = line.find(" : ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 3));
        }
    }
    return out;
}

} // namespace layergame

namespace layergame {

// The game of the layer-function tables. Objects: 0 ctl (runs the rows),
// 1 thing (prints when destroyed), 2 child (parent thing), 3 loose.
// Room 0 "main": Ctl (id 4, depth 0: 100001), Things (id 2, depth 100:
// 100002 thing, 100003 child), Assets (id 3, depth 200: a sprite element
// "tree"), Background (id 1, depth 300: a background element); 100004
// (loose, depth 40) on a dynamic layer. Room 1 "second", not persistent:
// Far (id 10, depth 5) listing 100020.
inline std::string Game(const std::string& stepCode, const std::string& extraRoomLayers = "")
{
    using lifetest::Entry;
    return "header { version 17; room_order 0 1; max_instance_id 100100 }\ncode {\n" +
           Entry("zero", "push.d 0; pop.v.d self.count\n") + Entry("ctl_step", stepCode) +
           Entry("said", lifetest::SayPlain("destroyed")) + R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl_step" }
  object "thing" { depth 100; event destroy 0 "said" }
  object "child" { parent "thing"; depth 100 }
  object "loose" { depth 40 }
}
rooms {
  room "main" {
    instance { object 0; id 100001 }; instance { object 1; id 100002 }
    instance { object 2; id 100003 }; instance { object 3; id 100004 }
    creation_order 100001 100002 100003 100004
    layer "Ctl" { id 4; depth 0; instances 100001 }
    layer "Things" { id 2; depth 100; instances 100002 100003 }
    layer "Assets" { id 3; depth 200; sprite { name "tree"; sprite -1; at 10 20 } }
    layer "Background" { id 1; depth 300; background { sprite -1 } }
)" + extraRoomLayers + R"(  }
  room "second" {
    instance { object 1; id 100020 }; creation_order 100020
    layer "Far" { id 10; depth 5; instances 100020 }
  }
}
)";
}

} // namespace layergame

namespace layergame {

struct Refusal {
    std::string name;
    std::function<std::vector<RValue>()> args;
    std::string error;    // the script error raised ("" for none)
    std::string result;   // the result as testsupport::Shown gives it
    std::function<void()> before = {};   // sets the scene, undone by `after`
    std::function<void()> after = {};
};

// Calls each refusal once the first frame has run, as game code would, and
// checks the error it raised and the result it left.
inline void CheckRefusals(const std::string& game, const std::vector<Refusal>& refusals,
                          const std::function<void()>& inspect = {})
{
    testsupport::BuiltinCaller caller;
    bool done = false;
    const auto run = lifetest::Run(game, 1, {}, [&](int64_t) {
        if (done) return;
        done = true;
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.name + " " + r.error);
            if (r.before) r.before();
            RValue result = caller.Call(r.name.c_str(), r.args());
            if (r.after) r.after();
            EXPECT_EQ(testsupport::Shown(result), r.result);
            RELEASE_RValue(&result);
            const std::vector<std::string> errors = caller.Errors();
            EXPECT_EQ(errors, r.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.error});
        }
        if (inspect) inspect();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(done);
}

} // namespace layergame

namespace layergame {

// What outlives a game in one process: UI layers, the target room, the
// forced depth, and the ids, which count on from game to game (the tables
// expect the ids of a first game).
inline void ResetLayerState()
{
    UILayers_Clear();
    CLayerManager::m_nTargetRoom = -1;
    CLayerManager::m_CurrentLayerID = 0;
    CLayerManager::m_CurrentElementID = 0;
    CLayerManager::m_LayerIDWatermark = 0;
    CLayerManager::m_ForceDepth = false;
    CLayerManager::m_ForcedDepth = 0;
}

} // namespace layergame
