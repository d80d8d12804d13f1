#include "room/bindings/LayerFunctionFamilies.h"

void AddInstanceElementFunctions() {}
