// Particle-system assets as a packed game loads them: every field of the
// emitter descriptions and of the assets read back as the game wrote it,
// empty slots, the asset kind's names, the tables' run-time edits; and
// damaged chunks, which fail the load with the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/AssetKinds.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleAssets.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Ten significant digits print every 32-bit unsigned value in full, 4294967295 included, without
// an exponent. Booleans arrive as 1 or 0, so one function serves all the fields.
std::string Fmt(double d)
{
    // Large enough for the longest finite output: a sign, ten digits, a point and an exponent such
    // as e+308 come to 17 characters plus the terminator.
    char buf[32];
    // The precision is fine enough to tell a float from the double it came from: 0.1 prints as
    // 0.1, but 0.1f as 0.1000000015. Expected values with no exact float form therefore go through
    // F32.
    std::snprintf(buf, sizeof buf, "%.10g", d);
    return buf;
}
// A value as the 32-bit float the record holds.
std::string F32(double d) { return Fmt(float(d)); }

// Flattens a description and its type settings into named texts, so one comparison covers the
// whole record. The keys must match those of FullEmitter and DefaultEmitter; a field added here
// needs an entry in both.
Fields DumpEmitter(const ParticleEmitterAsset& e)
{
    const ParticleAssetType& t = e.type;
    return {
        {"name", e.hasName ? e.name : "<none>"},
        {"enabled", Fmt(e.enabled)},
        {"mode", Fmt(e.mode)},
        {"number", Fmt(e.number)},
        {"relative", Fmt(e.relative)},
        {"delay", Fmt(e.delayMin) + " " + Fmt(e.delayMax) + " " + Fmt(e.delayUnit)},
        {"interval", Fmt(e.intervalMin) + " " + Fmt(e.intervalMax) + " " + Fmt(e.intervalUnit)},
        {"distribution", Fmt(e.distribution)},
        {"shape", Fmt(e.shape)},
        {"region", Fmt(e.xmin) + " " + Fmt(e.xmax) + " " + Fmt(e.ymin) + " " + Fmt(e.ymax)},
        {"sprite", Fmt(t.sprite)},
        {"particle_shape", Fmt(t.shape)},
        {"frame", Fmt(t.frame)},
        {"flags", Fmt(t.animate) + Fmt(t.stretch) + Fmt(t.random) + Fmt(t.additive) + Fmt(t.orientationRelative)},
        {"colour_mode", Fmt(t.colourMode)},
        {"colours", Fmt(t.colour[0]) + " " + Fmt(t.colour[1]) + " " + Fmt(t.colour[2])},
        {"alphas", Fmt(t.alpha[0]) + " " + Fmt(t.alpha[1]) + " " + Fmt(t.alpha[2])},
        {"life", Fmt(t.lifeMin) + " " + Fmt(t.lifeMax)},
        {"scale", Fmt(t.xscale) + " " + Fmt(t.yscale)},
        {"size", Fmt(t.sizeMinX) + " " + Fmt(t.sizeMaxX) + " " + Fmt(t.sizeMinY) + " " + Fmt(t.sizeMaxY)},
        {"size_change",
         Fmt(t.sizeIncrX) + " " + Fmt(t.sizeIncrY) + " " + Fmt(t.sizeWiggleX) + " " + Fmt(t.sizeWiggleY)},
        {"speed", Fmt(t.speedMin) + " " + Fmt(t.speedMax) + " " + Fmt(t.speedIncr) + " " + Fmt(t.speedWiggle)},
        {"gravity", Fmt(t.gravityAmount) + " " + Fmt(t.gravityDirection)},
        {"direction", Fmt(t.directionMin) + " " + Fmt(t.directionMax) + " " + Fmt(t.directionIncr) + " " +
                          Fmt(t.directionWiggle)},
        {"orientation", Fmt(t.orientationMin) + " " + Fmt(t.orientationMax) + " " + Fmt(t.orientationIncr) + " " +
                            Fmt(t.orientationWiggle)},
        {"death", Fmt(t.deathType) + " " + Fmt(t.deathNumber)},
        {"step", Fmt(t.stepType) + " " + Fmt(t.stepNumber)},
    };
}

