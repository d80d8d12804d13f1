// The audio chunks as a packed game loads them: sound records become the
// library's sounds in file order (empty entries as placeholders), groups in
// record order, group 0's data blocks attached to their sounds; and damaged
// chunks, which fail the load with the reason and reach no sound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "harness/GameHarness.h"

namespace {

std::string ChunkText(const char* text) { return text ? text : "<null>"; }

// A block's bytes as the library holds them: the u32 count, then the bytes.
std::string BlockBytes(const uint8_t* block)
{
    if (!block) return "<none>";
    uint32_t n;
    memcpy(&n, block, 4);
    return std::string(reinterpret_cast<const char*>(block) + 4, n);
}

// Each game starts from an empty library and leaves none behind, whatever
// the run's end did.
class AudioChunks : public ::testing::Test {
protected:
    void SetUp() override { QXAL_Quit(); }
    void TearDown() override { QXAL_Quit(); }
};

TEST_F(AudioChunks, SoundsGroupsAndGroupZeroDataLoadInOrder)
{
    const std::string game = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
audio_groups { group "audiogroup_default"; group "sfx" { file "sfx.dat" }; empty }
sounds {
  sound "a" { type wav; hex "52494646 00000000 57415645"; gain 0.5; duration 1.5 }
  empty
  sound "s" { type stream; file "Music/Song 1.ogg"; duration 3 }
  sound "b" { type ogg_load; group 1; hex "4F676753 01" }
  sound "c" { type ogg; hex "4F676753 02"; file "ignored.ogg" }
}
)";
    struct Seen {
        std::vector<std::string> names, paths, blocks, groupNames, groupPaths;
        std::vector<int32_t> types;
        std::vector<uint32_t> groups;
        std::vector<float> durations;
        int32_t groupCount = -1, soundCount = -1;
    } seen;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&seen](int64_t frame) {
        if (frame != 1) return;
        for (int32_t i = 0; i < 5; ++i) {
            const char* text = nullptr;
            QXAL_AudioGetName(i, &text);
            seen.names.push_back(ChunkText(text));
            text = nullptr;
            QXAL_AudioGetFilepath(i, &text);
            seen.paths.push_back(ChunkText(text));
            int32_t type = -9;
            QXAL_AudioGetType(i, &type);
            seen.types.push_back(type);
            uint32_t group = 99;
            QXAL_AudioGetGroupId(i, &group);
            seen.groups.push_back(group);
            float duration = -9;
            QXAL_AudioGetDuration(i, &duration);
            seen.durations.push_back(duration);
            const qxal::cAudio_Sound* sound = qxal::Audio_GetSound(i);
            seen.blocks.push_back(sound ? BlockBytes(sound->dataBlock) : "<no sound>");
        }
        QXAL_AudioGetCount(&seen.soundCount);
        QXAL_GroupGetCount(&seen.groupCount);
        for (int32_t g = 0; g < 3; ++g) {
            const char* text = nullptr;
            QXAL_GroupGetName(g, &text);
            seen.groupNames.push_back(ChunkText(text));
            text = nullptr;
            QXAL_GroupGetPath(g, &text);
            seen.groupPaths.push_back(ChunkText(text));
        }
    };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen.names, (std::vector<std::string>{"a", "unused", "s", "b", "c"}));
    EXPECT_EQ(seen.types, (std::vector<int32_t>{0, 0, 1, 0, 0})) << "1: streamed";
    EXPECT_EQ(seen.groups, (std::vector<uint32_t>{0, uint32_t(-1), 0, 1, 0}));
    EXPECT_EQ(seen.durations, (std::vector<float>{1.5f, -1, 3, 0, 0}));
    EXPECT_EQ(seen.soundCount, 4) << "the placeholder is not counted";
    // Only a streamed sound gets its file, as a bundle path (lower case,
    // spaces as "_"), beside the game.
    ASSERT_EQ(seen.paths.size(), 5u);
    EXPECT_NE(seen.paths[2].find("/games/music/song_1.ogg"), std::string::npos) << seen.paths[2];
    EXPECT_EQ(seen.paths[4], "<null>");
    EXPECT_EQ(seen.blocks, (std::vector<std::string>{std::string("RIFF\0\0\0\0WAVE", 12), "<none>", "<none>",
                                                     "<none>", "OggS\x02"}))
        << "group 0's blocks only; group 1's come with its file";
    EXPECT_EQ(seen.groupCount, 3);
    EXPECT_EQ(seen.groupNames, (std::vector<std::string>{"audiogroup_default", "sfx", "unused"}));
    EXPECT_EQ(seen.groupPaths, (std::vector<std::string>{"audiogroup0.dat", "sfx.dat", "unused.dat"}));
}

