// The effect functions in a whole game: effects made from a definition, their
// parameters read and written (one value or a list, one by one or as a
// struct), the single-layer setting, and effects put on, read from, switched
// off and on and taken off layers. The effect's own step method prints its
// level, so each frame shows which layer effects the room is running; a
// layer switched off while it is drawn still ends what its effect began.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerGame.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerEffects.h"
#include "room/LayerManager.h"
#include "support/BuiltinCaller.h"
#include "vm/StructRuntime.h"

namespace {

using layergame::Call;
using layergame::LayerRef;
using layergame::Num;
using layergame::Row;
using layergame::Str;

class EffectFunctionsGame : public ::testing::Test {
protected:
    void SetUp() override { layergame::ResetLayerState(); }
    void TearDown() override { layergame::ResetLayerState(); }
};

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
}

// Assembly leaving the value `value` leaves, kept in global.NAME too.
std::string Keep(const std::string& name, const std::string& value)
{
    return value + "\npop.v.v global." + name + "\npush.v global." + name;
}
std::string Global(const std::string& name) { return "push.v global." + name; }

// "fx_glow" is made by the constructor script make_glow, which gives the
// struct a step method printing "> step LEVEL"; "fx_frame" by make_frame,
// whose layer_begin and layer_end methods print "> begin" and "> end". Room
// "rm": Ctl (id 4, the controller 100001 running `stepCode`), Glow (id 2,
// its stored effect with g_Level 5), Plain (id 3, no effect); with
// `drawCode`, Drawn (id 5, its stored "fx_frame", the drawer 100002 whose
// draw event runs the code).
std::string EffectGame(const std::string& stepCode, const std::string& drawCode = "")
{
    using lifetest::Entry;
    const auto definition = [](const char* name, const char* script, const char* parameters) {
        return std::string("effect \"") + name + "\" \"" +
               Escaped(std::string(R"({"name":")") + name + R"(","type":"effect","scriptname":")" + script +
                       R"(","parameters":[)" + parameters + "]}") +
               "\"; ";
    };
    const auto methodOf = [](int script, const char* member) {
        return "push.i " + std::to_string(100000 + script) +
               "; conv.i.v; call \"@@NullObject@@\", 0; call method, 2; pop.v.v self." + member + "\n";
    };
    const std::string step = "push.s \"> step \"; conv.s.v; push.v self.g_Level; call string, 1; add.v.v\n"
                             "call show_debug_message, 1; popnull.v\n";
    const bool drawer = !drawCode.empty();
    return "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
           Entry("qbl_Script_make_glow", methodOf(1, "step")) + Entry("qbl_Script_fx_step", step) +
           Entry("qbl_Script_make_frame", methodOf(3, "layer_begin") + methodOf(4, "layer_end")) +
           Entry("qbl_Script_fx_begin", lifetest::SayPlain("begin")) + Entry("qbl_Script_fx_end", lifetest::SayPlain("end")) +
           Entry("zero", "push.d 0; pop.v.d self.count\n") + Entry("ctl_step", stepCode) +
           Entry("drawer_draw", drawCode) + R"(}
scripts {
  script "make_glow" code 0x80000000
  script "fx_step" code "qbl_Script_fx_step"
  script "make_frame" code 0x80000002
  script "fx_begin" code "qbl_Script_fx_begin"
  script "fx_end" code "qbl_Script_fx_end"
}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl_step" }
  object "drawer" { event create 0 "zero"; event draw 0 "drawer_draw" }
}
effects { )" + definition("fx_glow", "make_glow",
                          R"({"name":"g_Level","type":"float","elements":1,"default":3},)"
                          R"({"name":"g_Tint","type":"float","elements":3,"defaults":[1,1,1]})") +
           definition("fx_frame", "make_frame", "") + R"(}
rooms { room "rm" { size 32 32
  instance { object 0; id 100001 }; )" +
           (drawer ? "instance { object 1; id 100002 }; creation_order 100001 100002\n"
                     "  layer \"Drawn\" { id 5; depth 50; effect \"fx_frame\"; instances 100002 }\n"
                   : "creation_order 100001\n") + R"(
  layer "Ctl" { id 4; depth 0; instances 100001 }
  layer "Glow" { id 2; depth 100; effect "fx_glow"; property number "g_Level" "5" }
  layer "Plain" { id 3; depth 200 }
} }
)";
}

