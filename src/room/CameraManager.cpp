/*
 * Owns the cameras in a growable array of pointers where a camera's id is its slot and a null
 * entry is a free slot. Creation goes through AddCameraToList, which picks the slot and sets the
 * id; lookup tries the last found slot, then the running room's list, then the whole table. Other
 * pointers to cameras, such as the active one and the room list, are borrowed, so DestroyCamera
 * clears them before it deletes. Around a room change, KeepViewCameras has to run before EndRoom,
 * which reads the flags it sets.
 */
#include "room/CameraManager.h"

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/Surface.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomModule.h"
#include "room/ScriptInstance.h"

int32_t DefaultCameraID = -1;

namespace {
// Plain data: nothing runs at process exit.
CCameraManager g_CameraManager;
} // namespace

CCameraManager& CameraManager() { return g_CameraManager; }

void CCameraManager::EnsureTable()
{
    // A first slot is needed because AddCameraToList grows by doubling, and doubling 0 would stay
    // 0.
    if (!m_cameras) Grow(1);
}

void CCameraManager::Grow(int32_t capacity)
{
    m_cameras = static_cast<CCamera**>(
        MemoryManager::ReAlloc(m_cameras, sizeof(CCamera*) * uint64_t(capacity), __FILE__, __LINE__, false));
    // The table scans take null as free, so the new entries must be cleared. The loop starts at
    // the old capacity, which is why m_capacity changes last.
    for (int32_t i = m_capacity; i < capacity; ++i) m_cameras[i] = nullptr;
    m_capacity = capacity;
}

CCamera* CCameraManager::CreateCamera()
{
    CCamera* camera = new CCamera();
    AddCameraToList(camera, -1);
    m_lastFound = camera->m_id;
    return camera;
}

CCamera* CCameraManager::FindInTable(int32_t id)
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_cameras[i] && m_cameras[i]->m_id == id) {
            m_lastFound = i;
            return m_cameras[i];
        }
    }
    return nullptr;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    // The remembered slot may have been emptied or refilled since, so its pointer and id are both
    // checked.
    if (m_lastFound >= 0 && m_lastFound < m_capacity && m_cameras[m_lastFound] &&
        m_cameras[m_lastFound]->m_id == id)
        return m_cameras[m_lastFound];
    for (CCamera* camera : m_roomCameras)
        if (camera && camera->m_id == id) return camera;
    if (id == -1) return nullptr;
    return FindInTable(id);
}

void CCameraManager::DestroyCamera(int32_t id)
{
    if (id < 0 || id >= m_capacity || !m_cameras[id]) return;
    CCamera* camera = m_cameras[id];
    // The borrowed pointers go first. The room list is cleared by hand because BuildRoomCameraList
    // does nothing without a running room.
    if (m_activeCamera == camera) m_activeCamera = nullptr;
    if (m_tempCamera == camera) m_tempCamera = nullptr;
    for (CCamera*& entry : m_roomCameras)
        if (entry == camera) entry = nullptr;
    delete camera;
    m_cameras[id] = nullptr;
    if (m_lastFound == id) m_lastFound = -1;
    // A surface target saved with this camera must not bring it back.
    GR_handle_destroyed_camera(id);
    // Must follow the clearing of the slot, since the rebuild reads the id of each non-null table
    // entry it passes.
    BuildRoomCameraList();
}

void CCameraManager::AddCameraToList(CCamera* camera, int32_t id)
{
    if (!camera) return;
    EnsureTable();
    if (id < 0) {
        id = -1;
        // Slots below m_firstFree are not handed out here, even when they are empty.
        for (int32_t i = m_firstFree < 0 ? 0 : m_firstFree; i < m_capacity; ++i) {
            if (!m_cameras[i]) {
                id = i;
                break;
            }
        }
        if (id < 0) {
            id = m_capacity;
            Grow(m_capacity * 2);
        }
    } else {
        // Either size leaves room for the id. From capacity 8, id 10 grows the table to 16, while
        // id 20 is past the doubled size and grows it to 36.
        if (id >= m_capacity) Grow(id >= 2 * m_capacity ? id + 16 : 2 * m_capacity);
        if (m_cameras[id] && m_cameras[id] != camera) DestroyCamera(id);
    }
    camera->m_id = id;
    m_cameras[id] = camera;
}

