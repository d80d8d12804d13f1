// The particle script functions called by name on a running packed game:
// each setter reaches its record with the arguments in their places, the
// colour spellings share one handler, and the readers refuse or quietly
// accept bad types, systems, emitters, assets, layers and units.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleModule.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Bool;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Shown;
using testsupport::Str;

// The upper 32 bits of a reference value, telling what kind of thing it refers to; the index sits
// in the lower 32 bits. The tests build arguments from these and compare them with the upper half
// of returned references.
constexpr uint32_t kTypeRef = 4u << 24 | 16, kSystemRef = 4u << 24 | 4, kEmitterRef = 4u << 24 | 8,
                   kAssetRef = 1u << 24 | 11;

// The emitter numbers 2, 3 and 4 differ so that a particle count tells which emitter made it.
// "second" has a zero delay and "late" one of 10 frames, to separate bursting at creation from
// bursting later. Lives of 50 outlast the ten updates the asset test runs, so nothing dies while
// it counts. Layer id 7 and the mixed-case name "Fx" are relied on by the layer tests.
const char* const kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 4 4; frames 3 } }
rooms { room "main" { size 64 64; layer "Fx" { id 7; depth 50 } } }
particle_emitters {
  emitter "first" { mode stream; number 2; region 10 10 4 4; life 50 50 }
  emitter "second" { mode burst; number 3; region 30 30 2 2; delay 0 0 frames; life 50 50 }
  emitter "late" { mode burst; number 4; region 0 0 2 2; delay 10 10 frames; life 50 50 }
}
particle_systems { system "ps" { emitters 0 1 2 } }
)";

// Runs `check` once inside the first frame of the game.
void InGame(const std::function<void()>& check)
{
    bool done = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        // Waits for a running room, since the layer functions look their layers up in it, and lets
        // the check run once even if the callback comes again.
        if (done || !g_RunningRoom) return;
        done = true;
        INITIALIZE_Particle_Main();
        // A failed ASSERT inside the check returns from that lambda alone, so the reset after it
        // still runs and the next test starts without leftover systems.
        check();
        INITIALIZE_Particle_Main();
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // If no room ever ran, the check would never be called and its expectations would pass unseen;
    // this makes such a run fail.
    EXPECT_TRUE(done);
}

// Takes the index out of a returned reference by dropping its upper half. The signed result keeps
// an index of -1 negative.
int32_t Index(const RValue& v) { return int32_t(uint32_t(uint64_t(v.v64))); }

// Both spellings are separate entries in the function table, hence the differing indices, but must
// point at the same routine. Adding a colour function means adding its pair here.
TEST(ParticleFunctions, ColourSpellingsShareTheirHandlers)
{
    InGame([] {
    const char* const pairs[][2] = {
        {"part_type_color_mix", "part_type_colour_mix"}, {"part_type_color_rgb", "part_type_colour_rgb"},
        {"part_type_color_hsv", "part_type_colour_hsv"}, {"part_type_color1", "part_type_colour1"},
        {"part_type_color2", "part_type_colour2"},       {"part_type_color3", "part_type_colour3"},
        {"part_system_color", "part_system_colour"},     {"part_particles_create_color", "part_particles_create_colour"},
    };
    for (const auto& p : pairs) {
        const int a = Function_Find(p[0]), b = Function_Find(p[1]);
        // Both lookups are asserted before use, because a failed one would index the function
        // table with a negative number.
        ASSERT_GE(a, 0) << p[0];
        ASSERT_GE(b, 0) << p[1];
        EXPECT_NE(a, b);
        EXPECT_EQ(g_pFunctions[a].f_routine, g_pFunctions[b].f_routine) << p[0];
    }
    });
}

