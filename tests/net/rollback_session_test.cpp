// The rollback session library on its own: a small fake game stands behind
// the listener (its state is a few numbers), so the tests see what the
// library saves, loads, re-runs and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness/GameHarness.h"
#include "net/rollback/RollbackPlatform.h"
#include "net/rollback/Session.h"
#include "net/rollback/Sync.h"
#include "net/rollback/SyncTestBackend.h"

using namespace RollbackLib;

namespace {

// A game whose state is its frame and a running total of every player's
// input bytes; `leak` adds a value that the saved state does not hold (a
// desync from frame leakFrom on).
struct FakeGame : SessionListener {
    // Not owned; it points at the test's own Session and must be set before the first Step, which
    // uses it without a null check.
    Session* session = nullptr;
    // Together with inputSize this gives the length of the buffer handed to synchronize_input, so
    // it has to match the player count the session was started with.
    int players = 1;
    int inputSize = 1;
    int64_t frame = 0;
    int64_t total = 0;
    // Compared with the frame number after it was counted up, so 6 first affects the sixth step. A
    // negative value turns the leak off.
    int leakFrom = -1;
    // load_game_state does not restore this, so a re-run of a frame finds a higher value than its
    // first run did.
    int outside = 0;  // changes on every run of a frame: not part of the state
    std::vector<Event> events;
    std::vector<std::vector<uint8_t>> inputsSeen;
    int saves = 0, loads = 0, advances = 0, frees = 0, logs = 0, diffs = 0;
    std::vector<std::string> logNames;

    // Writes the frame to bytes 0-7 and the total to bytes 8-15. Both buffers are newly allocated
    // on each call and come back through free_buffer, so one save leads to two frees.
    bool save_game_state(unsigned char*& state, int& length, unsigned char*& extra, int& extraLength) override
    {
        ++saves;
        length = 16;
        state = new unsigned char[16];
        memcpy(state, &frame, 8);
        memcpy(state + 8, &total, 8);
        extraLength = 4;
        // Fixed bytes, there to show that the extra block travels with its state; load_game_state
        // checks their length and the last one.
        extra = new unsigned char[4]{1, 2, 3, 4};
        return true;
    }
    // Both compression hooks decline, and load_game_state expects the plain 16 bytes that
    // save_game_state wrote.
    bool compress_game_state(unsigned char*, unsigned int, unsigned char*&, unsigned int&) override { return false; }
    bool load_game_state(unsigned char* state, int length, unsigned char* extra, int extraLength) override
    {
        ++loads;
        EXPECT_EQ(length, 16);
        EXPECT_EQ(extraLength, 4);
        EXPECT_EQ(extra[3], 4);
        // The offsets must mirror save_game_state. Nothing but the frame and the total goes back,
        // so the counters and the recorded inputs keep growing across re-runs.
        memcpy(&frame, state, 8);
        memcpy(&total, state + 8, 8);
        return true;
    }
    bool decompress_game_state(unsigned char*, unsigned int, unsigned char*&, unsigned int&) override { return false; }
    bool log_game_state(const char* name, unsigned char*, int) override
    {
        ++logs;
        logNames.push_back(name);
        return true;
    }
    bool log_game_state_diff(unsigned char*, int, unsigned char*, int) override
    {
        ++diffs;
        return true;
    }
    unsigned char* allocate_buffer(unsigned int size) override { return new unsigned char[size]; }
    void free_buffer(unsigned char* buffer) override
    {
        ++frees;
        // Every buffer the fake game hands out comes from new[], so delete[] is the matching
        // release for states, extras and allocate_buffer alike.
        delete[] buffer;
    }
    // The library calls this to re-run a frame. It takes the same path as a live frame but without
    // the poll and without new local input, so advances counts re-runs and not live frames.
    bool advance_frame() override
    {
        ++advances;
        return Step();
    }
    bool on_event(const Event& event) override
    {
        events.push_back(event);
        return true;
    }
    bool is_ready_to_start() override { return true; }

