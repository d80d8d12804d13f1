#include "lib/MathFamilies.h"

void AddStringBuildFunctions() {}
