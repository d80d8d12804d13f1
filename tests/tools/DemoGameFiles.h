// The demo game as run.sh packs it: its description copied into a fresh
// folder beside the sound files its script makes there (sox and oggenc).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"

namespace demotest {

inline bool SoundToolsPresent()
{
    return std::system("command -v sox >/dev/null 2>&1 && command -v oggenc >/dev/null 2>&1") == 0;
}

// Empty result with an error when the folder cannot be filled.
inline solvane::gamedata::PackResult PackDemo(const solvane::harness::TempFolder& folder)
{
    namespace fs = std::filesystem;
    const std::string source = std::string(SOLVANE_SOURCE_DIR) + "/games/demo/";
    fs::copy_file(source + "demo.game", folder.path / "demo.game", fs::copy_options::overwrite_existing);
    const std::string make = "'" + source + "make-sounds.sh' '" + folder.path.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        solvane::gamedata::PackResult failed;
        failed.error = "make-sounds.sh failed";
        return failed;
    }
    return solvane::gamedata::PackDescriptionFile((folder.path / "demo.game").string());
}

} // namespace demotest
