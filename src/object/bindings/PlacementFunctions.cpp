#include "object/bindings/GameFunctionFamilies.h"

void AddPlacementFunctions() {}
