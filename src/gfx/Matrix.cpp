/*
 * Builds and combines 4 x 4 float matrices stored as m[4 * row + column]. Translation sits in
 * m[12] to m[14], so points are row vectors multiplied from the left, and a product a * b applies
 * a first. The view and projection builders look along positive z and map depth to 0 at the near
 * plane and 1 at the far one. Products go through one shared template, compiled for processors
 * with and without fused multiply-add, and the choice between them is made once at run time.
 */
#include "gfx/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

qxVector3 Normalise(qxVector3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also catches a NaN length, and such a vector is returned as it came.
    if (!(length > 0.0f)) return v; // a zero vector stays zero rather than becoming NaNs
    const float r = 1.0f / length;
    return {v.x * r, v.y * r, v.z * r};
}
// The order of the operands sets the sign: x cross y gives z, y cross x gives -z. LookAtLH depends
// on this for its handedness.
qxVector3 Cross(qxVector3 a, qxVector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(qxVector3 a, qxVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Zero(qxMatrix* out) { std::memset(out->m, 0, sizeof out->m); }

} // namespace

void qxMatrix::Identity(qxMatrix* out)
{
    Zero(out);
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

namespace {

// Forced inline so that the loop becomes part of each caller and is compiled for that caller's
// target, letting the fused instruction be used in place.
template <typename Fma>
__attribute__((always_inline)) inline void MatrixProduct(qxMatrix* out, const qxMatrix* a, const qxMatrix* b, Fma fma)
{
    qxMatrix r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The first term is a plain product and the other three are fused onto it in order.
            // Both versions share this sequence, so they round alike; reordering the terms could
            // change the last bits.
            float sum = a->m[4 * row] * b->m[col];
            for (int k = 1; k < 4; ++k) sum = fma(a->m[4 * row + k], b->m[4 * k + col], sum);
            r.m[4 * row + col] = sum;
        }
    }
    *out = r; // out may be a or b
}

void MatrixProductPortable(qxMatrix* out, const qxMatrix* a, const qxMatrix* b)
{
    MatrixProduct(out, a, b, [](float x, float y, float z) { return std::fma(x, y, z); });
}

// fma is exactly rounded whether the processor or the library does it; on
// processors that have the instruction this avoids a library call per term.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("fma"))) void MatrixProductFma(qxMatrix* out, const qxMatrix* a, const qxMatrix* b)
{
    MatrixProduct(out, a, b, [](float x, float y, float z) __attribute__((target("fma"))) {
        return __builtin_fmaf(x, y, z);
    });
}

using MatrixProductFn = void (*)(qxMatrix*, const qxMatrix*, const qxMatrix*);
MatrixProductFn ChooseMatrixProduct()
{
    // Fills the processor data that the next line reads, in case a product is asked for before the
    // runtime's own constructors have done so.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") ? MatrixProductFma : MatrixProductPortable;
}
#endif

} // namespace

void qxMatrix::Multiply(qxMatrix* out, const qxMatrix* a, const qxMatrix* b)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Chosen on the first call; C++ makes the initialisation of a local static run once even with
    // several threads.
    static const MatrixProductFn product = ChooseMatrixProduct();
    product(out, a, b);
#else
    MatrixProductPortable(out, a, b);
#endif
}

qxMatrix qxMatrix::Multiply(const qxMatrix* a, const qxMatrix* b)
{
    qxMatrix r;
    Multiply(&r, a, b);
    return r;
}

// The axes form the columns of the rotation part, and the last row moves the eye to the origin.
// With the eye at (0, 0, -5), the target at the origin and up along y, the axes are the unit ones
// and m[14] is 5, so the target lands at depth 5. If eye equals target, or up is parallel to the
// view direction, Normalise leaves zero axes and the matrix has no inverse.
void qxMatrix::LookAtLH(qxMatrix* out, const qxVector3* eye, const qxVector3* target, const qxVector3* up)
{
    const qxVector3 z = Normalise({target->x - eye->x, target->y - eye->y, target->z - eye->z});
    const qxVector3 x = Normalise(Cross(Normalise(*up), z));
    const qxVector3 y = Normalise(Cross(z, x));
    Zero(out);
    float* m = out->m;
    m[0] = x.x, m[4] = x.y, m[8] = x.z;
    m[1] = y.x, m[5] = y.y, m[9] = y.z;
    m[2] = z.x, m[6] = z.y, m[10] = z.z;
    m[12] = -Dot(x, *eye);
    m[13] = -Dot(y, *eye);
    m[14] = -Dot(z, *eye);
    m[15] = 1.0f;
}

// Centred on the view axis: x of width / 2 maps to 1. With zNear 1 and zFar 101, m[10] is 0.01 and
// m[14] is -0.01, so z = 1 gives 0 and z = 101 gives 1.
void qxMatrix::OrthoLH(qxMatrix* out, float width, float height, float zNear, float zFar)
{
    // Sizes that would divide by zero give the identity, with no sign of it to the caller.
    if (width == 0.0f || height == 0.0f || zNear == zFar) return Identity(out);
    Zero(out);
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    out->m[10] = 1.0f / (zFar - zNear);
    out->m[14] = zNear / (zNear - zFar);
    out->m[15] = 1.0f;
}

// The width and height are those of the view volume at the near plane.
void qxMatrix::PerspectiveLH(qxMatrix* out, float width, float height, float zNear, float zFar)
{
    if (width == 0.0f || height == 0.0f || zNear == zFar) return Identity(out);
    Zero(out);
    out->m[0] = 2.0f * zNear / width;
    out->m[5] = 2.0f * zNear / height;
    out->m[10] = zFar / (zFar - zNear);
    // Copies view z into w, so the later division by w makes distant things smaller; m[15] stays 0
    // for this.
    out->m[11] = 1.0f;
    out->m[14] = -zNear * zFar / (zFar - zNear);
}

// The angle is vertical and in radians, and aspect is width over height. An angle of pi / 2 gives
// s = 1, and an aspect of 1.6 then gives m[0] = 0.625.
void qxMatrix::PerspectiveFovLH(qxMatrix* out, float fov, float aspect, float zNear, float zFar)
{
    if (fov == 0.0f || aspect == 0.0f || zNear == zFar) return Identity(out);
    const float s = 1.0f / std::tan(fov / 2.0f);
    Zero(out);
    out->m[5] = s;
    out->m[0] = s / aspect;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1.0f;
    out->m[14] = -zNear * zFar / (zFar - zNear);
}

void qxMatrix::SetZRotation(qxMatrix* out, float degrees)
{
    // Degrees to radians, pi / 180. For row vectors a turn of 90 takes (1, 0) to (0, -1).
    const float a = degrees * 0.017453292f;
    Zero(out);
    out->m[0] = std::cos(a);
    out->m[1] = -std::sin(a);
    out->m[4] = std::sin(a);
    out->m[5] = std::cos(a);
    out->m[10] = 1.0f;
    out->m[15] = 1.0f;
}

// Computes the transposed cofactors and divides them by the determinant. Everything is gathered in
// inv before out is written, so out may be the same matrix as in.
bool qxMatrix::Invert(qxMatrix* out, const qxMatrix* in)
{
    const float* m = in->m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row using cofactors already computed. Scaling by 2 on three axes
    // gives inv[0] = 4 and det = 8, so the result holds 0.5 there.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero is refused, and out is then left untouched; a nearly singular matrix
    // still gives a result, with large entries.
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) out->m[i] = inv[i] * r;
    return true;
}
