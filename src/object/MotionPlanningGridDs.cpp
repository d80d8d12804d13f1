// Copying motion-grid cells to and from ds_grids of the same size.
#include "core/Error.h"
#include "core/RValue.h"
#include "data/DsGrid.h"
#include "data/DsGridServices.h"
#include "object/MotionPlanningGrid.h"
#include "vm/MethodCalls.h"

namespace {

// Checks the index against the table's count before reading a slot; a slot holding null comes back
// as null too, so callers have one thing to test.
CDS_Grid* DsGridAt(int32_t index)
{
    int32_t count = 0;
    CDS_Grid** grids = GetTheGrids(&count);
    return index >= 0 && index < count && grids ? grids[index] : nullptr;
}

} // namespace

void Motion_Grid_to_dsGrid(int32_t index, int32_t dsGrid)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    CDS_Grid* target = DsGridAt(dsGrid);
    if (!grid || !target) {
        QXError("Invalid source or destination grid");
        return;
    }
    // Equal sizes are what keep every (h, v) below inside both grids, so the result of Cell can be
    // dereferenced untested.
    if (target->Width() != grid->m_hcells || target->Height() != grid->m_vcells) {
        QXError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t v = 0; v < grid->m_vcells; ++v) {
        for (int32_t h = 0; h < grid->m_hcells; ++h) {
            RValue value;
            // The number is the cell as stored, so -1 stays -1, which the copy back without a
            // function reads as blocked because it is not 0.
            SetReal(&value, double(*grid->Cell(h, v)));
            target->SetCell(h, v, &value);
        }
    }
}

void Motion_Grid_from_dsGrid(int32_t index, int32_t dsGrid, RValue* method)
{
    CMotionGrid* grid = Motion_Grid_Get(index);
    CDS_Grid* source = DsGridAt(dsGrid);
    if (!grid || !source) {
        QXError("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    if (source->Width() != grid->m_hcells || source->Height() != grid->m_vcells) {
        QXError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    // The sizes are kept from before the first call, so that a grid whose size the function
    // changed is noticed.
    const int32_t rows = grid->m_vcells, columns = grid->m_hcells;
    for (int32_t v = 0; v < rows; ++v) {
        for (int32_t h = 0; h < columns; ++h) {
            bool blocked;
            if (method) {
                // The function may change or destroy either grid: it gets a
                // copy of the cell, and both grids are looked up again after.
                RValue args[3];
                SetUndefined(&args[0]);
                ASSIGN_RValue(&args[0], source->Cell(h, v));
                SetReal(&args[1], h);
                SetReal(&args[2], v);
                RValue result;
                SetUndefined(&result);
                const int status = CALL_RValue(nullptr, nullptr, &result, method, 3, args);
                // A call that did not answer status 0 counts as false, whatever the result holds,
                // and leaves the cell free.
                blocked = status == 0 && BOOL_RValue(&result);
                RELEASE_RValue(&result);
                RELEASE_RValue(&args[0]);
                // Status 2 ends the whole copy, but only after the releases above; cells already
                // written keep their new values.
                if (status == 2) return;
                grid = Motion_Grid_Get(index);
                source = DsGridAt(dsGrid);
                if (!grid || !source || grid->m_vcells != rows || grid->m_hcells != columns ||
                    source->Height() != rows || source->Width() != columns)
                    return;
            } else {
                // A number other than 0 blocks whatever its size or sign, so 0.5 and -1 do as much
                // as 1.
                blocked = REAL_RValue_Ex(source->Cell(h, v)) != 0.0;
            }
            *grid->Cell(h, v) = blocked ? CMotionGrid::kBlocked : CMotionGrid::kFree;
        }
    }
}

void MotionGrid_ConnectDsGrids() { DsGrid_SetMotionGridHook(Motion_Grid_from_dsGrid); }
