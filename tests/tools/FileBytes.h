// Reading helpers for checking written game data files in tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::out_of_range("u32 past the end");
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline std::uint64_t U64At(const Bytes& bytes, std::size_t at) {
  return U32At(bytes, at) | static_cast<std::uint64_t>(U32At(bytes, at + 4)) << 32;
}

inline double F64At(const Bytes& bytes, std::size_t at) {
  std::uint64_t bits = U64At(bytes, at);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The text a string field points at, checked the way a reader sees it: the
// length word before the text matches and a NUL follows it.
inline std::string StringAt(const Bytes& bytes, std::uint32_t offset) {
  if (offset < 4 || offset > bytes.size()) throw std::out_of_range("string offset outside the file");
  std::uint32_t length = U32At(bytes, offset - 4);
  if (offset + length >= bytes.size() || bytes[offset + length] != 0) throw std::runtime_error("string not NUL-terminated");
  return std::string(bytes.begin() + offset, bytes.begin() + offset + length);
}

struct ChunkSpan {
  std::size_t data;   // absolute offset of the chunk data
  std::uint32_t length;
};

// The first chunk with the tag, walking the chunks as the runner does.
inline std::optional<ChunkSpan> FindChunk(const Bytes& bytes, std::string_view tag) {
  std::size_t at = 8;
  while (at + 8 <= bytes.size()) {
    std::uint32_t length = U32At(bytes, at + 4);
    if (std::string_view(reinterpret_cast<const char*>(&bytes[at]), 4) == tag) return ChunkSpan{at + 8, length};
    at += 8 + static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

// Little-endian byte lists for expected files.
inline void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
inline void AppendU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace solvane::gamedata::testing
