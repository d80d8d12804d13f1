// Instances activated and deactivated by layer in a whole game: each walk
// from its end of the layer, the order the stage's activation changes give
// the layer's elements, and instances (de)activated earlier in the same
// stage, which still stand where they were.
#include <gtest/gtest.h>

#include "LayerGame.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

using layergame::Call;
using layergame::Num;
using layergame::Row;
using layergame::Str;

// Crowd (id 5, depth 150) holds 100010 to 100013.
const char* const kCrowd = R"(    instance { object 3; id 100010 }; instance { object 3; id 100011 }
    instance { object 3; id 100012 }; instance { object 3; id 100013 }
    creation_order 100010 100011 100012 100013
    layer "Crowd" { id 5; depth 150; instances 100010 100011 100012 100013 }
)";

// Crowd's instances in element order, "-" marking a deactivated one.
std::string Crowd()
{
    std::string out;
    CLayer* crowd = CLayerManager::GetLayerFromID(g_RunningRoom, 5);
    for (CLayerElementBase* e = crowd ? crowd->m_elements.m_pFirst : nullptr; e; e = e->m_next) {
        const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        out += (out.empty() ? "" : " ") + std::to_string(instance ? instance->m_ID : -1);
        if (instance && (instance->m_InstanceFlags & INSTANCE_DEACTIVATED)) out += "-";
    }
    return out;
}

std::string Exists(int id) { return Call("instance_exists", {Num(id)}); }

TEST(LayerActivationGame, LayersActivateAndDeactivateAllTheirInstances)
{
    CLayerManager::m_nTargetRoom = -1;
    const std::vector<Row> rows = {
        // One instance alone: after the stage it stands at the end.
        {"one off", Call("instance_deactivate_object", {Num(100011)}), "undefined", {}, 1},
        // The first instance deactivated in this stage still stands first;
        // the layer's walk passes it and deactivates the rest.
        {"first off", Call("instance_deactivate_object", {Num(100010)}), "undefined", {}, 2},
        {"layer off", Call("instance_deactivate_layer", {Str("Crowd")}), "0", {}, 2},
        {"last one", Exists(100013), "0", {}, 2},
        // Likewise the other way: the last one activated in this stage,
        // then all.
        {"last on", Call("instance_activate_object", {Num(100013)}), "undefined", {}, 3},
        {"layer on", Call("instance_activate_layer", {Num(5)}), "0", {}, 3},
        {"first one", Exists(100010), "1", {}, 3},
        // A layer of a room that is not running has no instances to change,
        // and a missing layer is passed over quietly.
        {"target", Call("layer_set_target_room", {Num(1)}), "undefined", {}, 3},
        {"template layer off", Call("instance_deactivate_layer", {Str("Far")}), "0", {}, 3},
        {"reset", Call("layer_reset_target_room"), "undefined", {}, 3},
        {"no layer", Call("instance_activate_layer", {Num(99)}), "0", {}, 3},
        // From a settled order, each walk from its own end.
        {"layer off again", Call("instance_deactivate_layer", {Num(5)}), "0", {}, 4},
        {"layer on again", Call("instance_activate_layer", {Num(5)}), "0", {}, 5},
    };
    std::vector<std::string> orders;
    const auto run = lifetest::Run(layergame::Game(layergame::StepCode(rows), kCrowd), 5, {},
                                   [&](int64_t) { orders.push_back(Crowd()); });
    CLayerManager::m_nTargetRoom = -1;
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(layergame::Printed(run), layergame::Expected(rows)) << run.log;
    // After each stage: active instances first, each newly deactivated one
    // moved to the end and each newly activated one to the front, in the
    // order the room's lists hold them.
    EXPECT_EQ(orders, (std::vector<std::string>{
                          "100010 100012 100013 100011-",
                          "100011- 100010- 100012- 100013-",
                          "100013 100012 100010 100011",
                          "100011- 100010- 100012- 100013-",
                          "100013 100012 100010 100011",
                      }));
}

} // namespace
