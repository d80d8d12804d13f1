#include "gamedata/chunks/Scpt.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// Labels private to one chunk: its address keeps two chunks apart, the
// space keeps them apart from description labels.
std::string RecordLabel(const ChunkBuilder& chunk, std::size_t i) {
  return "$scpt " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i);
}

} // namespace

void PutScpt(ChunkBuilder& chunk, const std::vector<std::optional<ScriptRecord>>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i])
      chunk.put_offset(RecordLabel(chunk, i));
    else
      chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const ScriptRecord& record = *slots[i];
    chunk.mark(RecordLabel(chunk, i));
    chunk.put_string(record.name);
    if (record.source)
      chunk.put_string(std::string_view(*record.source));
    else
      chunk.put_u32(record.code);
  }
}

} // namespace solvane::gamedata