TEST_F(EffectFunctionsGame, EffectsAreMadeChangedAndPutOnLayers)
{
    const std::string a = Global("a");
    const auto param = [](const std::string& effect, const char* name) {
        return Call("fx_get_parameter", {effect, Str(name)});
    };
    const std::vector<Row> rows = {
        // Making effects: an unknown name makes none.
        {"made", Call("fx_get_name", {Keep("a", Call("fx_create", {Str("fx_glow")}))}), "fx_glow", {"step 5"}},
        {"unknown", Call("fx_create", {Str("fx_unknown")}), "-1"},
        {"names", Call("fx_get_parameter_names", {a}), R"([ "g_Level","g_Tint" ])"},
        // Parameters start at their defaults; a name that is no parameter has no value.
        {"default", param(a, "g_Level"), "3"},
        {"default list", param(a, "g_Tint"), "[ 1,1,1 ]"},
        {"no such", param(a, "g_Other"), "-1"},
        {"set", Call("fx_set_parameter", {a, Str("g_Level"), Num(8)}), "-1"},
        {"set read", param(a, "g_Level"), "8"},
        {"set list", Call("fx_set_parameter", {a, Str("g_Tint"), Num(0.5), Num(0.25), Num(2)}), "-1"},
        {"set list read", param(a, "g_Tint"), "[ 0.50,0.25,2 ]"},
        {"set no such", Call("fx_set_parameter", {a, Str("g_Other"), Num(1)}), "-1"},
        {"no such still", param(a, "g_Other"), "-1"},
        // The whole set as a struct, and back from another effect's.
        {"struct", Call("variable_struct_get", {Call("fx_get_parameters", {a}), Str("g_Level")}), "8"},
        {"from another", Call("fx_set_parameters", {a, Call("fx_get_parameters", {Call("fx_create", {Str("fx_glow")})})}), "-1"},
        {"from another read", param(a, "g_Level"), "3"},
        {"from another list", param(a, "g_Tint"), "[ 1,1,1 ]"},
        {"level", Call("fx_set_parameter", {a, Str("g_Level"), Num(11)}), "-1"},
        // The single-layer setting.
        {"single", Call("fx_get_single_layer", {a}), "0"},
        {"single set", Call("fx_set_single_layer", {a, Num(1)}), "-1"},
        {"single read", Call("fx_get_single_layer", {a}), "1"},
        // On a layer: the layer holds this effect itself, by name, reference or id.
        {"none yet", Call("layer_get_fx", {Str("Plain")}), "-1"},
        {"put", Call("layer_set_fx", {Str("plain"), a}), "-1"},
        {"read by reference", param(Call("layer_get_fx", {LayerRef("Plain")}), "g_Level"), "11"},
        {"read by id", Call("fx_get_name", {Call("layer_get_fx", {Num(3)})}), "fx_glow"},
        {"put on no layer", Call("layer_set_fx", {Str("Missing"), a}), "-1"},
        {"no layer has none", Call("layer_get_fx", {Str("Missing")}), "-1"},
        // Switched off: game code reads it back at once, the room stops
        // stepping it from the next frame.
        {"enabled", Call("layer_fx_is_enabled", {Str("Plain")}), "1"},
        {"off", Call("layer_enable_fx", {Str("Plain"), Num(0)}), "-1"},
        {"off read", Call("layer_fx_is_enabled", {Num(3)}), "0"},
        {"no layer answers enabled", Call("layer_fx_is_enabled", {Str("Missing")}), "1"},
        {"on", Call("layer_enable_fx", {Str("Plain"), Num(1)}), "-1", {"step 5"}, 2},
        {"on read", Call("layer_fx_is_enabled", {Str("Plain")}), "1", {}, 2},
        // Taken off: the layer has none and the room no longer steps it.
        {"clear", Call("layer_clear_fx", {Str("Plain")}), "-1", {"step 5", "step 11"}, 3},
        {"cleared", Call("layer_get_fx", {Str("Plain")}), "-1", {}, 3},
        {"still kept", param(a, "g_Level"), "11", {}, 3},
        {"last", Num(0), "0", {"step 5"}, 4},
    };
    const auto run = lifetest::Run(EffectGame(layergame::StepCode(rows)), 4);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(layergame::Printed(run), layergame::Expected(rows)) << run.log;
}

