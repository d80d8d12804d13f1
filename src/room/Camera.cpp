#include "room/Camera.h"

#include <cmath>

#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "room/CameraManager.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

void StoreScript(RValue& slot, const RValue& value) { ASSIGN_RValue(&slot, &value); }

} // namespace

CCamera::CCamera()
{
    qxMatrix::Identity(&m_projMat);
    m_invProjMat = m_invViewMat = m_invViewProjMat = m_viewProjMat = m_viewMat = m_projMat;
    SetReal(&m_beginScript, -1);
    SetReal(&m_endScript, -1);
    SetReal(&m_updateScript, -1);
}

CCamera::~CCamera()
{
    RELEASE_RValue(&m_beginScript);
    RELEASE_RValue(&m_endScript);
    RELEASE_RValue(&m_updateScript);
}

void CCamera::UpdateDerived()
{
    qxMatrix::Multiply(&m_viewProjMat, &m_viewMat, &m_projMat);
    m_invViewProjMat = m_viewProjMat;
    qxMatrix::Invert(&m_invViewProjMat, &m_invViewProjMat);
    const float* p = m_projMat.m;
    const float* v = m_viewMat.m;
    m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
             v[6] == 0;
}

void CCamera::SetViewMat(const qxMatrix& view)
{
    m_viewMat = view;
    m_invViewMat = view;
    qxMatrix::Invert(&m_invViewMat, &m_invViewMat);
    UpdateDerived();
}

void CCamera::SetProjMat(const qxMatrix& projection)
{
    m_projMat = projection;
    m_invProjMat = projection;
    qxMatrix::Invert(&m_invProjMat, &m_invProjMat);
    UpdateDerived();
}

void CCamera::Build2DView(float centreX, float centreY)
{
    const float a = m_viewAngle * kDegreesToRadians;
    const qxVector3 eye = {centreX, centreY, -16000.0f};
    const qxVector3 at = {centreX, centreY, 0.0f};
    const qxVector3 up = {std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view;
    qxMatrix::LookAtLH(&view, &eye, &at, &up);
    SetViewMat(view);
    qxMatrix projection;
    qxMatrix::OrthoLH(&projection, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetProjMat(projection);
    m_viewDirty = false;
}

void CCamera::Build3DView(float centreX, float centreY)
{
    const float a = m_viewAngle * kDegreesToRadians;
    const qxVector3 eye = {centreX, centreY, -m_viewWidth};
    const qxVector3 at = {centreX, centreY, 0.0f};
    const qxVector3 up = {std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view;
    qxMatrix::LookAtLH(&view, &eye, &at, &up);
    SetViewMat(view);
    qxMatrix projection;
    qxMatrix::PerspectiveLH(&projection, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
    SetProjMat(projection);
    m_viewDirty = false;
}

void CCamera::BuildView()
{
    const float cx = m_viewX + m_viewWidth / 2;
    const float cy = m_viewY + m_viewHeight / 2;
    if (m_projMat.m[11] != 0)
        Build3DView(cx, cy);
    else
        Build2DView(cx, cy);
}

void CCamera::ApplyMatrices()
{
    if (m_viewDirty) BuildView();
    UpdateViewExtents(m_viewMat, m_projMat, &m_invViewMat, &m_invViewProjMat);
    qxMatrix projection = m_projMat;
    if (g_RenderTargetSign != -1) {
        qxMatrix flip;
        qxMatrix::Identity(&flip);
        flip.m[5] = -1.0f;
        qxMatrix::Multiply(&projection, &m_projMat, &flip);
    }
    Graphics::SetMatrices(nullptr, m_viewMat.m, projection.m);
}

void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera)
{
    if (!camera) return;
    if (camera->Is2D()) {
        camera->m_viewX = x, camera->m_viewY = y, camera->m_viewWidth = w, camera->m_viewHeight = h;
        camera->m_viewAngle = angle;
        camera->Build2DView(x + w / 2, y + h / 2);
        camera->ApplyMatrices();
        return;
    }
    const float a = angle * kDegreesToRadians;
    const qxVector3 eye = {x + w / 2, y + h / 2, -w};
    const qxVector3 at = {x + w / 2, y + h / 2, 0.0f};
    const qxVector3 up = {std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view, projection;
    qxMatrix::LookAtLH(&view, &eye, &at, &up);
    camera->SetViewMat(view);
    qxMatrix::PerspectiveLH(&projection, 1.0f, -h / w, 1.0f, 32000.0f);
    camera->SetProjMat(projection);
    camera->ApplyMatrices();
    Graphics_SetViewArea(x, y, w, h, angle);
}

void UpdateDefaultCamera(float x, float y, float w, float h, float angle)
{
    CCameraManager& manager = CameraManager();
    CCamera* camera = DefaultCameraID >= 0 ? manager.GetCamera(DefaultCameraID) : nullptr;
    if (!camera) camera = manager.GetTempCamera();
    UpdateCamera(x, y, w, h, angle, camera);
    manager.m_activeCamera = camera;
}

void CCamera::SetBeginScript(const RValue& value) { StoreScript(m_beginScript, value); }
void CCamera::SetEndScript(const RValue& value) { StoreScript(m_endScript, value); }
void CCamera::SetUpdateScript(const RValue& value) { StoreScript(m_updateScript, value); }