    // One simulated frame, as the runner's glue drives it.
    bool Step()
    {
        std::vector<uint8_t> input(size_t(players * inputSize));
        // On an error nothing has changed yet: the frame, the total and the recorded inputs stay
        // as they were.
        if (session->synchronize_input(input.data(), int(input.size()), nullptr) != 0) return false;
        inputsSeen.push_back(input);
        for (uint8_t b : input) total += b;
        ++frame;
        ++outside;
        // Here the leak enters the saved total. With leakFrom 6 and single-frame checks, frames 1
        // to 5 take nine runs, so frame 6 adds 10 on its first run and 11 on its re-run.
        if (leakFrom >= 0 && frame >= leakFrom) total += outside;
        // This must come last, because the session saves and compares the state inside this call.
        // In a sync test it may also load an older state and call advance_frame on this object, so
        // Step is entered again before the outer call returns.
        session->advance_frame();
        return true;
    }

    // A live frame: poll, feed the local player's input, step.
    void LiveFrame(uint8_t localInput)
    {
        // The poll comes first because it is what starts the session; local input is refused until
        // then.
        session->idle();
        // A refused input drops the whole frame, so the frame count does not move.
        if (session->add_local_input(0, &localInput, 1) != 0) return;
        Step();
    }
};

} // namespace

TEST(RollbackPlatform, ConfigSwitchesReadTrueInAnyCaseOnly)
{
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", false}, {"yes", false}, {"", false}};
    for (const Case& c : cases) {
        setenv("SOLVANE_RB_SWITCH", c.value, 1);
        EXPECT_EQ(RollbackPlatform::GetConfigBool("SOLVANE_RB_SWITCH"), c.expected) << c.value;
    }
    // An unset variable reads false, just like an empty one.
    unsetenv("SOLVANE_RB_SWITCH");
    EXPECT_FALSE(RollbackPlatform::GetConfigBool("SOLVANE_RB_SWITCH"));
}

TEST(RollbackPlatform, ClockCountsMillisecondsForward)
{
    const int32_t before = RollbackPlatform::GetCurrentTimeMS();
    EXPECT_GE(before, 0);
    // usleep may sleep longer than asked on a busy machine, so the upper bound below is loose
    // while the lower one allows 1 ms of tolerance.
    usleep(20000);
    const int32_t after = RollbackPlatform::GetCurrentTimeMS();
    EXPECT_GE(after - before, 19);
    EXPECT_LT(after - before, 5000);
    EXPECT_EQ(RollbackPlatform::GetProcessID(), int32_t(getpid()));
    // No debugger is attached: the break returns and the process goes on.
    RollbackPlatform::DebugBreak();
}

