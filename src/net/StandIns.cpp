/*
 * Returns a table named net with null entries, count zero.
 */
#include "net/StandIns.h"

StandInTable NetStandIns() { return {"net", nullptr, 0}; }
