/*
 * Builds a track's local transform from elementary matrices and multiplies it into the caller's
 * matrix in place.
 */
#include "sequence/TrackMatrix.h"

namespace {

qxMatrix TrackTranslation(float x, float y)
{
    qxMatrix t;
    qxMatrix::Identity(&t);
    t.m[12] = x;
    t.m[13] = y;
    return t;
}

} // namespace

void MultiplyTrackMatrix(qxMatrix& M, float posx, float posy, float scalex, float scaley, float rotation,
                         float xorigin, float yorigin)
{
    const qxMatrix origin = TrackTranslation(-xorigin, -yorigin);
    qxMatrix scale;
    qxMatrix::Identity(&scale);
    scale.m[0] = scalex;
    scale.m[5] = scaley;
    qxMatrix rotate;
    qxMatrix::SetZRotation(&rotate, rotation);
    const qxMatrix position = TrackTranslation(posx, posy);

    // The order matters: with origin (10, 0), scale 2, no rotation and position (100, 50), the
    // point (12, 0) goes to (2, 0), (4, 0), then (104, 50).
    qxMatrix local = qxMatrix::Multiply(&origin, &scale);
    local = qxMatrix::Multiply(&local, &rotate);
    local = qxMatrix::Multiply(&local, &position);
    M = qxMatrix::Multiply(&M, &local);
}
