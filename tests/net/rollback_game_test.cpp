// Whole rollback games in the interpreter: a sync test of two players whose
// re-run frames all match their first run and whose end state equals a run
// without re-simulation, and a game whose simulation reads something outside
// the state, which the sync test reports at its first differing frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RollbackGame.h"
#include "net/bindings/RollbackDiagnostics.h"
#include "net/bindings/RollbackGame.h"
#include "net/bindings/RollbackListener.h"
#include "net/rollback/SyncTestBackend.h"
#include "platform/headless/Host.h"

namespace {

// player (0), holder (1) and ticker (2) are managed; starter (3) creates
// the game: two players, a sync test. The ticker's step is given.
std::string Game(const std::string& tickerStep, bool randomInput)
{
    return R"(
header { version 17; room_order 0 }
animcurves { curve "ac_ease" { channel "v" { point 0 0; point 1 1 } } }
code {
  entry "scr_fn_code" { asm { exit } }
  entry "player_create" { asm { pushi 0; conv.i.v; pop.v.v self.score; exit } }
  entry "player_step" { asm {
    call rollback_get_input, 0; pop.v.v self.inp
    push.v self.x; push.v self.inp; push.v target.right; add.v.v
    push.v self.inp; push.v target.left; sub.v.v; pop.v.v self.x
    push.v self.score; push.v self.inp; push.v target.space_pressed; add.v.v; pop.v.v self.score
    exit
  } }
  entry "holder_create" { asm {
    call "@@NewObject@@", 0; pop.v.v self.data
    pushi 0; conv.i.v; push.v self.data; pop.v.v target.count
    pushi 0; conv.i.v; pushi 3; conv.i.v; call array_create, 2; push.v self.data; pop.v.v target.list
    call "@@NewObject@@", 0; pop.v.v self.inner
    pushi 7; conv.i.v; push.v self.inner; pop.v.v target.deep
    push.v self.inner; push.v self.data; pop.v.v target.inner
    push.v self.data; push.v target.list; pushi 2; conv.i.v; call array_create, 2; pop.v.v self.grid
    push.i 100000; conv.i.v; push.v self.data; call method, 2; pop.v.v self.fn
    pushi 0; conv.i.v; call animcurve_get, 1; pop.v.v self.curve
    exit
  } }
  entry "holder_step" { asm {
    push.v self.data; push.v target.count; pushi 1; add.i.v; push.v self.data; pop.v.v target.count
    exit
  } }
  entry "ticker_create" { asm { pushi 0; conv.i.v; pop.v.v self.r; exit } }
  entry "ticker_step" { asm {
)" + tickerStep + R"(
    exit
  } }
  entry "starter_create" { asm {
    pushi 0; conv.i.v; pop.v.v global.noise
    pushi 0; conv.i.v; call rollback_define_player, 1; popnull.v
)" + std::string(randomInput ? "" : "    pushi 0; conv.i.v; call rollback_use_random_input, 1; popnull.v\n") + R"(    pushi 1; conv.i.v; pushi 2; conv.i.v; call rollback_create_game, 2; popnull.v
    exit
  } }
}
scripts { script "scr_fn" code "scr_fn_code" }
objects {
  object "player" { managed on; event create 0 "player_create"; event step 0 "player_step" }
  object "holder" { managed on; event create 0 "holder_create"; event step 0 "holder_step" }
  object "ticker" { managed on; event create 0 "ticker_create"; event step 0 "ticker_step" }
  object "starter" { event create 0 "starter_create" }
}
rooms {
  room "rm" {
    size 320 240
    instance { at 5 6; object 1; id 100001 }
    instance { at 7 8; object 2; id 100002 }
    instance { at 0 0; object 3; id 100003 }
    creation_order 100001 100002 100003
    layer "Instances" { id 1; depth 0; instances 100001 100002 100003 }
  }
}
)";
}

const char* kDeterministicTicker =
    "push.v self.r; pushi 9; conv.i.v; call irandom, 1; add.v.v; pop.v.v self.r";
// Reads a global that the state does not hold: a re-run frame sees a newer value.
const char* kLeakingTicker =
    "push.v global.noise; pushi 1; add.i.v; pop.v.v global.noise; push.v global.noise; pop.v.v self.v";

struct Outcome {
    solvane::harness::RunResult run;
    std::vector<uint8_t> finalState;
    int32_t mismatches = -1;
    int64_t frame = 0;
    std::string err;
};

