// The sound functions as a packed game calls them: one call or more of each
// family with what it answers, and the refusals (an unknown sound, a voice
// or emitter that is gone, a bus effect slot above 7, a play with too few
// arguments, an argument that is not a struct), written as a transcript.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/GameScript.h"
#include "audio/qxal/AudioMain.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"

namespace {

using testsupport::Script;

// A 16-bit mono WAV of a 440 Hz tone, samples written here.
std::string WriteToneWav(const std::filesystem::path& path, int frames, int rate)
{
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&out](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    const uint32_t bytes = uint32_t(frames) * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (int i = 0; i < frames; ++i) u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / rate))));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return path.string();
}

class SoundFunctions : public ::testing::Test {
protected:
    void SetUp() override { QXAL_Quit(); }
    void TearDown() override { QXAL_Quit(); }
};

TEST_F(SoundFunctions, EveryFamilyAnswersAndRefusesAsAPlayerSees)
{
    solvane::harness::TempFolder folder("solvane-sound-functions");
    const std::string wav = WriteToneWav(folder.path / "tone.wav", 48000, 48000);
    Script s;
    auto show = [&s](const std::string& label) { s.Text(label).Call("show_debug_message", 1).Drop(); };
    // Engine and levels.
    show("engine");
    s.Call("audio_system", 0).Show();
    s.Call("audio_system_is_available", 0).Show();
    s.Call("audio_system_is_initialised", 0).Show();
    s.Num(1).Call("lin_to_db", 1).Show();
    s.Num(-20).Call("db_to_lin", 1).Show();
    // A voice count no mixer plays is held to one it can (every voice is a
    // device source made at once); the sounds below still play.
    s.Num(2147483647).Call("audio_channel_num", 1).Drop();
    // Sound queries.
    show("sounds");
    s.Num(0).Call("audio_exists", 1).Show();
    s.Num(7).Call("audio_exists", 1).Show();
    s.Num(0).Call("audio_get_name", 1).Show();
    s.Num(0).Call("audio_get_type", 1).Show();
    s.Num(0).Call("audio_sound_length", 1).Show();
    s.Num(0).Call("audio_sound_get_audio_group", 1).Show();
    // Playing and the voice's properties: gain 0.5, offset 0 and pitch 1.5
    // given, loop on; voice handles lie above 400000 (the count goes on
    // from run to run).
    show("voice");
    s.Num(1.5).Num(0).Num(0.5).Long(1).Num(10).Num(0).Call("audio_play_sound", 6).Store("v");
    s.Var("v").Num(400000).Op("cmp.gt.v.v").Op("conv.b.v").Show();
    s.Var("v").Call("audio_is_playing", 1).Show();
    s.Var("v").Call("audio_sound_get_gain", 1).Show();
    s.Num(1.5).Var("v").Call("audio_sound_pitch", 2).Drop();
    s.Var("v").Call("audio_sound_get_pitch", 1).Show();
    s.Var("v").Call("audio_sound_get_loop", 1).Show();
    s.Var("v").Call("audio_pause_sound", 1).Drop();
    s.Var("v").Call("audio_is_paused", 1).Show();
    s.Var("v").Call("audio_resume_sound", 1).Drop();
    s.Var("v").Call("audio_is_paused", 1).Show();
    s.Var("v").Call("audio_sound_get_audio_group", 1).Show();
    s.Var("v").Call("audio_stop_sound", 1).Drop();
    // Emitters.
    show("emitter");
    s.Call("audio_emitter_create", 0).Store("e");
    s.Num(0).Num(20).Num(10).Var("e").Call("audio_emitter_position", 4).Drop();
    s.Var("e").Call("audio_emitter_get_x", 1).Show();
    s.Var("e").Call("audio_emitter_get_y", 1).Show();
    s.Num(2).Var("e").Call("audio_emitter_set_listener_mask", 2).Drop();
    s.Var("e").Call("audio_emitter_get_listener_mask", 1).Show();
    s.Num(0).Long(0).Num(0).Var("e").Call("audio_play_sound_on", 4).Store("w");
    s.Var("w").Call("audio_sound_get_listener_mask", 1).Show();
    s.Var("e").Call("audio_emitter_free", 1).Drop();
    s.Var("e").Call("audio_emitter_exists", 1).Show();
    // Groups, sync groups, the listener.
    show("groups");
    s.Num(0).Call("audio_group_name", 1).Show();
    s.Num(0).Call("audio_group_is_loaded", 1).Show();
    s.Num(0).Call("audio_group_load", 1).Show();
    s.Num(0).Call("audio_create_sync_group", 1).Store("g");
    s.Num(0).Var("g").Call("audio_play_in_sync_group", 2).Show();
    s.Var("g").Call("audio_sync_group_is_playing", 1).Show();
    s.Var("g").Call("audio_destroy_sync_group", 1).Drop();
    s.Num(0.25).Call("audio_master_gain", 1).Drop();
    s.Num(0).Call("audio_get_master_gain", 1).Show();
    s.Call("audio_get_listener_count", 0).Show();
    // Retired music.
    show("music");
    s.Call("audio_music_is_playing", 0).Show();
    // Refusals, as warnings.
    show("refusals");
    s.Long(0).Call("audio_throw_on_error", 1).Drop();
    s.Num(7).Call("audio_sound_get_gain", 1).Show();
    s.Var("v").Call("audio_sound_get_asset", 1).Show();
    s.Var("e").Call("audio_emitter_get_gain", 1).Show();
    s.Num(7).Call("audio_sound_length", 1).Show();
    s.Call("audio_stop_all", 0).Drop();
    s.Text("done").Show();

    const std::string game = "audio_groups { group \"audiogroup_default\" }\nsounds { sound \"snd_tone\" { type wav; data \"" +
                             wav + "\"; duration 1 } }\n" + testsupport::InitGame(s);
    solvane::harness::RunOptions options;
    options.frames = 3;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The transcript, from the first label to "done", logged with the test.
    std::vector<std::string> transcript;
    bool inside = false;
    for (const std::string& line : run.lines) {
        inside = inside || line == "engine";
        if (!inside) continue;
        transcript.push_back(line);
        std::printf("| %s\n", line.c_str());
        if (line == "done") break;
    }
    const std::string asset = "Warning! - init(-1) : Error: Index did not map to an existing audio asset\n";
    const std::vector<std::string> expected = {
        // audio_system, available, initialised, lin_to_db(1), db_to_lin(-20),
        // the library's note of the voice count it was held to
        "engine", "1", "1", "1", "0", "0.10", "Setting audio channel count to 4096",
        // exists 0 and 7, name, in memory, the record's duration, group 0
        "sounds", "1", "0", "snd_tone", "0", "1", "0",
        // a voice handle, playing, the gain, pitch and loop given, paused,
        // resumed, the voice's group
        "voice", "1", "1", "0.50", "1.50", "1", "1", "0", "0",
        // x, y, the emitter's mask, a voice on it takes that mask, freed
        "emitter", "10", "20", "2", "2", "0",
        // group 0's name, always loaded, never loaded by game code; a sync
        // group's first track; not playing; the master gain; one listener
        "groups", "audiogroup_default", "1", "0", "0", "0", "0.25", "1",
        "music", "audio_music_is_playing :: deprecated function", "0",
        // With throw-on-error off, each refusal is a warning (the library's
        // message keeps its newline) and the
        // function's failure value: an unknown sound, a voice that is gone
        // (its asset is undefined), an emitter that is freed.
        "refusals", asset, "0",
        "Warning! - init(-1) : Error: Index did not map to an existing sound instance\n", "undefined",
        "Warning! - init(-1) : Error: Index did not map to an existing audio emitter\n", "0", asset, "-1",
        "done"};
    ASSERT_EQ(transcript.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(transcript[i], expected[i]) << "line " << i;
}

// A streamed sound plays only when its file is in the bundle: the one that
// is there plays, the one that is not answers -1 with its message (a warning
// here, throw-on-error being off), and the game goes on.
TEST_F(SoundFunctions, AStreamedSoundWhoseFileIsMissingIsRefusedByName)
{
    solvane::harness::TempFolder folder("solvane-sound-streams");
    const std::string wav = WriteToneWav(folder.path / "tone.wav", 24000, 48000);
    const std::string ogg = (folder.path / "tone.ogg").string();
    ASSERT_EQ(std::system(("oggenc -Q -o '" + ogg + "' '" + wav + "'").c_str()), 0) << "oggenc (vorbis-tools) is needed";
    Script s;
    s.Num(0).Call("audio_throw_on_error", 1).Drop();
    s.Num(0).Num(0).Num(0).Call("audio_play_sound", 3).Store("here");
    s.Var("here").Call("audio_is_playing", 1).Show();
    s.Num(0).Num(0).Num(1).Call("audio_play_sound", 3).Show();
    s.Text("goes on").Show();
    const std::string game = "audio_groups { group \"audiogroup_default\" }\nsounds {\n"
                             "  sound \"here\" { type stream; file \"Music/here.ogg\"; data \"" + ogg + "\" }\n"
                             "  sound \"gone\" { type stream; file \"Music/gone.ogg\" }\n}\n" + testsupport::InitGame(s);
    solvane::harness::RunOptions options;
    options.frames = 3;
    const auto packed = solvane::gamedata::PackDescription(game);
    ASSERT_TRUE(packed.ok()) << packed.error;
    for (const auto& [name, bytes] : packed.files)
        options.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
    const auto run = solvane::harness::RunGameBytes(packed.bytes, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> seen;
    for (const std::string& line : run.lines)
        if (line == "1" || line == "-1" || line == "goes on" || line.find("streamed sound") != std::string::npos)
            seen.push_back(line);
    ASSERT_EQ(seen.size(), 4u) << run.log;
    EXPECT_EQ(seen[0], "1");
    EXPECT_NE(seen[1].find("Failed to find streamed sound with path '"), std::string::npos) << seen[1];
    EXPECT_NE(seen[1].find("/gone.ogg'"), std::string::npos) << seen[1];
    EXPECT_EQ(seen[2], "-1");
    EXPECT_EQ(seen[3], "goes on");
}

// audio_group_get_assets answers its sounds' indices as 32-bit integers,
// in table order; audio_bus_main is a struct while audio runs, and with
// -noaudio a value typeof, is_struct and is_undefined agree on.
TEST_F(SoundFunctions, GroupAssetsAndTheMainBusAsValues)
{
    solvane::harness::TempFolder folder("solvane-sound-values");
    const std::string wav = WriteToneWav(folder.path / "tone.wav", 480, 48000);
    auto game = [&wav](int elements) {
        Script s;
        s.Text("begin").Show();
        s.Num(0).Call("audio_group_get_assets", 1).Store("a");
        s.Var("a").Call("array_length", 1).Show();
        for (int i = 0; i < elements; ++i) {
            s.Num(i).Var("a").Call("array_get", 2).Call("typeof", 1).Show();
            s.Num(i).Var("a").Call("array_get", 2).Show();
        }
        s.Num(1).Call("audio_group_get_assets", 1).Call("array_length", 1).Show();
        s.Op("pushbuiltin audio_bus_main").Call("typeof", 1).Show();
        s.Op("pushbuiltin audio_bus_main").Call("is_struct", 1).Show();
        s.Op("pushbuiltin audio_bus_main").Call("is_undefined", 1).Show();
        s.Text("done").Show();
        return "audio_groups { group \"audiogroup_default\"\n group \"sfx\" }\nsounds {\n"
               "  sound \"snd_a\" { type wav; data \"" + wav + "\" }\n"
               "  sound \"snd_b\" { type wav; data \"" + wav + "\"; group 1 }\n"
               "  sound \"snd_c\" { type wav; data \"" + wav + "\" }\n}\n" + testsupport::InitGame(s);
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        int elements;
        std::vector<std::string> expected;
    } cases[] = {
        // Group 0 holds sounds 0 and 2, group 1 only sound 1; the main bus
        // is a struct.
        {"audio on", {"-headless"}, 2, {"2", "int32", "0", "int32", "2", "1", "struct", "1", "0"}},
        // No library: no sounds of any group, and no bus.
        {"-noaudio", {"-headless", "-noaudio"}, 0, {"0", "0", "undefined", "0", "1"}},
    };
    for (const auto& c : cases) {
        solvane::harness::RunOptions options;
        options.frames = 2;
        options.runnerArgs = c.args;
        const auto run = solvane::harness::RunDescription(game(c.elements), options);
        ASSERT_EQ(run.exitStatus, 0) << c.name << run.log;
        const int begin = run.LineOf("begin"), done = run.LineOf("done");
        ASSERT_TRUE(begin >= 0 && done > begin) << c.name << run.log;
        const std::vector<std::string> lines(run.lines.begin() + begin + 1, run.lines.begin() + done);
        EXPECT_EQ(lines, c.expected) << c.name << "\n" << run.log;
    }
}

}  // namespace
