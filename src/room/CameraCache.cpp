// Setting the default and scratch cameras to a view rectangle, with a cache
// of the 16 most recent 2D set-ups so that a rectangle that recurs within
// or across frames is not rebuilt and inverted again; and the bounds of a
// rotated rectangle.
#include <cmath>

#include "core/FrameState.h"
#include "core/MathConstants.h"
#include "gfx/GraphicsDevice.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "vm/ConvInstructions.h"

namespace {

constexpr int kCachedSetups = 16;

// A slot's stamp is the frame it was last used in; -1: empty.
struct CachedSetup {
    CCamera camera;
    int64_t stamp = -1;
};

CachedSetup* Slots()
{
    // Allocated on first use and never deleted, so no camera destructor runs at process exit.
    static CachedSetup* slots = new CachedSetup[kCachedSetups];   // for the whole process
    return slots;
}

// The limit is inclusive, and a NaN on either side makes the test false, so a rectangle holding
// one never matches a slot.
bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= QBLMathEpsilon; }

} // namespace

CCamera* FindCachedCamera(float x, float y, float width, float height, float angle)
{
    CachedSetup* slots = Slots();
    for (int i = 0; i < kCachedSetups; ++i) {
        CachedSetup& slot = slots[i];
        const CCamera& c = slot.camera;
        if (slot.stamp == -1) continue;
        if (Near(height, c.m_viewHeight) && Near(width, c.m_viewWidth) && Near(x, c.m_viewX) && Near(y, c.m_viewY) &&
            Near(angle, c.m_viewAngle)) {
            // A hit counts as use: the fresh stamp puts the slot last in line for replacement in
            // CacheCamera.
            slot.stamp = g_GameFrame;
            return &slot.camera;
        }
    }
    return nullptr;
}

void CacheCamera(const CCamera* camera)
{
    if (!camera) return;
    CachedSetup* slots = Slots();
    CachedSetup* chosen = nullptr;
    for (int i = 0; i < kCachedSetups && !chosen; ++i)
        if (slots[i].stamp == -1) chosen = &slots[i];
    // With no empty slot, the smallest stamp not after the current frame is replaced. Moving i to
    // j keeps the best slot so far; slots before the starting i were skipped for having later
    // stamps. With stamps 7, 5, 9, 5 at frame 9, i goes from 0 to 1, and the second 5 is not
    // smaller, so slot 1 is chosen.
    for (int i = 0; i < kCachedSetups && !chosen; ++i) {
        if (slots[i].stamp > g_GameFrame) continue;
        for (int j = i; j < kCachedSetups; ++j)
            if (slots[j].stamp <= g_GameFrame && slots[j].stamp < slots[i].stamp) i = j;
        chosen = &slots[i];
    }
    // When all stamps lie after the current frame, nothing is replaced and the set-up stays
    // uncached.
    if (!chosen) return;
    chosen->stamp = g_GameFrame;
    chosen->camera.CopyFrom(*camera);
}

void ClearCameraCache()
{
    CachedSetup* slots = Slots();
    // Resetting the stamp is enough: the old matrices stay in the slot, but FindCachedCamera skips
    // it.
    for (int i = 0; i < kCachedSetups; ++i) slots[i].stamp = -1;
}

void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (!camera) return;
    if (camera->Is2D()) {
        if (const CCamera* cached = FindCachedCamera(x, y, width, height, angle)) {
            // This also takes over the cached rectangle, which may differ from the requested one
            // by up to the epsilon.
            camera->CopyFrom(*cached);
            camera->ApplyMatrices();
            return;
        }
        camera->m_viewX = x;
        camera->m_viewY = y;
        camera->m_viewWidth = width;
        camera->m_viewHeight = height;
        camera->m_viewAngle = angle;
        camera->Build2DView(x + width / 2, y + height / 2);
        camera->ApplyMatrices();
        CacheCamera(camera);
        return;
    }
    const float a = angle * kDegToRad;
    // The eye stands width units from the plane z = 0. For 640 by 480 the projection below is 1 by
    // 0.75 at distance 1, so at distance 640 it spans 640 by 480; the negative height flips the
    // vertical axis.
    const qxVector3 eye = {x + width / 2, y + height / 2, -width};
    const qxVector3 at = {x + width / 2, y + height / 2, 0.0f};
    // Angle 0 gives (0, 1, 0) and angle 90 gives (-1, 0, 0).
    const qxVector3 up = {std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view, projection;
    qxMatrix::LookAtLH(&view, &eye, &at, &up);
    camera->SetViewMat(view);
    qxMatrix::PerspectiveLH(&projection, 1.0f, -height / width, 1.0f, 32000.0f);
    camera->SetProjMat(projection);
    camera->ApplyMatrices();
    // What ApplyMatrices derived for a perspective set-up is the whole
    // room: the area asked for is what this view shows.
    Graphics_SetViewArea(x, y, width, height, angle);
}

void UpdateDefaultCamera(float x, float y, float width, float height, float angle)
{
    CCameraManager& manager = CameraManager();
    CCamera* camera = manager.GetCamera(DefaultCameraID);
    if (!camera) camera = manager.GetTempCamera();
    UpdateCamera(x, y, width, height, angle, camera);
    manager.SetActiveCamera(camera->m_id);
}

CameraRect RotateRectAroundOrigin(const CameraRect& rect, float originX, float originY, float angleDegrees)
{
    if (std::fabs(double(angleDegrees)) <= QBLMathEpsilon) return rect;
    const double r = double(angleDegrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    // The corners use right and bottom, with 0 for the other sides. Turning right = 4, bottom = 2
    // by 90 degrees about (0, 0) gives (0, 0), (0, 4), (-2, 0) and (-2, 4), so the bounds are left
    // -2, top 0, right 0, bottom 4.
    const float xs[4] = {0, rect.right, 0, rect.right};
    const float ys[4] = {0, 0, rect.bottom, rect.bottom};
    CameraRect out{};
    for (int i = 0; i < 4; ++i) {
        const float dx = xs[i] - originX, dy = ys[i] - originY;
        const float px = c * dx - s * dy + originX;
        const float py = s * dx + c * dy + originY;
        if (i == 0 || px < out.left) out.left = px;
        if (i == 0 || py < out.top) out.top = py;
        if (i == 0 || px > out.right) out.right = px;
        if (i == 0 || py > out.bottom) out.bottom = py;
    }
    return out;
}
