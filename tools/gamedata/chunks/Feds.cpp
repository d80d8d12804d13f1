#include "gamedata/chunks/Feds.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

// Writes effect definitions behind a table of offsets, using one label per entry to join the table
// to the entries. The chunk's address in the prefix keeps the labels of different chunks apart.
void PutFeds(ChunkBuilder& chunk, std::uint32_t version, const std::vector<EffectDefinition>& effects)
{
  const std::string prefix = "$feds " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " ";
  chunk.put_u32(version);
  chunk.put_u32(static_cast<std::uint32_t>(effects.size()));
  for (std::size_t i = 0; i < effects.size(); ++i) chunk.put_offset(prefix + std::to_string(i));
  for (std::size_t i = 0; i < effects.size(); ++i) {
    chunk.mark(prefix + std::to_string(i));
    chunk.put_string(effects[i].name);
    chunk.put_string(effects[i].json);
  }
}

} // namespace solvane::gamedata
