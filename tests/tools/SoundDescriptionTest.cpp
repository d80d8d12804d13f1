// The audio_groups and sounds directives: the records, the group 0 data in
// AUDO and the group files beside the game, read back by offset from the
// layouts, the same bytes the writer builds, and the mistakes they report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FileBytes.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Sond.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

// Packs sound descriptions and checks where each sound's data ends up: group 0 blocks in the
// game's AUDO chunk, blocks of other groups in a separate group file, and streamed sounds in files
// of their own. PackDescription returns the game in bytes and the extra files as name and content
// pairs. SoundSourceFolder supplies the input files on disk, and BlockAt reads a block back from
// either kind of file. The later tests compare with the writer's output and check that a failed
// pack reports its line and returns no files.
float SoundF32At(const Bytes& bytes, std::size_t at) {
  const std::uint32_t bits = U32At(bytes, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A block: its u32 byte count and the bytes, at an absolute offset.
Bytes BlockAt(const Bytes& file, std::size_t at) {
  const std::uint32_t n = U32At(file, at);
  return Bytes(file.begin() + at + 4, file.begin() + at + 4 + n);
}

// A file named in a description, in a folder of its own.
struct SoundSourceFolder {
  // The process id and the object's own address together keep folders that exist at the same time
  // apart; the destructor deletes the folder with its contents.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("solvane-sounds-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  SoundSourceFolder() { std::filesystem::create_directories(path); }
  ~SoundSourceFolder() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (path / name).string();
  }
};

TEST(SoundDescription, RecordsBlocksAndGroupFilesSitAtTheirOffsets) {
  SoundSourceFolder folder;
  // The three inputs differ in length and content, so data stored under the wrong sound shows up
  // in the comparisons below.
  const Bytes wav = {'R', 'I', 'F', 'F', 1, 2, 3};
  const Bytes ogg = {'O', 'g', 'g', 'S', 9};
  const Bytes music = {'O', 'g', 'g', 'S', 7, 7};
  folder.Write("a.wav", wav);
  folder.Write("b.ogg", ogg);
  folder.Write("m.ogg", music);
  const std::string description =
      "audio_groups { group \"audiogroup_default\"; group \"sfx\" { file \"sfx.dat\" }; empty }\n"
      "sounds {\n"
      "  sound \"a\" { type wav; data \"a.wav\"; gain 0.5; duration 1.25 }\n"
      "  empty\n"
      "  sound \"b\" { type ogg_load; data \"b.ogg\"; group 1; index 2 }\n"
      "  sound \"m\" { type stream; file \"music/m.ogg\"; data \"m.ogg\" }\n"
      "  sound none { type 102; hex \"DEAD\"; file \"ignored.ogg\" }\n"
      "}\n";
  // No g.game is written; its path matters because the data names in the description are relative
  // and are found in the same folder.
  const PackResult r = PackDescription(description, (folder.path / "g.game").string());
  ASSERT_TRUE(r.ok()) << r.error;
  const Bytes& b = r.bytes;

  const auto agrp = FindChunk(b, "AGRP");
  ASSERT_TRUE(agrp);
  // Here the count is the first word and the slots follow from +4.
  EXPECT_EQ(U32At(b, agrp->data), 3u);
  EXPECT_EQ(U32At(b, agrp->data + 12), 0u) << "an empty group slot";
  const std::size_t g1 = U32At(b, agrp->data + 8);
  EXPECT_EQ(StringAt(b, U32At(b, g1)), "sfx");
  EXPECT_EQ(StringAt(b, U32At(b, g1 + 4)), "sfx.dat");
  // The first group names no file, and its record gets "audiogroup0.dat".
  EXPECT_EQ(StringAt(b, U32At(b, U32At(b, agrp->data + 4) + 4)), "audiogroup0.dat");

  const auto sond = FindChunk(b, "SOND");
  ASSERT_TRUE(sond);
  ASSERT_EQ(U32At(b, sond->data), 5u);
  EXPECT_EQ(U32At(b, sond->data + 8), 0u) << "an empty sound slot";
  const std::size_t a = U32At(b, sond->data + 4);
  EXPECT_EQ(StringAt(b, U32At(b, a)), "a");
  // name, type, -, file name, -, gain, -, group, index, duration
  EXPECT_EQ(U32At(b, a + 4), 101u);
  EXPECT_EQ(U32At(b, a + 12), 0u) << "no file name";
  EXPECT_EQ(SoundF32At(b, a + 20), 0.5f);
  EXPECT_EQ(U32At(b, a + 28), 0u);
  EXPECT_EQ(U32At(b, a + 32), 0u) << "the first block of group 0";
  EXPECT_EQ(SoundF32At(b, a + 36), 1.25f);
  const std::size_t bs = U32At(b, sond->data + 12);
  // The type words are numbers: wav is 101, ogg_load 103 and stream 100.
  EXPECT_EQ(U32At(b, bs + 4), 103u);
  EXPECT_EQ(U32At(b, bs + 28), 1u);
  EXPECT_EQ(U32At(b, bs + 32), 2u);
  const std::size_t m = U32At(b, sond->data + 16);
  EXPECT_EQ(U32At(b, m + 4), 100u);
  EXPECT_EQ(StringAt(b, U32At(b, m + 12)), "music/m.ogg");
  EXPECT_EQ(U32At(b, m + 32), std::uint32_t(-1)) << "a streamed sound has no block";
  const std::size_t n = U32At(b, sond->data + 20);
  EXPECT_EQ(U32At(b, n), 0u) << "no name";
  // This sound gives no index. Block 0 went to "a", while "b" is in group 1 and "m" is streamed,
  // so the next one in group 0 is 1.
  EXPECT_EQ(U32At(b, n + 32), 1u) << "the next block of group 0";
  EXPECT_EQ(a + 40, bs) << "records are 40 bytes";

  const auto audo = FindChunk(b, "AUDO");
  ASSERT_TRUE(audo);
  EXPECT_GT(audo->data, sond->data) << "the data follows the sounds";
  ASSERT_EQ(U32At(b, audo->data), 2u);
  EXPECT_EQ(BlockAt(b, U32At(b, audo->data + 4)), wav);
  EXPECT_EQ(BlockAt(b, U32At(b, audo->data + 8)), (Bytes{0xDE, 0xAD}));
  EXPECT_EQ(U32At(b, audo->data + 4) % 4, 0u);

  // Two files: the streamed sound's and group 1's. The unnamed sound also has a file name, but its
  // data is embedded, so no "ignored.ogg" appears.
  ASSERT_EQ(r.files.size(), 2u);
  // The bytes are read from "m.ogg" but come out under the name in the file statement.
  EXPECT_EQ(r.files[0].first, "music/m.ogg");
  EXPECT_EQ(r.files[0].second, music);
  EXPECT_EQ(r.files[1].first, "sfx.dat");
  const Bytes& f = r.files[1].second;
  // A group file is a chunk within a chunk: 8 bytes of outer header, the AUDO tag at 8, its length
  // at 12 and its data from 16, hence size minus 16 below.
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "AUDO");
  EXPECT_EQ(U32At(f, 12), f.size() - 16) << "the length of the audio data";
  // "b" asked for index 2, so the table has three slots and the unused 0 and 1 hold zero offsets.
  ASSERT_EQ(U32At(f, 16), 3u);
  EXPECT_EQ(U32At(f, 20), 0u);
  EXPECT_EQ(U32At(f, 24), 0u);
  EXPECT_EQ(BlockAt(f, U32At(f, 28)), ogg) << "offsets count from the file's first byte";
}

