// Particle-system assets built from script structs: every key lands in the
// new asset and its emitter descriptions, missing keys keep their
// defaults, and each refused key raises its text and leaves no asset or
// description behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness/GameHarness.h"
#include "physics/particles/ParticleAssetStruct.h"
#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleTypes.h"
#include "support/BuiltinCaller.h"
#include "vm/StructRuntime.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Int64;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

// The upper 32 bits of a reference, as ParticleAdd splits it from v64; the lower 32 are the index.
// << binds tighter than |, so kAssetRef is 0x0100000B and kSpriteRef 0x01000001. Those two share a
// top byte, so telling them apart needs the whole word.
constexpr uint32_t kTypeRef = 4u << 24 | 16, kSpriteRef = 1u << 24 | 1, kAssetRef = 1u << 24 | 11;

// A new plain struct holding the keys (each value handed over to it).
RValue StructOf(std::vector<std::pair<const char*, RValue>> keys)
{
    RValue v;
    // The new struct is reached two ways: v is the value handed back, object the pointer its keys
    // are added through. v is not released here, so it passes to the caller, which hands it on to
    // ParticleAdd or to an enclosing struct.
    QXObjectBase* object = JS_NewPlainStruct(&v);
    for (auto& [name, value] : keys) {
        // Add comes before the release because the value must be held by the struct when the local
        // hold on it ends. In the other order a nested struct or a string could be freed before it
        // was stored. The caller must not release these values again.
        object->Add(name, value, ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE);
        RELEASE_RValue(&value);
    }
    return v;
}

// What one ParticleAdd call left behind, copied out so that it stays readable after the script
// values are released. refType and refIndex keep 0 and -1 unless the result was a reference;
// errors is empty when the call was accepted.
struct Added {
    std::string kind;  // the result's kind as a game names it
    uint32_t refType = 0;
    int32_t refIndex = -1;
    std::vector<std::string> errors;
};

// Calls the native builder directly, with no script code in between, and turns both ways of
// failing, a logged error and a thrown exception, into one list. The arguments are released at the
// end, so a caller must build new ones for the next call.
Added ParticleAdd(std::vector<RValue> args)
{
    Added out;
    ScriptErrorLog log;
    RValue result;
    // The builder may raise before it writes a result. Starting from undefined gives the refused
    // cases a definite kind to compare with instead of leftover memory.
    SetUndefined(&result);
    try {
        ParticleSystemAsset_FromStruct(result, "particle_add", int(args.size()), args.data());
    } catch (const QXQBLException& e) {
        // Error() can be null, as when something other than an error struct was thrown; a fixed
        // text then keeps the list from looking like a success.
        out.errors.push_back(e.Error() ? e.Error()->message : "thrown value");
    }
    // Logged texts go in front of a thrown message. Each is inserted at the very front, so logged
    // a and b with thrown t give b, a, t.
    for (std::string& e : log.Take()) out.errors.insert(out.errors.begin(), e);
    out.kind = KindName(&result);
    if (result.Kind() == VALUE_REF) {
        // The cast to unsigned before the shift keeps a set top bit from being smeared downwards.
        // A v64 of 0x0100000B00000002 gives refType 0x0100000B and refIndex 2.
        out.refType = uint32_t(uint64_t(result.v64) >> 32);
        out.refIndex = int32_t(uint32_t(uint64_t(result.v64)));
    }
    // Released last: the kind and both halves of the reference have been copied into out by now,
    // and the builder is done with the arguments.
    RELEASE_RValue(&result);
    for (RValue& v : args) RELEASE_RValue(&v);
    return out;
}

// Counts filled slots, not table length. An emptied slot still counts towards
// ParticleEmitterAsset_Count, so a description that was made and then dropped could change the
// length although nothing is left alive.
int LiveDescriptions()
{
    int n = 0;
    for (int32_t i = 0; i < ParticleEmitterAsset_Count(); ++i) n += ParticleEmitterAsset_Get(i) ? 1 : 0;
    return n;
}

