#include "room/bindings/LayerFunctionFamilies.h"

void AddSpriteLayerFunctions() {}
