#include "object/bindings/GameFunctionFamilies.h"

void AddGameGeometryFunctions() {}
