#include "object/bindings/GameFunctionFamilies.h"

void AddPathFunctions() {}
