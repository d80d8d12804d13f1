// What the random-number and maths script functions share with the rest of
// the runtime: the entry points compiled script code calls directly, the
// seed lock and the hook that tells natively compiled code about a new
// epsilon.
#pragma once

#include <cstdint>

// Set (1) while the rollback session owns the generator: scripts may then
// not reseed it, or the peers' simulations would drift apart.
extern uint8_t g_randomSeedGuard;

// -1, 0 or 1 (-1 for NaN).
double QXQBL_sign(double x);
// x * pi / 180, the multiplication first.
double QXQBL_degtorad(double x);