// Runs the checks inside a live game, after its first tick, because the asset tables belong to a
// running game. The bare room brings no emitter or system records, which is why the first
// description made in a test gets index 0.
void RunInGame(const std::function<void()>& inspect)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    // The callback holds inspect and done by reference; both outlive it because RunDescription
    // returns before this function does. The flag limits the checks to one pass even if more ticks
    // were to come.
    options.afterTick = [&](int64_t) {
        if (!done) inspect();
        done = true;
    };
    const auto run = solvane::harness::RunDescription("header { version 17; room_order 0 }\nrooms { room \"rm\" { } }",
                                                      options);
    // Without this check a game that stopped before its first tick would pass with none of the
    // expectations having run.
    EXPECT_TRUE(done) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

// Builds the nested structs from the inside out, type then emitter then asset, makes one asset
// from them and reads back the asset, its three descriptions and the type's settings. The second
// call, with an empty struct, shows the asset's own defaults.
TEST(ParticleAssetStruct, KeysLandInTheNewAsset)
{
    RunInGame([] {
        // Several numbers are chosen for their conversion. 1.9, 10.7 and -20.2 must lose their
        // fractions, 4278190335 is 0xFF0000FF and too large for a signed 32-bit integer, and
        // additive 0.1 must still count as true although truncating it would give 0.
        RValue type = StructOf({
            {"sprite", Ref(kSpriteRef, 2)},  {"frame", Num(1.9)},       {"animate", Bool(true)},
            {"stretch", Num(1)},             {"random", Bool(false)},   {"shape", Num(13)},
            {"size_xmin", Num(0.5)},         {"size_ymax", Num(2.5)},   {"size_ywiggle", Num(-0.25)},
            {"xscale", Num(3)},              {"life_min", Num(10.7)},   {"life_max", Num(-20.2)},
            {"death_type", Ref(kTypeRef, 4)}, {"death_number", Num(5)}, {"step_type", Ref(kTypeRef, 6)},
            {"step_number", Num(7.9)},       {"speed_wiggle", Num(8)},  {"dir_max", Num(360)},
            {"grav_dir", Num(270)},          {"ang_incr", Num(1.5)},    {"ang_relative", Bool(true)},
            {"color1", Num(255)},            {"color3", Num(4278190335.0)}, {"alpha2", Num(0.5)},
            {"additive", Num(0.1)},
        });
        // Shape 3.9 is accepted as 3, while the refusal test shows 4 rejected, so a fraction above
        // the last constant does not make a value invalid. type is handed over here and must not
        // be used afterwards.
        RValue first = StructOf({
            {"name", Str("em")},         {"mode", Num(1)},         {"number", Num(4.5)},  {"relative", Bool(true)},
            {"delay_min", Num(1)},       {"delay_max", Num(2)},    {"delay_unit", Num(0)},
            {"interval_min", Num(3)},    {"interval_max", Num(4)}, {"interval_unit", Num(1)},
            {"xmin", Num(-5)},           {"xmax", Num(5)},         {"ymin", Num(-6)},     {"ymax", Num(6.5)},
            {"distribution", Num(2)},    {"shape", Num(3.9)},      {"enabled", Num(0)},   {"parttype", type},
        });
        RValue second = StructOf({{"parttype", Ref(kTypeRef, 9)}});
        // Read before the call, since the new asset is expected at the end of the table, where its
        // index equals the old count.
        const int32_t before = ParticleSystemAsset_Count();
        const Added a = ParticleAdd({StructOf({
            {"xorigin", Num(3.7)},
            {"yorigin", Num(-2.5)},
            {"oldtonew", Bool(false)},
            {"global_space", Num(2)},
            {"emitters", ArrayOf({first, second, StructOf({})})},
        })});
        // errors.front() is evaluated only when the assertion fails, so the empty list of a good
        // run is never indexed. A failed ASSERT leaves just the lambda; RunInGame still finishes
        // the game and checks its exit.
        ASSERT_TRUE(a.errors.empty()) << a.errors.front();
        // The reference names the new asset.
        EXPECT_EQ(a.kind, "ref");
        EXPECT_EQ(a.refType, kAssetRef);
        EXPECT_EQ(a.refIndex, before);
        const ParticleSystemAsset* asset = ParticleSystemAsset_Get(before);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->xorigin, 3);
        // Truncation goes towards zero: -2.5 becomes -2, where rounding down would give -3.
        EXPECT_EQ(asset->yorigin, -2);
        // The key and the field run opposite ways: oldtonew false gives drawOrder 1, and a missing
        // key gives 0, as the empty struct below shows.
        EXPECT_EQ(asset->drawOrder, 1);
        EXPECT_TRUE(asset->globalSpace);
        EXPECT_FALSE(asset->hasName);
        ASSERT_EQ(asset->emitterIndices, (std::vector<int32_t>{0, 1, 2}));
        // All three descriptions were made for this asset, so it owns them and deleting it has to
        // free them. An asset loaded from the game file lists indices but owns none.
        EXPECT_EQ(asset->ownedEmitters, asset->emitterIndices);

        const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, "em");
        EXPECT_EQ(e->mode, 1);
        EXPECT_EQ(e->number, 4.5f);
        EXPECT_TRUE(e->relative);
        EXPECT_EQ(e->delayMin, 1);
        EXPECT_EQ(e->delayMax, 2);
        EXPECT_EQ(e->delayUnit, 0);
        EXPECT_EQ(e->intervalMin, 3);
        EXPECT_EQ(e->intervalMax, 4);
        EXPECT_EQ(e->intervalUnit, 1);
        EXPECT_EQ(std::vector<float>({e->xmin, e->xmax, e->ymin, e->ymax}), std::vector<float>({-5, 5, -6, 6.5f}));
        EXPECT_EQ(e->distribution, 2);
        EXPECT_EQ(e->shape, 3) << "truncated";
        EXPECT_FALSE(e->enabled);
        EXPECT_TRUE(ParticleType_Exists(e->typeIndex)) << "a type of its own, made from the struct";
        // One entry for three emitters: the second names an existing index by reference and the
        // third has no type, so neither gives the asset a type to destroy.
        EXPECT_EQ(asset->ownedTypes, std::vector<int32_t>{e->typeIndex});
        const ParticleAssetType& t = e->type;
        EXPECT_EQ(t.sprite, 2);
        EXPECT_EQ(t.frame, 1);
        EXPECT_TRUE(t.animate && t.stretch && !t.random && t.orientationRelative && t.additive);
        EXPECT_EQ(t.shape, 13);
        EXPECT_EQ(t.sizeMinX, 0.5f);
        EXPECT_EQ(t.sizeMaxY, 2.5f);
        EXPECT_EQ(t.sizeWiggleY, -0.25f);
        EXPECT_EQ(t.xscale, 3);
        EXPECT_EQ(t.lifeMin, 10);
        EXPECT_EQ(t.lifeMax, -20);
        EXPECT_EQ(t.deathType, 4);
        EXPECT_EQ(t.deathNumber, 5);
        EXPECT_EQ(t.stepType, 6);
        EXPECT_EQ(t.stepNumber, 7);
        EXPECT_EQ(t.speedWiggle, 8);
        EXPECT_EQ(t.directionMax, 360);
        EXPECT_EQ(t.gravityDirection, 270);
        EXPECT_EQ(t.orientationIncr, 1.5f);
        EXPECT_EQ(t.colourMode, 2);
        // The keys count from 1 and the arrays from 0, so color1 lands in colour[0], color3 in
        // colour[2] and alpha2 in alpha[1].
        EXPECT_EQ(t.colour[0], 255u);
        EXPECT_EQ(t.colour[2], 0xFF0000FFu);
        EXPECT_EQ(t.alpha[1], 0.5);

        // A type named by reference; and the defaults of an empty struct.
        ASSERT_NE(ParticleEmitterAsset_Get(1), nullptr);
        EXPECT_EQ(ParticleEmitterAsset_Get(1)->typeIndex, 9);
        const ParticleEmitterAsset* d = ParticleEmitterAsset_Get(2);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->hasName);
        EXPECT_TRUE(d->enabled);
        // These defaults differ from those of an emitter record in the game file, where an unset
        // mode reads 0, number 1 and both units 0.
        EXPECT_EQ(d->mode, -1);
        EXPECT_EQ(d->delayUnit, 1);
        EXPECT_EQ(d->intervalUnit, 1);
        EXPECT_EQ(d->number, 0);
        EXPECT_EQ(d->typeIndex, 0) << "without a type, type 0";

        // An empty struct: an asset with the defaults and no emitters.
        const Added empty = ParticleAdd({StructOf({})});
        EXPECT_TRUE(empty.errors.empty());
        const ParticleSystemAsset* plain = ParticleSystemAsset_Get(before + 1);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->drawOrder, 0);
        EXPECT_FALSE(plain->globalSpace);
        EXPECT_TRUE(plain->emitterIndices.empty());
    });
}

