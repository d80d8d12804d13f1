// Seed inputs for the fuzz targets that the project's own writers make: game
// files packed from the demo and the damaged-file descriptions, images from
// the image encoders, a saved game and container texts written by the
// runtime itself, and small hand-made texts. scripts/fuzz.sh adds the test
// fixtures and files made with Python's standard modules.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace solvane::fuzz {

// (file name, bytes) for the target; empty for an unknown target.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds(const std::string& target);

}  // namespace solvane::fuzz