// The log's switches are read once per process: a child process of its own
// sets them, writes two lines and leaves its file behind.
TEST(RollbackPlatformDeathTest, LogWritesTimedLinesToItsFile)
{
    // Forked, not run again from the start: the child must see this folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    solvane::harness::TempFolder folder("solvane-rblog");
    // The child changes into the folder before its first Log call, so the file is created there;
    // exit code 3 would tell a failed chdir from a failed log. _exit does not flush stdio buffers,
    // so lines found afterwards were written out by Log itself.
    EXPECT_EXIT(
        {
            setenv("ggpo_log", "TRUE", 1);
            setenv("ggpo_log_file", "true", 1);
            if (chdir(folder.path.c_str()) != 0) _exit(3);
            Log("first %d\n", 1);
            usleep(30000);
            Log("second\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string name = logs[0].filename().string();
    EXPECT_EQ(name.rfind("log-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    // The name is log-, a number and .log; stoi reads the number and stops at the dot.
    EXPECT_GT(std::stoi(name.substr(4)), 0);
    std::ifstream in(logs[0]);
    std::string one, two;
    // A line opens with the time as seconds and three decimals, five characters such as 0.030, and
    // then the text. That is why the text is taken from position 5 and the milliseconds from
    // positions 2 to 4.
    std::getline(in, one);
    std::getline(in, two);
    // The first line's time is taken just after the start: a few ms at most.
    EXPECT_EQ(one.substr(0, 4), "0.00");
    EXPECT_EQ(one.substr(5), " : first 1");
    // Checked before the cuts below, because substr throws when its start lies past the end of the
    // string.
    ASSERT_GT(two.size(), 8u);
    EXPECT_EQ(two.substr(0, 2), "0.");
    const int ms = std::stoi(two.substr(2, 3));
    EXPECT_GE(ms, 29);
    EXPECT_EQ(two.substr(5), " : second");
}

TEST(RollbackPlatformDeathTest, LogIsSilentWithoutItsSwitch)
{
    // In this style the child runs the test program again from the start, so the once-per-process
    // switches are read with the value set here. That value is 1, which does not count as true.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ggpo_log", "1", 1);
            Log("never shown\n");
            fflush(stdout);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RollbackPlatformDeathTest, FailedCheckEndsTheProcessWithItsText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AssertionFailed("state->frame == frame", "multiplayer/lib/sync", 42), ::testing::ExitedWithCode(1),
                "Assertion: state->frame == frame @ multiplayer/lib/sync:42 \\(pid:[0-9]+\\)");
    // Sizes 0 and 31 fail on either side of the accepted range. The null pointer does not matter,
    // since the size check ends the process before any bytes are read.
    GameInput input;
    EXPECT_EXIT(input.init(nullptr, 0), ::testing::ExitedWithCode(1), "Assertion: new_size @ multiplayer/lib/game_input");
    EXPECT_EXIT(input.init(nullptr, 31), ::testing::ExitedWithCode(1),
                "new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS");
}

TEST(RollbackChecksum, KnownVectors)
{
    // The last vector (over several 360-word blocks) was computed with an
    // independent model of the sum in Python.
    std::vector<uint8_t> pattern(1001);
    // The bytes begin 11, 48, 85. The odd length of 1001 leaves one byte over after the pairs, so
    // the last case covers both the change of block and a single trailing byte.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t((i * 37 + 11) & 0xFF);
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t expected;
    } cases[] = {
        {{}, 0xFFFFFFFFu},
        {{0x01}, 0x00000001u},
        {{'a', 'b', 'c'}, 0xC52562C4u},
        {{0xFF, 0xFF}, 0xFFFEFFFEu},
        {pattern, 0xD3C8469Au},
    };
    for (const Case& c : cases) EXPECT_EQ(StateChecksum(c.bytes.data(), int(c.bytes.size())), c.expected);
}

// Each operation returns code 1 while no start call has been made. get_last_confirmed_frame
// returns a frame number instead of a code, so there -1 means none.
TEST(RollbackSession, WithoutBackendEveryOperationSaysSo)
{
    Session session;
    Player player{0, 1};
    int32_t handle = -1;
    uint8_t bytes[4] = {};
    EXPECT_EQ(session.add_player(player, handle), 1);
    EXPECT_EQ(session.set_frame_delay(2), 1);
    EXPECT_EQ(session.idle(), 1);
    EXPECT_EQ(session.add_local_input(0, bytes, 1), 1);
    EXPECT_EQ(session.synchronize_input(bytes, 1, nullptr), 1);
    EXPECT_EQ(session.advance_frame(), 1);
    EXPECT_EQ(session.use_random_input(true), 1);
    EXPECT_EQ(session.sync_on_frame(true), 1);
    EXPECT_EQ(session.start_game(), 1);
    EXPECT_EQ(session.set_player_prefs(bytes, 1), 1);
    EXPECT_EQ(session.set_player_prefs(bytes, 1, 0), 1);
    EXPECT_EQ(session.set_extra_network_latency(5), 1);
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);
}

TEST(RollbackSession, SinglePlayerRunsInputStraightThrough)
{
    FakeGame game;
    Session session;
    game.session = &session;
    session.start_singleplayer(&game, false, false);
    Player two{1, 2}, one{0, 1};
    int32_t handle = -1;
    // Player numbers count from 1 and handles from 0. Number 2 does not exist in a single-player
    // session and is refused with 3, while number 1 gets handle 0.
    EXPECT_EQ(session.add_player(two, handle), 3);
    EXPECT_EQ(session.add_player(one, handle), 0);
    EXPECT_EQ(handle, 0);
    uint8_t in = 5;
    EXPECT_EQ(session.add_local_input(0, &in, 1), 6);  // not running before the first poll
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);
    game.LiveFrame(0x21);
    game.LiveFrame(0x02);
    // Two live frames polled the session twice, yet the start event was raised once.
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].type, 1003);
    EXPECT_EQ(game.inputsSeen, (std::vector<std::vector<uint8_t>>{{0x21}, {0x02}}));
    // Frames are numbered from 0, so after two of them the last confirmed one is 1.
    EXPECT_EQ(session.get_last_confirmed_frame(), 1);
    // Single player has no rollback: it neither saves nor loads a state.
    EXPECT_EQ(game.saves + game.loads, 0);
    // Code 5 answers the operations this backend does not support; sync_on_frame is accepted and
    // returns 0.
    EXPECT_EQ(session.set_frame_delay(3), 5);
    EXPECT_EQ(session.set_extra_network_latency(3), 5);
    EXPECT_EQ(session.use_random_input(true), 5);
    EXPECT_EQ(session.sync_on_frame(true), 0);
    // Several inputs in one frame are ored together.
    session.idle();
    uint8_t a = 0x01, b = 0x10;
    session.add_local_input(0, &a, 1);
    session.add_local_input(0, &b, 1);
    uint8_t out = 0;
    session.synchronize_input(&out, 1, nullptr);
    // 0x01 | 0x10 = 0x11: the second input does not replace the first.
    EXPECT_EQ(out, 0x11);
    EXPECT_EQ(session.set_player_prefs(&a, 1), 11);  // no player preferences in use
}

