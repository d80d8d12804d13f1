// The sound functions' registrar: all 117 names in their fixed order (game
// code may name a built-in by its index) with their registered argument
// counts, against the table below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

// Runs the sound registrar on an emptied function table and compares what it left there, row by
// row, with a list written out here. Each row pairs a name with its argument count, and the row's
// position in the list is the index under which the table must hold it. The test copies the table
// before clearing it again, so the comparison works on its own data and the global table is left
// as the test found it necessary to start: cleared.
struct SoundRegistration {
    // Holds its own copy of the text, so it stays readable after the table it was read from has
    // been cleared.
    std::string name;
    // Signed because -1 is a registered value: audio_play_sound has it, although the voice
    // stealing test calls that function with 3 arguments.
    int argc;
    bool operator==(const SoundRegistration&) const = default;
};

// The order is part of the expectation. A name inserted ahead of audio_play_sound, which is at
// index 34, would move it to 35 and make that row and those after it differ.
const std::vector<SoundRegistration> kSoundFunctions = {
    {"audio_listener_position", 3},
    {"audio_listener_velocity", 3},
    {"audio_listener_orientation", 6},
    {"audio_listener_set_position", 4},
    {"audio_listener_set_velocity", 4},
    {"audio_listener_set_orientation", 7},
    {"audio_listener_get_data", 1},
    {"audio_master_gain", 1},
    {"audio_set_master_gain", 2},
    {"audio_get_master_gain", 1},
    {"audio_get_listener_mask", 0},
    {"audio_set_listener_mask", 1},
    {"audio_get_listener_info", 0},
    {"audio_get_listener_count", 0},
    {"audio_emitter_create", 0},
    {"audio_emitter_free", 1},
    {"audio_emitter_exists", 1},
    {"audio_emitter_get_x", 1},
    {"audio_emitter_get_y", 1},
    {"audio_emitter_get_z", 1},
    {"audio_emitter_position", 4},
    {"audio_emitter_get_vx", 1},
    {"audio_emitter_get_vy", 1},
    {"audio_emitter_get_vz", 1},
    {"audio_emitter_velocity", 4},
    {"audio_emitter_falloff", 4},
    {"audio_emitter_get_gain", 1},
    {"audio_emitter_gain", 2},
    {"audio_emitter_get_pitch", 1},
    {"audio_emitter_pitch", 2},
    {"audio_emitter_get_listener_mask", 1},
    {"audio_emitter_set_listener_mask", 2},
    {"audio_emitter_get_bus", 1},
    {"audio_emitter_bus", 2},
    {"audio_play_sound", -1},
    {"audio_play_sound_on", -1},
    {"audio_play_sound_at", -1},
    {"audio_play_sound_ext", 1},
    {"audio_stop_sound", 1},
    {"audio_pause_sound", 1},
    {"audio_resume_sound", 1},
    {"audio_stop_all", 0},
    {"audio_pause_all", 0},
    {"audio_resume_all", 0},
    {"audio_is_playing", 1},
    {"audio_is_paused", 1},
    {"audio_exists", 1},
    {"audio_sound_is_playable", 1},
    {"audio_get_type", 1},
    {"audio_get_name", 1},
    {"audio_sound_length", 1},
    {"audio_sound_get_asset", 1},
    {"audio_sound_get_audio_group", 1},
    {"audio_sound_gain", 2},
    {"audio_sound_get_gain", 1},
    {"audio_sound_pitch", 2},
    {"audio_sound_get_pitch", 1},
    {"audio_sound_set_track_position", 2},
    {"audio_sound_get_track_position", 1},
    {"audio_sound_loop", 2},
    {"audio_sound_get_loop", 1},
    {"audio_sound_loop_start", 2},
    {"audio_sound_get_loop_start", 1},
    {"audio_sound_loop_end", 2},
    {"audio_sound_get_loop_end", 1},
    {"audio_sound_get_listener_mask", 1},
    {"audio_sound_set_listener_mask", 2},
    {"audio_system", 0},
    {"audio_system_is_available", 0},
    {"audio_system_is_initialised", 0},
    {"audio_channel_num", 1},
    {"audio_falloff_set_model", 1},
    {"audio_debug", 1},
    {"audio_throw_on_error", 1},
    {"lin_to_db", 1},
    {"db_to_lin", 1},
    {"audio_group_load", 1},
    {"audio_group_unload", 1},
    {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1},
    {"audio_group_name", 1},
    {"audio_group_stop_all", 1},
    {"audio_group_set_gain", 2},
    {"audio_group_get_gain", 1},
    {"audio_group_get_assets", 1},
    {"audio_create_buffer_sound", 6},
    {"audio_free_buffer_sound", 1},
    {"audio_create_play_queue", 3},
    {"audio_free_play_queue", 0},
    {"audio_queue_sound", 4},
    {"audio_start_recording", 1},
    {"audio_stop_recording", 1},
    {"audio_get_recorder_count", 0},
    {"audio_get_recorder_info", 1},
    {"audio_create_sync_group", 1},
    {"audio_destroy_sync_group", 1},
    {"audio_play_in_sync_group", 4},
    {"audio_start_sync_group", 1},
    {"audio_stop_sync_group", 1},
    {"audio_pause_sync_group", 1},
    {"audio_resume_sync_group", 1},
    {"audio_sync_group_get_track_pos", 1},
    {"audio_sync_group_debug", 1},
    {"audio_sync_group_is_playing", 1},
    {"audio_sync_group_is_paused", 1},
    {"audio_create_stream", 1},
    {"audio_destroy_stream", 1},
    {"audio_bus_create", 0},
    {"audio_effect_create", -1},
    {"audio_bus_get_emitters", 1},
    {"audio_bus_clear_emitters", 1},
    {"audio_play_music", 2},
    {"audio_stop_music", 0},
    {"audio_pause_music", 0},
    {"audio_resume_music", 0},
    {"audio_music_is_playing", 0},
    {"audio_music_gain", 2},
};

TEST(SoundRegistrar, EveryNameInItsPlaceWithItsCount)
{
    // The comparison starts at index 0 and expects no other rows, so anything registered earlier
    // in this process has to be gone first.
    FINALIZE_Code_Function();
    InitSoundFunctions();
    std::vector<SoundRegistration> registered;
    for (int i = 0; i < g_FunctionCount; ++i)
        registered.push_back({g_pFunctions[i].f_name, g_pFunctions[i].f_argnumb});
    // Cleared before the assertions: a failing ASSERT returns at once and would otherwise leave
    // the sound functions behind for the next test.
    FINALIZE_Code_Function();
    // Checks the list itself. Without it, a row removed from both the registrar and the list would
    // go unnoticed, since the two would still agree.
    ASSERT_EQ(kSoundFunctions.size(), 117u);
    // Has to stop the test on a mismatch, because the loop below indexes the list by the number of
    // registered rows.
    ASSERT_EQ(registered.size(), kSoundFunctions.size());
    // Goes on after a difference, so two swapped names show up as two failures, each with its
    // index.
    for (size_t i = 0; i < registered.size(); ++i) EXPECT_EQ(registered[i], kSoundFunctions[i]) << "at " << i;
}

}  // namespace