// One emitter struct with the key, inside an otherwise sound asset.
RValue WithEmitter(std::vector<std::pair<const char*, RValue>> keys)
{
    // The bad struct comes second, after a valid one, so its error path reads emitters[1] and the
    // refusal happens with a sound emitter already ahead of it in the array.
    return StructOf({{"emitters", ArrayOf({StructOf({}), StructOf(std::move(keys))})}});
}
// Moves the bad key one level deeper: shape 14 given here is reported under
// emitters[1].parttype.shape.
RValue WithType(std::vector<std::pair<const char*, RValue>> keys)
{
    return WithEmitter({{"parttype", StructOf(std::move(keys))}});
}

// Each case makes one bad call and compares its text, its result and the number of live assets and
// descriptions before and after.
TEST(ParticleAssetStruct, RefusedKeysLeaveNothingBehind)
{
    RunInGame([] {
        const std::string e1 = "particle_add emitters[1].";
        // The arguments are functions, not values, because ParticleAdd releases what it is given
        // and structs should be built while the game is running. Each list is made just before its
        // own call.
        const std::vector<std::pair<std::function<std::vector<RValue>()>, std::string>> cases = {
            {[] { return std::vector<RValue>{}; }, "particle_add: Illegal argument count expected 1 got 0"},
            {[] { return std::vector<RValue>{Num(1)}; }, "particle_add argument 0 invalid type (number) needs to be a struct"},
            {[] { return std::vector<RValue>{StructOf({{"xorigin", Int64(3)}})}; },
             "particle_add xorigin invalid type (int64) needs to be a number"},
            {[] { return std::vector<RValue>{StructOf({{"yorigin", Bool(true)}})}; },
             "particle_add yorigin invalid type (bool) needs to be a number"},
            {[] { return std::vector<RValue>{StructOf({{"oldtonew", Str("yes")}})}; },
             "particle_add oldtonew invalid type (string) needs to be a bool"},
            {[] { return std::vector<RValue>{StructOf({{"global_space", Int64(1)}})}; },
             "particle_add global_space invalid type (int64) needs to be a bool"},
            {[] { return std::vector<RValue>{StructOf({{"emitters", Num(0)}})}; },
             "particle_add emitters invalid type (number) needs to be an array"},
            {[] { return std::vector<RValue>{StructOf({{"emitters", ArrayOf({StructOf({}), Num(5)})}})}; },
             "particle_add emitters[1] invalid type (number) needs to be a struct"},
            {[] { return std::vector<RValue>{WithEmitter({{"name", Num(1)}})}; },
             e1 + "name invalid type (number) needs to be a string"},
            {[] { return std::vector<RValue>{WithEmitter({{"mode", Int64(0)}})}; },
             e1 + "mode invalid type (int64) needs to be a number"},
            {[] { return std::vector<RValue>{WithEmitter({{"mode", Num(2)}})}; },
             e1 + "mode invalid value (2) needs to be a valid particle emitter mode constant"},
            {[] { return std::vector<RValue>{WithEmitter({{"delay_unit", Num(-1)}})}; },
             e1 + "delay_unit invalid value (-1) needs to be a valid time source unit constant"},
            {[] { return std::vector<RValue>{WithEmitter({{"interval_unit", Num(2)}})}; },
             e1 + "interval_unit invalid value (2) needs to be a valid time source unit constant"},
            {[] { return std::vector<RValue>{WithEmitter({{"distribution", Num(3)}})}; },
             e1 + "distribution invalid value (3) needs to be a valid particle emitter distribution constant"},
            {[] { return std::vector<RValue>{WithEmitter({{"shape", Num(4)}})}; },
             e1 + "shape invalid value (4) needs to be a valid particle emitter shape constant"},
            {[] { return std::vector<RValue>{WithEmitter({{"ymax", Bool(true)}})}; },
             e1 + "ymax invalid type (bool) needs to be a number"},
            {[] { return std::vector<RValue>{WithEmitter({{"relative", Str("x")}})}; },
             e1 + "relative invalid type (string) needs to be a bool"},
            {[] { return std::vector<RValue>{WithEmitter({{"enabled", testsupport::Undef()}})}; },
             e1 + "enabled invalid type (undefined) needs to be a bool"},
            {[] { return std::vector<RValue>{WithEmitter({{"parttype", Ref(kSpriteRef, 0)}})}; },
             e1 + "parttype invalid type (ref) needs to be a particle type ref"},
            {[] { return std::vector<RValue>{WithEmitter({{"parttype", Str("t")}})}; },
             e1 + "parttype invalid type (string) needs to be a particle type ref or a struct"},
            {[] { return std::vector<RValue>{WithType({{"sprite", Num(3)}})}; },
             e1 + "parttype.sprite invalid type (number) needs to be a sprite ref"},
            {[] { return std::vector<RValue>{WithType({{"shape", Num(14)}})}; },
             e1 + "parttype.shape invalid value (14) needs to be a valid particle shape constant"},
            {[] { return std::vector<RValue>{WithType({{"death_type", Num(1)}})}; },
             e1 + "parttype.death_type invalid type (number) needs to be a particle type ref"},
            {[] { return std::vector<RValue>{WithType({{"step_type", Ref(kAssetRef, 1)}})}; },
             e1 + "parttype.step_type invalid type (ref) needs to be a particle type ref"},
            {[] { return std::vector<RValue>{WithType({{"additive", Str("x")}})}; },
             e1 + "parttype.additive invalid type (string) needs to be a bool"},
            {[] { return std::vector<RValue>{WithType({{"alpha3", Int64(1)}})}; },
             e1 + "parttype.alpha3 invalid type (int64) needs to be a number"},
            {[] { return std::vector<RValue>{WithType({{"life_min", Num(1)}, {"grav_amount", Str("g")}})}; },
             e1 + "parttype.grav_amount invalid type (string) needs to be a number"},
        };
        for (const auto& [args, text] : cases) {
            const int32_t assets = ParticleSystemAsset_Count();
            int32_t live = 0;
            // Existence is tested slot by slot because a deleted asset leaves its slot in the
            // table, so the count alone could rise without an asset being left.
            for (int32_t i = 0; i < assets; ++i) live += ParticleSystemAsset_Exists(i) ? 1 : 0;
            const int descriptions = LiveDescriptions();
            const Added a = ParticleAdd(args());
            // Comparing the whole list also fails when the right text is followed by a second
            // error.
            EXPECT_EQ(a.errors, std::vector<std::string>{text}) << text;
            EXPECT_EQ(a.kind, "undefined") << text;
            int32_t liveAfter = 0;
            // The count is read again here, as the refused call may have lengthened the table.
            for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i) liveAfter += ParticleSystemAsset_Exists(i) ? 1 : 0;
            EXPECT_EQ(liveAfter, live) << "no new asset is left: " << text;
            EXPECT_EQ(LiveDescriptions(), descriptions) << "no new description is left: " << text;
        }
    });
}

} // namespace
