#include "room/Camera.h"

#include <cmath>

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

void CCamera::SetBeginScript(const RValue& value) { StoreScript(m_beginScript, value); }
void CCamera::SetEndScript(const RValue& value) { StoreScript(m_endScript, value); }
void CCamera::SetUpdateScript(const RValue& value) { StoreScript(m_updateScript, value); }
