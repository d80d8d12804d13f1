// The rollback script functions as game code meets them: the refusals of
// rollback_create_game, and the rules that keep managed instances as the
// rollback state needs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RollbackGame.h"

namespace {

// A managed object "mgr" (0) whose draw event runs `draw` and whose step
// event runs `step`, an unmanaged "starter" (1) whose create event runs
// `start`, and an unmanaged "plain" (2).
std::string Game(const std::string& start, const std::string& step = "exit", const std::string& draw = "exit")
{
    // Each snippet becomes the whole body of its event, so it has to bring its own exit. The
    // managed instance comes first in the creation order and so exists, with v set to 0, when the
    // starter opens the session. The layer has the name "Instances" and the id 1, so the creation
    // cases can address it either way.
    return R"(
header { version 17; room_order 0 }
code {
  entry "mgr_create" { asm { pushi 0; conv.i.v; pop.v.v self.v; exit } }
  entry "mgr_step" { asm { )" + step + R"( } }
  entry "mgr_draw" { asm { )" + draw + R"( } }
  entry "starter_create" { asm { )" + start + R"( } }
}
objects {
  object "mgr" { managed on; event create 0 "mgr_create"; event step 0 "mgr_step"; event draw 0 "mgr_draw" }
  object "starter" { event create 0 "starter_create" }
  object "plain" { }
}
rooms {
  room "rm" {
    size 320 240
    instance { at 0 0; object 0; id 100001 }
    instance { at 0 0; object 1; id 100002 }
    instance { at 0 0; object 2; id 100003 }
    creation_order 100001 100002 100003
    layer "Instances" { id 1; depth 0; instances 100001 100002 100003 }
  }
}
)";
}

// Four frames give the session time to start and the step and draw events time to run, so a
// refusal from any of them reaches the log.
solvane::harness::RunResult RunFor4Frames(const std::string& game)
{
    solvane::harness::RunOptions options;
    options.frames = 4;
    return solvane::harness::RunDescription(game, options);
}

// Arguments are pushed last to first, so this calls rollback_create_game with 2 players and 1 for
// the sync test; the networked case below passes 0 there. It has no exit at the end, so that more
// code can be appended.
const char* kCreateSyncTest = "pushi 1; conv.i.v; pushi 2; conv.i.v; call rollback_create_game, 2; popnull.v\n";

} // namespace

