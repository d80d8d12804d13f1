#include "object/bindings/GameFunctionFamilies.h"

void AddCollisionFunctions() {}
