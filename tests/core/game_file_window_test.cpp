// The window size read from a game data file before it is loaded: the size
// its header asks for, or nothing for a file that gives none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GameFileWindow.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"

namespace {

namespace fs = std::filesystem;
using solvane::gamedata::Gen8Header;

// Builds a game file in memory from the header and a string table, in the order asked for, so the
// header can be tried both first and behind another chunk.
std::vector<uint8_t> GameWith(const Gen8Header& header, bool stringsFirst)
{
    solvane::gamedata::GameDataWriter w;
    if (stringsFirst) w.add_string_table();
    solvane::gamedata::WriteGen8(w, header);
    if (!stringsFirst) w.add_string_table();
    return w.Finish();
}

TEST(GameFileWindow, ReadsTheHeadersWindowSizeOrNothing)
{
    // The process id keeps test processes that run at the same time off each other's file.
    const fs::path path = fs::temp_directory_path() / ("solvane-window-" + std::to_string(::getpid()) + ".ios");
    Gen8Header wide;
    wide.window_width = 800;
    wide.window_height = 200;
    // old and empty each differ from wide in one field, so that field alone turns a found size
    // into none.
    Gen8Header old = wide;
    old.version = 7;
    Gen8Header empty = wide;
    empty.window_width = 0;
    std::vector<uint8_t> cut = GameWith(wide, false);
    // Keeps the first 40 bytes of a file that, when whole, gives 800 by 200 in the first case.
    cut.resize(40);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
        int width, height;
    } cases[] = {
        {"header first", GameWith(wide, false), true, 800, 200},
        {"header after another chunk", GameWith(wide, true), true, 800, 200},
        {"a version without window fields", GameWith(old, false), false, 0, 0},
        {"no width", GameWith(empty, false), false, 0, 0},
        {"cut short", cut, false, 0, 0},
        {"not a game file", {'P', 'K', 3, 4, 0, 0, 0, 0}, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The stream is a temporary that ends with this statement, so the bytes are flushed and
        // the file is closed before the call below reads it. Opening truncates, so nothing of a
        // longer earlier case remains.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        int width = 0, height = 0;
        EXPECT_EQ(GameFile_PeekWindowSize(path.string().c_str(), width, height), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(width, c.width) << c.what;
            EXPECT_EQ(height, c.height) << c.what;
        }
    }
    // With the file gone, the same path now serves as the missing one.
    fs::remove(path);
    int width = 0, height = 0;
    EXPECT_FALSE(GameFile_PeekWindowSize(path.string().c_str(), width, height)) << "a missing file";
}

} // namespace