// Every type setter with distinct values, read back from the type record.
TEST(ParticleFunctions, TypeSettersPlaceTheirArguments)
{
    InGame([] {
        BuiltinCaller c;
        RValue t = c.Call("part_type_create", {});
        ASSERT_EQ(t.Kind(), VALUE_REF);
        ASSERT_EQ(uint32_t(uint64_t(t.v64) >> 32), kTypeRef);
        const int32_t ti = Index(t);
        auto T = [&] { return Ref(kTypeRef, ti); };
        const RParticleType* p = ParticleType_Get(ti);
        ASSERT_NE(p, nullptr);
        // A second type, so the step and death rows can tell the type passed as an argument from
        // the one being set. One row passes it as a reference and the other as a plain number;
        // both must store the same index.
        const int32_t other = Index(c.Call("part_type_create", {}));
        // `rest` holds the arguments after the type reference, which the loop puts in front, and
        // `holds` judges the record after the call.
        struct Row {
            const char* name;
            std::vector<RValue> rest;
            std::function<bool(const RParticleType&)> holds;
        };
        // The rows run in order on one record and some lean on earlier ones: "part_type_size_x"
        // expects sizeMinY still 1 from "part_type_size", and "part_type_size_y" expects sizeMinX
        // still 3 from the row before it. Moving or removing a size row breaks the others. The
        // values within a row mostly differ, so swapped arguments show up.
        const std::vector<Row> rows = {
            {"part_type_shape", {Num(6)}, [](auto& r) { return r.shape == 6; }},
            {"part_type_sprite", {Ref(1u << 24 | 1, 0), Bool(true), Bool(false), Bool(true)},
             [](auto& r) { return r.sprite == 0 && r.animate && !r.stretch && r.random; }},
            {"part_type_subimage", {Num(2)}, [](auto& r) { return r.subimage == 2; }},
            {"part_type_size", {Num(1), Num(2), Num(0.5), Num(0.25)},
             [](auto& r) {
                 // One minimum, maximum, increment and wiggle serve both axes here, so x and y
                 // must come out alike; the _x and _y setters that follow change one axis and
                 // leave the other.
                 return r.sizeMinX == 1 && r.sizeMaxX == 2 && r.sizeMinY == 1 && r.sizeMaxY == 2 &&
                        r.sizeIncrX == 0.5f && r.sizeIncrY == 0.5f && r.sizeWiggleX == 0.25f;
             }},
            {"part_type_size_x", {Num(3), Num(4), Num(-1), Num(0)},
             [](auto& r) { return r.sizeMinX == 3 && r.sizeMaxX == 4 && r.sizeIncrX == -1 && r.sizeMinY == 1; }},
            {"part_type_size_y", {Num(5), Num(6), Num(-2), Num(0.5)},
             [](auto& r) { return r.sizeMinY == 5 && r.sizeMaxY == 6 && r.sizeIncrY == -2 && r.sizeMinX == 3; }},
            {"part_type_scale", {Num(1.5), Num(-2)}, [](auto& r) { return r.xscale == 1.5f && r.yscale == -2; }},
            {"part_type_life", {Num(30), Num(60)}, [](auto& r) { return r.lifeMin == 30 && r.lifeMax == 60; }},
            {"part_type_step", {Num(3), Ref(kTypeRef, other)},
             [other](auto& r) { return r.stepNumber == 3 && r.stepType == other; }},
            {"part_type_death", {Num(-4), Num(other)},
             [other](auto& r) { return r.deathNumber == -4 && r.deathType == other; }},
            {"part_type_speed", {Num(1), Num(2), Num(3), Num(4)},
             [](auto& r) { return r.speedMin == 1 && r.speedMax == 2 && r.speedIncr == 3 && r.speedWiggle == 4; }},
            {"part_type_direction", {Num(10), Num(20), Num(30), Num(40)},
             [](auto& r) { return r.dirMin == 10 && r.dirMax == 20 && r.dirIncr == 30 && r.dirWiggle == 40; }},
            {"part_type_orientation", {Num(5), Num(6), Num(7), Num(8), Bool(true)},
             [](auto& r) {
                 return r.angMin == 5 && r.angMax == 6 && r.angIncr == 7 && r.angWiggle == 8 && r.angRelative;
             }},
            {"part_type_gravity", {Num(0.5), Num(270)}, [](auto& r) { return r.gravAmount == 0.5f && r.gravDir == 270; }},
            {"part_type_colour1", {Num(0x123456)}, [](auto& r) { return r.colour[0] == 0x123456u; }},
            {"part_type_color2", {Num(0x0000FF), Num(0x00FF00)},
             [](auto& r) { return r.colour[0] == 0x0000FFu && r.colour[1] == 0x00FF00u; }},
            {"part_type_colour3", {Num(1), Num(2), Num(3)},
             [](auto& r) { return r.colour[0] == 1 && r.colour[1] == 2 && r.colour[2] == 3; }},
            {"part_type_alpha1", {Num(0.25)}, [](auto& r) { return r.alpha1 == 0.25f; }},
            // Two alphas: the middle one halfway.
            {"part_type_alpha2", {Num(0.5), Num(0.75)},
             [](auto& r) { return r.alpha1 == 0.5f && r.alpha2 == 0.625f && r.alpha3 == 0.75f; }},
            {"part_type_alpha3", {Num(0.1), Num(0.2), Num(0.3)},
             [](auto& r) { return r.alpha1 == 0.1f && r.alpha2 == 0.2f && r.alpha3 == 0.3f; }},
            {"part_type_blend", {Bool(true)}, [](auto& r) { return r.additive; }},
        };
        for (const Row& row : rows) {
            std::vector<RValue> args{T()};
            args.insert(args.end(), row.rest.begin(), row.rest.end());
            RValue r = c.Call(row.name, args);
            // Setters answer undefined and must raise no error, on top of changing the record.
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << row.name;
            EXPECT_TRUE(c.Errors().empty()) << row.name;
            EXPECT_TRUE(row.holds(*ParticleType_Get(ti))) << row.name;
        }
        // The shape was set to 6 by the first row, so reading 0 shows that clearing really reset
        // it. The type itself stays: it still exists after the clear and goes only with the
        // destroy.
        c.Call("part_type_clear", {T()});
        EXPECT_EQ(ParticleType_Get(ti)->shape, 0) << "cleared to the defaults";
        EXPECT_EQ(c.CallNumber("part_type_exists", {T()}), 1);
        c.Call("part_type_destroy", {T()});
        EXPECT_EQ(c.CallNumber("part_type_exists", {T()}), 0);
        EXPECT_TRUE(c.Errors().empty());
    });
}

