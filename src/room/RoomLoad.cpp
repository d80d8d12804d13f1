// Filling a template room from a room record of the ROOM chunk.
#include <cstring>

#include "core/ChunkWalker.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/Saturate.h"
#include "core/WadView.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomPhysicsHooks.h"
#include "room/RoomSequenceHook.h"
#include "vm/Code.h"
#include "vm/StringResult.h"

namespace {

// The creation-code objects made for rooms; rooms and their copies borrow them.
CCode** g_RoomCodes = nullptr;
int32_t g_RoomCodeCount = 0;
int32_t g_RoomCodeCapacity = 0;

CCode* NewRoomCode(int32_t index)
{
    // Both counters start at zero, so the first call also lands here and allocates 16 slots; later
    // calls double that to 32, 64 and so on.
    if (g_RoomCodeCount == g_RoomCodeCapacity) {
        g_RoomCodeCapacity = g_RoomCodeCapacity ? g_RoomCodeCapacity * 2 : 16;
        g_RoomCodes = static_cast<CCode**>(MemoryManager::ReAlloc(
            g_RoomCodes, sizeof(CCode*) * uint64_t(g_RoomCodeCapacity), __FILE__, __LINE__, false));
    }
    CCode* code = new CCode(static_cast<uint32_t>(index), false);
    g_RoomCodes[g_RoomCodeCount++] = code;
    return code;
}

bool GameCodeCompiled() { return g_CompiledToBytecode || fQXC; }

// The bytes of the record that its version and the header's version read.
uint32_t RecordBytes(int32_t version)
{
    // Later tests overwrite earlier ones, so the last match wins: a version 1 record under a
    // version 6 header must reach up to layers, while a version 3 record needs the whole struct.
    uint32_t bytes = offsetof(QXRoom, physicsWorld);
    if (g_Header.version >= 6) bytes = offsetof(QXRoom, layers);
    if (version >= 2) bytes = offsetof(QXRoom, sequences);
    if (version >= 3) bytes = sizeof(QXRoom);
    return bytes;
}

// An old-style list (backgrounds, tiles) must be empty; offset 0 has none.
bool OldListCount(const WadView& wad, uint32_t offset, uint32_t& count)
{
    count = 0;
    if (offset == 0) return true;
    // False means only that the count itself cannot be read. A non-zero count still returns true,
    // and LoadFromChunk stops on it later.
    if (!wad.Has(offset, 4)) return false;
    count = wad.U32(offset);
    return true;
}

} // namespace

void RoomCreationCodes_Free()
{
    // Rooms hold plain pointers to these objects, so no room may use its creation code after this.
    // The zeroed counters let NewRoomCode start again from an empty table.
    for (int32_t i = 0; i < g_RoomCodeCount; ++i) delete g_RoomCodes[i];
    MemoryManager::Free(g_RoomCodes);
    g_RoomCodes = nullptr;
    g_RoomCodeCount = g_RoomCodeCapacity = 0;
}

// Does no bounds checks of its own: it relies on LoadFromChunk having checked the list and the
// same leading entries, up to kRoomViewCount.
void CRoom::ReadViews(const QXRoom* record, uint32_t viewList)
{
    const WadView wad;
    const uint32_t count = wad.U32(viewList);
    for (uint32_t i = 0; i < count && i < uint32_t(kRoomViewCount); ++i) {
        // The count fills the first four bytes, so entry 2 lies at viewList + 12.
        const uint32_t at = wad.U32(viewList + 4 + 4 * i);
        // An empty entry leaves its view untouched, and the entries after it keep their own index.
        if (at == 0) continue;
        const auto* v = reinterpret_cast<const QXRoomView*>(wad.At(at));
        CRoomView& view = *m_views[i];
        view.m_visible = v->enabled != 0;
        view.m_xview = float(v->xview);
        view.m_yview = float(v->yview);
        view.m_wview = float(v->wview);
        view.m_hview = float(v->hview);
        view.m_xport = v->xport;
        view.m_yport = v->yport;
        view.m_wport = v->wport;
        view.m_hport = v->hport;
        view.m_hborder = v->hborder;
        view.m_vborder = v->vborder;
        view.m_hspeed = v->hspeed;
        view.m_vspeed = v->vspeed;
        view.m_object = v->object;
        view.m_angle = 0;
        // Each view read gets a new camera, of which the view keeps only the id.
        view.m_cameraId = CameraManager().CreateCameraFromView(v)->m_id;
    }
}

