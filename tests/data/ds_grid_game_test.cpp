// Grids and CSV loading from game code: a game creates, fills and sorts a
// grid, takes its statistics, writes, reads, resizes and shuffles it, and
// loads a CSV file from its bundle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// Arguments are pushed last first, so pushi 2, pushi 3 before ds_grid_create makes a grid 3 wide
// and 2 high, and ds_grid_set gets its value pushed before y and x. The sets put 5 at (0,0), 7 at
// (1,0) and 7 at (2,1). The region add has its corners given right to left, (1,1) to (0,1), and
// adds 2 to both cells. The rows are then 5 7 0 and 2 2 7: sum 23, mean 23/6 printed as 3.83,
// maximum 7, minimum 0.
const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    pushi 2; conv.i.v; pushi 3; conv.i.v; call ds_grid_create, 2; pop.v.v global.g
    push.d 5; conv.d.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g; call ds_grid_set, 4; popnull.v
    push.d 7; conv.d.v; pushi 0; conv.i.v; pushi 1; conv.i.v; pushglobal g; call ds_grid_set, 4; popnull.v
    push.d 7; conv.d.v; pushi 1; conv.i.v; pushi 2; conv.i.v; pushglobal g; call ds_grid_set, 4; popnull.v
    push.d 2; conv.d.v; pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v; pushi 1; conv.i.v; pushglobal g
    call ds_grid_add_region, 6; popnull.v
    push.s "first"; conv.s.v; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g
    call ds_grid_get_sum, 5; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g
    call ds_grid_get_mean, 5; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g
    call ds_grid_get_max, 5; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g
    call ds_grid_get_min, 5; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 0; conv.i.v; pushglobal g; call ds_grid_sort, 3; popnull.v
    pushi 0; conv.i.v; pushi 2; conv.i.v; pushglobal g; call ds_grid_get, 3; call show_debug_message, 1; popnull.v
    pushglobal g; call ds_grid_write, 1; pop.v.v global.t
    pushglobal t; call show_debug_message, 1; popnull.v
    pushi 2; conv.i.v; pushi 2; conv.i.v; pushglobal g; call ds_grid_resize, 3; popnull.v
    pushglobal g; call ds_grid_width, 1; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g
    call ds_grid_get_sum, 5; call show_debug_message, 1; popnull.v
    pushglobal g; call ds_grid_shuffle, 1; popnull.v
    pushi 1; conv.i.v; pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal g
    call ds_grid_get_sum, 5; call show_debug_message, 1; popnull.v
    pushi 0; conv.i.v; pushi 0; conv.i.v; call ds_grid_create, 2; pop.v.v global.h
    pushglobal t; pushglobal h; call ds_grid_read, 2; popnull.v
    pushglobal h; call ds_grid_width, 1; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 1; conv.i.v; pushglobal h; call ds_grid_get, 3; call show_debug_message, 1; popnull.v
    push.s "x"; conv.s.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal h; call ds_grid_set, 4; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushglobal h
    call ds_grid_get_max, 5; call show_debug_message, 1; popnull.v
    push.d 1; conv.d.v; pushi 9; conv.i.v; pushi 9; conv.i.v; pushglobal h; call ds_grid_set, 4; popnull.v
    pushglobal g; call ds_grid_destroy, 1; popnull.v
    pushi 5; conv.i.v; pushglobal g; call ds_exists, 2; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

