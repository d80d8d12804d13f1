// Grids called as game code calls them: sizes and text forms that must be
// refused without touching the grid, cell operations over rectangles,
// disks and regions of a grid (itself included), statistics and searches
// in their walking order, sorting, and the fast handlers of release mode.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsGridFunctions.h"
#include "data/DsShutdown.h"
#include "data/DsTable.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::Num;
using testsupport::Str;

// Numbers plainly, strings quoted, anything else by kind.
std::string Shown(RValue v)
{
    std::string s;
    if (v.Kind() == VALUE_STRING) {
        s = "'" + std::string(v.pRefString->m_thing) + "'";
    } else if (v.Kind() == VALUE_UNDEFINED) {
        s = "undefined";
    } else if (v.Kind() == VALUE_REAL) {
        char text[32];
        snprintf(text, sizeof text, "%g", v.val);
        s = text;
    } else {
        s = "kind " + std::to_string(v.Kind());
    }
    RELEASE_RValue(&v);
    return s;
}

class DsGrid : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        InitDataStructuresFunctions();
        InitFileFunctions();
    }
    void TearDown() override
    {
        DsDestroyAllContainers();
        FINALIZE_Code_Function();
    }

    // A width x height grid holding cells given row by row.
    RValue Make(int w, int h, std::vector<RValue> cells = {})
    {
        RValue g = Call("ds_grid_create", {Num(w), Num(h)});
        for (size_t i = 0; i < cells.size(); ++i)
            Call("ds_grid_set", {g, Num(double(int(i) % w)), Num(double(int(i) / w)), cells[i]});
        return g;
    }
    // The cells row by row: "1 2/3 4".
    std::string Dump(RValue g)
    {
        const int w = int(Call("ds_grid_width", {g}).val);
        const int h = int(Call("ds_grid_height", {g}).val);
        std::string s;
        for (int y = 0; y < h; ++y) {
            if (y) s += "/";
            for (int x = 0; x < w; ++x) s += (x ? " " : "") + Shown(Call("ds_grid_get", {g, Num(x), Num(y)}));
        }
        return s;
    }
    std::string Size(RValue g)
    {
        return Shown(Call("ds_grid_width", {g})) + "x" + Shown(Call("ds_grid_height", {g}));
    }
};

