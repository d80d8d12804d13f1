// A camera: a view rectangle of the room (position, size, angle) turned into
// view and projection matrices, follow settings, and three script values.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "gfx/Matrix.h"

class Camera_GCProxy;

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Rebuilds the matrices around the view centre: 3D when projection
    // element 11 is not 0, else 2D.
    void BuildView();
    void Build2DView(float centreX, float centreY);
    void Build3DView(float centreX, float centreY);

    // Makes the camera's view and projection the ones drawing uses (built
    // first when marked dirty), with the visible room area they give; the
    // screen's rows run the other way from a surface's, so the projection
    // is turned upside down while the screen is the target.
    void ApplyMatrices();

    // Store a matrix and recompute the derived matrices and the 2D flag.
    void SetViewMat(const qxMatrix& view);
    void SetProjMat(const qxMatrix& projection);
    const qxMatrix& GetViewMat() const { return m_viewMat; }
    const qxMatrix& GetProjMat() const { return m_projMat; }
    const qxMatrix& GetViewProjMat() const { return m_viewProjMat; }
    const qxMatrix& GetInvViewProjMat() const { return m_invViewProjMat; }

    bool Is2D() const { return m_is2D; }
    bool IsViewDirty() const { return m_viewDirty; }
    int32_t GetID() const { return m_id; }

    // Script values (a number -1 for none); the camera keeps its own copy.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);

    Camera_GCProxy* m_gcProxy = nullptr;
    qxMatrix m_projMat;
    qxMatrix m_viewMat;
    qxMatrix m_viewProjMat;
    qxMatrix m_invProjMat;
    qxMatrix m_invViewMat;
    qxMatrix m_invViewProjMat;
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_speedX = 0, m_speedY = 0;
    float m_borderX = 0, m_borderY = 0;
    float m_viewAngle = 0;
    int32_t m_target = -1;
    int32_t m_id = -1;
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_is2D = true;
    bool m_viewDirty = false;
    bool m_roomOwned = false;
    bool m_keep = false;

private:
    void UpdateDerived();
};

// Sets a camera to a view rectangle and angle and applies it: a 2D camera
// takes the rectangle as its own; any other keeps its rectangle and gets a
// perspective set-up over it. Nothing for a null camera.
void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// UpdateCamera on the default camera (or the scratch camera when there is
// no default one), which becomes the active camera.
void UpdateDefaultCamera(float x, float y, float width, float height, float angle);
