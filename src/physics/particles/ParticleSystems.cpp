// The system manager and the operations on whole systems.
#include <algorithm>
#include <vector>

#include "core/RunGlobals.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleSystemElements.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"

namespace {

// New ids are slots of the plain table; explicit ids from room data live
// in the list sorted by id, whose capacity starts at 2, doubles when full
// and halves when a removal leaves it at most a quarter full.
struct SystemStore {
    // The index is the id and null marks a free slot. Slots are emptied but not erased, so the
    // other ids stay valid.
    std::vector<RParticleSystem*> table;
    std::vector<RParticleSystem*> sorted;
    size_t sortedCapacity = 2;
    // The last system found by id in the sorted list. It must be forgotten before its record is
    // deleted, or the next lookup would read freed memory.
    RParticleSystem* lastHit = nullptr;
};
SystemStore g_Systems;
// Not reset by ParticleSystem_DestroyAll, so the numbers go on rising while ids start again from
// 0.
uint32_t g_SystemSerial = 0;

// Index of the first record whose id is not below the given one. It can be the list's size or a
// record with another id, so lookups compare the id afterwards. With ids base+1 and base+5, asking
// for base+3 gives 1, which is also where base+3 would be inserted.
size_t SortedPosition(int32_t id)
{
    auto at = std::lower_bound(g_Systems.sorted.begin(), g_Systems.sorted.end(), id,
                               [](const RParticleSystem* s, int32_t key) { return s->id < key; });
    return size_t(at - g_Systems.sorted.begin());
}

// Leaves id, elementId, roomOwned, serial and the emitters alone, so a cleared system keeps its
// identity and its link to the layer. Emitters have to be freed separately.
void ResetSystemSettings(RParticleSystem* s)
{
    s->assetIndex = -1;
    s->oldToNew = true;
    s->depth = 0;
    s->xorigin = s->yorigin = 0;
    s->x = s->y = 0;
    s->automaticUpdate = s->automaticDraw = true;
    s->colour = 0xFFFFFF;
    s->alpha = 1;
    s->angle = 0;
    s->globalSpace = false;
    qxMatrix::Identity(&s->matrix);
}

// A cleared record under a new id (-1) or an explicit one; null when the
// explicit id is taken. An explicit id below the sorted list's range takes
// its plain-table slot, the only place a lookup of it would look.
RParticleSystem* NewSystemRecord(int32_t id)
{
    auto* s = new RParticleSystem{};
    if (id < 0) {
        // The lowest free slot wins: with 0 and 2 in use the new id is 1. Ids of destroyed systems
        // therefore come back.
        size_t slot = 0;
        while (slot < g_Systems.table.size() && g_Systems.table[slot]) ++slot;
        if (slot == g_Systems.table.size()) g_Systems.table.push_back(nullptr);
        g_Systems.table[slot] = s;
        s->id = int32_t(slot);
    } else if (id < kParticleExplicitIdBase) {
        if (size_t(id) < g_Systems.table.size() && g_Systems.table[size_t(id)]) {
            delete s;
            return nullptr;
        }
        // The slots skipped by the growth stay null and serve later new ids: explicit id 5 in an
        // empty table makes six slots, and the next automatic id is 0.
        if (size_t(id) >= g_Systems.table.size()) g_Systems.table.resize(size_t(id) + 1, nullptr);
        g_Systems.table[size_t(id)] = s;
        s->id = id;
    } else {
        const size_t at = SortedPosition(id);
        if (at < g_Systems.sorted.size() && g_Systems.sorted[at]->id == id) {
            delete s;
            return nullptr;
        }
        if (g_Systems.sorted.size() == g_Systems.sortedCapacity) g_Systems.sortedCapacity *= 2;
        g_Systems.sorted.insert(g_Systems.sorted.begin() + std::ptrdiff_t(at), s);
        s->id = id;
    }
    // The zeroed record would otherwise hold 0, which ParticleElement_Find takes for a possible
    // element id; only negative values mean none.
    s->elementId = -1;
    s->serial = ++g_SystemSerial;
    ResetSystemSettings(s);
    return s;
}

// Deletes the record alone. Emitters and element must be gone by now, since nothing can reach them
// through the system afterwards.
void RemoveSystemRecord(RParticleSystem* s)
{
    if (s->id < kParticleExplicitIdBase) {
        g_Systems.table[size_t(s->id)] = nullptr;
    } else {
        const size_t at = SortedPosition(s->id);
        g_Systems.sorted.erase(g_Systems.sorted.begin() + std::ptrdiff_t(at));
        if (g_Systems.lastHit == s) g_Systems.lastHit = nullptr;
        const size_t count = g_Systems.sorted.size();
        // With capacity 8, a removal that leaves 2 records brings it to 4. At capacity 2 the
        // quarter is 0, which a count above 0 cannot meet, so it does not sink below 2.
        if (count > 0 && count <= g_Systems.sortedCapacity / 4) g_Systems.sortedCapacity /= 2;
    }
    delete s;
}

// Leaves a null array and a count of 0, so a second call finds nothing to free and new emitters
// can start from there.
void FreeEmitters(RParticleSystem* s)
{
    for (int32_t i = 0; i < s->emitterCount; ++i) ParticleEmitter_Free(s->emitters[i]);
    delete[] s->emitters;
    s->emitters = nullptr;
    s->emitterCount = 0;
}

} // namespace

