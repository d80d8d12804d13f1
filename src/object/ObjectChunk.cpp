// The "OBJT" reader. Every count and offset is checked against the chunk
// before it is followed: a damaged chunk fails the load with the reason on
// the debug console instead of reading outside the file.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/WadView.h"
#include "object/Event.h"
#include "object/Object.h"
#include "object/ObjectChunkBounds.h"
#include "object/ObjectTable.h"
#include "vm/Code.h"
#include "vm/VMBuffer.h"

namespace {

constexpr uint32_t kBaseRecordSize = 36;        // name .. mask index
constexpr uint32_t kPhysicsRecordSize = 72;     // physics fields of versions 6 to 8
constexpr uint32_t kPointsRecordSize = 84;      // friction, awake and kinematic from version 9
constexpr uint32_t kEventEntrySize = 12;        // subtype, an unread word, action offset
constexpr uint32_t kActionCodeIndexAt = 32;     // the action record's first 32 bytes are not read

// Copies the bytes instead of casting the pointer, so a field may sit at any alignment; the value
// is taken in the machine's own byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

const char* Shown(const CObjectQB* object) { return object->m_pName ? object->m_pName : "<unnamed>"; }

// Offset of the word after the physics points: where the event part starts.
bool ReadPhysics(CObjectQB* object, const uint8_t* r, uint32_t at, const ObjectChunkBounds& bounds, uint32_t& eventsAt)
{
    // Older records end at the mask index, so the event part follows 36 bytes after the record
    // start and the physics fields keep what they had.
    if (bounds.version < 6) {
        eventsAt = at + kBaseRecordSize;
        return true;
    }
    // The fixed part is checked as a whole before any physics field is read. With version 9, a
    // record at 1000 and 3 points, the points start at 1084 and the events at 1084 + 24 = 1108.
    const uint32_t fixed = bounds.version >= 9 ? kPointsRecordSize : kPhysicsRecordSize;
    if (!bounds.Holds(at, fixed))
        return ChunkLoadRefused("Object %d (%s): its physics fields run past the object chunk", object->m_index, Shown(object));
    object->m_usesPhysics = S32(r + 36) != 0;
    object->m_physicsSensor = S32(r + 40) != 0;
    object->m_physicsShape = S32(r + 44);
    object->m_physicsDensity = F32(r + 48);
    object->m_physicsRestitution = F32(r + 52);
    object->m_physicsGroup = S32(r + 56);
    object->m_physicsLinearDamping = F32(r + 60);
    object->m_physicsAngularDamping = F32(r + 64);
    const int32_t points = S32(r + 68);
    if (bounds.version >= 9) {
        object->m_physicsFriction = F32(r + 72);
        object->m_physicsAwake = S32(r + 76) != 0;
        object->m_physicsKinematic = S32(r + 80) != 0;
    } else {
        // Clear leaves the physics fields alone, so the values that versions 6 to 8 do not store
        // are set here.
        object->m_physicsFriction = 0.2f;
        object->m_physicsAwake = true;
        object->m_physicsKinematic = false;
    }
    const uint64_t pointsAt = uint64_t(at) + fixed;
    if (points < 0 || !bounds.Holds(pointsAt, uint64_t(points) * 8))
        return ChunkLoadRefused("Object %d (%s): its %d physics points run past the object chunk", object->m_index,
                      Shown(object), points);
    MemoryManager::Free(object->m_pPhysicsShapePoints);
    object->m_pPhysicsShapePoints = nullptr;
    object->m_physicsShapePointCount = points;
    if (points > 0) {
        object->m_pPhysicsShapePoints = static_cast<PhysicsPoint*>(
            MemoryManager::Alloc(sizeof(PhysicsPoint) * uint64_t(points), __FILE__, __LINE__, false));
        const uint8_t* p = bounds.base + pointsAt;
        for (int32_t i = 0; i < points; ++i) {
            object->m_pPhysicsShapePoints[i].x = F32(p + 8 * i);
            object->m_pPhysicsShapePoints[i].y = F32(p + 8 * i + 4);
        }
    }
    eventsAt = uint32_t(pointsAt + uint64_t(points) * 8);
    return true;
}

// A table of `count` offsets at `at`, its count word included.
bool TableFits(const ObjectChunkBounds& bounds, uint32_t at, uint32_t& count)
{
    // The count word has to be inside before it can be read, and only then is the table's size
    // known. The product is 64 bits wide, so a count of 0x40000000 asks for 4 GiB instead of
    // wrapping to 0.
    if (!bounds.Holds(at, 4)) return false;
    count = U32(bounds.base + at);
    return bounds.Holds(uint64_t(at) + 4, uint64_t(count) * 4);
}

// Builds one event from its entry and the action it points to. An action offset of 0 or a code
// index of -1 still yields an event, with null code, so its key is present in the map and keeps
// out an inherited event of the same key.
bool ReadEvent(CObjectQB* object, int type, uint32_t entryAt, const ObjectChunkBounds& bounds)
{
    if (!bounds.Holds(entryAt, kEventEntrySize))
        return ChunkLoadRefused("Object %d (%s): an event entry of type %d at offset %u lies outside the object chunk",
                      object->m_index, Shown(object), type, entryAt);
    const uint8_t* entry = bounds.base + entryAt;
    const int32_t subtype = S32(entry);
    const uint32_t actionAt = U32(entry + 8);
    CCode* code = nullptr;
    if (actionAt != 0) {
        if (!bounds.Holds(actionAt, kActionCodeIndexAt + 4))
            return ChunkLoadRefused("Object %d (%s): the action of event %d/%d at offset %u lies outside the object chunk",
                          object->m_index, Shown(object), type, subtype, actionAt);
        const int32_t index = S32(bounds.base + actionAt + kActionCodeIndexAt);
        // The index matters only when g_CompiledToBytecode or fQXC is set; otherwise the event
        // gets no code and the index is not range-checked.
        if (index != -1 && (g_CompiledToBytecode || fQXC)) {
            if (index < 0 || uint32_t(index) >= g_CodeCount)
                return ChunkLoadRefused("Object %d (%s): event %d/%d names code entry %d, outside the %u entries of the code table",
                              object->m_index, Shown(object), type, subtype, index, g_CodeCount);
            code = new CCode(uint32_t(index), false);
            // The words stay the game data's: events outlive the loaded file
            // at shut-down, so their code must never try to free them.
            if (code->m_pVM) code->m_pVM->m_borrowsWords = true;
        }
    }
    auto* event = new CEvent(code, object->m_index);
    // The object takes the record as its own because the map's pointer is later copied into the
    // maps of descendants, which only share it.
    object->AdoptEvent(event);
    object->m_pEventsMap->Insert(EventKey(type, subtype), event);
    return true;
}

// Walks two levels of offset tables: the position in the first is the event type, and each
// non-zero offset there leads to a table of event entries. The fifth offset, type 4, thus leads to
// the collision events, whose subtype is the other object's index.
bool ReadEvents(CObjectQB* object, uint32_t eventsAt, const ObjectChunkBounds& bounds)
{
    uint32_t typeCount;
    if (!TableFits(bounds, eventsAt, typeCount))
        return ChunkLoadRefused("Object %d (%s): its event type list at offset %u runs past the object chunk", object->m_index,
                      Shown(object), eventsAt);
    for (uint32_t type = 0; type < typeCount; ++type) {
        const uint32_t listAt = U32(bounds.base + eventsAt + 4 + 4 * type);
        if (listAt == 0) continue;
        uint32_t eventCount;
        if (!TableFits(bounds, listAt, eventCount))
            return ChunkLoadRefused("Object %d (%s): its list of type %u events at offset %u runs past the object chunk",
                          object->m_index, Shown(object), type, listAt);
        for (uint32_t e = 0; e < eventCount; ++e) {
            const uint32_t entryAt = U32(bounds.base + listAt + 4 + 4 * e);
            if (entryAt == 0) continue;
            if (!ReadEvent(object, int(type), entryAt, bounds)) return false;
        }
    }
    return true;
}

} // namespace

