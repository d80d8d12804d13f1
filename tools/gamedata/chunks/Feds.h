#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One layer effect definition: its name and its JSON text.
struct EffectDefinition {
  std::string name;
  std::string json;
};

// The FEDS chunk: version, count, the entries' absolute offsets; each entry
// the offsets of the name and of the JSON text (both zero-terminated).
void PutFeds(ChunkBuilder& chunk, std::uint32_t version, const std::vector<EffectDefinition>& effects);

} // namespace solvane::gamedata
