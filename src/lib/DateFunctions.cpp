#include "lib/MiscFamilies.h"

void AddDateFunctions() {}
