// The frame profiler over a game with known work: each step the event calls
// spin_big (4000 square roots) and spin_small (1000) and tests one point
// against its own precise sprite, and each draw the draw event draws the
// sprite 5 times (draw_sprite at sub-image 0 draws it simply: no scale, no
// rotation). The text dump and the buffer form are read
// back by Python (profile_read.py: struct for the buffer, plain text for the
// dump), and their counts checked against what the game printed it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debug/Profiler.h"
#include "harness/GameHarness.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/InterpreterFixture.h"

namespace {

constexpr int kBig = 4000;
constexpr int kSmall = 1000;
constexpr int kSprites = 5;
constexpr int kFrames = 6;

std::string Spin(const char* name)
{
    return std::string("entry \"") + name + R"(" { locals 1
  asm {
    pushi 0; conv.i.v; pop.v.v local.i
    top: push.v local.i; push.v arg.0; cmp.lt.v.v; bf end
    push.v local.i; call sqrt, 1; popnull.v
    push.v local.i; pushi 1; conv.i.v; add.v.v; pop.v.v local.i
    b top
    end: exit
  } }
)";
}

std::string Game()
{
    std::string draws;
    for (int i = 0; i < kSprites; ++i)
        draws += "push.d 8; conv.d.v; push.d " + std::to_string(4 + 8 * i) +
                 "; conv.d.v; push.d 0; conv.d.v; push.d 0; conv.d.v; call draw_sprite, 4; popnull.v\n";
    std::string texels;
    for (int i = 0; i < 16; ++i) texels += "ff0000ff";
    return R"(
header { version 17; room_order 0 }
scripts { script "spin_big" code "spin_big"; script "spin_small" code "spin_small" }
texture_pages { page 0 0 0 4 4 label f0 }
textures { texture { raw 4 4 )" +
           texels + R"( } }
sprites { sprite "spr" { size 4 4; collision precise; mask rect; frame f0 } }
code {
)" + Spin("spin_big") +
           Spin("spin_small") + R"(
  entry "step" { asm {
    pushi )" + std::to_string(kBig) +
           R"(; conv.i.v; call spin_big, 1; popnull.v
    pushi )" + std::to_string(kSmall) +
           R"(; conv.i.v; call spin_small, 1; popnull.v
    pushi 0; conv.i.v; pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v; pushi 1; conv.i.v
    call collision_point, 5; popnull.v
    push.s "step"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "draw" { asm {
)" + draws + R"(    push.s "draw"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
objects { object "obj" { sprite 0; event step 0 "step"; event draw 0 "draw" } }
rooms { room "rm" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(Profiler, DumpAndBufferCountWhatTheGameDid)
{
    solvane::harness::TempFolder folder("solvane-profile");
    const std::string dumpPath = (folder.path / "profile.txt").string();
    const std::string bufferPath = (folder.path / "profile.bin").string();
    std::string dump;
    std::vector<uint8_t> buffer;
    std::map<std::string, int> builtins;

    solvane::harness::RunOptions options;
    options.frames = kFrames;
    options.beforeTick = [&](int64_t frame, HeadlessHost&) {
        if (frame == 0) Profiler.Init(dumpPath.c_str(), 0);
    };
    options.afterTick = [&](int64_t frame) {
        if (frame != kFrames) return;
        Profiler.DumpProfileData();
        dump = Slurp(dumpPath);
        Profiler.WriteProfileData(buffer);
        for (const char* name : {"sqrt", "draw_sprite", "show_debug_message", "collision_point"}) builtins[name] = Function_Find(name);
    };
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] { run = solvane::harness::RunDescription(Game(), options); });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_FALSE(dump.empty()) << run.log;
    // The game's end wrote its own dump over the file: read the copy.
    const std::string readPath = (folder.path / "profile-read.txt").string();
    std::ofstream(readPath, std::ios::binary) << dump;
    {
        std::ofstream out(bufferPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(buffer.size()));
    }

    int steps = 0, drawn = 0;
    for (const std::string& line : run.lines) {
        steps += line == "step\n" || line == "step";
        drawn += line == "draw\n" || line == "draw";
    }
    ASSERT_GT(steps, 0) << run.log;
    ASSERT_GT(drawn, 0) << run.log;

    const std::string command = "/usr/bin/python3 " + std::string(SOLVANE_SOURCE_DIR) + "/tests/debug/profile_read.py " +
                                bufferPath + " " + readPath;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0) << output;

    // Buffer: calls per (kind, id) summed over the tree; dump: rows by name.
    int bufferFrames = -1, dumpFrames = -2;
    std::map<std::pair<int, int>, uint64_t> calls, micros;
    std::map<std::pair<int, int>, std::set<std::pair<int, int>>> parents;
    struct Row {
        double perFrame, perCall, callsPerFrame;
    };
    std::map<std::string, Row> rows;
    std::vector<std::string> order;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "buffer_frames") in >> bufferFrames;
        if (what == "dump_frames") in >> dumpFrames;
        if (what == "node") {
            int kind, id, upKind, upId;
            uint64_t c, t;
            in >> kind >> id >> c >> t >> upKind >> upId;
            calls[{kind, id}] += c;
            micros[{kind, id}] += t;
            parents[{kind, id}].insert({upKind, upId});
        }
        if (what == "row") {
            std::string name;
            Row row;
            in >> name >> row.perFrame >> row.perCall >> row.callsPerFrame;
            rows[name] = row;
            order.push_back(name);
        }
    }
    ASSERT_EQ(bufferFrames, kFrames) << output;
    ASSERT_EQ(dumpFrames, kFrames) << output;

    // Code objects by index in the order of the code block; built-ins by
    // their table index; stages by id.
    const std::map<std::string, std::pair<std::pair<int, int>, uint64_t>> expected = {
        {"spin_big", {{1, 0}, uint64_t(steps)}},
        {"spin_small", {{1, 1}, uint64_t(steps)}},
        {"step", {{1, 2}, uint64_t(steps)}},
        {"draw", {{1, 3}, uint64_t(drawn)}},
        {"sqrt", {{0, builtins["sqrt"]}, uint64_t(steps) * (kBig + kSmall)}},
        {"draw_sprite", {{0, builtins["draw_sprite"]}, uint64_t(drawn) * kSprites}},
        {"show_debug_message", {{0, builtins["show_debug_message"]}, uint64_t(steps + drawn)}},
        {"[SpriteDrawSimple]", {{6, 16}, uint64_t(drawn) * kSprites}},
        {"[DoAStep]", {{6, 21}, uint64_t(kFrames)}},
        {"[PreciseCollision]", {{6, 3}, uint64_t(steps)}},
    };
    for (const auto& [name, want] : expected) {
        EXPECT_EQ(calls[want.first], want.second) << name << "\n" << output;
        ASSERT_TRUE(rows.count(name)) << name << "\n" << output;
        EXPECT_NEAR(rows[name].callsPerFrame * kFrames, double(want.second), 0.01 * kFrames) << name;
    }
    // The tree: the step under the game step, the spins under the event,
    // the square roots under the spins, the stages under the built-ins that
    // ran them.
    using Nodes = std::set<std::pair<int, int>>;
    auto up = [&](int kind, int id) { return parents[std::make_pair(kind, id)]; };
    const Nodes root = {{-1, -1}}, gameStep = {{6, 21}}, stepEvent = {{1, 2}}, spins = {{1, 0}, {1, 1}};
    const Nodes drawSprite = {{0, builtins["draw_sprite"]}}, collisionPoint = {{0, builtins["collision_point"]}};
    EXPECT_EQ(up(6, 21), root) << output;
    EXPECT_EQ(up(1, 2), gameStep) << output;
    EXPECT_EQ(up(1, 0), stepEvent) << output;
    EXPECT_EQ(up(0, builtins["sqrt"]), spins) << output;
    EXPECT_EQ(up(6, 16), drawSprite) << output;
    EXPECT_EQ(up(6, 3), collisionPoint) << output;
    // Only the stages this runtime times appear.
    const std::set<int> timed = {1, 2, 3, 15, 16, 20, 21, 25, 26};
    for (const auto& entry : parents) {
        if (entry.first.first != 6) continue;
        EXPECT_TRUE(timed.count(entry.first.second)) << entry.first.second << "\n" << output;
    }
    // Four times the work takes longer, in the buffer and in the dump's order.
    EXPECT_GT(micros[std::make_pair(1, 0)], micros[std::make_pair(1, 1)]) << output;
    EXPECT_GT(rows["spin_big"].perFrame, rows["spin_small"].perFrame) << output;
    auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("spin_big"), at("spin_small")) << output;
    EXPECT_LT(at("step"), at("spin_big")) << output;  // the event holds both spins
    // The buffer form was a reset: a second read finds no profiled frame.
    std::vector<uint8_t> again;
    Profiler.WriteProfileData(again);
    EXPECT_EQ(again, std::vector<uint8_t>(4, 0));
}

} // namespace
