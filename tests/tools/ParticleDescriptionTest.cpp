// The particle_emitters and particle_systems directives: the bytes they
// write, read back by offset from the record layouts, the same file the
// writer builds, and the mistakes they report.
#include <gtest/gtest.h>

#include <cstring>

#include "FileBytes.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Psys.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// Packs particle descriptions in memory and follows the offsets in the resulting bytes. FindChunk
// locates a chunk, the slots in its data hold file offsets of records (0 for an empty slot), and
// fields are read at fixed distances from a record's start. F32At goes through U32At, so floats
// and integers share one byte order, and memcpy turns the bits into a float without an aliasing
// cast. The other tests compare whole files with the writer's output and match error texts.
float F32At(const Bytes& bytes, std::size_t at) {
  const std::uint32_t bits = U32At(bytes, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(ParticleDescription, RecordsSitAtTheirOffsets) {
  const PackResult r = PackDescription(
      "particle_emitters { empty\n"
      "  emitter \"e\" { enabled off; mode burst; number 7.5; relative on; delay 1 2 frames; interval 3 4 seconds\n"
      "    distribution 2; shape 3; region 100 50 20 10; sprite 4; particle_shape 9; frame 2.5; animate on\n"
      "    stretch on; random_frame on; colours 0x80FF0000 2 3; additive on; life 30 60; scale 1.5 -2\n"
      "    size 11 12 13 14; size_change 15 16 17 18; speed 19 20 21 22; gravity 23 24\n"
      "    direction 25 26 27 28; orientation 29 30 31 32; orientation_relative on; death 33 34; step 35 -36 }\n"
      "  emitter none { } }\n"
      "particle_systems { system \"s\" { origin 5 -6; draw_order 1; global_space on; emitters 1 0 7 }\n  empty }",
      "p.game");
  ASSERT_TRUE(r.ok()) << r.error;
  const Bytes& b = r.bytes;

  const auto psem = FindChunk(b, "PSEM");
  ASSERT_TRUE(psem);
  // The count is at +4 and the slots start at +8, so slot 0 (empty) is at +8, "e" at +12 and the
  // unnamed emitter at +16.
  EXPECT_EQ(U32At(b, psem->data + 4), 3u);
  EXPECT_EQ(U32At(b, psem->data + 8), 0u);
  const std::size_t e = U32At(b, psem->data + 12);
  const std::size_t second = U32At(b, psem->data + 16);
  EXPECT_EQ(second - e, 236u) << "records are 236 bytes, back to back";
  EXPECT_EQ(second + 236, psem->data + psem->length) << "the last record ends the chunk";
  EXPECT_EQ(StringAt(b, U32At(b, e)), "e");
  EXPECT_EQ(U32At(b, second), 0u) << "no name";
  // Pairs of record offset and expected word. Keywords become numbers: burst is 1, frames 1 (at
  // 28), seconds 0 (at 40). Nothing in the description sets the word at 68, which stays 0.
  const std::uint32_t words[][2] = {{4, 0}, {8, 1}, {16, 1}, {28, 1}, {40, 0}, {44, 2}, {48, 3}, {68, 0},
                                    {72, 4}, {76, 9}, {84, 1}, {88, 1}, {92, 1}, {96, 0x80FF0000}, {100, 2},
                                    {104, 3}, {108, 1}, {216, 1}, {220, 33}, {224, 34}, {228, 35},
                                    {232, std::uint32_t(-36)}};
  for (const auto& [at, value] : words) EXPECT_EQ(U32At(b, e + at), value) << "word at " << at;
  const std::pair<std::size_t, float> floats[] = {
      {12, 7.5f}, {20, 1}, {24, 2}, {32, 3}, {36, 4}, {52, 100}, {56, 50}, {60, 20}, {64, 10}, {80, 2.5f},
      {112, 30},  {116, 60}, {120, 1.5f}, {124, -2}};
  for (const auto& [at, value] : floats) EXPECT_EQ(F32At(b, e + at), value) << "float at " << at;
  // The description numbers these arguments 11 to 32 in record order, so one formula covers size
  // through orientation. The first gravity value, for instance, is i = 12: offset 176, value 23.
  // The run ends at 212, just before the word at 216 checked above.
  for (int i = 0; i < 22; ++i) EXPECT_EQ(F32At(b, e + 128 + 4 * i), float(11 + i)) << "float at " << 128 + 4 * i;

  const auto psys = FindChunk(b, "PSYS");
  ASSERT_TRUE(psys);
  EXPECT_EQ(U32At(b, psys->data + 4), 2u);
  EXPECT_EQ(U32At(b, psys->data + 12), 0u);
  const std::size_t s = U32At(b, psys->data + 8);
  EXPECT_EQ(StringAt(b, U32At(b, s)), "s");
  // The words after the name: origin, draw_order, global_space, then a count of 3 taken from the
  // length of the emitters list, then the list itself. Eight words from +4 make the record 36
  // bytes long.
  const std::uint32_t system[] = {5, std::uint32_t(-6), 1, 1, 3, 1, 0, 7};
  for (std::size_t i = 0; i < std::size(system); ++i) EXPECT_EQ(U32At(b, s + 4 + 4 * i), system[i]) << i;
  EXPECT_EQ(s + 36, psys->data + psys->length);
}

TEST(ParticleDescription, PacksLikeTheWriter) {
  const PackResult r = PackDescription(
      "particle_emitters { emitter \"e\" { mode 7; delay 1 2; interval 3 4 5; colours 1 2 0xFFFFFFFF } }\n"
      "particle_systems { empty; system none { emitters; count 9 } }",
      "p.game");
  ASSERT_TRUE(r.ok()) << r.error;
  // Fields the description leaves out are left unset here too, so the comparison also covers the
  // defaults. Whole files are compared, so the chunks must be added in the order the description
  // gives them.
  GameDataWriter w;
  ParticleEmitterRecord e;
  e.name = "e";
  e.mode = 7;
  e.delay_min = 1;
  e.delay_max = 2;
  e.interval_min = 3;
  e.interval_max = 4;
  e.interval_unit = 5;
  e.colours[0] = 1;
  e.colours[1] = 2;
  PutPsem(w.add_chunk("PSEM"), {e});
  ParticleSystemRecord s;
  s.name = std::nullopt;
  // An explicit count stands even though the emitters list is empty.
  s.count = 9;
  // The outer nullopt is an empty slot, with no record at all; s is a real record that merely has
  // no name.
  PutPsys(w.add_chunk("PSYS"), {std::nullopt, s});
  EXPECT_EQ(r.bytes, w.Finish());
}

TEST(ParticleDescription, MistakesReportTheLine) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"particle_emitters {\n emitter \"e\" { bogus 1 } }", 2, "unknown statement 'bogus' in an emitter"},
      {"particle_emitters {\n emitter \"e\" { region 1 2 3 } }", 2, "region takes 4 arguments"},
      {"particle_emitters {\n emitter \"e\" { delay 1 } }", 2, "delay takes 2 to 3 arguments"},
      {"particle_emitters {\n emitter \"e\" { number 1; number 2 } }", 2, "already given"},
      {"particle_emitters {\n emitter \"e\" { enabled maybe } }", 2, "expected on or off"},
      {"particle_emitters {\n system \"s\" { } }", 2, "in particle_emitters"},
      {"particle_systems {\n system \"s\" { origin 1 } }", 2, "origin takes 2 arguments"},
      {"particle_systems {\n system \"s\" { emitters x } }", 2, "expected a number"},
      {"particle_systems {\n system \"s\" { speed 1 } }", 2, "in a particle system"},
      {"particle_systems { }\nparticle_systems { }", 2, "already given"},
  };
  for (const auto& c : cases) {
    const PackResult r = PackDescription(c.text, "bad.game");
    ASSERT_FALSE(r.ok()) << c.text;
    const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the start, so this checks that the error begins with
    // the file and line.
    EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
}

} // namespace
} // namespace solvane::gamedata
