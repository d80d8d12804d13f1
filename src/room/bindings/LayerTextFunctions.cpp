#include "room/bindings/LayerFunctionFamilies.h"

void AddTextLayerFunctions() {}
