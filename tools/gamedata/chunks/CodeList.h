#pragma once

#include <cstdint>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A list of code entries the runner runs as a group: GLOB (global
// initialisation, once before the first room) and QBEN (game end). u32
// count, then the u32 code indices in the order they run.
void PutCodeList(ChunkBuilder& chunk, const std::vector<std::uint32_t>& codes);

} // namespace solvane::gamedata
