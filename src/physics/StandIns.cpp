/*
 * Returns an empty table named physics: no list, count zero.
 */
#include "physics/StandIns.h"

StandInTable PhysicsStandIns() { return {"physics", nullptr, 0}; }
