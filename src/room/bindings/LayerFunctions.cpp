#include "draw/TextureCoordinateFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions (only tileset_get_uvs yet).
void InitLayerFunctions() { AddTilesetTextureCoordinateFunctions(); }
