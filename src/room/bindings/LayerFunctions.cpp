#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

namespace {

void (*g_addSequenceLayerFamily)() = nullptr;

} // namespace

void SetSequenceLayerFamily(void (*addFamily)()) { g_addSequenceLayerFamily = addFamily; }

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
    if (g_addSequenceLayerFamily) g_addSequenceLayerFamily();
    AddParticleLayerFunctions();
    AddTextLayerFunctions();
}
