#pragma once

#include <string>

namespace solvane::gamedata::assembly {

// Appends the parts (GCC 12 warns wrongly about "text" + std::string at -O2).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

} // namespace solvane::gamedata::assembly
