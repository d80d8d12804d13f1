/*
 * Binds the ds_grid script functions to CDS_Grid. A typical handler resolves the grid from its
 * first argument, converts the others, calls one grid method and writes the answer into the
 * result; when the lookup gives null it stops there. Families that differ only in operation, sign
 * or kind of answer share one template, instantiated in the table that AddGridFunctions registers.
 * The debug flag chooses between the checking and the fast ds_grid_set and ds_grid_get, and
 * Setup_SetupDataStructureFunctions can switch them after registration. The motion planning
 * function works through a hook that has to be installed first.
 */
#include "data/DsGridFunctions.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/Saturate.h"
#include "data/DsGrid.h"
#include "data/DsHandlers.h"
#include "data/DsTable.h"
#include "data/DsText.h"
#include "data/DsGridServices.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Read at two different times: by AddGridFunctions when it registers handlers, and by MixedWarning
// at each call.
bool g_gridDebugMode = true;
// Null until DsGrid_SetMotionGridHook installs one; ds_grid_to_mp_grid raises an error while it is
// null.
MotionGridFromDsGridHook g_motionGridFromDsGrid = nullptr;

// Callers test for null and return before they read further arguments or touch the grid.
CDS_Grid* GridArg(RValue* args, int index = 0) { return DsArg<CDS_Grid>(args, index, DS_CLASS_GRID); }

// Cell positions and rectangle corners are read with Int, disk centres and radii with Real, so a
// disk may be centred between cells.
int32_t Int(RValue* args, int index) { return QXGetInt32(args, index); }
double Real(RValue* args, int index) { return QXGetReal(args, index); }

// Shared by WarnOutside and F_CellOp. Both must pass five integers in this order: grid index, x,
// y, width, height.
const char* const kWriteOutside = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// Any format given here must take the same five integers as kWriteOutside. The grid's index is
// derived again from the first argument, since the CDS_Grid pointer does not carry it.
void WarnOutside(const char* format, RValue* args, CDS_Grid* grid, int32_t x, int32_t y)
{
    QXWarning(format, DsArgumentIndex(args, 0, DS_CLASS_GRID), x, y, grid->Width(), grid->Height());
}

// Refuses a size no grid may have; true when it may be made.
bool CheckSize(const char* function, int32_t width, int32_t height)
{
    // SizeAllowed refuses negative sides as well, so this test has to come first for them to get
    // their own message.
    if (width < 0 || height < 0) {
        QXError("%s :: invalid ds_grid size (%d, %d)", function, width, height);
        return false;
    }
    // For example 20000 x 20000 is 400,000,000 cells, above the limit of 134,217,728, although
    // each side alone is acceptable.
    if (!CDS_Grid::SizeAllowed(width, height)) {
        QXError("%s :: ds_grid size (%d, %d) is too large", function, width, height);
        return false;
    }
    return true;
}

// Meant for use after CheckSize has passed, when the size itself can no longer be the reason for
// the failure.
void NoMemory(const char* function, int32_t width, int32_t height)
{
    QXError("%s :: not enough memory for a ds_grid of size (%d, %d)", function, width, height);
}

// Only the message depends on debug mode; the minimum or maximum is returned the same way with or
// without it.
void MixedWarning(const char* function, bool mixed)
{
    if (mixed && g_gridDebugMode)
        ReleaseConsoleOutput("Warning:: %s called on grid with mix of strings and numerical values\n", function);
}

// ---- Creation, size and whole-grid functions.

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QXQBL_ds_grid_create(result, Int(args, 0), Int(args, 1));
}

void F_DsGridCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The destination is the first argument and the source the second. Naming the same grid twice
    // is harmless, as Assign returns at once.
    CDS_Grid* dest = GridArg(args);
    if (!dest) return;
    if (CDS_Grid* source = GridArg(args, 1)) dest->Assign(source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    const int32_t width = Int(args, 1);
    const int32_t height = Int(args, 2);
    // The short circuit keeps Resize from running on a refused size and gives one error per
    // failure: CheckSize reports the size, NoMemory the allocation. In both cases the grid keeps
    // its old cells.
    if (CheckSize("ds_grid_resize", width, height) && !grid->Resize(width, height))
        NoMemory("ds_grid_resize", width, height);
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) SetReal(&result, grid->Width());
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) SetReal(&result, grid->Height());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) grid->Clear(&args[1]);
}

// ---- Single cells.

