#include "lib/MathFamilies.h"

void AddGeometryFunctions() {}