TEST(RollbackSession, PlayerPreferencesGateTheStartOnBothBackends)
{
    for (bool syncTest : {false, true}) {
        SCOPED_TRACE(syncTest ? "sync test" : "single player");
        FakeGame game;
        Session session;
        game.session = &session;
        if (syncTest)
            session.start_synctest(&game, "g", 2, 1, false, true);
        else
            session.start_singleplayer(&game, false, true);
        std::vector<uint8_t> prefs(801, 7);
        // With preferences in use, the start is refused until they have been given, and polling in
        // the meantime raises no event.
        EXPECT_EQ(session.start_game(), 11);
        EXPECT_EQ(session.set_player_prefs(prefs.data(), 801), 14);
        session.idle();
        EXPECT_TRUE(game.events.empty());
        // 800 bytes is the largest accepted size and 801 was refused. The event arrives during
        // this call, without a poll, and carries the length in value and the bytes in payload.
        EXPECT_EQ(session.set_player_prefs(prefs.data(), 800), 0);
        ASSERT_EQ(game.events.size(), 1u);
        EXPECT_EQ(game.events[0].type, 1014);
        EXPECT_EQ(game.events[0].value, 800);
        EXPECT_EQ(game.events[0].payload[799], 7);
        if (syncTest) {
            // The last argument is the index of the player the preferences belong to, and the
            // event names the same index.
            EXPECT_EQ(session.set_player_prefs(prefs.data(), 3, 1), 0);
            EXPECT_EQ(game.events.back().player, 1);
        }
        session.idle();
        EXPECT_EQ(game.events.back().type, 1014);  // still waiting for the start
        EXPECT_EQ(session.start_game(), 0);
        // Polled twice to show that the start event is raised once and not again on each poll.
        session.idle();
        session.idle();
        EXPECT_EQ(game.events.back().type, 1003);
        EXPECT_EQ(std::count_if(game.events.begin(), game.events.end(), [](const Event& e) { return e.type == 1003; }),
                  1);
        // Once the game has started, preferences are refused with the same code as a start that
        // came too early.
        EXPECT_EQ(session.set_player_prefs(prefs.data(), 4), 11);
    }
}

TEST(RollbackSession, ManualStartWaitsForStartGame)
{
    FakeGame game;
    Session session;
    game.session = &session;
    // The first of the two flags holds the start back until start_game; without it, the first poll
    // would raise the event.
    session.start_synctest(&game, "g", 1, 1, true, false);
    session.idle();
    EXPECT_TRUE(game.events.empty());
    session.start_game();
    session.idle();
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].type, 1003);
    session.start_singleplayer(&game, false, false);  // replaces the sync test
    session.idle();
    // The new session raises its own start event on its first poll, and its frame count begins
    // again, hence -1 below.
    EXPECT_EQ(game.events.size(), 2u);
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);
}

