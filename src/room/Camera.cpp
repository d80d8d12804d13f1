#include "room/Camera.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

void StoreScript(RValue& slot, const RValue& value) { ASSIGN_RValue(&slot, &value); }

} // namespace

CCamera::CCamera()
{
    m_projMat = m_viewMat = m_viewProjMat = qxMatrix::Identity();
    m_invProjMat = m_invViewMat = m_invViewProjMat = qxMatrix::Identity();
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
    m_viewProjMat = qxMatrix::Multiply(m_viewMat, m_projMat);
    m_invViewProjMat = m_viewProjMat;
    m_invViewProjMat.Invert();
    const float* p = m_projMat.m;
    const float* v = m_viewMat.m;
    m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
             v[6] == 0;
}

void CCamera::SetViewMat(const qxMatrix& view)
{
    m_viewMat = view;
    m_invViewMat = view;
    m_invViewMat.Invert();
    UpdateDerived();
}

void CCamera::SetProjMat(const qxMatrix& projection)
{
    m_projMat = projection;
    m_invProjMat = projection;
    m_invProjMat.Invert();
    UpdateDerived();
}

void CCamera::Build2DView(float centreX, float centreY)
{
    const float a = m_viewAngle * kDegreesToRadians;
    const float eye[3] = {centreX, centreY, -16000.0f};
    const float at[3] = {centreX, centreY, 0.0f};
    const float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
    SetViewMat(qxMatrix::LookAtLH(eye, at, up));
    SetProjMat(qxMatrix::OrthoLH(m_viewWidth, m_viewHeight, 0.0f, 32000.0f));
    m_viewDirty = false;
}

void CCamera::Build3DView(float centreX, float centreY)
{
    const float a = m_viewAngle * kDegreesToRadians;
    const float eye[3] = {centreX, centreY, -m_viewWidth};
    const float at[3] = {centreX, centreY, 0.0f};
    const float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
    SetViewMat(qxMatrix::LookAtLH(eye, at, up));
    SetProjMat(qxMatrix::PerspectiveLH(1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f));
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

void CCamera::SetBeginScript(const RValue& value) { StoreScript(m_beginScript, value); }
void CCamera::SetEndScript(const RValue& value) { StoreScript(m_endScript, value); }
void CCamera::SetUpdateScript(const RValue& value) { StoreScript(m_updateScript, value); }
