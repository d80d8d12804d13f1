// The particle types of particle-system assets: the game's own records have
// theirs from the load on (before any code runs, ahead of the types code
// makes), and an asset built from a struct makes a type that starts from a
// new type's settings, lives with the asset and goes when it is deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Array.h"
#include "harness/GameHarness.h"
#include "runner/LifeGame.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Str;

// The global initialisation prints whether types 0 and 1 exist and the id
// the next type made gets.
std::string Game()
{
    const auto print = [](const std::string& label, const std::string& value) {
        return "push.s \"> " + label + " \"; conv.s.v\n" + value +
               "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
    };
    const std::string init = print("type 0", "pushi 0; conv.i.v; call part_type_exists, 1\n") +
                             print("type 1", "pushi 1; conv.i.v; call part_type_exists, 1\n") +
                             print("made", "call part_type_create, 0\n");
    return "header { version 17; room_order 0 }\ncode {\n" + lifetest::Entry("init", init) + R"(}
global_init { code "init" }
particle_emitters {
  emitter "a" { mode burst; number 2; life 30 30 }
  emitter "b" { mode burst; number 3; life 40 40 }
}
particle_systems { system "ps" { emitters 0 1 } }
rooms { room "rm" { size 16 16 } }
)";
}

// The value at a path of struct keys and array positions ("emitters.0.x").
const RValue* At(const RValue& from, const std::string& path)
{
    const RValue* v = &from;
    size_t at = 0;
    while (v && at <= path.size()) {
        const size_t dot = std::min(path.find('.', at), path.size());
        const std::string part = path.substr(at, dot - at);
        at = dot + 1;
        if (v->Kind() == VALUE_ARRAY) v = Array_GetEntry(v->pRefArray, std::stoi(part));
        else if (v->Kind() == VALUE_OBJECT) v = v->pObj->FindValue(part.c_str());
        else v = nullptr;
    }
    return v;
}

std::string ShownAt(const RValue& from, const std::string& path)
{
    const RValue* v = At(from, path);
    return v ? testsupport::Shown(*v) : "missing";
}

TEST(ParticleAssetTypes, RecordTypesExistFromTheLoad)
{
    const auto run = lifetest::Run(Game(), 1);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const lifetest::Lines expected = {"type 0 1", "type 1 1", "made ref particle_type 2", "frame 1"};
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

TEST(ParticleAssetTypes, StructTypesStartFromDefaultsAndGoWithTheirAsset)
{
    std::vector<std::string> shown;
    RValue system, assetRef;
    SetUndefined(&system);
    SetUndefined(&assetRef);
    int32_t type = -1;
    double alive = -1;
    bool typeLived = false, typeGone = false;
    solvane::harness::RunOptions options;
    options.frames = 3;
    int ticks = 0;
    options.afterTick = [&](int64_t) {
        BuiltinCaller calls;
        const int frame = ticks++;
        if (frame == 0) {
            RValue asset = calls.Call(
                "particle_add",
                {calls.Call("json_parse", {Str(R"({"emitters":[{"mode":1,"number":4,"parttype":{"shape":2}}]})")})});
            RValue info = calls.Call("particle_get_info", {asset});
            for (const char* key : {"shape", "life_min", "life_max", "size_xmin", "size_ymax", "xscale", "grav_dir",
                                    "animate", "color1", "alpha1"})
                shown.push_back(std::string(key) + " " + ShownAt(info, std::string("emitters.0.parttype.") + key));
            if (const RValue* ind = At(info, "emitters.0.parttype.ind")) type = int32_t(uint32_t(uint64_t(ind->v64)));
            RELEASE_RValue(&info);
            system = calls.Call("part_system_create", {asset});
            assetRef = asset;
        }
        if (frame != 2) return;
        // The burst of the first frame, still alive two steps later.
        alive = calls.CallNumber("part_particles_count", {system});
        typeLived = calls.CallNumber("part_type_exists", {Num(type)}) == 1;
        RValue deleted = calls.Call("particle_delete", {assetRef});
        RELEASE_RValue(&deleted);
        typeGone = calls.CallNumber("part_type_exists", {Num(type)}) == 0;
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // A new type's settings: life 100, size 1, scale 1, gravity direction
    // 270, animated, white, opaque; "shape" from the struct.
    const std::vector<std::string> expected = {
        "shape number 2",   "life_min number 100", "life_max number 100", "size_xmin number 1", "size_ymax number 1",
        "xscale number 1", "grav_dir number 270", "animate bool 1",    "color1 number 16777215", "alpha1 number 1",
    };
    EXPECT_EQ(shown, expected) << run.log;
    EXPECT_TRUE(typeLived);
    EXPECT_TRUE(typeGone) << "particle_delete destroys the types the asset made";
    EXPECT_EQ(alive, 4) << run.log;
}

} // namespace
