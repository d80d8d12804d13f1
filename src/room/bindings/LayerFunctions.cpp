#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the layer, tilemap, tile and layer-element functions; the order
// fixes their built-in indices.
void InitLayerFunctions()
{
    AddGeneralLayerFunctions();
    AddLayerQueryFunctions();
    AddBackgroundLayerFunctions();
    AddSpriteLayerFunctions();
    AddLayerActivationFunctions();
    AddTilemapLayerFunctions();
    AddTilemapFunctions();
    AddTileLayerFunctions();
    AddInstanceElementFunctions();
    AddParticleLayerFunctions();
    AddTextLayerFunctions();
}
