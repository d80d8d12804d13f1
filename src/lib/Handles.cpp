#include "lib/Handles.h"

#include "core/AssetKinds.h"
#include "core/RValue.h"
#include "data/BufferTable.h"
#include "data/DsTable.h"
#include "data/Json.h"
#include "room/RoomTable.h"

namespace {

constexpr int32_t kNoone = -4;

// ds_exists's class number of a container reference type; 0 for none.
int32_t DsClassOf(uint32_t type)
{
    switch (type) {
    case REF_DS_MAP: return DS_CLASS_MAP;
    case REF_DS_LIST: return DS_CLASS_LIST;
    case REF_DS_STACK: return DS_CLASS_STACK;
    case REF_DS_QUEUE: return DS_CLASS_QUEUE;
    case REF_DS_GRID: return DS_CLASS_GRID;
    case REF_DS_PRIORITY: return DS_CLASS_PRIORITY;
    default: return 0;
    }
}

constexpr uint32_t kRefParticleEmitter = 0x4000008;
constexpr uint32_t kRefFlexPanel = 0x8000007;

} // namespace

bool ValidateHandle(uint32_t type, int32_t index)
{
    switch (type >> 24) {
    case REFCAT_ASSET:
        return Asset_Exists(int32_t(type & 0xFFFF), index);
    case REFCAT_DATA_STRUCTURE: {
        const int32_t cls = DsClassOf(type);
        if (cls == 0) return false;
        DS_AutoMutex lock;
        return DsTableOf(static_cast<DsClass>(cls)).At(index) != nullptr;
    }
    case REFCAT_RUNTIME_OBJECT:
        if (type == REF_INSTANCE) return index == kNoone || (index > 99999 && index <= g_room_maxid);
        if (type == kRefParticleEmitter) return true;
        // The debug references, particle systems and particle types have
        // empty tables here: only the negative indices pass a size test.
        return index < 0;
    case REFCAT_HANDLE:
        // Layers and flex panels are taken as they are. Vertex buffers and
        // formats, surfaces and time sources have no tables here: only the
        // negative indices pass a size test.
        if (type == REF_LAYER || type == kRefFlexPanel) return true;
        if (type == kBufferRefType) {
            int32_t highest = -1, capacity = 0;
            CountBuffers(&highest, &capacity);
            return index < capacity;
        }
        return index < 0;
    default:
        return true;
    }
}

void InstallHandleServices()
{
    Json_SetHandleValidator(ValidateHandle);
}
