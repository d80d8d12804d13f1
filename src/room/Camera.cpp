/*
 * Keeps a camera's view rectangle, its matrices and its scripts together. CameraUpdate runs the
 * update script or, without one, moves the rectangle after the target, and then rebuilds the
 * matrices if they are out of date; ApplyMatrices hands them to the graphics device. Both matrix
 * setters refresh the inverses and the combined matrices, so these stay in step with the view and
 * projection. m_viewDirty marks a rectangle whose matrices are still to be built. Script values
 * may be methods owned by the garbage collector, so they are stored through a proxy that can
 * report them.
 */
#include "room/Camera.h"

#include <algorithm>
#include <cmath>

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/InstanceIds.h"
#include "core/MathConstants.h"
#include "core/RunGlobals.h"
#include "data/DsProxy.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/InstanceIdTable.h"
#include "object/WithIterator.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "vm/Calls.h"
#include "vm/Script.h"

namespace {

// Instances a camera does not follow: dead, deactivated or destroyed provisionally.
constexpr uint32_t kNotFollowed = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_PROVISIONALLY_DEAD;
constexpr int32_t kCameraScriptsProxy = 8;

// Passed along with each store. It names all three slots, whichever one was written, so a further
// script field would need its own line here.
void MarkCameraScripts(void* owner, QXObjectBase* proxy)
{
    auto* camera = static_cast<CCamera*>(owner);
    AddGCRefRValue(&camera->m_beginScript, proxy);
    AddGCRefRValue(&camera->m_endScript, proxy);
    AddGCRefRValue(&camera->m_updateScript, proxy);
}

void StoreScript(CCamera& camera, RValue& slot, const RValue& value, const char* functionName)
{
    // A refused value leaves the script already in the slot untouched.
    if (!ValidateValidScriptValue(value, functionName)) return;
    DsStoreOwnedValue(camera.m_gcProxy, kCameraScriptsProxy, &camera, MarkCameraScripts, &slot, &value);
}

// Ids from kFirstInstanceId up name one instance; lower ones go to the object iterator, and the
// first instance fit to follow is taken. Null leaves the camera where it is.
CInstance* FollowedInstance(int32_t target)
{
    if (target >= kFirstInstanceId) {
        CInstance* instance = CInstance::ms_ID2Instance.Find(target);
        return instance && !(instance->m_InstanceFlags & kNotFollowed) ? instance : nullptr;
    }
    for (WithObjIterator it(target, nullptr, nullptr, false); *it; it.Next())
        if (!((*it)->m_InstanceFlags & kNotFollowed)) return *it;
    return nullptr;
}

} // namespace

bool ValidateValidScriptValue(const RValue& value, const char* functionName)
{
    bool valid = false;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        // Numbers pass whatever their value: -1 has to, since it means no script, and an index is
        // not looked up here.
        valid = true;
        break;
    case VALUE_OBJECT:
        valid = RValue_IsCallable(&value);
        break;
    case VALUE_REF:
        // The upper 32 bits of a reference hold its kind, the lower ones are not examined.
        valid = uint32_t(uint64_t(value.v64) >> 32) == REF_SCRIPT;
        break;
    default:
        break;
    }
    if (!valid) QXError("%s :: invalid script reference", functionName);
    return valid;
}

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
    // The proxy was given this camera's address for marking, so it must be let go before the
    // camera's memory is.
    DsDetachProxy(m_gcProxy);
}