TEST_F(AudioChunks, DamagedChunksFailTheLoadWithTheReason)
{
    // A sound record is 40 bytes; an AUDO block a u32 count and the bytes.
    const struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"sounds: no count", "chunk SOND { u16 1 }", "The SOND chunk is too short to hold its count"},
        {"sounds: count beyond the chunk", "chunk SOND { u32 3; u32 0 0 }",
         "The SOND chunk claims 3 sounds beyond its end"},
        {"sound record outside the file", "chunk SOND { u32 1; u32 0x7FFFFFF0 }",
         "Sound 0: its record at offset 2147483632 lies outside the game file"},
        {"sound record cut by the file's end", "chunk SOND { u32 2; u32 0; offset r; label r; zeros 39 }",
         "Sound 1: its record at offset"},
        {"sound name outside the file", "chunk SOND { u32 1; offset r; label r; u32 0xFFFFFF00; u32 101; zeros 32 }",
         "Sound 0: its name at offset 4294967040 lies outside the game file"},
        {"streamed file name outside the file",
         "chunk SOND { u32 1; offset r; label r; u32 0; u32 100; u32 0; u32 0x7FFFFFFF; zeros 24 }",
         "Sound 0: its file name at offset 2147483647 lies outside the game file"},
        {"groups: count beyond the chunk", "chunk AGRP { u32 2; u32 0 }",
         "The AGRP chunk claims 2 audio groups beyond its end"},
        {"group record outside the file", "chunk AGRP { u32 1; u32 0xFFFFFFFC }",
         "Audio group 0: its record at offset 4294967292 lies outside the game file"},
        {"group path outside the file", "chunk AGRP { u32 1; offset r; label r; u32 0; u32 0x7FFFFFF0 }",
         "Audio group 0: its file's path at offset 2147483632 lies outside the game file"},
        {"data: count beyond the chunk", "chunk AUDO { u32 5; u32 0 }",
         "The AUDO chunk claims 5 audio data blocks beyond its end"},
        {"data block before the chunk", "chunk AUDO { u32 1; u32 8 }",
         "Audio data block 0 at offset 8 lies outside the AUDO chunk"},
        {"data block outside the file", "chunk AUDO { u32 2; u32 0; u32 0xFFFFFFFE }",
         "Audio data block 1 at offset 4294967294 lies outside the AUDO chunk"},
        {"data block longer than the chunk", "chunk AUDO { u32 1; offset b; label b; u32 5; hex 01020304 }",
         "Audio data block 0 at offset"},
        {"data block length that wraps", "chunk AUDO { u32 1; offset b; label b; u32 0xFFFFFFFF; hex 01 }",
         "Audio data block 0 at offset"},
        {"data block in the next chunk", "chunk AUDO { u32 1; offset b }\nchunk ZZZZ { label b; u32 1; u8 7 }",
         "Audio data block 0 at offset"},
    };
    for (const auto& c : cases) {
        const auto run = solvane::harness::RunDescription("header { version 17 }\n" + c.body, {});
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

// A load that fails after the audio chunks were read never starts the
// library, and the sounds the readers registered point into the file that
// load freed: they go with it, and the next game starts with its own sounds
// only (the stale ones were read when the library prepared its sounds).
TEST_F(AudioChunks, AFailedLoadLeavesNoSoundsForTheNextGame)
{
    const std::string failing = R"(
header { version 17 }
audio_groups { group "audiogroup_default" }
sounds { sound "old" { type wav; hex "52494646 00000000 57415645 01020304" } }
chunk PSEM { u32 1; u32 3; u32 0 0 }
)";
    const auto refused = solvane::harness::RunDescription(failing, {});
    ASSERT_NE(refused.exitStatus, 0) << refused.log;
    ASSERT_TRUE(refused.Contains("Error on load")) << refused.log;
    const std::string next = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
audio_groups { group "audiogroup_default" }
sounds { sound "new" { type wav; hex "52494646 00000000 57415645" } }
)";
    std::vector<std::string> names;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&names](int64_t frame) {
        if (frame != 1) return;
        for (int32_t i = 0; i < 3; ++i) {
            const char* text = nullptr;
            if (QXAL_AudioGetName(i, &text) == 0 && text) names.push_back(text);
        }
    };
    const auto run = solvane::harness::RunDescription(next, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(names, std::vector<std::string>{"new"});
}

}  // namespace
