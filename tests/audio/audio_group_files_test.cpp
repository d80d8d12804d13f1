// Audio-group files as a group load reads them: a sound file hands every
// block to its sound and the file to the library; a damaged file (the tag,
// a zero length, a table or a block outside the file) is refused whole with
// the format error, and a missing one with the read failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "audio/front/AudioGroupFiles.h"
#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioMain.h"
#include "gamedata/chunks/Sond.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"

namespace {

using GroupFileBytes = std::vector<uint8_t>;

// Both blocks must stay byte for byte what the description's hex gives sounds "a" and "b", since
// the same values serve as input and as expected result.
const GroupFileBytes kBlockA = {'R', 'I', 'F', 'F', 1, 2};
const GroupFileBytes kBlockB = {'O', 'g', 'g', 'S', 9};

// Group 1 holds sound 1 (block 0) and sound 2 (block 2); block 1 is empty.
constexpr const char* kGroupGame = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
audio_groups { group "audiogroup_default"; group "sfx" { file "sfx.dat" } }
sounds {
  sound "zero" { no_data }
  sound "a" { type ogg; group 1; index 0; hex "52494646 0102" }
  sound "b" { type ogg; group 1; index 2; hex "4F676753 09" }
}
)";

// The empty middle entry keeps its table slot, so the second block stays at index 2, the index
// sound "b" asks for. With three entries the offset table covers bytes 20 to 31, which the damage
// cases below rely on.
GroupFileBytes GoodGroupFile()
{
    return solvane::gamedata::AudioGroupFileBytes({kBlockA, std::nullopt, kBlockB});
}

// Overwrites four bytes in place and never grows the vector, so at + 4 must not exceed its size.
// memcpy keeps unaligned offsets valid.
void PutGroupFileU32(GroupFileBytes& f, size_t at, uint32_t v) { memcpy(&f[at], &v, 4); }

// Distinguishes a missing sound from a sound without data, so a failed lookup can't pass for a
// refused block. It reads the library's own memory and so has to run while the game is still up,
// inside afterTick.
std::string GroupBlock(int32_t sound)
{
    const qxal::cAudio_Sound* s = qxal::Audio_GetSound(sound);
    if (!s) return "<no sound>";
    if (!s->dataBlock) return "<none>";
    uint32_t n;
    memcpy(&n, s->dataBlock, 4);
    return std::string(reinterpret_cast<const char*>(s->dataBlock) + 4, n);
}

// state starts at -1, so a run whose callback never fired fails the checks that expect 0.
struct GroupLoadSeen {
    bool loaded = false;
    std::string blockA, blockB;
    int32_t state = -1;
};

// Runs the game with the group file given (none: no file in the bundle) and
// loads group 1 in the first frame.
solvane::harness::RunResult LoadGroupOne(const GroupFileBytes* file, GroupLoadSeen& seen)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    if (file) options.bundleFiles.emplace_back("games/sfx.dat", std::string(file->begin(), file->end()));
    options.afterTick = [&seen](int64_t frame) {
        if (frame != 1) return;
        // The blocks are read straight after the call, so they must be attached by the time the
        // load returns; only the group's state may still be changing.
        seen.loaded = AudioGroupFiles_Load(1);
        seen.blockA = GroupBlock(1);
        seen.blockB = GroupBlock(2);
        QXAL_GroupGetLoadState(1, &seen.state);
    };
    if (file) return solvane::harness::RunDescription(kGroupGame, options);
    // The game alone, without the group file the packer wrote.
    const auto packed = solvane::gamedata::PackDescription(kGroupGame, "group.game");
    // Passing just the game's bytes leaves sfx.dat out of the bundle, which RunDescription would
    // not do.
    return solvane::harness::RunGameBytes(packed.bytes, options);
}

class AudioGroupFiles : public ::testing::Test {
protected:
    void SetUp() override { QXAL_Quit(); }
    void TearDown() override { QXAL_Quit(); }
};

