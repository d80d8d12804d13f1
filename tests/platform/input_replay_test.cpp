// Replaying a run: a scripted 300-frame session of keys, the mouse,
// touches and a gamepad, recorded by game code (debug_input_record) or by
// the -record switch, plays back with no live input and the game prints
// the same thing every frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/FilePrePends.h"
#include "harness/GameHarness.h"
#include "platform/InputSink.h"
#include "platform/headless/Host.h"

namespace {

using Lines = std::vector<std::string>;
using Asm = std::string;

Asm Value(const Asm& push) { return push + "call string, 1; add.v.v; push.s \" \"; conv.s.v; add.v.v\n"; }
Asm Call(const std::string& f, std::vector<double> args)
{
    Asm code;
    for (auto a = args.rbegin(); a != args.rend(); ++a) code += "push.d " + std::to_string(*a) + "; conv.d.v; ";
    return code + "call " + f + ", " + std::to_string(args.size()) + "; ";
}
Asm Line(const std::string& tag, std::vector<Asm> pushes)
{
    Asm code = "push.s \"> " + tag + " \"; conv.s.v\n";
    for (const Asm& p : pushes) code += Value(p);
    return code + "call show_debug_message, 1; popnull.v\n";
}

// Each step prints what both recordings hold ("both"), what only game
// code's recording holds ("sink": a second finger's place and the pad), and
// what only the raw file holds ("raw": the typed text, which a replayed
// recording adds a step later).
std::string Game(const Asm& create)
{
    const Asm step = Line("both", {"push.v builtin.mouse_x; ", "push.v builtin.mouse_y; ", "push.v builtin.mouse_button; ",
                                   Call("device_mouse_check_button", {1, 1}), "push.v builtin.keyboard_lastkey; ",
                                   Call("keyboard_check", {65}), Call("irandom", {1000})}) +
                     Line("sink", {Call("device_mouse_x", {1}), Call("device_mouse_y", {1}),
                                   Call("gamepad_button_check", {1, 32769}), Call("gamepad_axis_value", {1, 32785}),
                                   Call("gamepad_is_connected", {1})}) +
                     Line("raw", {"push.v builtin.keyboard_string; "});
    return "header { version 17; room_order 0 }\ncode {\nentry \"create\" { asm {\n" + Call("random_set_seed", {7}) +
           "popnull.v\n" + create + "exit\n} }\nentry \"step\" { asm {\n" + step +
           "exit\n} }\n}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\" } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

// The session: the pointer wanders and clicks, keys go down and up with
// their characters, two fingers land and move, a pad joins and is used.
void Script(int64_t frame, HeadlessHost& host)
{
    const int f = int(frame) + 1;
    host.InjectMouseMove(10 + (f * 7) % 300, 20 + (f * 3) % 200);
    if (f % 40 == 10) host.InjectMouseButton(1, true);
    if (f % 40 == 20) host.InjectMouseButton(1, false);
    if (f % 25 == 5) host.InjectKeyDown(65 + (f / 25) % 26, 'a' + (f / 25) % 26);
    if (f % 25 == 9) host.InjectKeyUp(65 + (f / 25) % 26);
    if (f == 150) host.InjectKeyDown(8, 8), host.InjectKeyUp(8);
    if (f == 60) host.InjectTouchDown(1, 100, 120), host.InjectTouchDown(2, 300, 50);
    if (f > 60 && f < 90) host.InjectTouchMove(2, 300 - f, 50 + f);
    if (f == 90) host.InjectTouchUp(1), host.InjectTouchUp(2);
    if (f == 100) host.InjectGamepadConnect(5, 2, "Pad");
    if (f >= 120 && f <= 130) host.InjectGamepadButton(5, 11, f < 130 ? 1.0f : 0.0f);
    if (f >= 140 && f < 200) host.InjectGamepadAxis(5, 0, float(f - 170) / 30.0f);
    if (f == 250) host.InjectGamepadDisconnect(5);
}

// The printed lines with one tag, frame by frame.
Lines Tagged(const solvane::harness::RunResult& run, const std::string& tag)
{
    Lines out;
    for (const std::string& line : run.lines)
        if (line.rfind("> " + tag + " ", 0) == 0) out.push_back(line);
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr int64_t kFrames = 300;

} // namespace

TEST(InputReplay, GameCodesRecordingPlaysTheSessionBack)
{
    // Recorded from the first step on; saved after the last one (as
    // debug_input_save would) and shipped in the second run's bundle.
    std::string recording;
    solvane::harness::RunOptions live;
    live.frames = kFrames;
    live.beforeTick = Script;
    live.afterTick = [&](int64_t frame) {
        if (frame != kFrames) return;
        pInputSink->SaveRecording("session.rec");
        recording = ReadAll(std::string(SysGetSavePrePend()) + "session.rec");
    };
    const auto first = solvane::harness::RunDescription(Game(Call("debug_input_record", {2 | 4 | 8}) + "popnull.v\n"), live);
    ASSERT_EQ(first.exitStatus, 0) << first.log;
    ASSERT_FALSE(recording.empty());

    solvane::harness::RunOptions replay;
    replay.frames = kFrames;
    replay.bundleFiles = {{"games/session.rec", recording}};
    const auto second =
        solvane::harness::RunDescription(Game("push.s \"session.rec\"; conv.s.v; call debug_input_playback, 1; popnull.v\n"), replay);
    ASSERT_EQ(second.exitStatus, 0) << second.log;
    for (const char* tag : {"both", "sink"}) {
        const Lines a = Tagged(first, tag), b = Tagged(second, tag);
        ASSERT_EQ(a.size(), size_t(kFrames)) << tag;
        EXPECT_EQ(a, b) << tag;
    }
    // The session did something: the second finger and the pad changed what
    // the game saw many times.
    const Lines sink = Tagged(first, "sink");
    EXPECT_GT(std::set<std::string>(sink.begin(), sink.end()).size(), 40u);
}

TEST(InputReplay, TheRecordSwitchesFilePlaysTheSessionBack)
{
    const std::string file = testing::TempDir() + "raw_session_" + std::to_string(getpid()) + ".input";
    solvane::harness::RunOptions live;
    live.frames = kFrames;
    live.beforeTick = Script;
    live.runnerArgs = {"-headless", "-record", file};
    const auto first = solvane::harness::RunDescription(Game(""), live);
    ASSERT_EQ(first.exitStatus, 0) << first.log;
    // One whole snapshot per step, the size Python's struct module gives the layout.
    std::vector<std::string> size;
    FILE* pipe = popen("/usr/bin/python3 -c \"import struct; print(struct.calcsize('<I1025Iii256s256s256s10i10i50s50s50s10s10sii'))\"", "r");
    char text[64] = {};
    if (pipe && fgets(text, sizeof text, pipe)) size.push_back(text);
    if (pipe) pclose(pipe);
    ASSERT_EQ(size.size(), 1u);
    const std::string bytes = ReadAll(file);
    EXPECT_EQ(bytes.size() % std::stoul(size[0]), 0u);
    EXPECT_GE(bytes.size() / std::stoul(size[0]), size_t(kFrames));

    solvane::harness::RunOptions replay;
    replay.frames = kFrames;
    replay.runnerArgs = {"-headless", "-playback", file, "-record", file + ".not"};
    const auto second = solvane::harness::RunDescription(Game(""), replay);
    ASSERT_EQ(second.exitStatus, 0) << second.log;
    for (const char* tag : {"both", "raw"}) {
        const Lines a = Tagged(first, tag), b = Tagged(second, tag);
        ASSERT_EQ(a.size(), size_t(kFrames)) << tag;
        EXPECT_EQ(a, b) << tag;
    }
    EXPECT_FALSE(std::ifstream(file + ".not").good()) << "with both switches the file is only played";
    std::remove(file.c_str());
}

// A playback file that cannot be opened still stands in for the live input:
// the session's pointer, clicks, keys, touches and pad reach the game no
// more than in a run where nothing happens at all.
TEST(InputReplay, AMissingPlaybackFileLetsNoInputThrough)
{
    solvane::harness::RunOptions quiet;
    quiet.frames = kFrames;
    const auto still = solvane::harness::RunDescription(Game(""), quiet);
    ASSERT_EQ(still.exitStatus, 0) << still.log;

    solvane::harness::RunOptions blocked;
    blocked.frames = kFrames;
    blocked.beforeTick = Script;
    blocked.runnerArgs = {"-headless", "-playback", testing::TempDir() + "no_such_session.input"};
    const auto played = solvane::harness::RunDescription(Game(""), blocked);
    ASSERT_EQ(played.exitStatus, 0) << played.log;
    EXPECT_GE(played.LineOf("Unable to open input playback file"), 0) << played.log;
    for (const char* tag : {"both", "sink", "raw"}) {
        const Lines a = Tagged(still, tag), b = Tagged(played, tag);
        ASSERT_EQ(a.size(), size_t(kFrames)) << tag;
        EXPECT_EQ(a, b) << tag;
    }
}
