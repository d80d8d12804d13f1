#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata {

// The packed file, or an error of the form "name:line: message".
struct PackResult {
  std::vector<std::uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Packs a description text; source_name prefixes error messages.
PackResult PackDescription(std::string_view text, std::string_view source_name = "<description>");
// Reads and packs a description file.
PackResult PackDescriptionFile(const std::string& path);

} // namespace solvane::gamedata