void F_DsGridSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    const int32_t x = Int(args, 1);
    const int32_t y = Int(args, 2);
    // The lookup here only decides between storing and warning. SetCell checks the position again
    // for callers such as F_DsGridSetFast that do not.
    if (grid->Cell(x, y)) grid->SetCell(x, y, &args[3]);
    else WarnOutside(kWriteOutside, args, grid, x, y);
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    const int32_t x = Int(args, 1);
    const int32_t y = Int(args, 2);
    const RValue* cell = grid->Cell(x, y);
    // Only warns and does not return: the null cell goes on to DsCopyOrUndefined, so the script
    // receives undefined.
    if (!cell) WarnOutside("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", args, grid, x, y);
    DsCopyOrUndefined(result, cell);
}

// Release mode: no warning, but a cell outside the grid is still never
// touched (it reads undefined and takes no store).
void F_DsGridSetFast(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) grid->SetCell(Int(args, 1), Int(args, 2), &args[3]);
}

void F_DsGridGetFast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The null that Cell() gives outside the grid passes straight through and becomes undefined,
    // the same result as the checking version without its warning.
    if (CDS_Grid* grid = GridArg(args)) DsCopyOrUndefined(result, grid->Cell(Int(args, 1), Int(args, 2)));
}

// pre: the result is the new value; post: the value the cell held.
template <bool Pre>
void SetReturning(RValue& result, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    const int32_t x = Int(args, 1);
    const int32_t y = Int(args, 2);
    RValue* cell = grid->Cell(x, y);
    // Outside the grid both forms warn and leave the result as it came in.
    if (!cell) {
        WarnOutside(kWriteOutside, args, grid, x, y);
        return;
    }
    // The old value has to be copied out before SetCell replaces it. With 3 in the cell and 7
    // stored, post answers 3 and pre answers 7.
    if (!Pre) DsCopyOrUndefined(result, cell);
    grid->SetCell(x, y, &args[3]);
    if (Pre) DsCopyOrUndefined(result, &args[3]);
}

void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReturning<true>(result, args); }
void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReturning<false>(result, args); }

// Op is fixed when the table is built, so each script name gets its own instance. Only add and
// multiply use this one, because ds_grid_set has its own handlers.
template <int Op>
void F_CellOp(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    const int32_t x = Int(args, 1);
    const int32_t y = Int(args, 2);
    // Cell_Operation does the bounds check itself and answers false. The message goes to the
    // console output, not through QXWarning, and does not depend on debug mode.
    if (!grid->Cell_Operation(Op, x, y, &args[3]))
        ReleaseConsoleOutput(kWriteOutside, DsArgumentIndex(args, 0, DS_CLASS_GRID), x, y, grid->Width(),
                             grid->Height());
}

// ---- Rectangles, disks and regions of another grid.

template <int Op>
void F_RegionOp(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The arguments are the grid, four corners and the operand at index 5, which makes the six
    // that the table registers.
    if (CDS_Grid* grid = GridArg(args))
        grid->Region_Operation(Op, Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), &args[5]);
}

// A disk takes three numbers where a rectangle takes four, so the operand sits at index 4 and the
// functions register five arguments.
template <int Op>
void F_DiskOp(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) grid->Disk_Operation(Op, Real(args, 1), Real(args, 2), Real(args, 3), &args[4]);
}

// The source grid is argument 1, its rectangle arguments 2 to 5, and the target position arguments
// 6 and 7. Both grids must resolve before any cell changes.
template <int Op>
void F_GridRegionOp(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* dest = GridArg(args);
    if (!dest) return;
    CDS_Grid* source = GridArg(args, 1);
    if (!source) return;
    dest->Grid_Operation(Op, source, Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5), Int(args, 6),
                         Int(args, 7));
}

// ---- Statistics and searches.

void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set first so that a script still gets the number 0 when the grid lookup gives null.
    SetReal(&result, 0);
    if (CDS_Grid* grid = GridArg(args)) SetReal(&result, grid->GetSum(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4)));
}

void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Preset for the same reason as in ds_grid_get_sum.
    SetReal(&result, 0);
    if (CDS_Grid* grid = GridArg(args))
        SetReal(&result, grid->GetMean(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4)));
}

