/*
 * Builds the view and projection matrices of cameras and combines or inverts them. LookAtLH
 * derives its axes with the small vector helpers, while the projections fill a zeroed matrix
 * directly. No state is kept between calls.
 */
#include "room/Matrix.h"

#include "core/MatrixInverse.h"

#include <cmath>

namespace {

// A zero vector is left as it is, which avoids a division by zero.
void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 0) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The output must not be one of the inputs, as it is written while they are still read.
void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

qxMatrix qxMatrix::Identity()
{
    qxMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

// An eye at (0, 0, -10) looking at the origin with up (0, 1, 0) gives m[14] = 10, the origin's
// depth.
qxMatrix qxMatrix::LookAtLH(const float eye[3], const float at[3], const float up[3])
{
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalise(z);
    float x[3];
    Cross(up, z, x);
    Normalise(x);
    float y[3];
    Cross(z, x, y);
    qxMatrix r{};
    for (int i = 0; i < 3; ++i) {
        r.m[i * 4 + 0] = x[i];
        r.m[i * 4 + 1] = y[i];
        r.m[i * 4 + 2] = z[i];
    }
    r.m[12] = -Dot(x, eye);
    r.m[13] = -Dot(y, eye);
    r.m[14] = -Dot(z, eye);
    r.m[15] = 1;
    return r;
}

// Maps zNear to depth 0 and zFar to 1, so the two must differ.
qxMatrix qxMatrix::OrthoLH(float width, float height, float zNear, float zFar)
{
    qxMatrix r{};
    r.m[0] = 2 / width;
    r.m[5] = 2 / height;
    r.m[10] = 1 / (zFar - zNear);
    r.m[14] = zNear / (zNear - zFar);
    r.m[15] = 1;
    return r;
}

// Width and height are measured at the near plane.
qxMatrix qxMatrix::PerspectiveLH(float width, float height, float zNear, float zFar)
{
    qxMatrix r{};
    r.m[0] = 2 * zNear / width;
    r.m[5] = 2 * zNear / height;
    r.m[10] = zFar / (zFar - zNear);
    r.m[11] = 1;
    r.m[14] = zNear * zFar / (zNear - zFar);
    return r;
}

qxMatrix qxMatrix::Multiply(const qxMatrix& a, const qxMatrix& b)
{
    qxMatrix r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + col];
            r.m[row * 4 + col] = sum;
        }
    return r;
}

bool qxMatrix::Invert() { return InvertMatrix4(m); }
