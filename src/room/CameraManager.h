// The camera manager: the table of cameras by id, the active camera, the
// cameras of the current room's views, and the cameras made for the views
// of rooms.
#pragma once

#include <cstdint>

class CCamera;
class CInstance;
class CRoom;
struct QXRoomView;

class CCameraManager {
public:
    // A new camera in the first empty slot from m_firstFree on (the table
    // doubles when full); its id is its slot.
    CCamera* CreateCamera();
    // The camera with that id, or null.
    CCamera* GetCamera(int32_t id);
    CCamera* GetActiveCamera() const { return m_activeCamera; }
    void SetActiveCamera(int32_t id) { m_activeCamera = GetCamera(id); }
    void DestroyCamera(int32_t id);
    // Stores a camera at slot id (-1: the first empty slot), destroying one
    // already there; the camera's id becomes the slot.
    void AddCameraToList(CCamera* camera, int32_t id);
    // A camera for a view record of the game data; null for none.
    CCamera* CreateCameraFromView(const QXRoomView* view);
    // A copy of a camera for a copied room (room-owned); null for none.
    CCamera* CloneCamera(int32_t id);
    // Entry 0 the default camera, 1-8 the cameras of the running room's views.
    void BuildRoomCameraList();
    CCamera* GetTempCamera();
    // Room start: the script instance (when missing) and the room camera list.
    void StartRoom();
    // Before EndRoom: the cameras of the room's views are kept when the
    // room is persistent (its copy comes back with them), dropped otherwise.
    void KeepViewCameras(const CRoom* room);
    // Room end: the script instance is dropped, room-owned cameras that are
    // not kept go, and the list is cleared.
    void EndRoom();
    // Destroys every camera and resets the manager.
    void Clean();
    int32_t Capacity() const { return m_capacity; }
    // Registers the camera and view script functions (their handlers are
    // the room bindings').
    static void SetupQBLFunctions();

    CCamera* m_activeCamera = nullptr;
    CInstance* m_scriptInstance = nullptr;
    CCamera** m_cameras = nullptr;
    CCamera* m_roomCameras[9] = {};
    int32_t m_capacity = 0;
    int32_t m_firstFree = 0;
    int32_t m_lastFound = -1;
    CCamera* m_tempCamera = nullptr;

private:
    void EnsureTable();
    void Grow(int32_t capacity);
    CCamera* FindInTable(int32_t id);
};

CCameraManager& CameraManager();

// The camera that draws a room without views.
extern int32_t DefaultCameraID;