template <int Sign>
void F_RegionExtreme(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    bool mixed = false;
    // The result is a copy of the cell, not a number made from it, so a string can be the answer;
    // an empty rectangle gives null and so undefined. The call also fills mixed, which is why the
    // warning comes after it.
    DsCopyOrUndefined(result, grid->GetExtreme(Sign, Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), &mixed));
    MixedWarning(Sign > 0 ? "ds_grid_get_max" : "ds_grid_get_min", mixed);
}

void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) SetReal(&result, grid->GetDiskSum(Real(args, 1), Real(args, 2), Real(args, 3)));
}

void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) SetReal(&result, grid->GetDiskMean(Real(args, 1), Real(args, 2), Real(args, 3)));
}

// The disk counterpart of F_RegionExtreme: Sign 1 looks for the largest cell and -1 for the
// smallest, and the sign also picks the function name shown in the warning.
template <int Sign>
void F_DiskExtreme(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    bool mixed = false;
    DsCopyOrUndefined(result, grid->GetDiskExtreme(Sign, Real(args, 1), Real(args, 2), Real(args, 3), &mixed));
    MixedWarning(Sign > 0 ? "ds_grid_get_disk_max" : "ds_grid_get_disk_min", mixed);
}

// What a search answers: 0 whether found, 1 its x, 2 its y.
template <int What>
void Answer(RValue& result, bool found, int32_t x, int32_t y)
{
    SetReal(&result, What == 0 ? (found ? 1 : 0) : What == 1 ? x : y);
}

// One search serves three script functions, and What picks the part returned. For a value first
// found at (2,5), exists answers 1, x answers 2 and y answers 5. A script that calls all three
// runs the search three times.
template <int What>
void F_ValueSearch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    int32_t x, y;
    const bool found = grid->FindValue(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), &args[5], &x, &y);
    Answer<What>(result, found, x, y);
}

// As F_ValueSearch, but with a centre and a radius in place of corners, so the value looked for is
// argument 4 and not 5.
template <int What>
void F_DiskValueSearch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    int32_t x, y;
    const bool found = grid->FindDiskValue(Real(args, 1), Real(args, 2), Real(args, 3), &args[4], &x, &y);
    Answer<What>(result, found, x, y);
}

// ---- Order, text form and motion planning.

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) grid->Shuffle();
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A column outside the grid raises no warning here, because Sort returns without moving a row.
    if (CDS_Grid* grid = GridArg(args)) grid->Sort(Int(args, 1), QXGetBool(args, 2));
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args)) DsWriteResult(result, grid);
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    const char* text = QXGetString(args, 1);
    // Null or empty text is passed over silently and the grid keeps its cells; only text that was
    // tried and refused is reported.
    if (!text || !*text) return;
    // The third argument is optional, so argc must be tested before args[2] is read. Any value
    // above 0 turns on the legacy reading.
    if (!grid->ReadFromString(text, argc > 2 && QXGetInt32(args, 2) > 0)) DsReportRefusedText("ds_grid_read");
}

void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Registered for any number: a call is offered only what it passes.
    if (argc < 2) {
        QXError("ds_grid_to_mp_grid :: takes 2 or 3 arguments");
        return;
    }
    // Both handles stay plain integers here, with no GridArg lookup. The script names the ds_grid
    // first, whereas the hook takes the motion grid first.
    const auto grid = TruncSaturated32(QXGetReal(args, 0));
    const auto mpGrid = TruncSaturated32(QXGetReal(args, 1));
    // Stays null when the script passes only two arguments, so a hook has to accept a null method.
    RValue* method = argc > 2 ? QXGetMethod(args, 2, self, other) : nullptr;
    if (g_motionGridFromDsGrid)
        g_motionGridFromDsGrid(mpGrid, grid, method);
    else
        QXError("ds_grid_to_mp_grid :: Invalid source or destination grid");
}

} // namespace

// Replaces any earlier hook; passing null brings back the error in ds_grid_to_mp_grid.
void DsGrid_SetMotionGridHook(MotionGridFromDsGridHook hook) { g_motionGridFromDsGrid = hook; }

void QXQBL_ds_grid_create(RValue& result, int32_t width, int32_t height)
{
    // Whatever the result held must be released before SetRef overwrites it.
    RELEASE_RValue(&result);
    // Set ahead of the checks so that both failures, a refused size and a lack of memory, leave a
    // grid reference with index -1.
    SetRef(&result, REF_DS_GRID, -1);
    if (!CheckSize("ds_grid_create", width, height)) return;
    const int32_t index = DsGridCreate(width, height);
    if (index < 0) NoMemory("ds_grid_create", width, height);
    else SetRef(&result, REF_DS_GRID, index);
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsDestroyArgument<CDS_Grid>(args, DS_CLASS_GRID);
}