RParticleSystem* ParticleSystem_Get(int32_t id)
{
    if (id < 0) return nullptr;
    if (id < kParticleExplicitIdBase) return size_t(id) < g_Systems.table.size() ? g_Systems.table[size_t(id)] : nullptr;
    // Ids are unique in the list, so a matching last hit needs no search. Misses are not
    // remembered.
    if (g_Systems.lastHit && g_Systems.lastHit->id == id) return g_Systems.lastHit;
    const size_t at = SortedPosition(id);
    if (at >= g_Systems.sorted.size() || g_Systems.sorted[at]->id != id) return nullptr;
    return g_Systems.lastHit = g_Systems.sorted[at];
}

// Plain slots come first, then the sorted list: with three slots and two sorted systems, position
// 3 is the first sorted one. A position equals an id only in the first part, and positions in the
// second shift as systems come and go.
RParticleSystem* ParticleSystem_AtPosition(int32_t position)
{
    if (position < 0) return nullptr;
    if (size_t(position) < g_Systems.table.size()) return g_Systems.table[size_t(position)];
    const size_t at = size_t(position) - g_Systems.table.size();
    return at < g_Systems.sorted.size() ? g_Systems.sorted[at] : nullptr;
}

// Counts empty slots too, so it is a loop bound for ParticleSystem_AtPosition, not the number of
// living systems.
int32_t ParticleSystem_Number() { return int32_t(g_Systems.table.size() + g_Systems.sorted.size()); }

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

int32_t CountParticleSystems(int32_t* maxIndex, int32_t* size)
{
    int32_t count = 0, highest = -1;
    const int32_t positions = ParticleSystem_Number();
    for (int32_t i = 0; i < positions; ++i)
        if (ParticleSystem_AtPosition(i)) ++count, highest = i;
    if (maxIndex) *maxIndex = highest;
    if (size) *size = positions;
    return count;
}

// The element is placed before the record exists, so a refused layer fails the call without using
// up an id. A refusal at depth 0 is tolerated and leaves the system without an element, as does
// having no running room.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, int32_t id)
{
    CRoom* running = g_RunningRoom;
    CLayer* layer = nullptr;
    bool onLayer = false;
    if (layerId != -1) {
        CRoom* target = CLayerManager::GetTargetRoomObj();
        layer = target ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
        if (!layer) return -1;
        onLayer = target == running;
    }
    CLayerParticleElement* element = nullptr;
    if (running) {
        element = CLayerManager::GetNewParticleElement();
        const int32_t elementId = onLayer ? CLayerManager::AddNewElement(running, layer, element, true)
                                          : CLayerManager::AddNewElementAtDepth(running, 0, element, true, true);
        if (elementId < 0) {
            CLayerManager::m_ParticleElementPool.Return(element);
            if (onLayer) return -1;
            element = nullptr;
        }
    }
    RParticleSystem* s = NewSystemRecord(id);
    if (!s) {
        // The id was taken: the element is already on a layer by now, so it is removed from there
        // rather than just returned to the pool.
        if (element) CLayerManager::RemoveElement(running, element, true, false, true);
        return -1;
    }
    if (element) ParticleElement_Link(s, element);
    s->roomOwned = !persistent;
    if (layer) s->depth = float(layer->m_depth);
    return s->id;
}