// The map iterates in key order, so two field sets print their lines in the same order however
// they were written. A mismatch then shows as a difference in the named line.
std::string Text(const Fields& f)
{
    std::string out;
    for (const auto& [k, v] : f) out += k + "=" + v + "\n";
    return out;
}

// Emitter 0 sets every field; 1 is an empty slot; 2 sets only its name
// (none) and the rest are the writer's defaults; 3 stores whole-number
// fields as floats no whole number holds.
constexpr const char* kGame = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
particle_emitters {
  emitter "em_full" {
    enabled on; mode burst; number 7.5; relative on
    delay 1.5 2.5 frames; interval 3.25 4.75 seconds; distribution 2; shape 3
    region 100 50 20 10
    sprite 4; particle_shape 9; frame 2.75; animate on; stretch on; random_frame on
    colours 0x80FF0000 0x00123456 0xFFABCDEF; additive on
    life 30.9 -60.2; scale 1.5 -2
    size 0.25 0.5 0.75 1.25; size_change 0.125 -0.125 0.0625 -0.0625
    speed 1 2 -0.5 0.1; gravity 0.2 270
    direction 10 20 1.5 -2.5; orientation 30 40 2.5 -3.5; orientation_relative on
    death 3 4; step 5 -6
  }
  empty
  emitter none { }
  emitter "odd" { frame nan; life inf -1e20 }
}
particle_systems {
  empty
  system "ps_a" { origin 3 -4; draw_order 1; global_space on; emitters 2 0 9 }
  system none { }
}
)";

// What the emitters above read back as: the region from its centre and
// size, each alpha from its colour's top byte, frame and lives truncated.
Fields FullEmitter()
{
    // Region 100 50 20 10 is a centre and a size: x runs from 100 - 10 to 100 + 10, y from 50 - 5
    // to 50 + 5. Alpha bytes 0x80, 0x00 and 0xFF give 128/255, 0 and 1. Frame 2.75 becomes 2, and
    // lives 30.9 and -60.2 become 30 and -60. The last number of delay and interval is the unit, 1
    // for frames and 0 for seconds.
    return {
        {"name", "em_full"},
        {"enabled", "1"},
        {"mode", "1"},
        {"number", "7.5"},
        {"relative", "1"},
        {"delay", "1.5 2.5 1"},
        {"interval", "3.25 4.75 0"},
        {"distribution", "2"},
        {"shape", "3"},
        {"region", "90 110 45 55"},
        {"sprite", "4"},
        {"particle_shape", "9"},
        {"frame", "2"},
        {"flags", "11111"},
        {"colour_mode", "2"},
        {"colours", Fmt(0x80FF0000u) + " " + Fmt(0x00123456u) + " " + Fmt(0xFFABCDEFu)},
        {"alphas", Fmt(128 / 255.0) + " 0 1"},
        {"life", "30 -60"},
        {"scale", "1.5 -2"},
        {"size", "0.25 0.5 0.75 1.25"},
        {"size_change", "0.125 -0.125 0.0625 -0.0625"},
        {"speed", "1 2 -0.5 " + F32(0.1)},
        {"gravity", F32(0.2) + " 270"},
        {"direction", "10 20 1.5 -2.5"},
        {"orientation", "30 40 2.5 -3.5"},
        {"death", "3 4"},
        {"step", "5 -6"},
    };
}

// The writer's defaults: enabled, stream, one particle, a region of no
// size at 0, no sprite, white opaque colours, 100 steps of life, size 1.
Fields DefaultEmitter()
{
    return {
        {"name", "<none>"},   {"enabled", "1"},          {"mode", "0"},
        {"number", "1"},      {"relative", "0"},         {"delay", "0 0 0"},
        {"interval", "0 0 0"}, {"distribution", "0"},    {"shape", "0"},
        {"region", "0 0 0 0"}, {"sprite", "-1"},         {"particle_shape", "0"},
        {"frame", "0"},       {"flags", "00000"},        {"colour_mode", "2"},
        {"colours", Fmt(0xFFFFFFFFu) + " " + Fmt(0xFFFFFFFFu) + " " + Fmt(0xFFFFFFFFu)},
        {"alphas", "1 1 1"},  {"life", "100 100"},       {"scale", "1 1"},
        {"size", "1 1 1 1"},  {"size_change", "0 0 0 0"}, {"speed", "0 0 0 0"},
        {"gravity", "0 0"},   {"direction", "0 0 0 0"},  {"orientation", "0 0 0 0"},
        {"death", "0 0"},     {"step", "0 0"},
    };
}

