// The demo game as run.sh packs it: its description copied into a folder
// beside the sound files games/demo/make-sounds.sh makes there (sox and
// oggenc), then packed. Every test or seed maker that packs the demo goes
// through here, so none depends on generated files in the source tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "gamedata/description/Description.h"

namespace demogame {

// Packs the demo in folder (made if missing). The streamed sound is in the
// result's files, to go beside the game.
inline solvane::gamedata::PackResult PackDemoIn(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(SOLVANE_SOURCE_DIR) / "games" / "demo";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy_file(source / "demo.game", folder / "demo.game", fs::copy_options::overwrite_existing, ec);
    const std::string make = "'" + (source / "make-sounds.sh").string() + "' '" + folder.string() + "' >/dev/null 2>&1";
    if (ec || std::system(make.c_str()) != 0) {
        solvane::gamedata::PackResult failed;
        failed.error = "the demo's sound files could not be made in " + folder.string();
        return failed;
    }
    return solvane::gamedata::PackDescriptionFile((folder / "demo.game").string());
}

// The same in a folder of its own under the system's temporary folder,
// removed afterwards.
inline solvane::gamedata::PackResult PackDemo()
{
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path folder = fs::temp_directory_path() / ("solvane-demo-" + std::to_string(random()));
    solvane::gamedata::PackResult result = PackDemoIn(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

} // namespace demogame
