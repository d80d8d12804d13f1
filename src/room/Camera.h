// A camera: a view rectangle of the room (position, size, angle) turned into
// view and projection matrices, follow settings, and three script values.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "gfx/Matrix.h"

class DS_GCProxy;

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

    // Script values (a number -1 for none); the camera keeps its own copy,
    // and its proxy keeps a method alive for as long as the camera holds it.
    // A value that is not a number, a method or a script raises "%s ::
    // invalid script reference" naming the script function, and is not stored.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);

    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_viewAngle; }
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewAngle(float v) { m_viewAngle = v; }

    // The six matrices, the view rectangle and the angle; not the follow
    // settings, target, id, scripts or flags.
    void CopyFrom(const CCamera& other);
    // Makes the camera current for drawing (rebuilt first when dirty); the
    // projection is flipped vertically while a surface is the target.
    void ApplyMatrices();
    // Runs one script value with the camera as the current object; true
    // when something ran (or would have, with no script instance yet).
    bool ExecuteScript(const RValue* script);
    void Begin() { ExecuteScript(&m_beginScript); }
    void End() { ExecuteScript(&m_endScript); }
    // Once a frame for a view's camera: the update script, or else
    // following the target inside the borders at the speeds, kept inside
    // the running room.
    void CameraUpdate();

    // A method stored as a script lives in native memory, which the
    // collector does not scan: this proxy (a root while the camera has it)
    // greys the three script values. Made on first need.
    DS_GCProxy* m_gcProxy = nullptr;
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
    // The follow step of CameraUpdate: new x, y for a target at (px, py).
    void Follow(float px, float py);
};

// Raises "%s :: invalid script reference" with the name unless the value is
// a number, a method or a script asset reference; false then.
bool ValidateValidScriptValue(const RValue& value, const char* functionName);

// Sets a camera to a view rectangle and makes its matrices current. A 2D
// camera reuses a cached set-up of the same rectangle (within the script
// epsilon) instead of rebuilding; other cameras get a perspective set-up
// without their own rectangle changing. Nothing for a null camera.
void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// UpdateCamera on the default camera (else the scratch camera), which
// becomes the active camera.
void UpdateDefaultCamera(float x, float y, float width, float height, float angle);
// The 16 recent 2D set-ups, reused least recently used first by frame.
void CacheCamera(const CCamera* camera);
CCamera* FindCachedCamera(float x, float y, float width, float height, float angle);
// Forgets every cached set-up (a game data load).
void ClearCameraCache();

struct CameraRect {
    float left, top, right, bottom;
};
// The axis-aligned bounds of the rectangle (0, 0, right, bottom) rotated by
// angle degrees about (originX, originY).
CameraRect RotateRectAroundOrigin(const CameraRect& rect, float originX, float originY, float angleDegrees);
