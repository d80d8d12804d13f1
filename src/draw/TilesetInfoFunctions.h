// tileset_get_name and tileset_get_info: a tileset's name, and a new struct
// describing its image, tile grid and animated tiles.
#pragma once

void AddTilesetInfoFunctions();