// Runs the game for `frames` frames with the sync test's check distance,
// the first player's keys scripted by frame. The second player's input
// stays empty: random input (the C library's generator, which other parts
// of the runtime draw on too) would differ between two runs.
Outcome RunGame(const std::string& game, int frames, int distance, const std::vector<uint8_t>* compareWith = nullptr)
{
    Outcome out;
    Rollback::State().syncTestCheckDistance = distance;
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.beforeTick = [](int64_t frame, HeadlessHost& host) {
        // right held in runs of 7 frames, left in runs of 11, space every 5th frame.
        if (frame % 14 == 0) host.InjectKeyDown(39);
        if (frame % 14 == 7) host.InjectKeyUp(39);
        if (frame % 22 == 0) host.InjectKeyDown(37);
        if (frame % 22 == 11) host.InjectKeyUp(37);
        if (frame % 5 == 0) host.InjectKeyDown(32);
        if (frame % 5 == 1) host.InjectKeyUp(32);

    };
    options.afterTick = [&](int64_t frame) {
        if (frame != frames) return;
        Rollback::Module& m = Rollback::State();
        if (!m.session) return;
        if (auto* backend = dynamic_cast<RollbackLib::SyncTestBackend*>(m.session->backend()))
            out.mismatches = backend->mismatches();
        out.frame = m.currentFrame;
        unsigned char *state = nullptr, *extra = nullptr;
        int length = 0, extraLength = 0;
        Rollback::multiplayerGetSessionListener()->save_game_state(state, length, extra, extraLength);
        out.finalState.assign(state, state + length);
        delete[] state;
        delete[] extra;
        if (compareWith) {
            DebugConsoleOutput("-- final comparison --\n");
            Rollback::DumpDiff().Show(compareWith->data(), int(compareWith->size()), out.finalState.data(),
                                      int(out.finalState.size()));
        }
    };
    testing::internal::CaptureStderr();
    out.run = solvane::harness::RunDescription(game, options);
    out.err = testing::internal::GetCapturedStderr();
    Rollback::State().syncTestCheckDistance = 1;
    return out;
}

} // namespace

TEST(RollbackGame, SyncTestOfTwoPlayersMatchesARunWithoutRollback)
{
    const std::string game = Game(kDeterministicTicker, false);
    const Outcome reference = RunGame(game, 600, 0);
    ASSERT_GT(reference.finalState.size(), 100u) << reference.run.log;
    EXPECT_TRUE(reference.run.Contains("Starting in local synctest mode, all events will fire twice."));
    const Outcome checked = RunGame(game, 600, 4, &reference.finalState);
    EXPECT_EQ(checked.mismatches, 0) << checked.err;
    EXPECT_EQ(checked.err.find("does not match"), std::string::npos) << checked.err;
    EXPECT_GT(checked.frame, 590);
    EXPECT_EQ(checked.frame, reference.frame);
    // The end states agree field by field and byte for byte.
    const int from = checked.run.LineOf("-- final comparison --");
    ASSERT_GE(from, 0) << checked.run.log;
    for (size_t i = size_t(from); i < checked.run.lines.size(); ++i) {
        EXPECT_EQ(checked.run.lines[i].find("diff in"), std::string::npos) << checked.run.lines[i];
        if (checked.run.lines[i].find("End Diff") != std::string::npos) break;
    }
    EXPECT_EQ(checked.finalState, reference.finalState);
    // Two players' instances, the holder and the ticker are in the state.
    EXPECT_TRUE(checked.run.Contains("Creating 2 player objects in room."));
}

TEST(RollbackGame, ReadingOutsideTheStateIsReportedAtTheFirstDifferingFrame)
{
    const Outcome leaky = RunGame(Game(kLeakingTicker, true), 40, 1);
    EXPECT_GT(leaky.mismatches, 0);
    // Frame 1 is never compared; frame 2 is the first run again.
    EXPECT_NE(leaky.err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << leaky.err;
    // The first report names the one field that differs: the ticker (the
    // second saved instance) saw the global one step further on.
    const int header = leaky.run.LineOf("============= Diff =============");
    ASSERT_GE(header, 0) << leaky.run.log;
    std::vector<std::string> report;
    for (size_t i = size_t(header); i < leaky.run.lines.size() && report.size() < 4; ++i) {
        std::string line = leaky.run.lines[i];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        report.push_back(line);
    }
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1].rfind("Diff at byte position ", 0), 0u);
    EXPECT_EQ(report[2], "Instance 1 (ticker) diff in varMap.v: 2.000000 3.000000");
    EXPECT_EQ(report[3], "=========== End Diff ===========");
    EXPECT_TRUE(leaky.run.Contains("state summary"));
}
