#include "lib/MathFamilies.h"

void AddStringFunctions() {}
