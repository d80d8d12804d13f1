/*
 * Writes a list of code indices as a count followed by the values, unchanged and in order.
 */
#include "gamedata/chunks/CodeList.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

void PutCodeList(ChunkBuilder& chunk, const std::vector<std::uint32_t>& codes) {
  chunk.put_u32(static_cast<std::uint32_t>(codes.size()));
  for (std::uint32_t code : codes) chunk.put_u32(code);
}

} // namespace solvane::gamedata