// Each call with what it answers and the error it raises ("" none; a
// prefix of the message otherwise).
TEST(ParticleFunctions, ReadersRefuseOrAcceptQuietly)
{
    InGame([] {
        BuiltinCaller c;
        const int32_t type = Index(c.Call("part_type_create", {}));
        // The number of types, used to form indices past the end, such as types + 5, that stay
        // invalid however many types exist.
        const int32_t types = ParticleType_Number();
        const int32_t sys = Index(c.Call("part_system_create", {}));
        const int32_t em = Index(c.Call("part_emitter_create", {Num(sys)}));
        // `shown` and `error` are both compared as prefixes. That leaves open the parts that vary,
        // such as the index after "ref " or the value after "invalid reference to (".
        struct Row {
            const char* name;
            std::vector<RValue> args;
            std::string shown;
            std::string error;
        };
        const std::string sizeError = "part_type_size argument 1 invalid reference to (";
        // Three behaviours are pinned. The exists functions answer 0 for a bad index, without an
        // error. Destroying a missing system or emitter, and giving a bad type to step or death,
        // pass quietly. Other bad references, units, assets and layers raise an error naming the
        // argument or the thing not found. The create functions still answer a reference after
        // their error. The "fx" row names a real layer in another case, so it gets past the layer
        // lookup and fails on the asset.
        const std::vector<Row> rows = {
            {"part_type_exists", {Num(-1)}, "number 0", ""},
            {"part_type_exists", {Num(types + 5)}, "number 0", ""},
            {"part_type_exists", {Ref(kTypeRef, type)}, "number 1", ""},
            {"part_type_size", {Num(types + 5), Num(1), Num(1), Num(0), Num(0)}, "undefined ",
             sizeError},
            {"part_type_step", {Num(-7), Num(1), Num(-9)}, "undefined ", ""},
            {"part_type_death", {Num(types + 5), Num(1), Num(types + 9)}, "undefined ", ""},
            {"part_type_sprite", {Num(type), Num(99), Bool(false), Bool(false), Bool(false)}, "undefined ",
             "part_type_sprite argument 2 invalid reference to ("},
            {"part_system_exists", {Num(4321)}, "number 0", ""},
            {"part_system_exists", {Ref(kSystemRef, sys)}, "number 1", ""},
            {"part_system_destroy", {Num(4321)}, "undefined ", ""},
            {"part_system_position", {Num(4321), Num(0), Num(0)}, "undefined ",
             "part_system_position argument 1 invalid reference to ("},
            {"part_emitter_exists", {Num(sys), Num(99)}, "number 0", ""},
            {"part_emitter_exists", {Num(4321), Num(0)}, "number 0", ""},
            {"part_emitter_exists", {Num(sys), Ref(kEmitterRef, em)}, "number 1", ""},
            {"part_emitter_destroy", {Num(4321), Num(99)}, "undefined ", ""},
            {"part_emitter_region", {Num(sys), Num(99), Num(0), Num(1), Num(0), Num(1), Num(0), Num(0)},
             "undefined ", "part_emitter_region argument 2 invalid reference to ("},
            {"part_emitter_delay", {Num(sys), Num(em), Num(1), Num(2), Num(2)}, "undefined ",
             "part_emitter_delay invalid argument 5 expecting a time source unit"},
            {"part_emitter_interval", {Num(sys), Num(em), Num(1), Num(2), Num(-1)}, "undefined ",
             "part_emitter_interval invalid argument 5 expecting a time source unit"},
            {"part_emitter_delay", {Num(sys), Num(em), Num(1), Num(2), Num(1)}, "undefined ", ""},
            {"particle_exists", {Num(0)}, "bool 1", ""},
            {"particle_exists", {Num(1)}, "bool 0", ""},
            {"particle_exists", {Num(-1)}, "bool 0", ""},
            {"part_system_create", {Num(999)}, "ref ", "part_system_create particle system resource 999 does not exist"},
            {"part_system_create_layer", {Str("nowhere")}, "ref ",
             "part_system_create_layer invalid argument 1 layer name (nowhere) does not exist"},
            {"part_system_create_layer", {Num(424242)}, "ref ",
             "part_system_create_layer invalid argument 1 layer ID (424242) does not exist"},
            {"part_system_create_layer", {Str("fx"), Bool(false), Num(5)}, "ref ",
             "part_system_create_layer particle system resource 5 does not exist"},
            {"part_system_layer", {Num(sys), Str("nowhere")}, "undefined ",
             "part_system_layer invalid argument 2 layer name (nowhere) does not exist"},
            {"effect_create_layer", {Num(424242), Num(0), Num(0), Num(0), Num(0), Num(0)}, "undefined ",
             "effect_create_layer invalid argument 1 layer ID (424242) does not exist"},
            {"particle_delete", {Num(77)}, "undefined ", "particle_delete argument 1 invalid reference to ("},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            RValue r = c.Call(row.name, row.args);
            const std::string shown = Shown(r);
            EXPECT_EQ(shown.substr(0, row.shown.size()), row.shown) << shown;
            // The text was already copied into `shown`, so the value can be released before the
            // comparison results are known.
            RELEASE_RValue(&r);
            // The errors are read straight after each call and must belong to that call alone:
            // quiet rows follow refused ones and expect an empty list.
            const std::vector<std::string> errors = c.Errors();
            if (row.error.empty()) {
                // The streamed errors[0] is evaluated only when the expectation fails, that is,
                // when the list has an entry, so an empty list is never indexed.
                EXPECT_TRUE(errors.empty()) << errors[0];
            } else {
                // Exactly one error is required before errors[0] is read. As an ASSERT it ends the
                // whole check, so the rows after a failing one are not run.
                ASSERT_EQ(errors.size(), 1u);
                // substr cuts at the end of a shorter message, so one that is too short fails the
                // comparison instead of throwing.
                EXPECT_EQ(errors[0].substr(0, row.error.size()), row.error) << errors[0];
            }
        }
        EXPECT_EQ(ParticleSystem_Number() > 0, true);
    });
}