CCamera* CCameraManager::CreateCameraFromView(const QXRoomView* view)
{
    if (!view) return nullptr;
    CCamera* camera = CreateCamera();
    camera->m_viewX = float(view->xview);
    camera->m_viewY = float(view->yview);
    camera->m_viewWidth = float(view->wview);
    camera->m_viewHeight = float(view->hview);
    camera->m_speedX = float(view->hspeed);
    camera->m_speedY = float(view->vspeed);
    camera->m_borderX = float(view->hborder);
    camera->m_borderY = float(view->vborder);
    camera->m_viewAngle = 0;
    camera->m_target = view->object;
    camera->Build2DView(camera->m_viewX + camera->m_viewWidth / 2, camera->m_viewY + camera->m_viewHeight / 2);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    // Creating the copy may move the pointer table but not the cameras themselves, so source stays
    // valid.
    CCamera* camera = CreateCamera();
    camera->m_viewX = source->m_viewX;
    camera->m_viewY = source->m_viewY;
    camera->m_viewWidth = source->m_viewWidth;
    camera->m_viewHeight = source->m_viewHeight;
    camera->m_speedX = source->m_speedX;
    camera->m_speedY = source->m_speedY;
    camera->m_borderX = source->m_borderX;
    camera->m_borderY = source->m_borderY;
    camera->m_viewAngle = source->m_viewAngle;
    camera->m_target = source->m_target;
    camera->SetBeginScript(source->m_beginScript);
    camera->SetEndScript(source->m_endScript);
    camera->SetUpdateScript(source->m_updateScript);
    // Only the view and projection are handed over; the setters derive the other matrices and the
    // 2D flag from them.
    camera->SetViewMat(source->m_viewMat);
    camera->SetProjMat(source->m_projMat);
    // Lets EndRoom destroy the copy unless m_keep is set.
    camera->m_roomOwned = true;
    camera->m_keep = source->m_keep;
    return camera;
}

void CCameraManager::BuildRoomCameraList()
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    // Uses FindInTable because GetCamera would search the very list being rebuilt.
    m_roomCameras[0] = DefaultCameraID >= 0 ? FindInTable(DefaultCameraID) : nullptr;
    for (int i = 0; i < kRoomViewCount; ++i) {
        const int32_t id = room->m_views[i]->m_cameraId;
        m_roomCameras[i + 1] = id >= 0 ? FindInTable(id) : nullptr;
    }
}

CCamera* CCameraManager::GetTempCamera()
{
    // Takes an ordinary table slot; if it is destroyed, DestroyCamera nulls the pointer and the
    // next call makes another.
    if (!m_tempCamera) m_tempCamera = CreateCamera();
    return m_tempCamera;
}

void CCameraManager::StartRoom()
{
    if (!m_scriptInstance) m_scriptInstance = ScriptInstance_Create();
    BuildRoomCameraList();
}

void CCameraManager::KeepViewCameras(const CRoom* room)
{
    if (!room) return;
    for (const CRoomView* view : room->m_views) {
        if (!view) continue;
        if (CCamera* camera = GetCamera(view->m_cameraId)) camera->m_keep = room->m_persistent;
    }
}

void CCameraManager::EndRoom()
{
    ScriptInstance_Drop(m_scriptInstance);
    for (int32_t i = m_firstFree < 0 ? 0 : m_firstFree; i < m_capacity; ++i) {
        CCamera* camera = m_cameras[i];
        if (camera && camera->m_roomOwned && !camera->m_keep) DestroyCamera(i);
    }
    // Cleared after the loop because DestroyCamera refills the list while a room is running.
    for (CCamera*& entry : m_roomCameras) entry = nullptr;
}

void CCameraManager::Clean()
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        // Deletes directly, without the room list rebuild that DestroyCamera does for each camera.
        // The emptied table keeps its capacity.
        delete m_cameras[i];
        m_cameras[i] = nullptr;
    }
    for (CCamera*& entry : m_roomCameras) entry = nullptr;
    m_activeCamera = nullptr;
    ScriptInstance_Drop(m_scriptInstance);
    // The next game numbers its cameras from slot 0 again (its default
    // camera is 0), not from where the last game's rooms left off.
    m_firstFree = 0;
    m_lastFound = -1;
    m_tempCamera = nullptr;
}

void CameraManager_Clean() { CameraManager().Clean(); }

void CreateDefaultCamera() { DefaultCameraID = CameraManager().CreateCamera()->m_id; }