TEST(SoundDescription, PacksLikeTheWriter) {
  const PackResult r = PackDescription(
      "audio_groups { group none { file none } }\n"
      "sounds { sound \"s\" { type placeholder; no_data; group 3; index 4; gain 2 }; sound \"t\" { hex 01 } }",
      "s.game");
  ASSERT_TRUE(r.ok()) << r.error;
  // With no_data, "s" keeps group 3 and index 4 in its record, yet no group file is made for it.
  EXPECT_TRUE(r.files.empty());
  GameDataWriter w;
  PutAgrp(w.add_chunk("AGRP"), {AudioGroupRecord{std::nullopt, std::nullopt}});
  SoundRecord s;
  s.name = "s";
  s.type = kSoundPlaceholder;
  s.group = 3;
  s.index = 4;
  s.gain = 2;
  // Only the name is set, so the type, gain, group and index of "t" must match what the
  // description falls back to.
  SoundRecord t;
  t.name = "t";
  PutSond(w.add_chunk("SOND"), {s, t});
  // The single block is the byte from "hex 01"; "s" contributes none.
  PutAudo(w.add_chunk("AUDO"), {Bytes{1}});
  EXPECT_EQ(r.bytes, w.Finish());
}

TEST(SoundDescription, MistakesReportTheLine) {
  // Some mistakes lie between statements: two sounds claiming index 0 of the same group, a group 2
  // that no audio_groups entry gives a file, or data combined with no_data. A group's file must be
  // a plain name, so "../x.dat" is refused.
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"sounds {\n sound \"a\" { bogus 1 } }", 2, "unknown statement 'bogus' in a sound"},
      {"sounds {\n sound \"a\" { gain 1; gain 2 } }", 2, "already given"},
      {"sounds {\n sound \"a\" { data \"/nonexistent/x.wav\" } }", 2, "cannot open"},
      {"sounds {\n sound \"a\" { hex 01; index 0 }; sound \"b\" { hex 02; index 0 } }", 2, "already has a block"},
      {"sounds {\n sound \"a\" { hex 01; group 2 } }", 2, "has no group file"},
      {"audio_groups { group \"a\"; group \"b\" { file \"../x.dat\" } }\nsounds { }", 1, "not a file name"},
      {"sounds {\n sound \"a\" { hex 01; no_data } }", 2, "no_data with data"},
      {"audio_groups {\n group \"a\" { path \"x\" } }", 2, "in an audio group"},
      {"sounds { }\nsounds { }", 2, "already given"},
  };
  for (const auto& c : cases) {
    const PackResult r = PackDescription(c.text, "bad.game");
    ASSERT_FALSE(r.ok()) << c.text;
    // An error leaves no partial list of files for a caller to write out.
    EXPECT_TRUE(r.files.empty());
    const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
}

} // namespace
} // namespace solvane::gamedata