TEST_F(DsGrid, RefusedSizesAreNeverAllocated)
{
    const int32_t before = DsTableOf(DS_CLASS_GRID).count;
    const struct {
        double w, h;
        const char* error;
    } creates[] = {
        {-1, 4, "ds_grid_create :: invalid ds_grid size (-1, 4)"},
        {3, -2, "ds_grid_create :: invalid ds_grid size (3, -2)"},
        // 2^32 cells: a 32-bit product would wrap to 0.
        {65536, 65536, "ds_grid_create :: ds_grid size (65536, 65536) is too large"},
        {100000, 100000, "ds_grid_create :: ds_grid size (100000, 100000) is too large"},
    };
    for (const auto& c : creates) {
        RValue r = Call("ds_grid_create", {Num(c.w), Num(c.h)});
        EXPECT_EQ(r.Kind(), uint32_t(VALUE_REF));
        EXPECT_EQ(int32_t(r.v64 & 0xFFFFFFFF), -1) << c.error;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(DsTableOf(DS_CLASS_GRID).count, before);

    // A side of 0 is a grid without cells.
    const RValue empty = Make(0, 3);
    EXPECT_EQ(Size(empty), "0x3");
    EXPECT_EQ(Shown(Call("ds_grid_get_max", {empty, Num(0), Num(0), Num(9), Num(9)})), "undefined");

    const RValue g = Make(2, 2, {Num(1), Num(2), Num(3), Num(9)});
    const struct {
        double w, h;
        const char* error;
    } resizes[] = {
        {-1, 2, "ds_grid_resize :: invalid ds_grid size (-1, 2)"},
        {65536, 65536, "ds_grid_resize :: ds_grid size (65536, 65536) is too large"},
    };
    for (const auto& c : resizes) {
        Call("ds_grid_resize", {g, Num(c.w), Num(c.h)});
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(Dump(g), "1 2/3 9");
    }
    Call("ds_grid_resize", {g, Num(3), Num(3)});
    EXPECT_EQ(Dump(g), "1 2 0/3 9 0/0 0 0");
}

TEST_F(DsGrid, InconsistentTextLeavesTheGridAsItWas)
{
    const RValue g = Make(2, 2, {Num(1), Num(2), Num(3), Str("s")});
    // Damaged text and text that is not a grid's are refused alike, quietly.
    const char* const cases[] = {
        "5B020000" "02000000" "02000000" "00000000" "000000000000F03F",  // 4 cells, 1 given
        "5B020000" "FFFFFFFF" "02000000",                                  // negative width
        "5B020000" "FFFFFF7F" "FFFFFF7F",                                  // far too many cells
        "5B020000" "00100000" "00100000" "00000000",                       // more cells than text
        "5B020000" "01000000" "01000000" "01000000" "05000000" "6162",     // string cut short
        "5B020000" "01000000" "01000000" "00000040" "0000000000000000",    // marked kind word
        "5B020000" "0200",                                                 // sizes cut short
        "2F010000" "00000000",                                             // a list's text
        "",
    };
    for (const char* text : cases) {
        Call("ds_grid_read", {g, Str(text)});
        EXPECT_TRUE(Errors().empty()) << text;
        EXPECT_EQ(Dump(g), "1 2/3 's'") << text;
    }
    // The oldest layout reads too, and replaces the grid whole.
    Call("ds_grid_read", {g, Str("59020000" "01000000" "01000000" "00000000" "0000000000001440")});
    EXPECT_EQ(Dump(g), "5");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsGrid, OperationsOverRectanglesDisksAndRegions)
{
    struct Case {
        const char* what;
        int w, h;
        std::vector<RValue> cells;
        const char* fn;
        std::vector<RValue> args;  // after the grid
        const char* want;
    };
    const double kMin = INT_MIN;
    const double kMax = INT_MAX;
    Case cases[] = {
        {"corners in either order, clipped", 4, 4, {}, "ds_grid_set_region",
         {Num(5), Num(5), Num(2), Num(2), Num(1)}, "0 0 0 0/0 0 0 0/0 0 1 1/0 0 1 1"},
        {"a disk takes the cells on its circle, not the diagonals", 5, 5, {}, "ds_grid_set_disk",
         {Num(2), Num(2), Num(1), Num(1)}, "0 0 0 0 0/0 0 1 0 0/0 1 1 1 0/0 0 1 0 0/0 0 0 0 0"},
        {"a disk outside the grid", 2, 1, {}, "ds_grid_add_disk", {Num(-9), Num(0), Num(3), Num(1)}, "0 0"},
        {"a disk with a NaN centre", 2, 1, {}, "ds_grid_add_disk", {Num(0.0 / 0.0), Num(0), Num(3), Num(1)}, "0 0"},
        {"strings join when added", 1, 1, {Str("a")}, "ds_grid_add", {Num(0), Num(0), Str("b")}, "'ab'"},
        {"a number added to a string replaces it", 1, 1, {Str("a")}, "ds_grid_add", {Num(0), Num(0), Num(1)}, "1"},
        {"a string is not multiplied", 1, 1, {Str("a")}, "ds_grid_multiply", {Num(0), Num(0), Num(2)}, "'a'"},
        {"a cell outside is left alone", 1, 1, {Num(3)}, "ds_grid_multiply", {Num(1), Num(0), Num(2)}, "3"},
        {"region multiply", 2, 1, {Num(2), Num(3)}, "ds_grid_multiply_region", {Num(0), Num(0), Num(0), Num(0), Num(4)},
         "8 3"},
        {"clear", 2, 1, {Num(2), Str("x")}, "ds_grid_clear", {Num(7)}, "7 7"},
    };
    for (Case& c : cases) {
        const RValue g = Make(c.w, c.h, std::move(c.cells));
        std::vector<RValue> args{g};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Call(c.fn, std::move(args));
        EXPECT_EQ(Dump(g), c.want) << c.what;
    }

    // Regions of a grid copied onto itself: the same as from an unchanged copy.
    const struct {
        double x1, y1, x2, y2, xpos, ypos;
        const char* want;
    } shifts[] = {
        {0, 0, 2, 0, 1, 0, "1 1 2 3"},     // one to the right
        {1, 0, 3, 0, 0, 0, "2 3 4 4"},     // one to the left
        {0, 0, 3, 0, -1, 0, "2 3 4 4"},    // a negative position skips source columns
        {3, 0, 0, 0, 2, 0, "1 2 1 2"},     // cut at the destination's edge
        {0, 0, 3, 0, kMin, kMin, "1 2 3 4"},
        {0, 0, 3, 0, kMax, kMax, "1 2 3 4"},
        {kMin, kMin, kMax, kMax, 0, 0, "1 2 3 4"},
    };
    for (const auto& s : shifts) {
        const RValue g = Make(4, 1, {Num(1), Num(2), Num(3), Num(4)});
        Call("ds_grid_set_grid_region", {g, g, Num(s.x1), Num(s.y1), Num(s.x2), Num(s.y2), Num(s.xpos), Num(s.ypos)});
        EXPECT_EQ(Dump(g), s.want) << s.x1 << "," << s.x2 << " at " << s.xpos;
    }
    // Between grids, with the add operation, down and right.
    const RValue from = Make(2, 2, {Num(1), Num(2), Num(3), Num(4)});
    const RValue to = Make(3, 3, {Num(10), Num(10), Num(10), Num(10), Num(10), Num(10), Num(10), Num(10), Num(10)});
    Call("ds_grid_add_grid_region", {to, from, Num(0), Num(0), Num(1), Num(1), Num(1), Num(1)});
    EXPECT_EQ(Dump(to), "10 10 10/10 11 12/10 13 14");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsGrid, StatisticsAndSearchesWalkColumnByColumn)
{
    // Row by row: 3 7 / "7" 0. Column by column, the string "7" comes before
    // the number 7, and the two compare equal.
    const RValue g = Make(2, 2, {Num(3), Num(7), Str("7"), Num(0)});
    const struct {
        const char* fn;
        std::vector<RValue> args;
        const char* want;
    } cases[] = {
        {"ds_grid_get_max", {Num(0), Num(0), Num(1), Num(1)}, "'7'"},
        {"ds_grid_get_min", {Num(1), Num(1), Num(0), Num(0)}, "0"},
        {"ds_grid_get_max", {Num(5), Num(5), Num(6), Num(6)}, "undefined"},
        {"ds_grid_get_sum", {Num(0), Num(0), Num(1), Num(1)}, "17"},
        {"ds_grid_get_mean", {Num(0), Num(0), Num(1), Num(0)}, "5"},
        {"ds_grid_get_mean", {Num(3), Num(3), Num(4), Num(4)}, "0"},
        {"ds_grid_value_x", {Num(0), Num(0), Num(1), Num(1), Num(7)}, "0"},
        {"ds_grid_value_y", {Num(0), Num(0), Num(1), Num(1), Num(7)}, "1"},
        {"ds_grid_value_exists", {Num(0), Num(0), Num(1), Num(1), Num(8)}, "0"},
        {"ds_grid_value_x", {Num(0), Num(0), Num(1), Num(1), Num(8)}, "-1"},
        // Disk sums and means count plain numbers only.
        {"ds_grid_get_disk_sum", {Num(0), Num(0), Num(5), }, "10"},
        {"ds_grid_get_disk_mean", {Num(0), Num(0), Num(5)}, "3.33333"},
        {"ds_grid_get_disk_max", {Num(1), Num(1), Num(1)}, "'7'"},
        {"ds_grid_get_disk_min", {Num(9), Num(9), Num(1)}, "undefined"},
        {"ds_grid_value_disk_exists", {Num(1), Num(0), Num(0.5), Num(7)}, "1"},
        {"ds_grid_value_disk_y", {Num(1), Num(0), Num(0.5), Num(7)}, "0"},
        {"ds_grid_value_disk_x", {Num(0), Num(0), Num(0.5), Num(7)}, "-1"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args{g};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Shown(Call(c.fn, std::move(args))), c.want) << c.fn;
    }
    EXPECT_TRUE(Errors().empty());

    // A sum reads every cell as a number: a text that is none is an error.
    const RValue words = Make(1, 1, {Str("abc")});
    Call("ds_grid_get_sum", {words, Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(DsGrid, SortingShufflingAndReleaseMode)
{
    const RValue g = Make(2, 3, {Str("a"), Num(1), Str("b"), Num(3), Str("c"), Num(2)});
    Call("ds_grid_sort", {g, Num(1), Num(0)});
    EXPECT_EQ(Dump(g), "'b' 3/'c' 2/'a' 1");
    Call("ds_grid_sort", {g, Num(0), Num(1)});
    EXPECT_EQ(Dump(g), "'a' 1/'b' 3/'c' 2");
    Call("ds_grid_sort", {g, Num(2), Num(1)});  // no such column
    EXPECT_EQ(Dump(g), "'a' 1/'b' 3/'c' 2");

    const RValue big = Make(4, 4);
    for (int i = 0; i < 16; ++i) Call("ds_grid_set", {big, Num(i % 4), Num(i / 4), Num(i)});
    Call("ds_grid_shuffle", {big});
    EXPECT_NE(Dump(big), "0 1 2 3/4 5 6 7/8 9 10 11/12 13 14 15");
    EXPECT_EQ(Shown(Call("ds_grid_get_sum", {big, Num(0), Num(0), Num(3), Num(3)})), "120");

    // Release mode skips the warnings but never reaches outside the grid.
    Setup_SetupDataStructureFunctions(false);
    Call("ds_grid_set", {g, Num(5), Num(-7), Num(9)});
    EXPECT_EQ(Shown(Call("ds_grid_get", {g, Num(2), Num(0)})), "undefined");
    Call("ds_grid_set", {g, Num(1), Num(2), Num(9)});
    EXPECT_EQ(Shown(Call("ds_grid_get", {g, Num(1), Num(2)})), "9");
    Setup_SetupDataStructureFunctions(true);
    EXPECT_EQ(Dump(g), "'a' 1/'b' 3/'c' 9");

    Call("ds_grid_to_mp_grid", {g, Num(0)});
    Call("ds_grid_to_mp_grid", {g});  // no motion grid: nothing is read past the grid
    Call("load_csv", {Num(3)});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"ds_grid_to_mp_grid :: Invalid source or destination grid",
                                                  "ds_grid_to_mp_grid :: takes 2 or 3 arguments",
                                                  "load_csv - parameter should be a filename"}));
}

} // namespace
