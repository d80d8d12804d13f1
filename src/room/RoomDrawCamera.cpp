/*
 * Turns a view rectangle, or an instance to follow, into camera matrices and hands them to the
 * graphics layer. Setting a camera ends in RoomDraw_ApplyMatrices, which is where the extents and
 * the device matrices change; the per-frame update only moves the camera and builds its view, so a
 * later call has to apply it. Scripts run with the camera manager's script instance as self, and
 * an update script that ran replaces the built-in following.
 */
#include "room/RoomDrawCamera.h"

#include <algorithm>
#include <cmath>

#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectInstanceList.h"
#include "object/ObjectTable.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "vm/MethodCalls.h"
#include "vm/Script.h"

void RoomDraw_ApplyMatrices(CCamera* camera)
{
    if (!camera) return;
    if (camera->IsViewDirty()) camera->BuildView();
    // The extents come from the camera's own projection, before the flip below, so the visible
    // area does not depend on the render target.
    UpdateViewExtents(camera->m_viewMat, camera->m_projMat, &camera->m_invViewMat, &camera->m_invViewProjMat);
    // A camera's projection keeps y up; the screen needs it flipped, a
    // surface does not (the same rule as the graphics layer's own view area).
    qxMatrix projection = camera->m_projMat;
    // Negates elements 1, 5, 9 and 13 of the local copy. Flipping m_projMat itself would turn the
    // picture over again on every call.
    if (g_RenderTargetSign != -1)
        for (int i = 1; i < 16; i += 4) projection.m[i] = -projection.m[i];
    Graphics::SetMatrices(nullptr, camera->m_viewMat.m, projection.m);
}

void RoomDraw_UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (!camera) return;
    if (camera->Is2D()) {
        camera->m_viewX = x, camera->m_viewY = y;
        camera->m_viewWidth = width, camera->m_viewHeight = height;
        camera->m_viewAngle = angle;
        // Build2DView takes the centre, not the corner: x 100 with width 640 gives 420.
        camera->Build2DView(x + width / 2, y + height / 2);
        RoomDraw_ApplyMatrices(camera);
        return;
    }
    const float a = angle * 0.017453292f;
    // The eye stands one view width in front of the plane z = 0. The projection is 1 wide at
    // distance 1, so at distance 640 it spans 640, and a 640 by 480 rectangle fills the view
    // exactly. The negative height turns y downwards.
    const qxVector3 eye = {x + width / 2, y + height / 2, -width};
    const qxVector3 at = {x + width / 2, y + height / 2, 0.0f};
    const qxVector3 up = {std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view, projection;
    qxMatrix::LookAtLH(&view, &eye, &at, &up);
    qxMatrix::PerspectiveLH(&projection, 1.0f, -height / width, 1.0f, 32000.0f);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    RoomDraw_ApplyMatrices(camera);
    GR_D3D_Set_View_Area(x, y, width, height, angle);
}

CCamera* RoomDraw_UpdateDefaultCamera(float x, float y, float width, float height, float angle)
{
    CCameraManager& manager = CameraManager();
    CCamera* camera = manager.GetCamera(DefaultCameraID);
    if (!camera) camera = manager.GetTempCamera();
    RoomDraw_UpdateCamera(x, y, width, height, angle, camera);
    // Layer_SetView and SetScissor read the active camera, so it must be the one just set.
    manager.m_activeCamera = camera;
    return camera;
}

bool RoomDraw_CameraScript(CCamera* camera, RValue& script)
{
    if (!camera) return false;
    CInstance* self = CameraManager().m_scriptInstance;
    RValue result;
    SetUndefined(&result);
    bool ran = false;
    if (script.Kind() == VALUE_OBJECT) {
        Call_RValue(self, &result, &script, 0, nullptr);
        ran = true;
    } else {
        int index = INT32_RValue(&script);
        // Script indices run through the call table, which numbers scripts from 100000.
        if (index >= 0 && self) {
            // Index 5 becomes 100005; an index already in the table's range passes unchanged.
            if (index < 100000) index += 100000;
            Script_Perform(index, self, self, 0, &result, static_cast<RValue*>(nullptr));
            ran = true;
        }
    }
    RELEASE_RValue(&result);
    return ran;
}

bool RoomDraw_CameraBegin(CCamera* camera) { return camera && RoomDraw_CameraScript(camera, camera->m_beginScript); }
bool RoomDraw_CameraEnd(CCamera* camera) { return camera && RoomDraw_CameraScript(camera, camera->m_endScript); }

namespace {

bool Followable(const CInstance* instance) { return instance && (instance->m_InstanceFlags & INSTANCE_SKIP_MASK) == 0; }

CInstance* FollowedInstance(int32_t target)
{
    // Values from 100000 up are instance ids; smaller ones are object indices, for which the first
    // followable instance on the recursive list is taken.
    if (target > 99999) {
        CInstance* instance = CInstance::ms_ID2Instance.Find(target);
        return Followable(instance) ? instance : nullptr;
    }
    CObjectQB* object = Object_Data(target);
    if (!object) return nullptr;
    for (ObjectInstanceNode* node = object->m_InstancesRecursive.First(); node; node = node->m_pNext)
        if (Followable(node->m_pInstance)) return node->m_pInstance;
    return nullptr;
}

// One axis of following: keep the point inside the border, inside the room,
// and move at most speed (negative: no limit).
float FollowAxis(float position, float point, float size, float border, float speed, int roomSize, bool hasRoom)
{
    float next = position;
    // Borders that meet leave no free zone, so the point is centred. Otherwise, with position 0,
    // size 640 and border 100, a point at 600 moves the view to 60.
    if (2 * border >= size)
        next = point - size / 2;
    else if (point - border < position)
        next = point - border;
    else if (point + border > position + size)
        next = point + border - size;
    next = std::max(next, 0.0f);
    if (hasRoom && next + size > float(roomSize)) next = float(roomSize) - size;
    // The limit comes last: a wanted move from 0 to 60 at speed 8 yields 8, and speed 0 holds the
    // axis still.
    if (speed >= 0) {
        if (position - next > speed && next < position) next = position - speed;
        if (next - position > speed && next > position) next = position + speed;
    }
    return next;
}

} // namespace

void RoomDraw_CameraUpdate(CCamera* camera)
{
    if (!camera || RoomDraw_CameraScript(camera, camera->m_updateScript) || camera->m_target < 0) return;
    const CInstance* instance = FollowedInstance(camera->m_target);
    if (!instance) return;
    const CRoom* room = g_RunningRoom;
    const float px = std::floor(instance->x), py = std::floor(instance->y);
    camera->m_viewX = FollowAxis(camera->m_viewX, px, camera->m_viewWidth, camera->m_borderX, camera->m_speedX,
                                 room ? room->m_width : 0, room != nullptr);
    camera->m_viewY = FollowAxis(camera->m_viewY, py, camera->m_viewHeight, camera->m_borderY, camera->m_speedY,
                                 room ? room->m_height : 0, room != nullptr);
    camera->BuildView();
}
