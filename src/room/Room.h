// A room: its settings, eight views, instance lists, layers and the maps
// that find its layers and elements. Templates come from the game data (or
// are made at run time); running copies are made from them with Assign.
#pragma once

#include <cstdint>

class CCode;
class CInstance;
class IBuffer;
struct RoomSaveRecord;
class CPhysicsWorld;
struct CLayer;
struct CLayerElementBase;
struct LayerIdMap;
struct ElementIdMap;
struct InstanceElementMap;
struct QXRoom;
struct QXRoomInstanceList;

// One view of a room.
struct CRoomView {
    bool m_visible = false;
    float m_xview = 0, m_yview = 0, m_wview = 640, m_hview = 480;
    int32_t m_xport = 0, m_yport = 0, m_wport = 640, m_hport = 480;
    float m_angle = 0;
    int32_t m_hborder = 32, m_vborder = 32;
    int32_t m_hspeed = -1, m_vspeed = -1;
    int32_t m_object = -1;
    int32_t m_surfaceId = -1;
    int32_t m_cameraId = -1;

    // The defaults of every field except the surface id.
    void ResetKeepingSurface();
};

constexpr int kRoomViewCount = 8;

// Live instances, linked through the instances' own next and previous links.
struct CInstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_count = 0;
};

// A room's layers, linked through the layers' own links.
struct CLayerList {
    CLayer* m_pFirst = nullptr;
    CLayer* m_pLast = nullptr;
    int32_t m_count = 0;
};

// A growable array of ids with its count and capacity.
struct RoomIdArray {
    int32_t* m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;

    void Free();
    void Reserve(int32_t capacity);
    // Appends; a full array grows by `step` ids, or doubles (from 1) when step is 0.
    void Append(int32_t id, int32_t step);
    int32_t IndexOf(int32_t id) const;
    // Replaces entry i by the last entry and shortens the array.
    void RemoveAt(int32_t i);
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults: views (surfaces kept), settings, creation order,
    // layers and maps; instances are the running room's business.
    void Clear();
    // Gives the room a zeroed room-data record of its own (speed 30).
    void CreateWADStorage();
    // Fills a template from a room record of the loaded game data. False
    // (with the reason on the debug console) when an offset or count of the
    // record leads outside the file.
    bool LoadFromChunk(QXRoom* record, const uint8_t* base);
    // Copies the source's settings, views (with cloned cameras), layers,
    // room data and creation order into this room. The live-instance steps
    // belong with the instances.
    void Assign(CRoom* source, bool clearFirst, bool createInstances);

    // room_instance_add: a new instance record; answers its id.
    int32_t AddInstanceToStorage(float x, float y, int32_t objectIndex);
    // room_instance_clear: drops the instance records (never those of the game data).
    void ClearStorageInstances();

    void AddSeqInstance(int32_t id);
    void RemoveSeqInstance(int32_t id);
    void AddEffectLayerID(int32_t id);
    void RemoveEffectLayerID(int32_t id);
    void ClearEffectLayerIDs();

    // Once a step: scrolls the layers by their speeds and animates their
    // background, sprite and tilemap elements (room/LayerUpdate.cpp).
    void UpdateLayers();

    // Instances entering the room. The first three build a new instance
    // (the id follows the last one given out) and run no event; the layer
    // form answers null for a null layer. The last inserts an existing one.
    CInstance* AddInstance(float x, float y, int32_t objectIndex);
    CInstance* AddInstance(float x, float y, int32_t objectIndex, float depth);
    CInstance* AddInstance(float x, float y, CLayer* layer, int32_t objectIndex);
    void AddInstance(CInstance* instance);
    // The room's block in a saved game (room/RoomSave.h). Serialise raises
    // a script error for a room with a physics world. DeSerialise fills a
    // freshly made room from a checked record; isCurrent: the room becomes
    // the running room, so its instances join the id table, their objects'
    // lists and their layers.
    void Serialise(IBuffer* buffer);
    void DeSerialise(const RoomSaveRecord& record, bool isCurrent);
    // An instance built from a saved game joins the room's active or
    // deactivated list (and, when the room is running, the id table and its layer).
    void AddLoadedInstance(CInstance* instance, bool deactivated, bool isCurrent);

    // Instances leaving it. keepUi keeps instances on UI layers.
    void ClearInstances(bool keepUi);
    void ClearDeactiveInstances(bool keepUi);
    void ClearManagedInstances();
    // Unlinks an instance that is being freed.
    void RemoveDeadInstance(CInstance* instance);
    // Takes a carried persistent instance out (its object link kept).
    void RemovePersistentInstance(CInstance* instance, bool offLayer);
    // Clean-up events of the persistent instances (the game ends).
    void CleanPersistent();
    // End-of-stage removal of the instances marked dead.
    void RemoveMarked(bool nextFrame);
    // Moves instances between the active and deactivated lists by their flag.
    void UpdateActive();

    char* m_caption = nullptr;
    int32_t m_speed = 30;
    int32_t m_width = 640;
    int32_t m_height = 480;
    bool m_persistent = false;
    bool m_enableViews = false;
    bool m_clearViewportBackground = false;
    bool m_clearDisplayBuffer = false;
    CRoomView* m_views[kRoomViewCount] = {};
    char* m_creationCodeText = nullptr;
    CCode* m_creationCode = nullptr;
    bool m_physicsWorld = false;
    int32_t m_physicsGravityX = 0;
    int32_t m_physicsGravityY = 0;
    float m_physicsPixToMeters = 0;
    CInstanceList m_active;
    CInstanceList m_deactive;
    RoomIdArray m_creationOrder;
    QXRoom* m_pRoomData = nullptr;
    CPhysicsWorld* m_pPhysicsWorld = nullptr;
    QXRoomInstanceList* m_instanceRecords = nullptr;
    char* m_name = nullptr;
    bool m_ownsRoomData = false;
    CLayerList m_layers;
    LayerIdMap* m_layerMap = nullptr;
    ElementIdMap* m_elementMap = nullptr;
    CLayerElementBase* m_lastElement = nullptr;
    InstanceElementMap* m_instanceElementMap = nullptr;
    RoomIdArray m_sequenceInstances;
    RoomIdArray m_effectLayerIds;

private:
    void FreeOwnedRoomData();
    // The live-instance steps of Assign and the clean-up events the
    // destructor runs.
    void AssignInstances(CRoom* source, bool createInstances);
    void RunCleanUpEvents();
    void ReadViews(const QXRoom* record, uint32_t viewList);

    // What this room allocated itself: the room-data record (rooms made at
    // run time) and the instance-record list; copies share their source's.
    bool m_ownsRoomRecord = false;
    bool m_ownsInstanceList = false;
};

// The room was built from the first room of the room order.
bool isFirstRoom(const CRoom* room);
// The address lies inside the loaded game data (its first byte to its end, both included).
bool MemoryInWad(const void* address);

// False until the first room's running copy has been built.
extern bool g_FirstRoomCreated;
// Set while rooms are freed at shut-down: no event code runs then.
extern bool g_RoomTeardownQuiet;

// The shared removal step: off the layer (drop or offLayer), out of the id
// table and the object's lists, out of the collector's set (drop), then
// unlinked from the list its flags name. listedOnly: only when it is there.
void RemoveInstanceFromRoom(CRoom* room, CInstance* instance, bool drop, bool offLayer, bool listedOnly);

// Deletes the creation-code objects that the room loader made (rooms only
// borrow them; copies share them).
void RoomCreationCodes_Free();
