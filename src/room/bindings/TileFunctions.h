// The tile-data word functions (tile_set_* and tile_get_*), which build and
// take apart a cell word without touching any tilemap.
#pragma once

void AddTileDataFunctions();
