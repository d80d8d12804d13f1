#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A text field of a shader record: a pooled string, none (0), or, for
// broken files, an offset written as given.
struct ShaderText {
  std::optional<std::string> text;
  std::optional<std::uint32_t> raw;
};

struct ShaderRecord {
  ShaderText name;
  std::uint32_t type = 0;                      // bit 31 is set when extension is given
  std::array<ShaderText, 8> sources;           // vertex, fragment, six more
  std::vector<ShaderText> attributes;
  std::optional<std::int32_t> extension;       // the extension's version word
  std::array<std::optional<std::vector<std::uint8_t>>, 4> blocks;  // written when the version is at least 1
  // Broken files.
  std::optional<std::uint32_t> attribute_count;  // written instead of the real count
  std::optional<std::uint32_t> at;               // written as the entry offset instead of the record's
};

struct ShadersChunk {
  std::vector<std::optional<ShaderRecord>> slots;  // nullopt: an empty slot (offset 0)
  std::optional<std::uint32_t> count;              // broken files: written instead of the slot count
};

// SHDR: u32 count, the absolute offset of each slot's record, then the
// records: name, type, eight sources, attribute count and names, and with
// the extension its version and four (offset, length) data blocks, whose
// bytes follow the record.
void PutShdr(ChunkBuilder& chunk, const ShadersChunk& shaders);

} // namespace solvane::gamedata
