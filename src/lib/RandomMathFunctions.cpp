#include "lib/MathFamilies.h"

void AddRandomMathFunctions() {}
