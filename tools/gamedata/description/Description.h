#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane::gamedata {

// The packed file, or an error of the form "name:line: message".
struct PackResult {
  std::vector<std::uint8_t> bytes;
  // Files that go beside the game data file (audio group files, streamed
  // sounds): name relative to it, bytes.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  std::string error;
  // Likely mistakes that did not stop the packing, each "name:line: warning: message".
  std::vector<std::string> warnings;
  bool ok() const { return error.empty(); }
};

// Packs a description text; source_name prefixes error messages, and file
// names in the description are relative to its folder.
PackResult PackDescription(std::string_view text, std::string_view source_name = "<description>");
// Reads and packs a description file.
PackResult PackDescriptionFile(const std::string& path);

} // namespace solvane::gamedata