// Emitters driven by script: whole numbers for stream and burst, bursts
// and particles at a point counted, emitters and particles cleared.
TEST(ParticleFunctions, EmittersAndParticlesByScript)
{
    InGame([] {
        BuiltinCaller c;
        const int32_t type = Index(c.Call("part_type_create", {}));
        // A fixed life of 100 steps outlasts the two updates, so the counts below are plain sums
        // of what was made.
        c.Call("part_type_life", {Num(type), Num(100), Num(100)});
        const int32_t sys = Index(c.Call("part_system_create", {}));
        // With automatic updating off, the system advances just through the explicit
        // part_system_update calls, which keeps the stream's output countable.
        c.Call("part_system_automatic_update", {Num(sys), Bool(false)});
        const int32_t em = Index(c.Call("part_emitter_create", {Num(sys)}));
        c.Call("part_emitter_region", {Num(sys), Num(em), Num(0), Num(10), Num(0), Num(10), Num(0), Num(0)});
        c.Call("part_emitter_stream", {Num(sys), Num(em), Num(type), Num(2.7)});
        // The fraction is cut off, not rounded: rounding 2.7 would store 3, and the two updates
        // would then make 6 particles instead of 4.
        EXPECT_EQ(ParticleSystem_Get(sys)->emitters[em]->number, 2.0f) << "2.7 streams 2 a step";
        c.Call("part_system_update", {Num(sys)});
        c.Call("part_system_update", {Num(sys)});
        EXPECT_EQ(c.CallNumber("part_particles_count", {Num(sys)}), 4);
        // Sets the stream's number to 0 before the burst. The burst acts at once, without an
        // update, and truncates as well: 4 + 3 = 7.
        c.Call("part_emitter_stream", {Num(sys), Num(em), Num(type), Num(0)});
        c.Call("part_emitter_burst", {Num(sys), Num(em), Num(type), Num(3.9)});
        EXPECT_EQ(c.CallNumber("part_particles_count", {Num(sys)}), 7) << "3.9 bursts 3";
        c.Call("part_particles_create", {Num(sys), Num(5), Num(5), Num(type), Num(5)});
        // The colour comes before the number, so 255 is the colour and 1 the count. With the two
        // mixed up the total would be far from 7 + 5 + 1 = 13.
        c.Call("part_particles_create_colour", {Num(sys), Num(5), Num(5), Num(type), Num(255), Num(1)});
        EXPECT_EQ(c.CallNumber("part_particles_count", {Num(sys)}), 13);
        c.Call("part_particles_clear", {Num(sys)});
        EXPECT_EQ(c.CallNumber("part_particles_count", {Num(sys)}), 0);
        // Clearing the particles left the emitter in place, so it is destroyed by itself here,
        // before its system.
        c.Call("part_emitter_destroy", {Num(sys), Num(em)});
        EXPECT_EQ(c.CallNumber("part_emitter_exists", {Num(sys), Num(em)}), 0);
        c.Call("part_system_destroy", {Num(sys)});
        EXPECT_EQ(c.CallNumber("part_system_exists", {Num(sys)}), 0);
        EXPECT_TRUE(c.Errors().empty());
    });
}

