#include "room/bindings/LayerFunctionFamilies.h"

#include "draw/TextureCoordinateFunctions.h"

void AddTilemapFunctions() { AddTilesetTextureCoordinateFunctions(); }
