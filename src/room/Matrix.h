// The 4x4 float matrix of cameras: row vectors multiplied on the left, so in
// A x B the transform A applies first; translation in elements 12, 13, 14.
// Views and projections are left-handed.
#pragma once

struct qxMatrix {
    float m[16];

    static qxMatrix Identity();
    // View from eye towards at, with up as the up direction.
    static qxMatrix LookAtLH(const float eye[3], const float at[3], const float up[3]);
    static qxMatrix OrthoLH(float width, float height, float zNear, float zFar);
    static qxMatrix PerspectiveLH(float width, float height, float zNear, float zFar);

    // a x b.
    static qxMatrix Multiply(const qxMatrix& a, const qxMatrix& b);
    // Inverts in place; a singular matrix is left unchanged (false).
    bool Invert();
};