// A system made from the packed asset listing "first", "second", "late":
// emitter 0 is the last listed, the burst without delay has burst, the one
// with a 10-frame delay bursts on the tenth update; the info structs list
// the emitters in that order; particle_add builds an asset that makes the
// same kind of system.
TEST(ParticleFunctions, SystemsFromAssets)
{
    InGame([] {
        BuiltinCaller c;
        RValue made = c.Call("part_system_create", {Ref(kAssetRef, 0)});
        ASSERT_EQ(uint32_t(uint64_t(made.v64) >> 32), kSystemRef);
        const int32_t sys = Index(made);
        RParticleSystem* s = ParticleSystem_Get(sys);
        ASSERT_NE(s, nullptr);
        c.Call("part_system_automatic_update", {Num(sys), Bool(false)});
        // Asserted before the emitters are indexed, since the lines below read entries 0 to 2.
        ASSERT_EQ(s->emitterCount, 3);
        EXPECT_STREQ(s->emitters[0]->name, "late");
        EXPECT_STREQ(s->emitters[1]->name, "second");
        EXPECT_STREQ(s->emitters[2]->name, "first");
        // Region: centre 30, 30, size 2 x 2.
        EXPECT_EQ(s->emitters[1]->xmin, 29.0f);
        // The region is stored as edges: the centre plus or minus half the size, so ymax is 30 + 2
        // / 2 = 31, and xmin above is 30 - 1 = 29.
        EXPECT_EQ(s->emitters[1]->ymax, 31.0f);
        // Read before any update, so these three particles can only come from the creation itself.
        EXPECT_EQ(s->emitters[1]->count, 3) << "burst when made";
        EXPECT_EQ(s->emitters[0]->count, 0) << "waits for its delay";
        // Nine updates and then a single one check both sides of the 10-frame delay: a burst one
        // step early fails the first count, one step late the second.
        for (int i = 0; i < 9; ++i) c.Call("part_system_update", {Num(sys)});
        EXPECT_EQ(s->emitters[0]->count, 0) << "not before the tenth update";
        c.Call("part_system_update", {Num(sys)});
        EXPECT_EQ(s->emitters[0]->count, 4) << "on the tenth update";

        RValue info = c.Call("particle_get_info", {Ref(kAssetRef, 0)});
        // The kind is checked before pObj is followed, and the same goes for the array below: the
        // member read is only meaningful for that kind of value.
        ASSERT_EQ(info.Kind(), VALUE_OBJECT);
        const RValue* emitters = info.pObj->FindValue("emitters");
        ASSERT_NE(emitters, nullptr);
        ASSERT_EQ(emitters->Kind(), VALUE_ARRAY);
        ASSERT_EQ(emitters->pRefArray->m_length, 3);
        const RValue* name0 = emitters->pRefArray->m_pItems[0].pObj->FindValue("name");
        EXPECT_STREQ(name0->pRefString->m_thing, "late");
        EXPECT_EQ(Shown(*info.pObj->FindValue("name")), "string ps");
        // `emitters` and `name0` point into the struct, so it is released only after the last read
        // through them.
        RELEASE_RValue(&info);

        RValue live = c.Call("part_system_get_info", {Num(sys)});
        ASSERT_EQ(live.Kind(), VALUE_OBJECT);
        // The live system reports the name of the asset it was made from, not one of its own.
        EXPECT_EQ(Shown(*live.pObj->FindValue("name")), "string ps");
        RELEASE_RValue(&live);

        // The asset's struct made into a new asset: the struct lists the
        // emitters in instance order and the new asset keeps that order as
        // its authored one, so its instances list them the other way round.
        RValue again = c.Call("particle_get_info", {Ref(kAssetRef, 0)});
        // Making an instance reverses the asset's order. The struct lists "late", "second",
        // "first"; the new asset takes that as its authored order, and its instance turns it round
        // again to "first", "second", "late". "second" stays in the middle both ways, so emitter 1
        // has its 3 particles in the copy too.
        RValue added = c.Call("particle_add", {again});
        ASSERT_EQ(uint32_t(uint64_t(added.v64) >> 32), kAssetRef);
        const int32_t copy = Index(c.Call("part_system_create", {Ref(kAssetRef, Index(added))}));
        const RParticleSystem* cs = ParticleSystem_Get(copy);
        ASSERT_NE(cs, nullptr);
        ASSERT_EQ(cs->emitterCount, 3);
        EXPECT_STREQ(cs->emitters[0]->name, "first");
        EXPECT_STREQ(cs->emitters[2]->name, "late");
        EXPECT_EQ(cs->emitters[1]->count, 3);
        EXPECT_EQ(Shown(c.Call("particle_exists", {Ref(kAssetRef, Index(added))})), "bool 1");
        // Deleting the asset removes only the description: `copy`, made from it earlier, must
        // still exist afterwards.
        c.Call("particle_delete", {Ref(kAssetRef, Index(added))});
        EXPECT_EQ(Shown(c.Call("particle_exists", {Ref(kAssetRef, Index(added))})), "bool 0");
        EXPECT_TRUE(ParticleSystem_Exists(copy)) << "made systems keep running";

        // A burst of the asset's descriptions at an offset.
        const int32_t target = Index(c.Call("part_system_create", {}));
        // The target system has no emitters of its own and is not updated before the count. So the
        // stream gives its 2 at once and the burst of "late" ignores its 10-frame delay, for 2 + 3
        // + 4 = 9 particles.
        c.Call("part_particles_burst", {Num(target), Num(100), Num(100), Ref(kAssetRef, 0)});
        EXPECT_EQ(c.CallNumber("part_particles_count", {Num(target)}), 2 + 3 + 4);
        EXPECT_TRUE(c.Errors().empty());
    });
}

