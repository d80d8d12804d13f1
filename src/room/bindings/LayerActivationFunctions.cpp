#include "room/bindings/LayerFunctionFamilies.h"

void AddLayerActivationFunctions() {}
