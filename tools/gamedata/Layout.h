#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace solvane::gamedata {

// Where everything ended up once the file is laid out. Deferred words
// (Fixup) read absolute offsets from here.
class Layout {
public:
  // Absolute offset of a label; throws GameDataError when it was never marked.
  std::uint32_t offset_of(std::string_view label) const;
  // Absolute offset of the first character of a pooled string (its u32
  // length stands in the 4 bytes before it); throws when not pooled.
  std::uint32_t string_offset(std::string_view text) const;
  // Absolute offset of the string's record, the u32 length word.
  std::uint32_t string_record_offset(std::string_view text) const { return string_offset(text) - 4; }

private:
  friend class GameDataWriter;
  std::map<std::string, std::uint32_t, std::less<>> labels_;
  std::map<std::string, std::uint32_t, std::less<>> strings_;
};

} // namespace solvane::gamedata
