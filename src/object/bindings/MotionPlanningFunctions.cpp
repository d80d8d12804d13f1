#include "object/bindings/GameFunctionFamilies.h"

void AddMotionPlanningFunctions() {}
