// The target room, layer and element queries, layer depth, element moves,
// the forced drawing depth and the instance of an instance element in a
// whole game; each call's result and warning as game code prints them, the
// state the calls leave, and the refusals.
#include <gtest/gtest.h>

#include "LayerGame.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "ui/UILayers.h"

namespace {

using layergame::Call;
using layergame::Num;
using layergame::Row;
using layergame::Str;

class LayerQueryFunctionsGame : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() { layergame::ResetLayerState(); }
};

std::string TypeOf(const std::string& value) { return value + "\ncall typeof, 1"; }
// Keeps a copy of the value in self.NAME.
std::string Keep(const std::string& value, const std::string& name) { return value + "\ndup.v\npop.v.v self." + name; }
// The dynamic layer made for 100004 (after the game's layers, up to id 10).
const std::string kLooseLayer = Num(11);
std::string Item(const std::string& name, int i) { return "pushi " + std::to_string(i) + "; push.v self." + name + "[]"; }

TEST_F(LayerQueryFunctionsGame, CallsGiveTheirResultsAndWarnings)
{
    UILayers_Add("top_gui_gui_layer", 1);
    const std::string thing = Item("things", 0);   // the element of 100002
    const std::vector<Row> rows = {
        // The target room: a room's template is listed while targeted.
        {"target", Call("layer_get_target_room"), "-1"},
        {"set target", Call("layer_set_target_room", {Num(1)}), "undefined"},
        {"target set", Call("layer_get_target_room"), "1"},
        {"all of the template", Call("layer_get_all"), "[ ref layer 10 ]"},
        {"reset target", Call("layer_reset_target_room"), "undefined"},
        // Listing layers (no dynamic one) and elements.
        {"all", Call("layer_get_all"), "[ ref layer 4,ref layer 2,ref layer 3,ref layer 1 ]"},
        {"things", Keep(Call("layer_get_all_elements", {Str("Things")}), "things"), "[ 1,2 ]"},
        {"background", Keep(Call("layer_get_all_elements", {Num(1)}), "bg"), "[ 4 ]"},
        {"assets", Keep(Call("layer_get_all_elements", {Num(3)}), "assets"), "[ 3 ]"},
        {"dynamic layer's", Call("layer_get_all_elements", {kLooseLayer}), "[ 6 ]"},
        {"elements of no layer", Call("layer_get_all_elements", {Num(99)}), "-1",
         {"layer_get_all_elements() - can't find specified layer"}},
        {"name", Call("layer_get_name", {Str("background")}), "Background"},
        {"name of a dynamic layer", Call("layer_get_name", {kLooseLayer}), ""},
        {"name of no layer", Call("layer_get_name", {Num(99)}), "-1", {"layer_get_name() - can't find specified layer"}},
        {"type", Call("layer_get_type", {Str("Things")}), "1"},
        {"type of no layer", Call("layer_get_type", {Num(99)}), "-1"},
        // Elements: layer ids as plain numbers, kind words, instances.
        {"element layer", Call("layer_get_element_layer", {thing}), "2"},
        {"element layer kind", TypeOf(Call("layer_get_element_layer", {thing})), "number"},
        {"instance element", Call("layer_get_element_type", {thing}), "2"},
        {"background element", Call("layer_get_element_type", {Item("bg", 0)}), "1"},
        {"sprite element", Call("layer_get_element_type", {Item("assets", 0)}), "4"},
        {"no element", Call("layer_get_element_type", {Num(999)}), "-1",
         {"layer_get_element_type() - can't find specified element"}},
        {"layer of no element", Call("layer_get_element_layer", {Num(999)}), "-1",
         {"layer_get_element_layer() - can't find specified element"}},
        {"instance of it", Call("layer_instance_get_instance", {thing}), "ref instance 100002"},
        {"instance of a background", Call("layer_instance_get_instance", {Item("bg", 0)}), "ref instance -4"},
        // Moving elements between layers.
        {"move", Call("layer_element_move", {thing, Str("Assets")}), "-1"},
        {"moved", Call("layer_get_element_layer", {thing}), "3"},
        {"on its new layer", Call("layer_has_instance", {Str("Assets"), Num(100002)}), "1"},
        {"off its old one", Call("layer_has_instance", {Str("Things"), Num(100002)}), "0"},
        {"sprite moved", Call("layer_element_move", {Item("assets", 0), Num(1)}), "-1"},
        // Placed before the background element: no instance stands first.
        {"background layer now", Call("layer_get_all_elements", {Num(1)}), "[ 3,4 ]"},
        {"move to no layer", Call("layer_element_move", {thing, Num(99)}), "-1",
         {"layer_element_move() - can't find target layer"}},
        {"move no element", Call("layer_element_move", {Num(999), Num(1)}), "-1",
         {"layer_element_move() - can't find specified element"}},
        {"gui layer", Keep(Call("layer_create", {Num(61), Str("top_gui_gui_layer")}), "gui"), "ref layer 12"},
        {"onto the gui layer", Call("layer_element_move", {Item("things", 1), "push.v self.gui"}), "-1"},
        // Layer depth: the layer moves in the list at once, its instances
        // after the stage. (The created UI-type layer went in by depth, as
        // an ordinary layer does.)
        {"depth", Call("layer_depth", {Str("Assets"), Num(250)}), "-1"},
        {"depth read", Call("layer_get_depth", {Num(3)}), "250"},
        {"reordered", Call("layer_get_all"), "[ ref layer 4,ref layer 12,ref layer 2,ref layer 3,ref layer 1 ]"},
        {"depth of no layer", Call("layer_depth", {Num(99), Num(1)}), "-1", {"layer_depth() - can't find specified layer"}},
        // The forced drawing depth, kept within the depth limits.
        {"force", Call("layer_force_draw_depth", {Num(1), Num(20000)}), "undefined"},
        {"forced", Call("layer_is_draw_depth_forced"), "1"},
        {"forced depth", Call("layer_get_forced_depth"), "16000"},
        {"unforce", Call("layer_force_draw_depth", {Num(0), Num(-20000)}), "undefined"},
        {"forced no more", Call("layer_is_draw_depth_forced"), "0"},
        {"lower limit", Call("layer_get_forced_depth"), "-16000"},
        // The next frame: 100003 back onto a room layer.
        {"back", Call("layer_element_move", {Item("things", 1), Str("Things")}), "-1", {}, 2},
    };
    std::vector<uint32_t> domain;   // 100003's UI flags after each frame
    float depth = 0;                // 100002's depth and layer after the first frame
    int32_t layer = -1;
    const auto run = lifetest::Run(layergame::Game(layergame::StepCode(rows)), 2, {}, [&](int64_t frame) {
        CInstance* child = CInstance::ms_ID2Instance.Find(100003);
        domain.push_back(child ? child->m_InstanceFlags & (INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2 | INSTANCE_ON_LAYER) : 0);
        if (CInstance* moved = CInstance::ms_ID2Instance.Find(100002); frame == 1 && moved) {
            depth = moved->m_depth;
            layer = CLayerManager::GetLayerIDForInstance(g_RunningRoom, 100002);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(layergame::Printed(run), layergame::Expected(rows)) << run.log;
    // On a GUI-space UI layer both UI bits are set; back on a room layer
    // neither is.
    EXPECT_EQ(domain, (std::vector<uint32_t>{INSTANCE_ON_LAYER | INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2, INSTANCE_ON_LAYER}));
    EXPECT_EQ(depth, 250.0f);
    EXPECT_EQ(layer, 3);
}

TEST_F(LayerQueryFunctionsGame, ANewGameStartsWithNoTargetRoomOrForcedDepth)
{
    const std::vector<Row> first = {
        {"set target", Call("layer_set_target_room", {Num(1)}), "undefined"},
        {"force", Call("layer_force_draw_depth", {Num(1), Num(5)}), "undefined"},
    };
    const std::vector<Row> next = {
        {"target", Call("layer_get_target_room"), "-1"},
        {"forced", Call("layer_is_draw_depth_forced"), "0"},
        {"all", Call("layer_get_all"), "[ ref layer 4,ref layer 2,ref layer 3,ref layer 1 ]"},
    };
    for (const auto* rows : {&first, &next}) {
        const auto run = lifetest::Run(layergame::Game(layergame::StepCode(*rows)), 1);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(layergame::Printed(run), layergame::Expected(*rows)) << run.log;
    }
}

TEST_F(LayerQueryFunctionsGame, RefusalsRaiseTheirErrors)
{
    using Args = std::vector<RValue>;
    const auto num = [](double d) { return testsupport::Num(d); };
    const auto str = [](const char* s) { return testsupport::Str(s); };
    const std::string wrong = "() - wrong number of arguments";
    const std::vector<layergame::Refusal> refusals = {
        {"layer_get_all", [=] { return Args{num(1)}; }, "layer_get_all() - doesn't take any arguments", "number -1"},
        {"layer_get_all_elements", [] { return Args{}; }, "layer_get_all_elements() - takes one argument", "number -1"},
        {"layer_get_name", [] { return Args{}; }, "layer_get_name() - takes a layer name or ID", "number -1"},
        {"layer_depth", [=] { return Args{num(2)}; }, "layer_depth() - wrong number of parameters", "number -1"},
        {"layer_get_element_layer", [] { return Args{}; }, "layer_get_element_layer() - takes a single parameter",
         "number -1"},
        {"layer_get_element_type", [] { return Args{}; }, "layer_get_element_type() - takes a single parameter",
         "number -1"},
        {"layer_element_move", [=] { return Args{num(1)}; }, "layer_element_move() - takes two parameters", "number -1"},
        {"layer_force_draw_depth", [=] { return Args{num(1)}; }, "layer_force_draw_depth() - takes two parameters",
         "undefined undefined"},
        {"layer_instance_get_instance", [] { return Args{}; }, "layer_instance_get_instance" + wrong, "ref ref instance -4"},
        {"instance_activate_layer", [] { return Args{}; }, "instance_activate_layer" + wrong, "number 0"},
        {"instance_deactivate_layer", [=] { return Args{num(1), num(2)}; }, "instance_deactivate_layer" + wrong, "number 0"},
        // These check no count, but the argument they read must be there.
        {"layer_set_target_room", [] { return Args{}; }, "layer_set_target_room" + wrong, "undefined undefined"},
        {"layer_get_type", [] { return Args{}; }, "layer_get_type" + wrong, "number -1"},
        // A UI-type layer keeps its depth, even one it already has.
        {"layer_depth", [=] { return Args{str("ui_probe"), num(70)}; }, "Can't set depth on a UI layer", "number -1",
         [] { CLayerManager::AddLayer(g_RunningRoom, 70, "ui_probe", kLayerTypeUIView); }},
    };
    int32_t target = 0;
    layergame::CheckRefusals(layergame::Game(lifetest::kCountUp), refusals, [&] { target = CLayerManager::m_nTargetRoom; });
    EXPECT_EQ(target, -1);
}

} // namespace