TEST_F(AudioGroupFiles, ASoundFileHandsEveryBlockToItsSound)
{
    const GroupFileBytes good = GoodGroupFile();
    GroupLoadSeen seen;
    const auto run = LoadGroupOne(&good, seen);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(seen.loaded) << run.log;
    EXPECT_EQ(seen.blockA, std::string(kBlockA.begin(), kBlockA.end()));
    EXPECT_EQ(seen.blockB, std::string(kBlockB.begin(), kBlockB.end()));
    EXPECT_NE(seen.state, 0) << "the library has the file: loading or loaded";
    EXPECT_FALSE(run.Contains("Format error loading"));
}

TEST_F(AudioGroupFiles, DamagedFilesAreRefusedWhole)
{
    const GroupFileBytes good = GoodGroupFile();
    // Table entry 0, at byte 20, holds the offset of block 0's length field; two cases overwrite
    // that length.
    const uint32_t firstBlock = [&] {
        uint32_t v;
        memcpy(&v, &good[20], 4);
        return v;
    }();
    // The tag is printed as a little-endian number, so 'X' in byte 11 becomes the leading 58. Two
    // values target 32-bit overflow: 0x40000000 entries of 4 bytes come to 0, and a length of
    // 0xFFFFFFFF plus its 4-byte field comes to 3, so a bounds check on wrapped sums would accept
    // both.
    const struct {
        const char* what;
        std::function<void(GroupFileBytes&)> damage;
        const char* message;
    } cases[] = {
        {"another tag", [](GroupFileBytes& f) { f[11] = 'X'; }, "Format error loading sfx.dat, id=58445541, size="},
        {"a zero length", [](GroupFileBytes& f) { PutGroupFileU32(f, 12, 0); },
         "Format error loading sfx.dat, id=4f445541, size=00000000"},
        {"too short for the count", [](GroupFileBytes& f) { f.resize(19); },
         "Format error loading sfx.dat, id=4f445541, size="},
        {"a table past the end", [](GroupFileBytes& f) { PutGroupFileU32(f, 16, 0x40000000); },
         "Format error loading sfx.dat"},
        {"a block past the end", [](GroupFileBytes& f) { PutGroupFileU32(f, 28, static_cast<uint32_t>(f.size())); },
         "Format error loading sfx.dat"},
        {"a block longer than the file",
         [firstBlock](GroupFileBytes& f) { PutGroupFileU32(f, firstBlock, static_cast<uint32_t>(f.size())); },
         "Format error loading sfx.dat"},
        {"a block length that wraps", [firstBlock](GroupFileBytes& f) { PutGroupFileU32(f, firstBlock, 0xFFFFFFFF); },
         "Format error loading sfx.dat"},
        {"the file cut inside the last block", [](GroupFileBytes& f) { f.resize(f.size() - 1); },
         "Format error loading sfx.dat"},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so faults don't add up.
        GroupFileBytes damaged = good;
        c.damage(damaged);
        GroupLoadSeen seen;
        const auto run = LoadGroupOne(&damaged, seen);
        // A refused group file must not end the game itself.
        EXPECT_EQ(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_FALSE(seen.loaded) << c.what;
        EXPECT_TRUE(run.Contains(c.message)) << c.what << "\n" << run.log;
        // Checked even where only block 2 is bad: a loader that attached blocks while still
        // validating would already have given sound 1 its data.
        EXPECT_EQ(seen.blockA, "<none>") << c.what << ": no block reaches a sound";
        EXPECT_EQ(seen.blockB, "<none>") << c.what;
        EXPECT_EQ(seen.state, 0) << c.what << ": the group stays unloaded";
        // TearDown runs once, after the whole loop, so the library is emptied here to keep one
        // case's sounds and groups out of the next.
        QXAL_Quit();
    }
}

TEST_F(AudioGroupFiles, AMissingFileIsAReadFailure)
{
    GroupLoadSeen seen;
    const auto run = LoadGroupOne(nullptr, seen);
    EXPECT_FALSE(seen.loaded);
    // The load answers false for damaged files too; this message is what tells a missing file
    // apart.
    EXPECT_TRUE(run.Contains("Failed to load sfx.dat")) << run.log;
    EXPECT_EQ(seen.state, 0);
}

}  // namespace
