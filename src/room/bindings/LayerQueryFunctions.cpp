#include "room/bindings/LayerFunctionFamilies.h"

void AddLayerQueryFunctions() {}
