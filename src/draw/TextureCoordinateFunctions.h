// Where a sprite frame's, a font's or a tileset's image lies on its texture
// page, for game code.
#pragma once

void AddTextureCoordinateFunctions();
// tileset_get_texture and tileset_get_uvs, which the layer functions'
// registrar places among the tilemap functions.
void AddTilesetTextureCoordinateFunctions();
