#include "object/bindings/GameFunctionFamilies.h"

void AddMotionFunctions() {}
