/*
 * Returns a table labelled "object" with a null pointer and zero.
 */
#include "object/StandIns.h"

StandInTable ObjectStandIns() { return {"object", nullptr, 0}; }