// Updates the flag and the two registered entries together. The entries were chosen at
// registration, so changing the flag alone would leave the old handlers in place.
void Setup_SetupDataStructureFunctions(bool debug)
{
    g_gridDebugMode = debug;
    Function_Replace("ds_grid_set", debug ? F_DsGridSet : F_DsGridSetFast);
    Function_Replace("ds_grid_get", debug ? F_DsGridGet : F_DsGridGetFast);
}

void AddGridFunctions()
{
    struct Entry {
        const char* name;
        Handler handler;
        // Counts the grid argument too: ds_grid_set takes grid, x, y and value, hence 4. With -1
        // any number is accepted and the handler must check argc itself.
        int argc;
    };
    // Built at each registration: the debug mode picks the set/get handlers.
    const Entry kEntries[] = {
        {"ds_grid_create", F_DsGridCreate, 2},
        {"ds_grid_destroy", F_DsGridDestroy, 1},
        {"ds_grid_copy", F_DsGridCopy, 2},
        {"ds_grid_resize", F_DsGridResize, 3},
        {"ds_grid_width", F_DsGridWidth, 1},
        {"ds_grid_height", F_DsGridHeight, 1},
        {"ds_grid_clear", F_DsGridClear, 2},
        {"ds_grid_set", g_gridDebugMode ? F_DsGridSet : F_DsGridSetFast, 4},
        {"ds_grid_set_pre", F_DsGridSetPre, 4},
        {"ds_grid_set_post", F_DsGridSetPost, 4},
        {"ds_grid_add", F_CellOp<DS_GRID_ADD>, 4},
        {"ds_grid_multiply", F_CellOp<DS_GRID_MULTIPLY>, 4},
        {"ds_grid_set_region", F_RegionOp<DS_GRID_SET>, 6},
        {"ds_grid_add_region", F_RegionOp<DS_GRID_ADD>, 6},
        {"ds_grid_multiply_region", F_RegionOp<DS_GRID_MULTIPLY>, 6},
        {"ds_grid_set_disk", F_DiskOp<DS_GRID_SET>, 5},
        {"ds_grid_add_disk", F_DiskOp<DS_GRID_ADD>, 5},
        {"ds_grid_multiply_disk", F_DiskOp<DS_GRID_MULTIPLY>, 5},
        {"ds_grid_set_grid_region", F_GridRegionOp<DS_GRID_SET>, 8},
        {"ds_grid_add_grid_region", F_GridRegionOp<DS_GRID_ADD>, 8},
        {"ds_grid_multiply_grid_region", F_GridRegionOp<DS_GRID_MULTIPLY>, 8},
        {"ds_grid_get", g_gridDebugMode ? F_DsGridGet : F_DsGridGetFast, 3},
        {"ds_grid_get_sum", F_DsGridGetSum, 5},
        {"ds_grid_get_max", F_RegionExtreme<1>, 5},
        {"ds_grid_get_min", F_RegionExtreme<-1>, 5},
        {"ds_grid_get_mean", F_DsGridGetMean, 5},
        {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
        {"ds_grid_get_disk_min", F_DiskExtreme<-1>, 4},
        {"ds_grid_get_disk_max", F_DiskExtreme<1>, 4},
        {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
        {"ds_grid_value_exists", F_ValueSearch<0>, 6},
        {"ds_grid_value_x", F_ValueSearch<1>, 6},
        {"ds_grid_value_y", F_ValueSearch<2>, 6},
        {"ds_grid_value_disk_exists", F_DiskValueSearch<0>, 5},
        {"ds_grid_value_disk_x", F_DiskValueSearch<1>, 5},
        {"ds_grid_value_disk_y", F_DiskValueSearch<2>, 5},
        {"ds_grid_shuffle", F_DsGridShuffle, 1},
        {"ds_grid_write", F_DsGridWrite, 1},
        {"ds_grid_read", F_DsGridRead, 2},  // a third, legacy argument is read too
        {"ds_grid_sort", F_DsGridSort, 3},
        {"ds_grid_to_mp_grid", F_DsGridToMpGrid, -1},
    };
    for (const Entry& e : kEntries) Function_Add(e.name, e.handler, e.argc, true);
}
