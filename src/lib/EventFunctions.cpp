#include "lib/MiscFamilies.h"

void AddEventFunctions() {}
