#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata {

class GameDataWriter;
class Layout;

// Computes a u32 once the whole file is laid out, when absolute offsets are known.
using Fixup = std::function<std::uint32_t(const Layout&)>;

// The data of one chunk (or of a headerless raw block), built front to back.
// Everything is little-endian. Words that depend on the final layout
// (string fields, label offsets, alignment padding) are settled by
// GameDataWriter::Finish, so chunks may refer to each other in any order.
// Positions (size(), patch_u32) count the bytes put so far, before any
// alignment padding is inserted.
class ChunkBuilder {
public:
  enum class Kind { Chunk, StringTable, Raw };

  ChunkBuilder(GameDataWriter& owner, std::string tag, Kind kind);
  ChunkBuilder(const ChunkBuilder&) = delete;
  ChunkBuilder& operator=(const ChunkBuilder&) = delete;

  const std::string& tag() const { return tag_; }
  Kind kind() const { return kind_; }
  std::size_t size() const { return bytes_.size(); }

  void put_u8(std::uint8_t value);
  void put_u16(std::uint16_t value);
  void put_u32(std::uint32_t value);
  void put_s32(std::int32_t value) { put_u32(static_cast<std::uint32_t>(value)); }
  void put_u64(std::uint64_t value);
  void put_s64(std::int64_t value) { put_u64(static_cast<std::uint64_t>(value)); }
  void put_f32(float value);
  void put_f64(double value);
  void put_bytes(std::span<const std::uint8_t> bytes);
  void put_text(std::string_view text); // the raw characters, no length, no NUL
  void put_zeros(std::size_t count);
  void pad_to(std::size_t size);        // zeros up to size() == size (no-op when past it)

  // A string field: the absolute offset of the pooled text (0 for nullopt).
  void put_string(std::optional<std::string_view> text);
  // The string's index in the STRG table, written as u32 and returned.
  std::uint32_t put_string_index(std::string_view text);
  // The absolute offset of a label plus addend, fixed up at Finish.
  void put_offset(std::string_view label, std::int64_t addend = 0);
  // Any other word that depends on the final layout.
  void put_computed(Fixup fixup);

  // Places a label at the current position; labels are global to the file.
  void mark(std::string_view label);
  // Pads with zeros until the absolute file offset is a multiple of alignment.
  void align(std::uint32_t alignment);
  // Overwrites an already written word.
  void patch_u32(std::size_t position, std::uint32_t value);

  // Broken files: the length written in the chunk header instead of the real one.
  void override_declared_length(std::uint32_t length) { declared_length_ = length; }

private:
  friend class GameDataWriter;
  struct AlignPoint {
    std::size_t position;
    std::uint32_t alignment;
  };
  struct PendingWord {
    std::size_t position;
    std::size_t aligns_before;
    Fixup fixup;
  };

  GameDataWriter& owner_;
  std::string tag_;
  Kind kind_;
  std::vector<std::uint8_t> bytes_;
  std::vector<AlignPoint> aligns_;
  std::vector<PendingWord> pending_;
  std::optional<std::uint32_t> declared_length_;
};

} // namespace solvane::gamedata
