#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

// Writes a game data file: "FORM", u32 length, then the chunks in the order
// they were added. Strings are pooled (one record per distinct text) in the
// STRG chunk; when strings are used and no STRG was placed, STRG is written
// first. Absolute offsets are settled by Finish.
class GameDataWriter {
public:
  GameDataWriter();
  ~GameDataWriter();
  GameDataWriter(const GameDataWriter&) = delete;
  GameDataWriter& operator=(const GameDataWriter&) = delete;

  // A chunk with a 4-character tag (throws GameDataError otherwise).
  ChunkBuilder& add_chunk(std::string_view tag);
  // Places the STRG chunk here (once). Its count, offset table and records
  // are generated; bytes put into the returned builder follow the records.
  ChunkBuilder& add_string_table();
  // Bytes placed between chunks without a chunk header: partial chunk
  // headers, junk after the last chunk.
  ChunkBuilder& add_raw();

  // Pools a string (if new) and returns its STRG index.
  std::uint32_t add_string(std::string_view text);
  std::size_t string_count() const { return strings_.size(); }

  // Broken-file hooks.
  void override_form_length(std::uint32_t length) { form_length_ = length; }
  void append_trailing(std::span<const std::uint8_t> bytes);
  void truncate_to(std::size_t size) { truncate_to_ = size; }

  // Lays out everything, applies the fixups and returns the file. Throws
  // GameDataError on an undefined label or a file beyond 4 GiB.
  std::vector<std::uint8_t> Finish();

private:
  friend class ChunkBuilder;
  struct LabelSite {
    const ChunkBuilder* chunk;
    std::size_t position;
    std::size_t aligns_before;
  };
  void define_label(std::string_view label, const ChunkBuilder& chunk, std::size_t position, std::size_t aligns_before);

  std::vector<std::unique_ptr<ChunkBuilder>> chunks_;
  ChunkBuilder* string_table_ = nullptr;
  std::vector<std::string> strings_;
  std::map<std::string, std::uint32_t, std::less<>> string_index_;
  std::map<std::string, LabelSite, std::less<>> labels_;
  std::optional<std::uint32_t> form_length_;
  std::optional<std::size_t> truncate_to_;
};

} // namespace solvane::gamedata
