// The general layer functions in a whole game: finding, creating and
// destroying layers, instances on layers, visibility, offsets, speeds,
// scripts, shader and flex-panel node; each call's result and warning as
// game code prints them, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "LayerGame.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/RunGlobals.h"
#include "core/WeakRef.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "support/BuiltinCaller.h"
#include "ui/FlexPanel.h"
#include "ui/UILayers.h"

namespace {

using layergame::Call;
using layergame::LayerRef;
using layergame::Num;
using layergame::Row;
using layergame::Str;

class LayerFunctionsGame : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() { layergame::ResetLayerState(); }
};

std::string TypeOf(const std::string& value) { return value + "\ncall typeof, 1"; }

TEST_F(LayerFunctionsGame, CallsGiveTheirResultsAndWarnings)
{
    qb::uilayer::UILayer* hud = UILayers_Add("gui_layer_hud", 2);
    qb::uilayer::UILayer* top = UILayers_Add("top_gui_gui_layer", 1);
    const std::string topNode = "ref flexpanel " + std::to_string(FLEXPANEL_Get_Index(top->get_flexpanel_node()));
    const std::string missing = "could not find specified layer in current room";
    const std::vector<Row> rows = {
        // Finding layers: names ignore case, a text is always a name.
        {"id by name", Call("layer_get_id", {Str("things")}), "ref layer 2"},
        {"id of no layer", Call("layer_get_id", {Str("nothing")}), "ref layer -1"},
        {"ids at depth", Call("layer_get_id_at_depth", {Num(100)}), "[ ref layer 2 ]"},
        {"only a dynamic layer", Call("layer_get_id_at_depth", {Num(40)}), "[ ref layer -1 ]"},
        {"depth by id", Call("layer_get_depth", {Num(2)}), "100"},
        {"depth of the name 2", Call("layer_get_depth", {Str("2")}), "-1",
         {"layer_get_depth() - layer not found in current room"}},
        {"exists", Call("layer_exists", {Str("ASSETS")}), "1"},
        {"exists no", Call("layer_exists", {Num(99)}), "0"},
        // Created layers: generated names in hexadecimal, UI types by name.
        {"created", Call("layer_get_name", {Call("layer_create", {Num(50)})}), "_layer_c"},
        {"created depth", Call("layer_get_depth", {Str("_layer_c")}), "50"},
        {"named", Call("layer_create", {Num(60), Str("gui_layer_hud")}), "ref layer 13"},
        {"view UI type", Call("layer_get_type", {Num(13)}), "2"},
        {"gui UI type", Call("layer_get_type", {Call("layer_create", {Num(61), Str("top_gui_gui_layer")})}), "4"},
        // Offsets: a UI-type layer's belong to its UI layer.
        {"x", Call("layer_x", {Str("Things"), Num(7.5)}), "-1"},
        {"x read", Call("layer_get_x", {Str("Things")}), "7.50"},
        {"y read", Call("layer_get_y", {Num(2)}), "0"},
        {"y", Call("layer_y", {Num(2), Num(-3)}), "-1"},
        {"y read again", Call("layer_get_y", {Num(2)}), "-3"},
        {"UI x", Call("layer_x", {Num(13), Num(12)}), "-1"},
        {"UI x read", Call("layer_get_x", {Str("gui_layer_hud")}), "12"},
        {"x of no layer", Call("layer_get_x", {Num(99)}), "0"},
        // Speeds, for every type.
        {"hspeed", Call("layer_hspeed", {Num(13), Num(2)}), "-1"},
        {"hspeed read", Call("layer_get_hspeed", {Num(13)}), "2"},
        {"vspeed", Call("layer_vspeed", {Str("Things"), Num(0.25)}), "-1"},
        {"vspeed read", Call("layer_get_vspeed", {Str("Things")}), "0.25"},
        {"vspeed of no layer", Call("layer_get_vspeed", {Num(99)}), "0"},
        // Instances on layers.
        {"has by object", Call("layer_has_instance", {Str("Things"), Num(1)}), "1"},
        {"has kind", TypeOf(Call("layer_has_instance", {Str("Things"), Num(1)})), "bool"},
        {"has a child object", Call("layer_has_instance", {Str("Things"), Num(2)}), "1"},
        {"has not", Call("layer_has_instance", {Str("Things"), Num(3)}), "0"},
        {"has by id", Call("layer_has_instance", {Str("Things"), Num(100003)}), "1"},
        {"has no such instance", Call("layer_has_instance", {Str("Things"), Num(100099)}), "0",
         {"layer_has_instance() - could not find specified instance"}},
        {"has on no layer", Call("layer_has_instance", {Num(99), Num(1)}), "0", {"layer_has_instance() - " + missing}},
        {"add", Call("layer_add_instance", {Num(13), Num(100004)}), "-1"},
        {"added", Call("layer_has_instance", {Str("gui_layer_hud"), Num(100004)}), "1"},
        {"left its layer", Call("layer_get_id_at_depth", {Num(40)}), "[ ref layer -1 ]"},
        // Visibility; hiding a UI-type layer deactivates its instances,
        // showing it lays its UI layer out and activates them again.
        {"hide", Call("layer_set_visible", {Str("Things"), Num(0)}), "-1"},
        {"hidden", Call("layer_get_visible", {Str("Things")}), "0"},
        {"still active", Call("instance_exists", {Num(100002)}), "1"},
        {"hide UI", Call("layer_set_visible", {Num(13), Num(0)}), "-1"},
        {"UI instance off", Call("instance_exists", {Num(100004)}), "0"},
        {"show UI", Call("layer_set_visible", {Num(13), Num(1)}), "-1"},
        {"UI instance on", Call("instance_exists", {Num(100004)}), "1"},
        {"visible of no layer", Call("layer_get_visible", {Num(99)}), "0", {"layer_get_visible() - " + missing}},
        // Scripts and shader.
        {"script never set", TypeOf(Call("layer_get_script_begin", {Str("Things")})), "number"},
        {"script begin", Call("layer_script_begin", {Str("Things"), Num(5)}), "-1"},
        {"script begin read", Call("layer_get_script_begin", {Str("Things")}), "5"},
        {"script end read", Call("layer_get_script_end", {Str("Things")}), "-1"},
        {"script of no layer", Call("layer_get_script_end", {Num(99)}), "ref script -1"},
        {"shader", Call("layer_shader", {Str("Things"), Num(3)}), "-1"},
        {"shader read", Call("layer_get_shader", {Str("Things")}), "ref shader 3"},
        {"shader of no layer", Call("layer_get_shader", {Num(99)}), "ref shader -1"},
        // Flex-panel nodes by exact UI layer name, whatever the target room.
        {"flex node", Call("layer_get_flexpanel_node", {Str("top_gui_gui_layer")}), topNode},
        {"flex node case", Call("layer_get_flexpanel_node", {Str("GUI_LAYER_HUD")}), "undefined"},
        // Destroying: the instances of a layer (their destroy events run),
        // then whole layers.
        {"destroy instances", Call("layer_destroy_instances", {Str("Things")}), "-1", {"destroyed", "destroyed"}},
        {"thing gone", Call("instance_exists", {Num(100002)}), "0"},
        {"layer stays", Call("layer_exists", {Str("Things")}), "1"},
        {"destroy", Call("layer_destroy", {Str("Assets")}), "-1"},
        {"layer gone", Call("layer_exists", {Num(3)}), "0"},
        {"destroy again", Call("layer_destroy", {Num(3)}), "-1", {"layer_destroy() - layer not found in current room"}},
        // Another room: a template is changed, and records instance ids.
        {"target", Call("layer_set_target_room", {Num(1)}), "undefined"},
        {"far", Call("layer_get_depth", {Str("Far")}), "5"},
        {"record", Call("layer_add_instance", {Str("Far"), Num(123456)}), "-1"},
        {"recorded", Call("layer_get_all_elements", {Str("Far")}), "[ 8,5 ]"},   // the new element first
        {"no target", Call("layer_set_target_room", {Num(77)}), "undefined"},
        {"current again", Call("layer_exists", {Str("Far")}), "0"},
        {"reset", Call("layer_reset_target_room"), "undefined"},
    };
    float roomLayerX = -1;
    uint32_t uiInstanceFlags = 0;
    auto run = lifetest::Run(layergame::Game(layergame::StepCode(rows)), 1, {}, [&](int64_t) {
        if (CLayer* layer = CLayerManager::GetLayerFromID(g_RunningRoom, 13)) roomLayerX = layer->m_xOffset;
        if (CInstance* instance = CInstance::ms_ID2Instance.Find(100004)) uiInstanceFlags = instance->m_InstanceFlags;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(layergame::Printed(run), layergame::Expected(rows)) << run.log;
    // The UI layer was moved and laid out in view space; its room layer's
    // own offset was left alone, and the instance placed on it is marked
    // as on a layer of view space.
    EXPECT_EQ(hud->get_xoffset(), 12.0f);
    EXPECT_EQ(roomLayerX, 0.0f);
    EXPECT_EQ(hud->layoutCount(), 1);
    EXPECT_EQ(hud->lastLayoutSpace(), 2);
    EXPECT_EQ(uiInstanceFlags & (INSTANCE_ON_LAYER | INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2 | INSTANCE_DEACTIVATED),
              INSTANCE_ON_LAYER | INSTANCE_DOMAIN_1);
}

// The game above ends with 100004 on a UI-type layer, which its room held
// for the next room. The next game's load lets that layer go: the instance
// it bound was freed with the game that made it, and is not read again.
TEST_F(LayerFunctionsGame, AUILayerHeldAtTheEndOfAGameLetsItsInstancesGo)
{
    UILayers_Add("gui_layer_hud", 2);
    const std::vector<Row> rows = {
        {"named", Call("layer_get_type", {Call("layer_create", {Num(60), Str("gui_layer_hud")})}), "2"},
        {"add", Call("layer_add_instance", {Str("gui_layer_hud"), Num(100004)}), "-1"},
    };
    for (int game = 0; game < 2; ++game) {
        const auto run = lifetest::Run(layergame::Game(layergame::StepCode(rows)), 1);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(layergame::Printed(run), layergame::Expected(rows)) << run.log;
    }
}

// A method bound to a new struct, made for a layer's begin script and held
// nowhere else: a weak reference to it stays set through forced whole
// collections while the layer holds it, and it runs at every draw; once game
// code clears the script, the next collections free it.
TEST_F(LayerFunctionsGame, AMethodSetAsABeginScriptOutlivesCollections)
{
    const std::string game =
        "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
        lifetest::Entry("qbl_Script_shout", lifetest::SayPlain("begin")) +
        lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") +
        lifetest::Entry("ctl_step",
                        std::string(lifetest::kCountUp) +
                            lifetest::WhenCount(1, Call("layer_script_begin", {Str("Things"),
                                                    "push.i 100000; conv.i.v; call \"@@NewObject@@\", 0; call method, 2"}) +
                                                       "\npopnull.v\n", "set") +
                            lifetest::WhenCount(7, Call("layer_script_begin", {Str("Things"), Num(-1)}) + "\npopnull.v\n",
                                                "unset")) + R"(}
scripts { script "shout" code "qbl_Script_shout" }
objects { object "ctl" { event create 0 "zero"; event step 0 "ctl_step" } }
rooms { room "only" {
  instance { object 0; id 100001 }; creation_order 100001
  layer "Things" { id 1; depth 0; instances 100001 }
} }
)";
    constexpr int kFrames = 10;
    CWeakRef* watched = nullptr;
    int aliveWhileSet = -1, aliveAfterClear = -1;
    solvane::harness::RunOptions options;
    options.frames = kFrames;
    options.runnerArgs = {};   // not headless: the collector runs
    options.beforeTick = [](int64_t frame, HeadlessHost&) {
        DebugConsoleOutput("> frame %d\n", int(frame + 1));
        fDoGC = true;
        // Whole collections of generation 3 while the script is set (frames
        // 3 to 6) and after game code cleared it in frame 7's step.
        if ((frame >= 2 && frame <= 5) || frame >= 7) {
            fForceSingleGC = true;
            GenToCollect = 3;
        }
    };
    options.afterTick = [&](int64_t tick) {  // the ticks run so far
        if (tick == 1) {
            CLayer* layer = CLayerManager::GetLayerFromName(g_RunningRoom, "Things");
            if (!layer || layer->m_beginScript.Kind() != VALUE_OBJECT) return;
            watched = new CWeakRef();
            watched->SetReference(layer->m_beginScript.pObj);
            layer->m_beginScript.pObj->AddWeakReference(watched);
            AddGlobalObject(watched);
        } else if (watched && tick == 6) {
            aliveWhileSet = watched->m_pTarget ? 1 : 0;
        } else if (watched && tick == kFrames) {
            aliveAfterClear = watched->m_pTarget ? 1 : 0;
        }
    };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_NE(watched, nullptr) << "the layer holds a method after the first step\n" << run.log;
    EXPECT_EQ(aliveWhileSet, 1) << "kept by the layer through four whole collections";
    EXPECT_EQ(aliveAfterClear, 0) << "let go once the layer no longer holds it";
    // The script runs in each of the frame's drawing passes: once a line.
    lifetest::Lines lines = lifetest::Transcript(run);
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    EXPECT_EQ(lines, (lifetest::Lines{"frame 1", "begin", "frame 2", "begin", "frame 3", "begin", "frame 4", "begin",
                                      "frame 5", "begin", "frame 6", "begin", "frame 7", "frame 8", "frame 9",
                                      "frame 10"}))
        << run.log;
}

// Destroying a layer's instances runs their destroy events, which may
// destroy the next instance of the layer or the layer itself: the walk goes
// on safely with what is left.
TEST_F(LayerFunctionsGame, DestroyEventsMayChangeTheLayerBeingEmptied)
{
    const std::string game = "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
                             lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") +
                             lifetest::Entry("ctl_step", std::string(lifetest::kCountUp) +
                                                             lifetest::WhenCount(1, Call("layer_destroy_instances", {Str("Crowd")}) +
                                                                 "\npopnull.v\n", "go")) +
                             lifetest::Entry("first_destroy", lifetest::Say("destroyed") + Call("instance_destroy", {Num(100003)}) +
                                                                  "\npopnull.v\n" + Call("layer_destroy", {Str("Crowd")}) + "\npopnull.v\n") +
                             lifetest::Entry("other_destroy", lifetest::Say("destroyed")) + R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl_step" }
  object "first" { event destroy 0 "first_destroy" }
  object "other" { event destroy 0 "other_destroy" }
}
rooms { room "only" {
  instance { object 0; id 100001 }; instance { object 1; id 100002 }
  instance { object 2; id 100003 }; instance { object 2; id 100004 }
  creation_order 100001 100002 100003 100004
  layer "Ctl" { id 1; depth 0; instances 100001 }
  layer "Crowd" { id 2; depth 10; instances 100002 100003 100004 }
} }
)";
    const auto run = lifetest::Run(game, 2);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The first one's event destroys the second and then the whole layer,
    // which destroys the rest; each destroy event runs once.
    EXPECT_EQ(lifetest::Transcript(run), (lifetest::Lines{"frame 1", "100002 destroyed", "100003 destroyed",
                                                          "100004 destroyed", "frame 2"}))
        << run.log;
}

