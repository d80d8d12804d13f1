/*
 * Raises the invalid-grid error whatever the arguments, and lists that function in a table for the
 * caller.
 */
#include "data/StandIns.h"

#include <iterator>

#include "core/Error.h"

void Motion_Grid_from_dsGrid(int32_t, int32_t, RValue*)
{
    QXError("ds_grid_to_mp_grid :: Invalid source or destination grid");
}

StandInTable DataStandIns()
{
    // Static storage keeps the entries alive after the returned table leaves this function.
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Motion_Grid_from_dsGrid, "the invalid-grid error: no motion-planning grid exists"),
    };
    return {"data", kEntries, std::size(kEntries)};
}