TEST_F(EffectFunctionsGame, RefusalsRaiseTheirErrors)
{
    using Args = std::vector<RValue>;
    using testsupport::Num;
    using testsupport::Str;
    const auto fx = [] {
        RValue v;
        EffectsManager_CreateNewEffectInstance("fx_glow", &v);
        return v;
    };
    const auto plain = [] {
        RValue v;
        JS_NewPlainStruct(&v);
        return v;
    };
    const std::string count = "() - wrong number of arguments";
    const std::string notFx = "() - parameter should be an FX object";
    const std::string firstNotFx = "() - first parameter should be an FX object";
    const std::vector<layergame::Refusal> refusals = {
        {"fx_create", [] { return Args{}; }, "fx_create" + count, "number -1"},
        {"fx_get_name", [] { return Args{}; }, "fx_get_name" + count, "number -1"},
        {"fx_get_parameter", [=] { return Args{fx()}; }, "fx_get_parameter" + count, "number -1"},
        {"fx_get_single_layer", [=] { return Args{fx(), Num(1)}; }, "fx_get_single_layer" + count, "number 0"},
        {"fx_set_parameter", [=] { return Args{fx(), Str("g_Level")}; }, "fx_set_parameter" + count, "number -1"},
        {"fx_set_parameters", [=] { return Args{fx()}; }, "fx_set_parameters" + count, "number -1"},
        {"fx_set_single_layer", [=] { return Args{fx()}; }, "fx_set_single_layer" + count, "number -1"},
        {"layer_set_fx", [=] { return Args{Str("Plain")}; }, "layer_set_fx" + count, "number -1"},
        {"layer_get_fx", [] { return Args{}; }, "layer_get_fx" + count, "number -1"},
        // Taking an effect off reports under the name of reading it.
        {"layer_clear_fx", [=] { return Args{Str("Plain"), Num(1)}; }, "layer_get_fx" + count, "number -1"},
        {"layer_enable_fx", [=] { return Args{Str("Plain")}; }, "layer_enable_fx" + count, "number -1"},
        {"layer_fx_is_enabled", [] { return Args{}; }, "layer_fx_is_enabled" + count, "number 1"},
        // Values that are no effect: numbers and plain structs alike.
        {"fx_get_name", [=] { return Args{Num(0)}; }, "fx_get_name" + notFx, "number -1"},
        {"fx_get_parameter_names", [=] { return Args{plain()}; }, "fx_get_parameter_names" + notFx, "number -1"},
        {"fx_get_parameters", [=] { return Args{Str("fx_glow")}; }, "fx_get_parameters" + notFx, "number -1"},
        {"fx_get_single_layer", [=] { return Args{plain()}; }, "fx_get_single_layer" + notFx, "number 0"},
        {"fx_get_parameter", [=] { return Args{plain(), Str("g_Level")}; }, "fx_get_parameter" + firstNotFx, "number -1"},
        {"fx_set_parameter", [=] { return Args{Num(1), Str("g_Level"), Num(2), Num(3)}; }, "fx_set_parameter" + firstNotFx,
         "number -1"},
        {"fx_set_parameters", [=] { return Args{plain(), plain()}; }, "fx_set_parameters" + firstNotFx, "number -1"},
        {"fx_set_single_layer", [=] { return Args{Num(1), Num(1)}; }, "fx_set_single_layer" + firstNotFx, "number -1"},
        {"fx_set_parameters", [=] { return Args{fx(), Num(1)}; },
         "fx_set_parameters() - second parameter should be a parameter struct", "number -1"},
        {"layer_set_fx", [=] { return Args{Str("Plain"), plain()}; }, "layer_set_fx() - second parameter should be an FX object",
         "number -1"},
    };
    bool plainBare = false;
    layergame::CheckRefusals(EffectGame(lifetest::kCountUp), refusals, [&] {
        CLayer* layer = CLayerManager::GetLayerFromID(g_RunningRoom, 3);
        plainBare = layer && layer->m_effect.Kind() == VALUE_UNDEFINED;
    });
    EXPECT_TRUE(plainBare) << "a refused call put nothing on the layer";
}

// The drawer switches its own layer's effect off while that layer is being
// drawn: the effect still ends the layer it began, and is off from the next
// frame on.
TEST_F(EffectFunctionsGame, SwitchingOffWhileTheLayerIsDrawnEndsWhatBegan)
{
    const std::string draw = std::string(lifetest::kCountUp) + lifetest::SayPlain("draw") +
                             lifetest::WhenCount(1, Call("layer_enable_fx", {Str("Drawn"), Num(0)}) + "\npopnull.v\n", "off");
    const auto run = lifetest::Run(EffectGame(lifetest::kCountUp, draw), 3);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run),
              (lifetest::Lines{"frame 1", "step 5", "begin", "draw", "end", "frame 2", "step 5", "draw", "frame 3", "step 5", "draw"}))
        << run.log;
}

} // namespace