// Runs in two phases. Up to Clear() it only checks the record, so a refusal leaves the room as it
// was; after that it builds, and a false return leaves a partly filled room.
bool CRoom::LoadFromChunk(QXRoom* record, const uint8_t*)
{
    const WadView wad;
    const uint32_t at = wad.OffsetOf(record);
    // The size check takes two steps because the version is kept in the record's own flags: the
    // fixed part must be inside the file before the version can tell how long the rest is.
    if (!wad.Has(at, offsetof(QXRoom, physicsWorld)))
        return ChunkLoadRefused("The room record at offset %u lies outside the game file", at);
    const int32_t version = QXRoom_Version(record->flags);
    if (!wad.Has(at, RecordBytes(version)))
        return ChunkLoadRefused("The room record at offset %u (version %d) runs past the end of the game file", at,
                               version);
    const char* name = wad.Text(record->name);
    if (record->name == 0 || !name)
        return ChunkLoadRefused("The room record at offset %u has no name inside the game file", at);
    const char* caption = nullptr;
    // A caption is optional: offset 0 leaves it null, while an offset that yields no text refuses
    // the room.
    if (record->caption != 0 && !(caption = wad.Text(record->caption)))
        return ChunkLoadRefused("Room %s: its caption lies outside the game file", name);

    // Every list the record points to is checked before anything is built.
    uint32_t viewCount = 0, instanceCount = 0, orderCount = 0, backgrounds = 0, tiles = 0;
    if (!OldListCount(wad, record->backgrounds, backgrounds))
        return ChunkLoadRefused("Room %s: its background list lies outside the game file", name);
    if (!OldListCount(wad, record->tiles, tiles))
        return ChunkLoadRefused("Room %s: its tile list lies outside the game file", name);
    if (record->views != 0) {
        if (!wad.List(record->views, 4, viewCount))
            return ChunkLoadRefused("Room %s: its view list lies outside the game file", name);
        // Covers just the entries ReadViews will use; those from kRoomViewCount on are neither
        // checked nor read.
        for (uint32_t i = 0; i < viewCount && i < uint32_t(kRoomViewCount); ++i) {
            const uint32_t view = wad.U32(record->views + 4 + 4 * i);
            if (view != 0 && !wad.Has(view, sizeof(QXRoomView)))
                return ChunkLoadRefused("Room %s: view %u lies outside the game file", name, i);
        }
    }
    if (record->instances != 0) {
        if (!wad.List(record->instances, 4, instanceCount))
            return ChunkLoadRefused("Room %s: its instance list lies outside the game file", name);
        for (uint32_t i = 0; i < instanceCount; ++i) {
            const uint32_t instance = wad.U32(record->instances + 4 + 4 * i);
            // Offset 0 is accepted as an empty entry, which the building loop below skips.
            if (instance != 0 && !wad.Has(instance, sizeof(QXRoomInstance)))
                return ChunkLoadRefused("Room %s: instance record %u lies outside the game file", name, i);
        }
    }
    if (version >= 4 && record->creationOrder != 0 && !wad.List(record->creationOrder, 4, orderCount))
        return ChunkLoadRefused("Room %s: its creation order lies outside the game file", name);
    if (version >= 2 && record->layers != 0 && !wad.Has(record->layers, 4))
        return ChunkLoadRefused("Room %s: its layer list lies outside the game file", name);
    uint32_t sequenceCount = 0;
    // Also refuses counts that turn negative as a signed number, such as 0x80000000. It is a
    // lambda because the same test runs again after the instance records have been rewritten.
    const auto sequenceListOk = [&](uint32_t at) {
        return wad.List(at, 4, sequenceCount) && static_cast<int32_t>(sequenceCount) >= 0;
    };
    if (version >= 3 && record->sequences != 0 && !sequenceListOk(record->sequences))
        return ChunkLoadRefused("Room %s: its sequence list lies outside the game file", name);
    // The instance records are rewritten in place below; a damaged file can
    // lay one over this record or its lists, so what was checked is kept here
    // and what is read after the rewriting is checked again where it is read.
    const uint32_t instancesAt = record->instances, orderAt = record->creationOrder, layersAt = record->layers,
                   sequencesAt = record->sequences;

    Clear();
    // The room keeps a pointer to the record, not a copy, whereas the name and caption below
    // become strings of its own.
    m_pRoomData = record;
    QXStrFree(m_name);
    m_name = QXStrDup(name);
    m_caption = caption ? QXStrDup(caption) : nullptr;
    m_width = record->width;
    m_height = record->height;
    m_speed = record->speed;
    m_persistent = record->persistent != 0;
    if (GameCodeCompiled()) {
        m_creationCodeText = QXStrDup("");
        // An index of -1 means the room has no creation code. Otherwise the object belongs to the
        // g_RoomCodes table and must not be deleted through the room.
        m_creationCode = record->creationCode == -1 ? nullptr : NewRoomCode(record->creationCode);
    }
    m_enableViews = (record->flags & kRoomFlagEnableViews) != 0;
    m_clearViewportBackground = (record->flags & kRoomFlagClearViewBackground) != 0;
    // The record's flag says keep and the member says clear, so the test is inverted: an unset
    // flag turns clearing on.
    m_clearDisplayBuffer = (record->flags & kRoomFlagKeepDisplayBuffer) == 0;

    // The same header test in RecordBytes makes sure that the physics fields were inside the
    // checked length.
    if (g_Header.version >= 6) {
        m_physicsWorld = record->physicsWorld != 0;
        m_physicsGravityX = TruncSaturated32(record->gravityX);
        m_physicsGravityY = TruncSaturated32(record->gravityY);
        m_physicsPixToMeters = record->pixToMeters;
        if (m_physicsWorld) {
            // Any earlier world is freed before its pointer is overwritten. The new one is made
            // last because the hook takes its settings from this room, so gravity and scale must
            // already be set.
            RoomPhysics_FreeWorld(m_pPhysicsWorld);
            m_pPhysicsWorld = RoomPhysics_MakeWorld(this);
        }
    }

    // The error ends the load even where it does not unwind (at start-up it
    // is shown and returns).
    if (backgrounds != 0) {
        QXError("Background found");
        return false;
    }

    if (viewCount != 0) ReadViews(record, record->views);

    if (instanceCount != 0) {
        m_instanceRecords = RoomInstanceList_Alloc(instanceCount, 0);
        // The list is this room's own allocation, but the records it points to stay in the game
        // file's memory.
        m_ownsInstanceList = true;
        for (uint32_t i = 0; i < instanceCount; ++i) {
            const uint32_t offset = wad.U32(instancesAt + 4 + 4 * i);
            // A skipped entry still uses up index i, so the other records stay at their position
            // in the file's list.
            if (offset == 0 || !wad.Has(offset, sizeof(QXRoomInstance))) continue;
            auto* instance = reinterpret_cast<QXRoomInstance*>(wad.At(offset));
            // Replaces the code index in the file's memory with the result of Code_CreateEntry, so
            // from here on neither field holds the number the file was written with.
            instance->creationCode = Code_CreateEntry(static_cast<uint32_t>(instance->creationCode), false);
            instance->preCreateCode = Code_CreateEntry(static_cast<uint32_t>(instance->preCreateCode), false);
            m_instanceRecords->m_records[i] = instance;
        }
    } else {
        // Later readers take a zero field for a room without instance records.
        record->instances = 0;
    }

    if (tiles != 0) {
        QXError("Room tiles found\n");
        return false;
    }

    // The bounds checked earlier still hold because orderAt and orderCount were saved before the
    // rewriting; only the values in the list could have changed.
    if (version >= 4 && orderCount != 0) {
        m_creationOrder.Reserve(int32_t(orderCount));
        for (uint32_t i = 0; i < orderCount; ++i)
            m_creationOrder.Append(static_cast<int32_t>(wad.U32(orderAt + 4 + 4 * i)), 256);
    }

    // Only the first four bytes of the layer list were checked above, so the builder's own result
    // decides whether the load goes on.
    if (version >= 2 && layersAt != 0 && !CLayerManager::BuildRoomLayers(this, wad.At(layersAt))) return false;
    // Version 3 and up: the sequences the room places, on a layer of their own.
    if (version >= 3 && sequencesAt != 0) {
        // The rewriting may have changed the count in this list, so it is read and checked anew.
        // The message uses m_name, the room's own copy, rather than the text in the file.
        if (!sequenceListOk(sequencesAt))
            return ChunkLoadRefused("Room %s: its sequence list lies outside the game file", m_name);
        Room_BuildSequences(this, wad.At(sequencesAt));
    }
    return true;
}
