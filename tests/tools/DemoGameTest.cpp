// The demo game, packed from games/demo/demo.game with the sounds its
// script makes, and run headless: its story (title with its sequence, play room, balls,
// heartbeats, summary) comes out in order, game_end stops it there, and its
// sounds play on the null device (the bounces from their emitters, the
// background stream through its bus), and its loopback network echo answers.
// Started with -noaudio it plays the same game in silence.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/DemoGame.h"
#include "harness/GameHarness.h"

namespace {

solvane::harness::RunResult RunDemo(std::vector<std::string> runnerArgs = {"-headless"})
{
    const auto packed = demogame::PackDemo();
    EXPECT_TRUE(packed.ok()) << packed.error;
    solvane::harness::RunOptions options;
    options.runnerArgs = std::move(runnerArgs);
    options.frames = 400;  // the game ends itself at frame 240
    // The streamed sound goes beside the game, as solvane-pack writes it.
    for (const auto& [name, bytes] : packed.files)
        options.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
    return solvane::harness::RunGameBytes(packed.bytes, options);
}

TEST(DemoGame, TellsItsStoryInOrderAndEndsAtItsSummary)
{
    const auto run = RunDemo();
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Each line must come after the one before it.
    const std::vector<std::string> story = {
        "score keeper: ready",
        "score keeper: background stream playing 1",
        "title: welcome",
        "score keeper: enters a room at frame 0 with 0 bounces counted",
        "title: the sequence says 'the ball is halfway'",
        "title: going to the play room",
        "play room: three balls are on their way",
        "score keeper: enters a room at frame 29 with 0 bounces counted",
        "ball 1: launched at speed 3",
        "heartbeat: frame 58, 1 balls, 0 bounces",
        "heartbeat: the HUD says 'Score 0'",
        "heartbeat: background stream playing 1",
        "ball 2: launched at speed 4",
        "ball 1: bounce at x 161",
        "ball 1: bounce sound playing 1",
        "ball 3: launched at speed 5",
        "ball 1: bounce at x -1",
        "heartbeat: frame 238, 3 balls, 13 bounces",
        "heartbeat: the HUD says 'Score 13'",
        "heartbeat: background stream playing 1",
        "ball 1: retires after 201 steps and 4 bounces",
        "ball 2: retires after 181 steps and 4 bounces",
        "ball 3: retires after 161 steps and 5 bounces",
        "summary: 240 frames, 13 bounces in all",
        "###game_end###0",
    };
    size_t from = 0;
    for (const std::string& text : story) {
        size_t at = from;
        while (at < run.lines.size() && run.lines[at].find(text) == std::string::npos) ++at;
        ASSERT_LT(at, run.lines.size()) << "missing, or out of order: " << text << "\n" << run.log;
        from = at + 1;
    }
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
    // The HUD's score is the bounces counted: at every heartbeat it says
    // what the heartbeat counts.
    int heartbeats = 0;
    for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
        int frame = -1, balls = -1, counted = -1, shown = -1;
        if (std::sscanf(run.lines[i].c_str(), "heartbeat: frame %d, %d balls, %d bounces", &frame, &balls, &counted) != 3)
            continue;
        ++heartbeats;
        ASSERT_EQ(std::sscanf(run.lines[i + 1].c_str(), "heartbeat: the HUD says 'Score %d'", &shown), 1)
            << run.lines[i + 1];
        EXPECT_EQ(shown, counted) << run.lines[i];
    }
    EXPECT_EQ(heartbeats, 4) << run.log;
    // The title's sequence passes its message key once.
    int halfway = 0;
    for (const std::string& line : run.lines) halfway += line.find("the ball is halfway") != std::string::npos;
    EXPECT_EQ(halfway, 1) << run.log;
    // Spinners that meet burst eight sparks each into the play room's
    // particle layer element, so each such line counts at least eight.
    int sparkLines = 0;
    for (const std::string& line : run.lines) {
        const size_t at = line.find("spinner: sparks at x ");
        if (at == std::string::npos) continue;
        ++sparkLines;
        const size_t comma = line.find(", ", at);
        ASSERT_NE(comma, std::string::npos) << line;
        EXPECT_GE(std::stoi(line.substr(comma + 2)), 8) << line;
    }
    EXPECT_GT(sparkLines, 0) << run.log;
    // Every bounce is heard: 13 bounces, 13 bounce sounds playing.
    int bounces = 0, sounded = 0;
    for (const std::string& line : run.lines) {
        bounces += line.find(": bounce at x ") != std::string::npos;
        sounded += line.find(": bounce sound playing 1") != std::string::npos;
    }
    EXPECT_EQ(bounces, 13) << run.log;
    EXPECT_EQ(sounded, bounces) << run.log;
    // The loopback echo: every half second a line numbered by the frame goes
    // out and comes back whole, counted one by one; seven are answered
    // before the end.
    EXPECT_TRUE(run.Contains("network: echo server on port ")) << run.log;
    int echoes = 0, lastNumber = -1;
    for (const std::string& line : run.lines) {
        const size_t at = line.find("network: 'echo ");
        if (at == std::string::npos) continue;
        ++echoes;
        int number = -1, count = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "network: 'echo %d' came back, %d echoes in all", &number, &count), 2)
            << line;
        EXPECT_EQ(count, echoes) << line;
        EXPECT_GT(number, lastNumber) << line;  // each line once, in the order sent
        lastNumber = number;
    }
    EXPECT_GE(echoes, 7) << run.log;
    // Nothing of the game runs after game_end, and the frame limit is not
    // what stopped it.
    bool ranOn = false;
    for (size_t i = from; i < run.lines.size(); ++i) ranOn |= run.lines[i].find("heartbeat") != std::string::npos;
    EXPECT_FALSE(ranOn) << "a heartbeat after game_end";
    EXPECT_FALSE(run.Contains("Stopped after")) << "game_end did not end the game";
}

TEST(DemoGame, PlaysToItsSummaryInSilenceWithoutAudio)
{
    const auto run = RunDemo({"-headless", "-noaudio"});
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
    EXPECT_FALSE(run.Contains("Warning:")) << "the audio functions are silent without audio\n" << run.log;
    // Nothing plays, every bounce still happens and is told.
    EXPECT_TRUE(run.Contains("score keeper: background stream playing 0")) << run.log;
    int bounces = 0, silent = 0, echoes = 0;
    for (const std::string& line : run.lines) {
        bounces += line.find(": bounce at x ") != std::string::npos;
        silent += line.find(": bounce sound playing 0") != std::string::npos;
        echoes += line.find(" came back, ") != std::string::npos;
    }
    EXPECT_EQ(bounces, 13) << run.log;
    EXPECT_EQ(silent, bounces) << run.log;
    EXPECT_GE(echoes, 7) << run.log;
    EXPECT_TRUE(run.Contains("summary: 240 frames, 13 bounces in all")) << run.log;
    EXPECT_TRUE(run.Contains("###game_end###0")) << run.log;
}

} // namespace
