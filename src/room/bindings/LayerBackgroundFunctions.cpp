#include "room/bindings/LayerFunctionFamilies.h"

void AddBackgroundLayerFunctions() {}
