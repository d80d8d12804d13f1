#pragma once

#include <stdexcept>

namespace solvane::gamedata {

// Misuse of the writer (bad tag, duplicate or missing label, file too large).
class GameDataError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace solvane::gamedata