// A null element is accepted and gives an unhosted system at depth 0. When the id is taken the
// element is left untouched for the caller to deal with.
int32_t ParticleSystem_CreateOnElement(CLayerParticleElement* element, bool persistent, int32_t id)
{
    RParticleSystem* s = NewSystemRecord(id);
    if (!s) return -1;
    if (element) {
        ParticleElement_Link(s, element);
        if (element->m_layer) s->depth = float(element->m_layer->m_depth);
    }
    s->roomOwned = !persistent;
    return s->id;
}

void ParticleSystem_Clear(int32_t id, bool reattach)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    FreeEmitters(s);
    ResetSystemSettings(s);
    if (!reattach) return;
    CLayer* layer = nullptr;
    CLayerParticleElement* element = ParticleElement_Find(s, &layer);
    // The reset put the stored depth at 0, so an element already at that depth can stay.
    // Otherwise, or when no element is found, a new one is made at depth 0.
    if (element && layer && layer->m_depth == 0) return;
    ParticleElement_Remove(s);
    ParticleElement_Add(s, nullptr, 0);
}

void ParticleSystem_Destroy(int32_t id)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    // No reattaching here, which would only create an element to be removed on the next line. The
    // record goes last because removing the element still reads its ids.
    ParticleSystem_Clear(id, false);
    ParticleElement_Remove(s);
    RemoveSystemRecord(s);
}

void ParticleSystem_DestroyAll()
{
    // The rooms are gone or going: their elements are left to them.
    for (RParticleSystem* s : g_Systems.table)
        if (s) FreeEmitters(s), delete s;
    for (RParticleSystem* s : g_Systems.sorted) FreeEmitters(s), delete s;
    // Swapping with an empty vector also gives up the storage, and the next automatic id is 0
    // again.
    std::vector<RParticleSystem*>().swap(g_Systems.table);
    std::vector<RParticleSystem*>().swap(g_Systems.sorted);
    g_Systems.sortedCapacity = 2;
    g_Systems.lastHit = nullptr;
}

int32_t ParticleSystem_GetLayer(int32_t id)
{
    CLayer* layer = nullptr;
    ParticleElement_Find(ParticleSystem_Get(id), &layer);
    return layer ? layer->m_id : -1;
}

// The old element goes first, whatever becomes of the new layer. If that layer is missing, refuses
// the element or belongs to a room that isn't running, the system is placed by its stored depth
// instead, cut to a whole number (12.7 becomes 12), and that stored depth stays unchanged.
void ParticleSystem_Layer(int32_t id, int32_t layerId)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    ParticleElement_Remove(s);
    CRoom* target = CLayerManager::GetTargetRoomObj();
    CLayer* layer = target ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
    if (layer && target == g_RunningRoom) {
        CLayerParticleElement* element = CLayerManager::GetNewParticleElement();
        if (CLayerManager::AddNewElement(g_RunningRoom, layer, element, true) >= 0) {
            ParticleElement_Link(s, element);
            s->depth = float(layer->m_depth);
            return;
        }
        CLayerManager::m_ParticleElementPool.Return(element);
    }
    ParticleElement_Add(s, nullptr, int32_t(s->depth));
}

// Like the setters below, this only stores the value, and an unknown id is ignored.
void ParticleSystem_Position(int32_t id, float x, float y)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->x = x, s->y = y;
}

void ParticleSystem_Angle(int32_t id, float degrees)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->angle = degrees;
}

void ParticleSystem_Color(int32_t id, uint32_t colour, float alpha)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->colour = colour, s->alpha = alpha;
}

void ParticleSystem_DrawOrder(int32_t id, bool oldToNew)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->oldToNew = oldToNew;
}

void ParticleSystem_GlobalSpace(int32_t id, bool on)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->globalSpace = on;
}

void ParticleSystem_AutomaticUpdate(int32_t id, bool on)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int32_t id, bool on)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = on;
}

// The result tells an unknown id from a script-made system, whose index is -1; on false the output
// is not written.
bool ParticleSystem_AssetOf(int32_t id, int32_t* assetIndex)
{
    const RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return false;
    if (assetIndex) *assetIndex = s->assetIndex;
    return true;
}