// Plays one frame of the game and runs the checks after the first tick, while the loaded tables
// are still there. The result is returned so that a test can look at the exit status and at what
// remains after the game has ended.
solvane::harness::RunResult RunWith(const std::string& game, const std::function<void()>& inspect)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        // done is set before the checks start, so a later tick cannot repeat them; the run-time
        // edits would give other indices a second time.
        if (done) return;
        done = true;
        inspect();
    };
    auto run = solvane::harness::RunDescription(game, options);
    // Fails a run that never reached a tick, for example because the load stopped, instead of
    // letting it pass unchecked.
    EXPECT_TRUE(done) << run.log;
    return run;
}

// Goes through the loaded tables in order: the emitter descriptions, the system assets, then
// lookups by name. The checks after the run need the game to have ended, so they stand outside the
// lambda.
TEST(ParticleAssets, EveryFieldReadsBackAsWritten)
{
    const auto run = RunWith(kGame, [] {
        // The count is the table's length and includes the empty slot, so valid indices run from 0
        // to 3 although three descriptions exist.
        ASSERT_EQ(ParticleEmitterAsset_Count(), 4);
        ASSERT_NE(ParticleEmitterAsset_Get(0), nullptr);
        // The asserts before each dereference matter: a null description would otherwise crash the
        // test program instead of failing this test.
        EXPECT_EQ(Text(DumpEmitter(*ParticleEmitterAsset_Get(0))), Text(FullEmitter()));
        EXPECT_EQ(ParticleEmitterAsset_Get(1), nullptr) << "an empty slot keeps its index";
        ASSERT_NE(ParticleEmitterAsset_Get(2), nullptr);
        EXPECT_EQ(Text(DumpEmitter(*ParticleEmitterAsset_Get(2))), Text(DefaultEmitter()));
        // Not a number truncates to 0; beyond the range, to its ends.
        ASSERT_NE(ParticleEmitterAsset_Get(3), nullptr);
        EXPECT_EQ(ParticleEmitterAsset_Get(3)->type.frame, 0);
        EXPECT_EQ(ParticleEmitterAsset_Get(3)->type.lifeMin, 2147483647);
        // Written as a subtraction because 2147483648 does not fit an int, so the lowest int
        // cannot be spelled as one negated int literal.
        EXPECT_EQ(ParticleEmitterAsset_Get(3)->type.lifeMax, -2147483647 - 1);
        // One past the end and -1 are the two nearest indices outside the table; both must give
        // null, not a neighbouring entry.
        EXPECT_EQ(ParticleEmitterAsset_Get(4), nullptr);
        EXPECT_EQ(ParticleEmitterAsset_Get(-1), nullptr);

        ASSERT_EQ(ParticleSystemAsset_Count(), 3);
        // Slot 0 was written as empty and is counted, yet must not exist as an asset.
        EXPECT_FALSE(Asset_Exists(ASSET_PARTICLE_SYSTEM, 0));
        const ParticleSystemAsset* a = ParticleSystemAsset_Get(1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->index, 1);
        EXPECT_EQ(a->xorigin, 3);
        EXPECT_EQ(a->yorigin, -4);
        EXPECT_EQ(a->drawOrder, 1);
        // Emitter 9 is past the four that exist. The list keeps it, so code that walks
        // emitterIndices must expect a null description.
        EXPECT_TRUE(a->globalSpace);
        // Indices are kept as listed, a missing description's included.
        EXPECT_EQ(a->emitterIndices, (std::vector<int32_t>{2, 0, 9}));
        // Ownership is for descriptions and types made while the game runs. With both lists empty,
        // deleting a loaded asset cannot free an emitter that another asset lists.
        EXPECT_TRUE(a->ownedEmitters.empty() && a->ownedTypes.empty());
        const ParticleSystemAsset* b = ParticleSystemAsset_Get(2);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->hasName);
        EXPECT_EQ(b->index, 2);
        EXPECT_TRUE(b->emitterIndices.empty());
        EXPECT_FALSE(b->globalSpace);
        EXPECT_EQ(b->drawOrder, 0);

        // The asset kind's row: names, finding and existence.
        EXPECT_TRUE(Asset_Exists(ASSET_PARTICLE_SYSTEM, 2));
        EXPECT_FALSE(Asset_Exists(ASSET_PARTICLE_SYSTEM, 3));
        // The name lookup takes the index first and the kind second, the reverse of Asset_Exists
        // and Asset_Find.
        EXPECT_STREQ(ResourceGetName(1, ASSET_PARTICLE_SYSTEM), "ps_a");
        EXPECT_EQ(Asset_Find(ASSET_PARTICLE_SYSTEM, "ps_a"), 1);
        // em_full is the name of an emitter description, not of a system, so a search in this kind
        // must miss and return -1.
        EXPECT_EQ(Asset_Find(ASSET_PARTICLE_SYSTEM, "em_full"), -1);
        // Starts at a value that is no asset kind, so the check below proves the lookup wrote it.
        int32_t kind = -1;
        EXPECT_EQ(ResourceGetTypeIndex("ps_a", &kind), 1);
        EXPECT_EQ(kind, ASSET_PARTICLE_SYSTEM);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // The tables outlive the run as program-wide state. If they kept entries, the next test in the
    // same process would start with indices already taken.
    EXPECT_EQ(ParticleSystemAsset_Count(), 0) << "the game's end frees the assets";
    EXPECT_EQ(ParticleEmitterAsset_Count(), 0);
}

// Edits the tables of the loaded game: fills and lengthens them, then deletes one asset that owns
// descriptions and one that owns none, checking which slots become empty.
TEST(ParticleAssets, RunTimeAdditionsAndDeletion)
{
    const auto run = RunWith(kGame, [] {
        // A new description takes the first empty slot, then appends.
        EXPECT_EQ(ParticleEmitterAsset_Add(std::make_unique<ParticleEmitterAsset>()), 1);
        // Slot 1 was the single gap among indices 0 to 3 and has just been filled, so this one
        // goes to the end.
        EXPECT_EQ(ParticleEmitterAsset_Add(std::make_unique<ParticleEmitterAsset>()), 4);
        ParticleSystemAsset* added = ParticleSystemAsset_Add();
        ASSERT_NE(added, nullptr);
        // System assets are appended even though slot 0 is empty, unlike the descriptions above,
        // which reuse a gap.
        EXPECT_EQ(added->index, 3);
        EXPECT_EQ(ParticleSystemAsset_Get(3), added);
        // Ownership is set by hand to the two descriptions just added. The pointer is valid until
        // the delete below and must not be used after it.
        added->ownedEmitters = {1, 4};
        // Deleting an asset empties its slot and those of the descriptions
        // it owns, and no other.
        ParticleSystemAsset_Delete(3);
        EXPECT_FALSE(ParticleSystemAsset_Exists(3));
        // The slot stays in the table after the delete, so the indices of other assets do not
        // move.
        EXPECT_EQ(ParticleSystemAsset_Count(), 4);
        EXPECT_EQ(ParticleEmitterAsset_Get(1), nullptr);
        EXPECT_EQ(ParticleEmitterAsset_Get(4), nullptr);
        EXPECT_NE(ParticleEmitterAsset_Get(0), nullptr);
        EXPECT_NE(ParticleEmitterAsset_Get(3), nullptr);
        EXPECT_NE(ParticleEmitterAsset_Get(2), nullptr);
        // Authored assets own nothing: deleting one leaves the descriptions.
        ParticleSystemAsset_Delete(1);
        EXPECT_FALSE(ParticleSystemAsset_Exists(1));
        // Asset 1 lists emitter 2 in emitterIndices but does not own it, so the description
        // survives.
        EXPECT_NE(ParticleEmitterAsset_Get(2), nullptr);
        ParticleSystemAsset_Delete(1);  // twice: nothing left to delete
        // An index beyond the table must be ignored as well, without a crash or an error that
        // would change the exit status.
        ParticleSystemAsset_Delete(99);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

// Each case writes one broken chunk and expects the load to stop with a text naming the chunk or
// record at fault. The cases cover the count, the record's place, the name's place and a system's
// emitter list.
TEST(ParticleAssets, DamagedChunksFailTheLoadWithTheReason)
{
    // A full record after a one-slot table; an offset names it by label.
    const std::string record = "label r; u32 0; zeros 232";
    // The wrapping counts are picked for 32-bit arithmetic at four bytes an entry: 0x40000001
    // times 4 wraps to 4, which the one offset present would satisfy, and 0x40000000 times 4 wraps
    // to 0. The record of 235 bytes is one short of the full 236. Reasons that stop at "at offset"
    // leave out the number because it depends on where the chunk lands in the file.
    const struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"emitters: no count", "chunk PSEM { u32 1 }", "The PSEM chunk is too short to hold its count"},
        {"emitters: no header word", "chunk PSEM { u16 1 }", "The PSEM chunk is too short to hold its count"},
        {"emitters: count beyond the chunk", "chunk PSEM { u32 1; u32 3; u32 0 0 }",
         "The PSEM chunk claims 3 emitters beyond its end"},
        {"emitters: count that wraps", "chunk PSEM { u32 1; u32 0x40000001; u32 0 }",
         "The PSEM chunk claims 1073741825 emitters beyond its end"},
        {"emitter record cut by the chunk's end", "chunk PSEM { u32 1; u32 1; offset r; label r; zeros 235 }",
         "Particle emitter 0: its record at offset"},
        {"emitter record outside the file", "chunk PSEM { u32 1; u32 1; u32 0x7FFFFFF0 }",
         "Particle emitter 0: its record at offset 2147483632 lies outside the PSEM chunk"},
        {"emitter record before the chunk", "chunk PSEM { u32 1; u32 1; u32 8 }",
         "Particle emitter 0: its record at offset 8 lies outside the PSEM chunk"},
        {"emitter record in the next chunk", "chunk PSEM { u32 1; u32 1; offset r }\nchunk PSYS { u32 1; u32 0; " +
                                                 record + " }",
         "Particle emitter 0: its record at offset"},
        {"emitter name outside the file", "chunk PSEM { u32 1; u32 1; offset r; label r; u32 0x7FFFFFF0; zeros 232 }",
         "Particle emitter 0: its name at offset 2147483632 lies outside the game file"},
        {"systems: no count", "chunk PSYS { u32 1; u16 0 }", "The PSYS chunk is too short to hold its count"},
        {"systems: count beyond the chunk", "chunk PSYS { u32 1; u32 2; u32 0 }",
         "The PSYS chunk claims 2 particle systems beyond its end"},
        {"system record cut by the chunk's end", "chunk PSYS { u32 1; u32 1; offset r; label r; zeros 20 }",
         "Particle system 0: its record at offset"},
        {"system record outside the file", "chunk PSYS { u32 1; u32 1; u32 0xFFFFFFFF }",
         "Particle system 0: its record at offset 4294967295 lies outside the PSYS chunk"},
        {"system emitters past the chunk",
         "particle_systems { empty; system \"p\" { emitters 1 2; count 3 } }",
         "Particle system 1: its 3 emitters run past the end of the PSYS chunk"},
        {"system emitter count that wraps", "particle_systems { system \"p\" { count 0x40000000 } }",
         "Particle system 0: its 1073741824 emitters run past the end of the PSYS chunk"},
        {"system name outside the file", "chunk PSYS { u32 1; u32 1; offset r; label r; u32 0x7FFFFFF0; zeros 20 }",
         "Particle system 0: its name at offset 2147483632 lies outside the game file"},
    };
    for (const auto& c : cases) {
        // The body follows a minimal header, so the damaged chunk is what the load trips over.
        // Default options are enough, as no frame is expected to run.
        const auto run = solvane::harness::RunDescription("header { version 17 }\n" + c.body, {});
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        // Matched as part of the log, so a reason may be just the start of the full message.
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        // The exit status alone could come from a failure during play; the missing line shows that
        // the game stopped before its main loop.
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

} // namespace
