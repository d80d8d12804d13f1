// The ds_grid script functions.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Registers the ds_grid script names in their order.
void AddGridFunctions();

// What compiled code calls for ds_grid_create: result becomes a reference
// to a new grid (index -1 after the script error of a refused size).
void QXQBL_ds_grid_create(RValue& result, int32_t width, int32_t height);

// Installs the checking (debug) or the fast handlers of ds_grid_set and
// ds_grid_get; debug also makes the extremes warn of mixed kinds. Debug is
// on until this says otherwise.
void Setup_SetupDataStructureFunctions(bool debug);

// Shut-down destroys grids through the same handler as game code.
void F_DsGridDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