// Must follow every change to either matrix. The product is view first, then projection.
void CCamera::UpdateDerived()
{
    qxMatrix::Multiply(&m_viewProjMat, &m_viewMat, &m_projMat);
    m_invViewProjMat = m_viewProjMat;
    qxMatrix::Invert(&m_invViewProjMat, &m_invViewProjMat);
    const float* p = m_projMat.m;
    const float* v = m_viewMat.m;
    // Two-dimensional means that x, y and depth do not mix in the projection, w does not depend on
    // depth (p[11]), and view depth does not depend on x or y. A camera turned by its view angle
    // still passes, as the other view terms are not tested.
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
    const float a = m_viewAngle * kDegToRad;
    const qxVector3 eye = {centreX, centreY, -16000.0f};
    const qxVector3 at = {centreX, centreY, 0.0f};
    // Turning the up vector turns the view: angle 0 gives (0, 1), angle 90 gives (-1, 0).
    const qxVector3 up = {std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view;
    qxMatrix::LookAtLH(&view, &eye, &at, &up);
    SetViewMat(view);
    qxMatrix projection;
    // Seen from -16000, this range takes in depths from -16000 to 16000.
    qxMatrix::OrthoLH(&projection, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetProjMat(projection);
    m_viewDirty = false;
}

void CCamera::Build3DView(float centreX, float centreY)
{
    const float a = m_viewAngle * kDegToRad;
    // The eye stands back by the view's width, and the projection is 1 wide at distance 1, so at
    // depth 0 exactly the view rectangle is seen: 640 x 480 gives 640 across and 640 * 0.75 = 480
    // down.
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
    // A projection whose w depends on depth is a perspective one. Only its kind is kept: the
    // rebuild replaces the matrix itself with one made from the view rectangle.
    if (m_projMat.m[11] != 0)
        Build3DView(cx, cy);
    else
        Build2DView(cx, cy);
}

void CCamera::SetBeginScript(const RValue& value)
{
    StoreScript(*this, m_beginScript, value, "camera_set_begin_script");
}

void CCamera::SetEndScript(const RValue& value) { StoreScript(*this, m_endScript, value, "camera_set_end_script"); }

void CCamera::SetUpdateScript(const RValue& value)
{
    StoreScript(*this, m_updateScript, value, "camera_set_update_script");
}

// Takes over the matrices and the view rectangle; the id, scripts, target, borders and speeds stay
// this camera's own.
void CCamera::CopyFrom(const CCamera& other)
{
    m_projMat = other.m_projMat;
    m_viewMat = other.m_viewMat;
    m_viewProjMat = other.m_viewProjMat;
    m_invProjMat = other.m_invProjMat;
    m_invViewMat = other.m_invViewMat;
    m_invViewProjMat = other.m_invViewProjMat;
    m_is2D = other.m_is2D;
    m_viewX = other.m_viewX;
    m_viewY = other.m_viewY;
    m_viewWidth = other.m_viewWidth;
    m_viewHeight = other.m_viewHeight;
    m_viewAngle = other.m_viewAngle;
}

void CCamera::ApplyMatrices()
{
    if (m_viewDirty) BuildView();
    UpdateViewExtents(m_viewMat, m_projMat, &m_invViewMat, &m_invViewProjMat);
    // The device's own 2D set-up turns y by the render-target sign (the
    // screen and surfaces differ in which row comes first): the camera's
    // projection is handed on the same way.
    qxMatrix projection = m_projMat;
    const float flip = -float(g_RenderTargetSign);
    // Elements 4 to 7 are what y contributes. Only the local copy is turned, so m_projMat and its
    // inverses keep the camera's own orientation.
    for (int i = 4; i < 8; ++i) projection.m[i] *= flip;
    qxMatrix world;
    Graphics::GetMatrix(MATRIX_WORLD, world.m);
    Graphics::SetMatrices(world.m, m_viewMat.m, projection.m);
}

// The result says whether a script is set, not whether it succeeded; CameraUpdate follows the
// target only on false.
bool CCamera::ExecuteScript(const RValue* script)
{
    if (!script) return false;
    if (script->Kind() != VALUE_OBJECT && INT32_RValue(script) == -1) return false;
    CInstance* self = CameraManager().m_scriptInstance;
    // Scripts run with the camera manager's hidden instance as self; until
    // it exists a set script counts as run without running.
    if (!self) return true;
    const int32_t savedObject = Current_Object;
    // Holds the camera's id while the script runs. Both ways out put the old value back, so a
    // script that throws does not leave it changed.
    Current_Object = m_id;
    RValue result;
    SetUndefined(&result);
    try {
        if (script->Kind() == VALUE_OBJECT) {
            RValue method = *script;
            QXQBL_CallMethod(self, self, &result, 0, &method, nullptr);
        } else {
            int32_t index = INT32_RValue(script);
            // Low numbers are script indices counted from 0 and are shifted into the range
            // Script_Perform is given: 5 becomes kFirstInstanceId + 5.
            if (index < kFirstInstanceId) index += kFirstInstanceId;
            Script_Perform(index, self, self, 0, &result, static_cast<RValue*>(nullptr));
        }
    } catch (...) {
        RELEASE_RValue(&result);
        Current_Object = savedObject;
        throw;
    }
    RELEASE_RValue(&result);
    Current_Object = savedObject;
    return true;
}

void CCamera::Follow(float px, float py)
{
    const float x = m_viewX, y = m_viewY, w = m_viewWidth, h = m_viewHeight;
    // The view moves only when the target comes within the border. A view 640 wide at 100 with
    // border 50 stays for a target at 400 and moves to 720 + 50 - 640 = 130 for one at 720.
    // Borders that meet in the middle keep the target centred.
    auto axis = [](float p, float at, float size, float border) {
        if (2 * border >= size) return p - size / 2;
        if (p - border < at) return p - border;
        if (p + border > at + size) return p + border - size;
        return at;
    };
    float newX = std::max(axis(px, x, w, m_borderX), 0.0f);
    float newY = std::max(axis(py, y, h, m_borderY), 0.0f);
    if (const CRoom* room = g_RunningRoom) {
        // After the clamp to 0: a view wider than the room ends left of it.
        if (newX + w > float(room->m_width)) newX = float(room->m_width) - w;
        if (newY + h > float(room->m_height)) newY = float(room->m_height) - h;
    }
    // A negative speed sets no limit and 0 holds the axis still. From 100 to 130 at speed 5 the
    // view reaches 105 in this update.
    auto limit = [](float to, float from, float speed) {
        if (speed < 0) return to;
        if (from - to > speed && to < from) return from - speed;
        if (to - from > speed && to > from) return from + speed;
        return to;
    };
    m_viewX = limit(newX, x, m_speedX);
    m_viewY = limit(newY, y, m_speedY);
    const float cx = m_viewX + w / 2, cy = m_viewY + h / 2;
    if (m_projMat.m[11] != 0)
        Build3DView(cx, cy);
    else
        Build2DView(cx, cy);
}

void CCamera::CameraUpdate()
{
    if (!ExecuteScript(&m_updateScript) && m_target >= 0) {
        if (CInstance* instance = FollowedInstance(m_target)) {
            if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance, true);
            // Whole coordinates keep fractions of the target's position out of the view's.
            Follow(std::floor(instance->x), std::floor(instance->y));
        }
    }
    // Follow builds the matrices and clears the flag itself, so this acts only when no target was
    // followed, such as after a script changed the view.
    if (m_viewDirty) BuildView();
}
