#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// The game's options. A negative marker means the current format, whose
// version the runner requires to be 2; a marker of 0 or more is an older
// format the runner skips.
struct OptionsChunk {
  std::int32_t marker = -1;
  std::uint32_t version = 2;
  std::uint64_t flags = 0;
  std::uint32_t window_colour = 0xFFFFFF; // R, G, B from the low byte up
  // Named settings such as "@@DrawColour" and "@@VersionMajor", as texts.
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> constants;
  std::optional<std::uint32_t> constant_count; // broken files: written instead of the real count
};

// Bits of OptionsChunk::flags by name. The "loose" and "quiet" bits switch a
// strict default off.
struct OptionFlag {
  std::string_view name;
  int bit;
};
std::span<const OptionFlag> OptionFlags();

// OPTN: s32 marker, u32 version, u64 flags, 4 unused bytes, the window
// colour at 20, zeros up to 60, then the constant count and the pairs of
// string fields (name, value) from 64.
void PutOptn(ChunkBuilder& chunk, const OptionsChunk& options);

} // namespace solvane::gamedata