// The later numbers depend on the order of the calls. Sorting on column 0, ascending, puts key 2
// before key 5, so the rows become 2 2 7 and 5 7 0 and cell (2,0) reads 7. The text is taken
// before the resize to 2 x 2, which leaves 2 2 and 5 7 with sum 16. A shuffle has no fixed result,
// so its check is that the sum stays 16. The second grid starts as 0 x 0 and gets its width of 3
// from the text.
TEST(DsGridGame, GameCodeFillsSortsWritesAndReadsGrids)
{
    // After the read, "x" replaces the number at (0,0) of the second grid, so its maximum logs the
    // warning about mixed kinds and still gives 7. The write at (9,9) logs its warning and the
    // script carries on to the final ds_exists, which prints 0 for the destroyed first grid.
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The script prints "first" once the grid is filled; the expected lines are counted from
    // there, so whatever the run logs earlier does not shift them. The warnings count among the 15
    // lines because they go to the same log.
    const int first = run.LineOf("first");
    ASSERT_GE(first, 0) << run.log;
    // The text lists the cells column by column: (0,0) 2, (0,1) 5, (1,0) 2,
    // (1,1) 7, (2,0) 7, (2,1) 0, after the sort swapped the two rows.
    EXPECT_EQ(vmtest::PrintedLines(run, first + 1, 15),
              (std::vector<std::string>{
                  "23", "3.83", "7", "0", "7",
                  "5B020000" "03000000" "02000000"
                  "00000000" "0000000000000040" "00000000" "0000000000001440" "00000000" "0000000000000040"
                  "00000000" "0000000000001C40" "00000000" "0000000000001C40" "00000000" "0000000000000000",
                  "2", "16", "16", "3", "7",
                  "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values", "7",
                  "Warning! - init(-1) : Grid 1, index out of bounds writing [9,9] - size is [3,2]", "0"}))
        << run.log;
}

} // namespace

namespace {

// The script prints "loaded" after the first load_csv, so output from that call falls before the
// compared lines. The coordinates are pushed y first: pushi 0, pushi 1 reads cell (1,0). The two
// is_string calls look at the second row, where the file gives two fields for three columns.
const char* const kCsvGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    push.s "data.csv"; conv.s.v; call load_csv, 1; pop.v.v global.g
    push.s "loaded"; conv.s.v; call show_debug_message, 1; popnull.v
    pushglobal g; call ds_grid_width, 1; call show_debug_message, 1; popnull.v
    pushglobal g; call ds_grid_height, 1; call show_debug_message, 1; popnull.v
    pushi 0; conv.i.v; pushi 1; conv.i.v; pushglobal g; call ds_grid_get, 3; call show_debug_message, 1; popnull.v
    pushi 0; conv.i.v; pushi 2; conv.i.v; pushglobal g; call ds_grid_get, 3; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 0; conv.i.v; pushglobal g; call ds_grid_get, 3; call is_string, 1; call show_debug_message, 1; popnull.v
    pushi 1; conv.i.v; pushi 2; conv.i.v; pushglobal g; call ds_grid_get, 3; call is_string, 1; call show_debug_message, 1; popnull.v
    push.s "missing.csv"; conv.s.v; call load_csv, 1; call show_debug_message, 1; popnull.v
    push.s "../../outside.csv"; conv.s.v; call load_csv, 1; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

// The file has three lines, but the blank one makes no row, so the height is 2; the width 3 comes
// from the longest line. In the quoted field the comma does not split and each doubled quote
// becomes one, which gives b,"c" for cell (1,0). Both failed loads return the reference -1, and
// the name that climbs out also logs its refusal first, so the two cases take three lines.
TEST(DsGridGame, LoadCsvReadsQuotedFieldsFromTheBundle)
{
    // Declared outside the lambda, which fills it by reference, so that the checks below can read
    // the result once the script thread's work is done.
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] {
        // In the file's text below, the byte-order mark is a string literal of its own: a hex
        // escape takes every hex digit that follows, so \xBF directly before the field a would be
        // read as one longer escape.
        solvane::harness::RunOptions options;
        options.frames = 1;
        // A byte-order mark, a quoted comma and quote, a blank line, a short line.
        options.bundleFiles = {{"games/data.csv", "\xEF\xBB\xBF" "a,\"b,\"\"c\"\"\",d\r\n\r\n1,2\n"}};
        run = solvane::harness::RunDescription(kCsvGame, options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // As in the test above, the index of the marker line is the base for the compared lines, and a
    // run without the marker stops here instead of comparing unrelated output.
    const int first = run.LineOf("loaded");
    ASSERT_GE(first, 0) << run.log;
    // Width, height, cells (1,0) and (2,0), whether (0,1) and (2,1) are
    // strings (the field 1 is; the cell the short line misses keeps 0), then
    // a missing file and a name that climbs out of the game's areas.
    EXPECT_EQ(vmtest::PrintedLines(run, first + 1, 9),
              (std::vector<std::string>{"3", "2", "b,\"c\"", "d", "1", "0", "ref ds_grid -1",
                                        "LoadSave: refused file name \"../../outside.csv\": it climbs out of the save area",
                                        "ref ds_grid -1"}))
        << run.log;
}

} // namespace
