// Audio groups as a game loads and unloads them: audio_group_load reads the
// group's file and answers at once, the group finishes loading on the
// library's loader thread and the game hears of it through one asynchronous
// event 72 {"type": "audiogroup_load", "group_id"}; its sound then plays;
// unloading gives no event. A damaged group file is refused with its format
// error: the load answers false, the group stays unloaded, no event comes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/qxal/AudioMain.h"
#include "core/Console.h"
#include "gamedata/chunks/Sond.h"
#include "harness/GameHarness.h"
#include "runner/LifeGame.h"
#include "support/WavImage.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayValue;

// A short 16-bit mono WAV image of a tone.
std::vector<uint8_t> GroupToneWav()
{
    std::vector<int16_t> samples(4800);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(5000 * std::sin(2 * M_PI * 440.0 * double(i) / 48000));
    return testsupport::PcmWav(samples, 48000);
}

std::string GroupGame(const std::string& wavPath)
{
    const std::string load = Entry("load", SayValue("load", "pushi 1; conv.i.v; call audio_group_load, 1") +
                                               SayValue("loaded", "pushi 1; conv.i.v; call audio_group_is_loaded, 1"));
    // Group 1's event only: the library may also report group 0, which is
    // loaded with the game.
    const std::string heard = Entry(
        "heard",
        "push.s \"group_id\"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2; pushi 1; cmp.eq.i.v\n"
        "bf other\n" +
            SayValue("type", "push.s \"type\"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2") +
            SayValue("group", "push.s \"group_id\"; conv.s.v; push.v self.async_load; call ds_map_find_value, 2") +
            SayValue("loaded", "pushi 1; conv.i.v; call audio_group_is_loaded, 1") +
            SayValue("plays", "pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; "
                              "call audio_play_sound, 3; push.d 400000; conv.d.v; cmp.gt.v.v; conv.b.v") +
            SayValue("unload", "pushi 1; conv.i.v; call audio_group_unload, 1") + "other:\n");
    return "header { version 17; room_order 0 }\n"
           "audio_groups { group \"audiogroup_default\"; group \"sfx\" { file \"sfx.dat\" } }\n"
           "sounds { sound \"snd_sfx\" { type wav; group 1; data \"" +
           wavPath + "\" } }\ncode {\n" + load + heard +
           "}\nobjects { object \"loader\" { event create 0 \"load\"; event other 72 \"heard\" } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

solvane::harness::RunResult RunGroupGame(const std::string& game, const std::vector<uint8_t>* groupFile)
{
    solvane::harness::RunOptions options;
    options.frames = 40;
    options.paced = true;
    options.beforeTick = [](int64_t frame, HeadlessHost&) { DebugConsoleOutput("> frame %d\n", int(frame + 1)); };
    if (groupFile)
        options.bundleFiles.emplace_back("games/sfx.dat", std::string(groupFile->begin(), groupFile->end()));
    return solvane::harness::RunDescription(game, options);
}

// The transcript without the frame marks.
Lines WithoutFrames(const Lines& lines)
{
    Lines out;
    for (const std::string& l : lines)
        if (l.rfind("frame ", 0) != 0) out.push_back(l);
    return out;
}

class AudioGroupGame : public ::testing::Test {
protected:
    void SetUp() override { QXAL_Quit(); }
    void TearDown() override { QXAL_Quit(); }
    solvane::harness::TempFolder folder{"solvane-group-game"};
    std::string WavPath()
    {
        const std::vector<uint8_t> wav = GroupToneWav();
        const auto path = folder.path / "sfx.wav";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        return path.string();
    }
};

TEST_F(AudioGroupGame, AGroupLoadsOnItsThreadAndOneEventSaysSo)
{
    const auto run = RunGroupGame(GroupGame(WavPath()), nullptr);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines transcript = WithoutFrames(lifetest::Transcript(run));
    EXPECT_EQ(transcript, (Lines{"100001 load1", "100001 loaded0", "100001 typeaudiogroup_load", "100001 group1",
                                 "100001 loaded1", "100001 plays1", "100001 unload1"}))
        << run.log;
    EXPECT_FALSE(run.Contains("Format error loading"));
}

TEST_F(AudioGroupGame, ADamagedGroupFileIsRefusedWithItsMessage)
{
    // The packer's own file with its tag damaged.
    const auto packed = solvane::gamedata::AudioGroupFileBytes({GroupToneWav()});
    std::vector<uint8_t> damaged = packed;
    damaged[8] = 'X';
    const auto run = RunGroupGame(GroupGame(WavPath()), &damaged);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(WithoutFrames(lifetest::Transcript(run, {"Format error loading"})),
              (Lines{"Format error loading sfx.dat, id=4f445558, size=" + [&] {
                   char size[16];
                   uint32_t v;
                   memcpy(&v, &damaged[12], 4);
                   snprintf(size, sizeof size, "%08x", v);
                   return std::string(size);
               }(),
                     "100001 load0", "100001 loaded0"}))
        << run.log;
}

}  // namespace
