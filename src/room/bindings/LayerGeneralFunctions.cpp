#include "room/bindings/LayerFunctionFamilies.h"

void AddGeneralLayerFunctions() {}