TEST_F(LayerFunctionsGame, RefusalsRaiseTheirErrors)
{
    using testsupport::Undef;
    using Args = std::vector<RValue>;
    const auto num = [](double d) { return testsupport::Num(d); };
    const auto str = [](const char* s) { return testsupport::Str(s); };
    CRoom* savedRoom = nullptr;
    const std::string wrong = "() - wrong number of arguments";
    const std::vector<layergame::Refusal> refusals = {
        {"layer_get_id", [] { return Args{}; }, "layer_get_id() - takes a single argument", "ref ref layer -1"},
        {"layer_get_id_at_depth", [] { return Args{}; }, "layer_get_id_at_depth() - takes a single argument", "undefined undefined"},
        {"layer_get_depth", [] { return Args{}; }, "layer_get_depth" + wrong, "number -1"},
        {"layer_exists", [=] { return Args{num(1), num(2)}; }, "layer_exists" + wrong, "number 0"},
        {"layer_destroy_instances", [] { return Args{}; }, "layer_destroy_instances() - takes one argument", "number -1"},
        {"layer_get_flexpanel_node", [] { return Args{}; }, "layer_get_flexpanel_node" + wrong, "undefined undefined"},
        {"layer_create", [] { return Args{}; }, "layer_create() - must have at least 1 argument", "ref ref layer -1"},
        // Kinds a layer argument refuses.
        {"layer_get_depth", [] { return Args{Undef()}; }, "layer_get_depth argument 1 incorrect type (undefined) expecting a layer",
         "number -1"},
        {"layer_exists", [] { return Args{testsupport::Ref(0x1000001, 2)}; },
         "layer_exists argument 1 incorrect type (sprite) expecting a layer", "number 0"},
        // Instances that cannot be placed.
        {"layer_add_instance", [=] { return Args{str("nothing"), num(100001)}; },
         "layer_add_instance() - could not find specified layer in current room", "number -1"},
        {"layer_add_instance", [=] { return Args{str("Things"), num(100099)}; },
         "layer_add_instance() - could not find specified instance", "number -1"},
        {"layer_add_instance", [=] { return Args{str("Things"), num(-5)}; },
         "layer_add_instance() - could not find specified instance", "number -1"},
        {"layer_script_begin", [=] { return Args{str("Things"), str("x")}; }, "layer_script_begin :: invalid script reference",
         "number -1"},
        {"layer_script_end", [=] { return Args{num(2), Undef()}; }, "layer_script_end :: invalid script reference", "number -1"},
        // A UI-type layer needs its UI layer, and a layer needs a room.
        {"layer_create", [=] { return Args{num(5), str("my_gui_layer")}; },
         "layer_create() - no UI layer is named \"my_gui_layer\", so a layer of that name cannot be made", "ref ref layer -1"},
        {"layer_create", [=] { return Args{num(5)}; }, "layer_create() - there is no room to create the layer in",
         "ref ref layer -1", [&] { savedRoom = g_RunningRoom; g_RunningRoom = nullptr; },
         [&] { g_RunningRoom = savedRoom; }},
        {"layer_add_instance", [=] { return Args{num(4), num(100001)}; },
         "layer_add_instance() - could not find specified layer in current room", "number -1",
         [&] { savedRoom = g_RunningRoom; g_RunningRoom = nullptr; }, [&] { g_RunningRoom = savedRoom; }},
    };
    int32_t layers = -1;
    layergame::CheckRefusals(layergame::Game(lifetest::kCountUp), refusals,
                             [&] { layers = g_RunningRoom->m_layers.m_count; });
    // The four layers of the game and the dynamic one: nothing was made.
    EXPECT_EQ(layers, 5);
}

} // namespace