// Systems and effects on layers: a layer named by text in any case, a
// persistent flag, the layer the system stands on; effects on one layer
// share one system.
TEST(ParticleFunctions, SystemsAndEffectsOnLayers)
{
    InGame([] {
        BuiltinCaller c;
        // "fX" matches the layer "Fx" because case is ignored, and the answer 7 below is that
        // layer's id. The true flag makes the system persistent, which the record holds the other
        // way round, as roomOwned being false.
        const int32_t sys = Index(c.Call("part_system_create_layer", {Str("fX"), Bool(true)}));
        EXPECT_EQ(c.CallNumber("part_system_get_layer", {Num(sys)}), 7);
        EXPECT_FALSE(ParticleSystem_Get(sys)->roomOwned);
        // The same layer given by its id, with the persistent flag left out: the system then
        // belongs to the room.
        const int32_t owned = Index(c.Call("part_system_create_layer", {Num(7)}));
        EXPECT_TRUE(ParticleSystem_Get(owned)->roomOwned);
        // The count is taken around the first effect to show that it makes a system. The test asks
        // just for growth, not for an exact number.
        const int32_t before = ParticleSystem_Number();
        c.Call("effect_create_layer", {Str("Fx"), Num(0), Num(10), Num(10), Num(1), Num(255)});
        const int32_t afterFirst = ParticleSystem_Number();
        // The first effect named the layer by text and this one names it by id; both must lead to
        // the same system, so the count stays as it was.
        c.Call("effect_create_layer", {Num(7), Num(0), Num(20), Num(20), Num(1), Num(255)});
        EXPECT_EQ(ParticleSystem_Number(), afterFirst) << "the second effect uses the same system";
        EXPECT_GT(afterFirst, before);
        c.Call("effect_create_below", {Num(0), Num(10), Num(10), Num(1), Num(255)});
        // The shared system's index is looked up after the effect has been made, because it is -1
        // until the shared systems exist.
        EXPECT_GT(c.CallNumber("part_particles_count", {Num(Effect_BelowSystem())}), 0);
        c.Call("effect_clear", {});
        EXPECT_EQ(c.CallNumber("part_particles_count", {Num(Effect_BelowSystem())}), 0);
        EXPECT_TRUE(c.Errors().empty());
    });
}

} // namespace
