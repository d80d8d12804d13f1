// Numbers from game code on their way into the physics world. A NaN or an
// infinity inside the rigid-body library spreads to every body it touches
// and can trip its internal checks, so every position, velocity, force and
// size a script hands over is checked here first.
#pragma once

#include <initializer_list>

// True when every value is finite; otherwise raises the script error
// "<what>: physics values must be finite numbers" and answers false, and the
// caller changes nothing.
bool Physics_CheckFinite(const char* what, std::initializer_list<double> values);
