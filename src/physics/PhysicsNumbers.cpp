/*
 * Stops at the first NaN or infinity, so one call raises at most one error; an empty list passes.
 */
#include "physics/PhysicsNumbers.h"

#include <cmath>

#include "core/Error.h"

bool Physics_CheckFinite(const char* what, std::initializer_list<double> values)
{
    for (double value : values) {
        if (std::isfinite(value)) continue;
        QXError("%s: physics values must be finite numbers", what);
        return false;
    }
    return true;
}