TEST(RollbackSyncTest, EveryFrameIsRunTwiceAndCompared)
{
    FakeGame game;
    game.players = 2;
    Session session;
    game.session = &session;
    session.start_synctest(&game, "g", 2, 1, false, false);
    Player p1{0, 1}, p2{1, 2}, p3{1, 3};
    int32_t h = -1;
    EXPECT_EQ(session.add_player(p1, h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(session.add_player(p2, h), 0);
    EXPECT_EQ(h, 1);
    // The session was started for two players, so number 3 is out of range.
    EXPECT_EQ(session.add_player(p3, h), 3);
    EXPECT_EQ(session.set_frame_delay(2), 5);
    EXPECT_EQ(session.set_extra_network_latency(2), 5);

    game.LiveFrame(1);
    // Frame 0 was saved when the inputs were first handed out and frame 1
    // on the advance; the first advance is not compared.
    EXPECT_EQ(game.saves, 2);
    EXPECT_EQ(game.loads, 0);
    EXPECT_EQ(game.advances, 0);
    game.LiveFrame(2);
    EXPECT_EQ(game.loads, 1);
    EXPECT_EQ(game.advances, 1);
    // A later live frame costs two saves, one load and one re-run, against the two saves of the
    // very first frame.
    EXPECT_EQ(game.saves, 4);
    // The re-run saw the same inputs as the first run, random bytes of the
    // second player included.
    ASSERT_EQ(game.inputsSeen.size(), 3u);
    EXPECT_EQ(game.inputsSeen[1], game.inputsSeen[2]);
    // The first byte is the local player's input; the second belongs to the other player and is
    // random by default.
    EXPECT_EQ(game.inputsSeen[1][0], 2);
    for (int i = 0; i < 40; ++i) game.LiveFrame(uint8_t(i));
    EXPECT_EQ(game.frame, 42);
    // 42 live frames and 41 re-runs: each frame but the first is run again, and load_game_state
    // brings the frame count back before each re-run.
    EXPECT_EQ(game.advances, 41);
    EXPECT_EQ(game.logs + game.diffs, 0);
    EXPECT_EQ(session.get_last_confirmed_frame(), 41);
    auto* backend = static_cast<SyncTestBackend*>(session.backend());
    EXPECT_EQ(backend->mismatches(), 0);
    // Slots were reused: frame 42's slot held frame 20 before.
    EXPECT_EQ(backend->sync().Slot(42 % 22).frame, 42);
    // A save makes two buffers and the 22 slots can hold the buffers of at most 22 saves, so the
    // rest must have been freed. 100 saves, for example, would need at least 2 * 78 = 156 frees.
    EXPECT_GE(game.frees, 2 * (game.saves - 22));
}

TEST(RollbackSyncTest, RandomInputIsDrawnForTheOtherPlayersOfNewFramesOnly)
{
    FakeGame game;
    game.players = 3;
    Session session;
    game.session = &session;
    session.start_synctest(&game, "g", 3, 1, false, false);
    for (int i = 0; i < 30; ++i) game.LiveFrame(9);
    std::set<int> second, third;
    for (const auto& in : game.inputsSeen) {
        EXPECT_EQ(in[0], 9);
        // Re-runs are recorded here too, but they repeat the bytes of the first run and so add no
        // new values to the sets.
        second.insert(in[1]);
        third.insert(in[2]);
    }
    EXPECT_GT(second.size(), 5u);
    EXPECT_GT(third.size(), 5u);

    FakeGame quiet;
    quiet.players = 3;
    Session s2;
    quiet.session = &s2;
    s2.start_synctest(&quiet, "g", 3, 1, false, false);
    // Switched off before the first frame; the other players' bytes then stay 0, in first runs and
    // re-runs alike.
    EXPECT_EQ(s2.use_random_input(false), 0);
    for (int i = 0; i < 5; ++i) quiet.LiveFrame(9);
    for (const auto& in : quiet.inputsSeen) EXPECT_EQ(in, (std::vector<uint8_t>{9, 0, 0}));
}

TEST(RollbackSyncTest, AStateThatDependsOnSomethingOutsideIsReportedAtItsFirstFrame)
{
    FakeGame game;
    game.leakFrom = 6;
    Session session;
    game.session = &session;
    session.start_synctest(&game, "g", 1, 1, false, false);
    testing::internal::CaptureStderr();
    // Five frames with their re-runs stay below leakFrom, so no difference may be reported yet.
    for (int i = 0; i < 5; ++i) game.LiveFrame(1);
    EXPECT_EQ(game.logs, 0);
    game.LiveFrame(1);  // frame 6 diverges on its re-run
    const std::string err = testing::internal::GetCapturedStderr();
    // The state of the first run is logged before that of the re-run, and a single diff follows
    // the two.
    EXPECT_EQ(game.logNames, (std::vector<std::string>{"state-original.log", "state-rollback.log"}));
    EXPECT_EQ(game.diffs, 1);
    EXPECT_NE(err.find("Checksum for frame 6 does not match saved ("), std::string::npos) << err;
}

TEST(RollbackSyncTest, FramesAroundASyncMarkAreNotCompared)
{
    FakeGame game;
    // The frame number is at least 1 when it is compared, so 0 makes each step leak.
    game.leakFrom = 0;  // every re-run differs
    Session session;
    game.session = &session;
    session.start_synctest(&game, "g", 1, 1, false, false);
    testing::internal::CaptureStderr();
    game.LiveFrame(1);
    game.LiveFrame(1);
    // The first advance is not compared, so two live frames give one difference.
    ASSERT_EQ(game.diffs, 1);
    // Marked during frame 2: the advances to frames 3 and 4 are skipped,
    // the one to 5 is compared.
    EXPECT_EQ(session.sync_on_frame(false), 0);
    game.LiveFrame(1);
    game.LiveFrame(1);
    EXPECT_EQ(game.diffs, 1);
    // The load count stands still as well, so the marked frames are not re-run at all, rather than
    // re-run and then ignored.
    EXPECT_EQ(game.loads, 1);
    game.LiveFrame(1);
    EXPECT_EQ(game.diffs, 2);
    testing::internal::GetCapturedStderr();
}

TEST(RollbackSyncTest, ACheckDistanceReRunsSeveralFramesFromOlderStates)
{
    FakeGame game;
    game.players = 2;
    Session session;
    game.session = &session;
    session.start_synctest(&game, "g", 2, 1, false, false, 4);
    // 13 frames are 1 + 3 * 4: the first frame and three full groups. The local input differs from
    // frame to frame, so a re-run that was handed the wrong frame's input would show.
    for (int i = 0; i < 13; ++i) game.LiveFrame(uint8_t(i * 3));
    // Frame 1 is verified by the first advance; frames 2-5, 6-9 and 10-13
    // are each re-run from the state four frames back.
    EXPECT_EQ(game.loads, 3);
    EXPECT_EQ(game.advances, 12);
    EXPECT_EQ(game.frame, 13);
    EXPECT_EQ(static_cast<SyncTestBackend*>(session.backend())->mismatches(), 0);
    // Each re-run frame saw the inputs of its first run.
    ASSERT_EQ(game.inputsSeen.size(), 25u);
    EXPECT_EQ(game.inputsSeen[1], game.inputsSeen[5]);
    EXPECT_EQ(game.inputsSeen[4], game.inputsSeen[8]);

    FakeGame leaky;
    leaky.leakFrom = 7;
    Session s2;
    leaky.session = &s2;
    s2.start_synctest(&leaky, "g", 1, 1, false, false, 4);
    testing::internal::CaptureStderr();
    // The ninth frame completes the group 6 to 9, which is then re-run. Frame 6 still agrees;
    // frame 7 added 11 on its first run and adds 15 now.
    for (int i = 0; i < 9; ++i) leaky.LiveFrame(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Checksum for frame 7 does not match"), std::string::npos) << err;
    // Frames 8 and 9 differ too, but the report stops at the first differing frame of the group,
    // which gives one diff.
    EXPECT_EQ(err.find("frame 8"), std::string::npos) << err;
    EXPECT_EQ(leaky.diffs, 1);
}
