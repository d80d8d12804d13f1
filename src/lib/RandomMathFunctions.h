// What the random-number and maths script functions share with the rest of
// the runtime: the entry points compiled script code calls directly, the
// seed lock and the hook that tells natively compiled code about a new
// epsilon.
#pragma once

#include <cstdint>

// Set (1) while the rollback session owns the generator: scripts may then
// not reseed it, or the peers' simulations would drift apart.
extern uint8_t g_randomSeedGuard;

// Installed only by a host of natively compiled script code (null here).
// Called with code 1 and the address of the new epsilon when a script
// changes it, so native comparisons use the same tolerance.
using SetNativeVariableHook = void (*)(int code, void* address);
extern SetNativeVariableHook g_pSetLLVMVar;

// -1, 0 or 1 (-1 for NaN).
double QXQBL_sign(double x);
// x * pi / 180, the multiplication first.
double QXQBL_degtorad(double x);