TEST(RollbackFunctions, RefusalsNameTheirCause)
{
    // Each row puts its faulty call in one of the three events and leaves the others harmless. The
    // message is looked up as a part of the log, so a row may give just the telling piece, as "no
    // players" does. Rows that fault in the draw or step event start a valid session first,
    // because the rule they break belongs to a session. The manual-start row asks for the option
    // before creating the session, which keeps the game from running and makes the step's creation
    // the one refused.
    struct Case {
        const char* what;
        std::string start, step, draw;
        const char* message;
    } cases[] = {
        {"five players", "pushi 5; conv.i.v; call rollback_create_game, 1; popnull.v; exit", "exit", "exit",
         "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
        {"no players", "pushi 0; conv.i.v; call rollback_create_game, 1; popnull.v; exit", "exit", "exit",
         "number of players set to 0"},
        {"a networked game", "pushi 0; conv.i.v; pushi 2; conv.i.v; call rollback_create_game, 2; popnull.v; exit",
         "exit", "exit", "Multiplayer rollback is only supported in the Duskline target."},
        {"an option after the start", std::string(kCreateSyncTest) + "call rollback_use_manual_start, 0; popnull.v; exit",
         "exit", "exit", "rollback_use_manual_start must be called before rollback_create_game and rollback_join_game."},
        {"input read before the start", "call rollback_get_input, 0; popnull.v; exit", "exit", "exit",
         "Do not read player input before the game has started. Call to rollback_get_input()."},
        {"a write in a draw event", std::string(kCreateSyncTest) + "exit", "exit",
         "pushi 3; conv.i.v; pop.v.v self.v; exit",
         "Writing to variable 'v' in managed object 'mgr' which is read-only. Managed object can't be changed during "
         "the draw event"},
        {"a creation in a draw event", std::string(kCreateSyncTest) + "exit", "exit",
         "pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; call instance_create_depth, 4; "
         "popnull.v; exit",
         "Unable to create managed object during draw or destroy event and before the rollback start event. Managed "
         "object can't be changed during the draw event"},
        // The layer named by text is held to the same rule as the id form.
        {"a creation on a named layer in a draw event", std::string(kCreateSyncTest) + "exit", "exit",
         "pushi 0; conv.i.v; push.s \"Instances\"; conv.s.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
         "call instance_create_layer, 4; popnull.v; exit",
         "Unable to create managed object during draw or destroy event and before the rollback start event. Managed "
         "object can't be changed during the draw event"},
        {"a creation on a layer id in a draw event", std::string(kCreateSyncTest) + "exit", "exit",
         "pushi 0; conv.i.v; pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
         "call instance_create_layer, 4; popnull.v; exit",
         "Unable to create managed object during draw or destroy event and before the rollback start event. Managed "
         "object can't be changed during the draw event"},
        {"a creation on a named layer before the game runs", "call rollback_use_manual_start, 0; "
         "popnull.v\n" + std::string(kCreateSyncTest) + "exit",
         "pushi 0; conv.i.v; push.s \"Instances\"; conv.s.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
         "call instance_create_layer, 4; popnull.v; exit", "exit",
         "Unable to create managed object during draw or destroy event and before the rollback start event. Managed "
         "object can't be changed before the game has started"},
        {"a destruction in a draw event", std::string(kCreateSyncTest) + "exit", "exit",
         "call instance_destroy, 0; popnull.v; exit",
         "Unable to destroy managed object during draw or destroy event and before the rollback start event."},
        {"a reference to an unmanaged instance", std::string(kCreateSyncTest) + "exit",
         "pushasset instance 100003; pop.v.v self.v; exit", "exit",
         "Writing reference to unmanaged object 'plain' to variable 'v' in managed object 'mgr'."},
    };
    for (const Case& c : cases) {
        // Each row is a run of its own, so one refusal cannot hide or cause another.
        const auto run = RunFor4Frames(Game(c.start, c.step, c.draw));
        EXPECT_TRUE(run.Contains(c.message)) << c.what << "\n" << run.log;
    }
}

// The counterpart of the refusals: adding 1 to v in the step event is a write to a managed
// instance at an allowed time, so the same rules must let it pass.
TEST(RollbackFunctions, ASyncTestGameStartsAndRunsItsManagedInstances)
{
    // The same game without a fault: the session starts, the step writes.
    const auto run = RunFor4Frames(Game(std::string(kCreateSyncTest) + "exit",
                              "push.v self.v; pushi 1; add.i.v; pop.v.v self.v; exit"));
    EXPECT_TRUE(run.Contains("Starting in local synctest mode, all events will fire twice.")) << run.log;
    EXPECT_TRUE(run.Contains("Game is running! You are player 0."));
    EXPECT_FALSE(run.Contains("Writing to variable"));
    EXPECT_FALSE(run.Contains("ERROR"));
}

TEST(RollbackFunctions, ANamedLayerTakesManagedObjectsOnlyWhileTheGameRuns)
{
    // Each step of the running game makes one managed instance on the named
    // layer, and each draw one unmanaged instance: both are allowed.
    const char* create = "pushi %d; conv.i.v; push.s \"Instances\"; conv.s.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
                         "call instance_create_layer, 4; popnull.v; ";
    char step[256], draw[256];
    // The number filled in is the object to create: 0, the managed "mgr", in the step event and 2,
    // the unmanaged "plain", in the draw event. The filled text is about 130 characters long, so
    // it fits the 256-byte buffers.
    snprintf(step, sizeof step, create, 0);
    snprintf(draw, sizeof draw, create, 2);
    // Prints "mgr " and the current number of managed instances at each draw, so that the log
    // shows the creations took effect. It also supplies the exit that the draw text lacks.
    const std::string count = "push.s \"mgr \"; conv.s.v; pushi 0; conv.i.v; call instance_number, 1; call string, 1; "
                              "add.v.v; call show_debug_message, 1; popnull.v; exit";
    const auto run = RunFor4Frames(Game(std::string(kCreateSyncTest) + "exit", std::string(step) + "exit",
                                        std::string(draw) + count));
    EXPECT_FALSE(run.Contains("Unable to create managed object")) << run.log;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
    // Takes the highest count, reading the digits after the four characters of "mgr ". The room
    // itself supplies one instance, so 2 proves that a step created another. A lower bound is
    // enough: new instances run the same step and create more, so the exact number depends on the
    // frames run.
    int most = 0;
    for (const std::string& line : run.lines)
        if (line.rfind("mgr ", 0) == 0) most = std::max(most, std::atoi(line.c_str() + 4));
    EXPECT_GE(most, 2) << run.log;
}

TEST(RollbackFunctions, EachPlayersAvatarIsTheSixtyFourSquarePlaceholder)
{
    // The player's create event prints the size of its avatar sprite.
    const std::string game = R"(
header { version 17; room_order 0 }
code {
  entry "player_create" { asm {
    push.s "avatar "; conv.s.v
    push.v self.player_avatar_sprite; call sprite_get_width, 1; call string, 1; add.v.v
    push.s "x"; conv.s.v; add.v.v
    push.v self.player_avatar_sprite; call sprite_get_height, 1; call string, 1; add.v.v
    call show_debug_message, 1; popnull.v
    exit
  } }
  entry "starter_create" { asm {
    pushi 0; conv.i.v; call rollback_define_player, 1; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; call rollback_create_game, 2; popnull.v
    exit
  } }
}
objects {
  object "player" { managed on; event create 0 "player_create" }
  object "starter" { event create 0 "starter_create" }
}
rooms {
  room "rm" {
    size 320 240
    instance { at 0 0; object 1; id 100001 }
    creation_order 100001
    layer "Instances" { id 1; depth 0; instances 100001 }
  }
}
)";
    const auto run = RunFor4Frames(game);
    int avatars = 0;
    for (const std::string& line : run.lines) {
        // Other console lines are passed over, and each avatar line must match in full, so one
        // wrong size fails the test even when the others are right.
        if (line.rfind("avatar ", 0) != 0) continue;
        ++avatars;
        EXPECT_EQ(line, "avatar 64x64") << run.log;
    }
    // Two players mean at least two lines. It is not an exact count, since events can fire twice
    // in the sync test.
    EXPECT_GE(avatars, 2) << run.log;
}
