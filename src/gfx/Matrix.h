// The 4 x 4 matrix every view, projection and transform is built from:
// 16 floats row by row, points as row vectors multiplied on the left, so the
// translation sits in m[12..14] and in a x b the transform a applies first.
#pragma once

struct qxVector3 {
    float x, y, z;
};

struct qxMatrix {
    float m[16];

    static void Identity(qxMatrix* out);
    static void Multiply(qxMatrix* out, const qxMatrix* a, const qxMatrix* b);
    static qxMatrix Multiply(const qxMatrix* a, const qxMatrix* b);
    // Left-handed look-at, orthographic and perspective projections; a
    // degenerate size or range gives the identity instead.
    static void LookAtLH(qxMatrix* out, const qxVector3* eye, const qxVector3* target, const qxVector3* up);
    static void OrthoLH(qxMatrix* out, float width, float height, float zNear, float zFar);
    static void PerspectiveLH(qxMatrix* out, float width, float height, float zNear, float zFar);
    static void PerspectiveFovLH(qxMatrix* out, float fov, float aspect, float zNear, float zFar);
    // The inverse by cofactors in single precision; false, out untouched,
    // when the determinant is exactly 0. out may be m.
    static bool Invert(qxMatrix* out, const qxMatrix* m);
    // Rotation about z by an angle in degrees.
    static void SetZRotation(qxMatrix* out, float degrees);
};
