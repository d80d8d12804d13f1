#include "room/bindings/LayerFunctionFamilies.h"

void AddTilemapLayerFunctions() {}
