/*
 * Writes the game's options as a fixed block followed by name and value string pairs, and offers a
 * table that maps option names to bit numbers of the flags word.
 */
#include "gamedata/chunks/Optn.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// Bit numbers, not masks: some lie above 31, so a mask has to be built by shifting a 64-bit value.
constexpr OptionFlag kFlags[] = {
    {"fullscreen", 0},
    {"interpolate_pixels", 1},
    {"no_border", 3},
    {"show_cursor", 4},
    {"sizeable", 5},
    {"screen_key", 9},
    {"freeze_on_focus_loss", 15},
    {"write_errors", 20},
    {"abort_on_errors", 21},
    {"variable_errors", 22},
    {"collision_compatibility", 27},
    {"sandbox_disabled", 28},
    {"copy_on_write", 29},
    {"loose_json", 30},
    {"loose_number_strings", 31},
    {"loose_method_other", 32},
    {"quiet_audio_errors", 33},
    {"allow_instance_change", 34},
    {"legacy_primitives", 35},
    {"raw_mouse", 36},
};

} // namespace

std::span<const OptionFlag> OptionFlags() { return kFlags; }

void PutOptn(ChunkBuilder& chunk, const OptionsChunk& options) {
  chunk.put_s32(options.marker);
  chunk.put_u32(options.version);
  chunk.put_u64(options.flags);
  chunk.put_u32(0);
  chunk.put_u32(options.window_colour);
  // The fields so far take 4 + 4 + 8 + 4 + 4 = 24 bytes, and 36 more put the count at 60.
  chunk.put_zeros(36);
  chunk.put_u32(options.constant_count.value_or(static_cast<std::uint32_t>(options.constants.size())));
  for (const auto& [name, value] : options.constants) {
    chunk.put_string(name);
    chunk.put_string(value);
  }
}

} // namespace solvane::gamedata