bool ObjectChunkBounds::Holds(uint64_t offset, uint64_t size) const
{
    return offset >= begin && FileRangeInside(end, offset, size);
}

// Starts from the defaults so that the record is read into an empty event map. A false return can
// leave the object partly filled, so the caller has to give up the load.
bool CObjectQB::LoadFromChunk(uint32_t at, const ObjectChunkBounds& bounds)
{
    Clear();
    if (!bounds.Holds(at, kBaseRecordSize))
        return ChunkLoadRefused("Object %d: its record at offset %u lies outside the object chunk", m_index, at);
    const uint8_t* r = bounds.base + at;
    const uint32_t nameAt = U32(r);
    if (nameAt != 0) {
        const char* name = GameData_String(nameAt);
        if (!name) return ChunkLoadRefused("Object %d: its name offset %u lies outside the game file", m_index, nameAt);
        SetName(name);
    }
    m_spriteIndex = S32(r + 4);
    const bool visible = S32(r + 8) != 0;
    const bool managed = S32(r + 12) != 0;
    const bool solid = S32(r + 16) != 0;
    m_depth = S32(r + 20);
    const bool persistent = S32(r + 24) != 0;
    m_parentIndex = S32(r + 28);
    m_maskIndex = S32(r + 32);
    // Only the four stored bits are replaced, which keeps 0x10 from Clear. A solid, persistent,
    // invisible object goes from 0x12 to 0x10 and ends as 0x15.
    m_flags = (m_flags & ~(OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED)) |
              (solid ? OBJECT_FLAG_SOLID : 0) | (visible ? OBJECT_FLAG_VISIBLE : 0) |
              (persistent ? OBJECT_FLAG_PERSISTENT : 0) | (managed ? OBJECT_FLAG_MANAGED : 0);
    if (managed) g_AnyManagedObject = true;
    uint32_t eventsAt = 0;
    if (!ReadPhysics(this, r, at, bounds, eventsAt)) return false;
    return ReadEvents(this, eventsAt, bounds);
}

bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    if (!g_ObjectHash) Object_Init();
    if (length < 4) return ChunkLoadRefused("Object chunk holds only %u bytes", length);
    const uint32_t count = U32(data);
    // Dividing avoids an overflowing product: 12 bytes leave room for (12 - 4) / 4 = 2 offsets.
    if (count > (length - 4) / 4) return ChunkLoadRefused("Object chunk claims %u objects but holds only %u bytes", count, length);
    // Indices at or above 100000 would read as instance ids.
    if (count >= 100000) return ChunkLoadRefused("Object chunk claims %u objects, more than object indices can number", count);
    ObjectChunkBounds bounds;
    bounds.base = base;
    bounds.begin = uint64_t(data - base);
    bounds.end = bounds.begin + length;
    bounds.version = g_Header.version;

    // PatchParents limits its walks by this number and Object_Add uses it as the next free index,
    // so it is set before both.
    g_ObjectNumber = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = U32(data + 4 + 4 * i);
        // A zero offset leaves a gap: the index stays unused and Object_Data returns null for it.
        if (at == 0) continue;
        auto* object = new CObjectQB(int(i));
        g_ObjectHash->Insert(int(i), object);
        if (!object->LoadFromChunk(at, bounds)) return false;
    }
    // Parents are linked only after the loop, since a parent may have a higher index than its
    // child.
    if (!PatchParents()) return false;
    // The extra object takes index count once inheritance is settled, so it has no part in it.
    // With a count of 40 it gets index 40 and g_ObjectNumber becomes 41.
    Object_Add();
    return true;
}
