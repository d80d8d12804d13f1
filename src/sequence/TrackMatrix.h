// A track's local transform, shared by the per-step evaluation and the
// evaluation nodes' transform properties.
#pragma once

#include "gfx/Matrix.h"

// M becomes M x T(-origin) x S(scale) x Rz(rotation, degrees) x T(position):
// a point is moved by minus the origin, scaled, rotated, moved to the
// position and then transformed by the old M.
void MultiplyTrackMatrix(qxMatrix& M, float posx, float posy, float scalex, float scaley, float rotation,
                         float xorigin, float yorigin);
