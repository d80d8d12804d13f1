// The instances of a room: how they enter from records and commands, leave,
// are swept after a stage and move between the active and deactivated lists.
#include <cstring>

#include "core/CollectorHooks.h"
#include "core/RunGlobals.h"
#include "object/CollisionHooks.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/RoomPhysicsHooks.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomTable.h"
#include "room/PersistentInstances.h"
#include "vm/Code.h"

namespace {

constexpr int kCleanUpEvent = 12;
// Instances with any of these flags get no clean-up event when the room goes.
constexpr uint32_t kTopFlagsKept = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT | INSTANCE_DOMAIN_1;

// Adds at the end, so the list keeps the order of entry. The instance must be off any other list
// first, because its links are overwritten.
void Append(CInstanceList& list, CInstance* instance)
{
    instance->m_pNext = nullptr;
    instance->m_pPrev = list.m_pLast;
    if (list.m_pLast)
        list.m_pLast->m_pNext = instance;
    else
        list.m_pFirst = instance;
    list.m_pLast = instance;
    ++list.m_count;
}

// The instance must be on this very list. At either end the list's own first or last pointer is
// changed, so the wrong list would end up with foreign pointers and a wrong count. The links are
// cleared, which is why walks that unlink read the next instance beforehand.
void Unlink(CInstanceList& list, CInstance* instance)
{
    if (instance->m_pPrev)
        instance->m_pPrev->m_pNext = instance->m_pNext;
    else
        list.m_pFirst = instance->m_pNext;
    if (instance->m_pNext)
        instance->m_pNext->m_pPrev = instance->m_pPrev;
    else
        list.m_pLast = instance->m_pPrev;
    instance->m_pNext = instance->m_pPrev = nullptr;
    --list.m_count;
}

bool Listed(const CInstanceList& list, const CInstance* instance)
{
    // Walks the whole list and compares addresses only, so the instance itself is never read.
    for (const CInstance* i = list.m_pFirst; i; i = i->m_pNext)
        if (i == instance) return true;
    return false;
}

// An object whose ancestor takes part in collisions keeps its instances in
// the trees too.
void MarkObjectCollision(CInstance* instance)
{
    CObjectQB* object = instance->m_pObject;
    if (!object || (object->m_flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION))) return;
    // Stops after 100000 steps, so a parent chain that loops back on itself cannot hang the game.
    // The flag is stored on the object, so its later instances return at the test above.
    int guard = 0;
    for (CObjectQB* a = object->m_pParent; a && guard < 100000; a = a->m_pParent, ++guard) {
        if (a->m_flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION)) {
            object->m_flags |= OBJECT_FLAG_IN_COLLISION;
            return;
        }
    }
}

// Registers the instance with the collector, the active list and the id table. Layers and
// collision trees are not touched here; callers see to those.
void Enter(CRoom* room, CInstance* instance)
{
    AddGlobalObject(instance);
    Append(room->m_active, instance);
    CInstance::ms_ID2Instance.Insert(instance->m_ID, instance);
}

// The shared removal step: off the layer (drop or offLayer), out of the id
// table and the object's and pending lists, unlinked from the list it is
// on, and handed to the collector (drop).
void Leave(CRoom* room, CInstance* instance, CInstanceList& list, bool drop, bool offLayer)
{
    if (drop || offLayer) CLayerManager::RemoveInstance(room, instance);
    // The entry goes only if it still leads to this instance. AssignInstances makes copies with
    // the same id, and removing the entry blindly would make the other holder impossible to find.
    if (CInstance::ms_ID2Instance.Find(instance->m_ID) == instance) CInstance::ms_ID2Instance.Remove(instance->m_ID);
    instance->DisconnectFromLists();
    Unlink(list, instance);
    // Comes last, when nothing in the room refers to the instance any more.
    if (drop) RemoveGlobalObject(instance);
}

void ClearList(CRoom* room, CInstanceList& list, bool keepUi)
{
    for (CInstance* instance = list.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        // With keepUi, instances flagged INSTANCE_DOMAIN_1 stay on the list and keep their layer
        // and id.
        if (!(keepUi && (instance->m_InstanceFlags & INSTANCE_DOMAIN_1))) Leave(room, instance, list, true, true);
        instance = next;
    }
    if (!keepUi) list = CInstanceList();
}

} // namespace

// Counts up past ids in use: with the counter at 100004 and 100005 taken, the result is 100006.
// The counter keeps that value, so the next call starts after it.
int32_t Room_NextInstanceId()
{
    do {
        ++g_room_maxid;
    } while (CInstance::ms_ID2Instance.Find(g_room_maxid));
    return g_room_maxid;
}

void RemoveInstanceFromRoom(CRoom* room, CInstance* instance, bool drop, bool offLayer, bool listedOnly)
{
    if (!room || !instance) return;
    // The list is chosen by the activation flag, which can change before UpdateActive moves the
    // instance. In between it is still on the other list, and listedOnly then returns without
    // unlinking it from the wrong one.
    CInstanceList& list = (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) ? room->m_deactive : room->m_active;
    if (listedOnly && !Listed(list, instance)) return;
    Leave(room, instance, list, drop, offLayer);
}

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    RoomPhysics_CreateBody(instance, this);
    Enter(this, instance);
    CLayerManager::AddInstance(this, instance);
    // The object's collision flag is settled before the instance is offered to the collision
    // trees.
    MarkObjectCollision(instance);
    CollisionInsert(instance);
    return instance;
}

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex, float depth)
{
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    // Set before CLayerManager::AddInstance, which is given no layer and has only the instance to
    // go by.
    instance->m_depth = depth;
    RoomPhysics_CreateBody(instance, this);
    Enter(this, instance);
    CLayerManager::AddInstance(this, instance);
    MarkObjectCollision(instance);
    CollisionInsert(instance);
    return instance;
}

CInstance* CRoom::AddInstance(float x, float y, CLayer* layer, int32_t objectIndex)
{
    // Tested before the instance is made, so a null layer uses up no id.
    if (!layer) return nullptr;
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    // The instance takes the layer's depth, so the two agree from the start.
    instance->m_depth = float(layer->m_depth);
    RoomPhysics_CreateBody(instance, this);
    Enter(this, instance);
    CLayerManager::AddInstanceToLayer(this, layer, instance, 0);
    MarkObjectCollision(instance);
    CollisionInsert(instance);
    return instance;
}

// For an instance that already exists: it keeps its id, and no physics body is made here.
void CRoom::AddInstance(CInstance* instance)
{
    if (!instance) return;
    Enter(this, instance);
    CLayerManager::AddInstance(this, instance);
    MarkObjectCollision(instance);
    CollisionInsert(instance);
}

void CRoom::AddLoadedInstance(CInstance* instance, bool deactivated, bool isCurrent)
{
    AddGlobalObject(instance);
    if (deactivated) instance->m_InstanceFlags |= INSTANCE_ON_DEACTIVE_LIST;
    Append(deactivated ? m_deactive : m_active, instance);
    // A room that is not current gets the instance on its list only. Ids and layers are left
    // alone, so lookups by id do not find instances of a room that is not running.
    if (!isCurrent) return;
    CInstance::ms_ID2Instance.Insert(instance->m_ID, instance);
    CLayerManager::AddInstance(this, instance);
}

void CRoom::AssignInstances(CRoom* source, bool createInstances)
{
    const bool firstBuild = !g_FirstRoomCreated && isFirstRoom(source);
    if (createInstances && source->m_pRoomData && source->m_instanceRecords) {
        const QXRoomInstanceList* records = source->m_instanceRecords;
        for (int64_t i = 0; i < records->m_count; ++i) {
            const QXRoomInstance* record = records->m_records[i];
            // A persistent instance carried over from another room may already hold this id;
            // making the record again would give two instances with one id.
            if (!record || record->object < 0 || PersistentHoldsId(record->id)) continue;
            if (!Object_Exists(record->object)) continue;
            auto* instance = new CInstance(float(record->x), float(record->y), record->id, record->object, true);
            // The creation codes are only attached here, not run.
            instance->m_pCreationCode = Code_GetEntry(record->creationCode);
            instance->m_pPreCreationCode = Code_GetEntry(record->preCreateCode);
            instance->SetImageScaleX(record->xscale);
            instance->SetImageScaleY(record->yscale);
            instance->m_ImageSpeed = record->imageSpeed;
            instance->SetImageIndex(float(record->imageIndex));
            // The low 24 bits are the blend colour and the top byte is the alpha: 0x40FFFFFF gives
            // white at 64 / 255, about 0.25.
            instance->SetImageBlend(record->colour & 0xFFFFFF);
            instance->SetImageAlpha(float(record->colour >> 24) / 255.0f);
            instance->SetImageAngle(record->angle);
            const int32_t layerId = CLayerManager::GetLayerIDForInstance(this, record->id);
            // Without a matching layer the instance still enters the room, but this step puts it
            // on none.
            if (CLayer* layer = CLayerManager::GetLayerFromID(this, layerId))
                CLayerManager::AddInstanceToLayer(this, layer, instance, 0);
            RoomPhysics_CreateBody(instance, this);
            Enter(this, instance);
            CollisionInsert(instance);
            // Records the order in which the instances were made, except while the first room is
            // being built for the first time.
            if (!firstBuild) m_creationOrder.Append(record->id, 256);
        }
    }
    // Instances already living in the source are copied with their ids whether or not records were
    // used. The constructor's last argument is false here and true for new instances.
    for (CInstance* from = source->m_active.m_pFirst; from; from = from->m_pNext) {
        auto* copy = new CInstance(from->x, from->y, from->m_ID, from->m_ObjectIndex, false);
        copy->Assign(from, true);
        Enter(this, copy);
    }
    for (CInstance* from = source->m_deactive.m_pFirst; from; from = from->m_pNext) {
        auto* copy = new CInstance(from->x, from->y, from->m_ID, from->m_ObjectIndex, false);
        copy->Assign(from, false);
        copy->m_InstanceFlags |= INSTANCE_ON_DEACTIVE_LIST;
        // Done step by step because Enter would put the copy on the active list.
        AddGlobalObject(copy);
        Append(m_deactive, copy);
        CInstance::ms_ID2Instance.Insert(copy->m_ID, copy);
    }
}

void CRoom::ClearInstances(bool keepUi) { ClearList(this, m_active, keepUi); }

void CRoom::ClearDeactiveInstances(bool keepUi) { ClearList(this, m_deactive, keepUi); }

void CRoom::ClearManagedInstances()
{
    for (CInstance* instance = m_active.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        if (instance->m_InstanceFlags & INSTANCE_MANAGED) {
            // Persistence does not save a managed instance: the flag is dropped and it leaves for
            // good. Only the active list is walked.
            instance->m_InstanceFlags &= ~INSTANCE_PERSISTENT;
            Leave(this, instance, m_active, true, true);
        }
        instance = next;
    }
}

void CRoom::RemoveDeadInstance(CInstance* instance)
{
    // Both lists are searched because the flags of a dead instance need not tell where it is. This
    // only unlinks; the id table, the layer and the collector are left as they are.
    for (CInstanceList* list : {&m_deactive, &m_active}) {
        if (Listed(*list, instance)) Unlink(*list, instance);
    }
}

void CRoom::RemovePersistentInstance(CInstance* instance, bool offLayer)
{
    if (!instance) return;
    // Removal disconnects the instance from its object's lists, but the instance lives on outside
    // the room, so its object pointer is kept and put back. It is not dropped, and one flagged
    // INSTANCE_DOMAIN_1 stays on its layer.
    CObjectQB* object = instance->m_pObject;
    RemoveInstanceFromRoom(this, instance, false, offLayer && !(instance->m_InstanceFlags & INSTANCE_DOMAIN_1), true);
    instance->m_pObject = object;
}

void CRoom::CleanPersistent()
{
    for (CInstance* instance = m_active.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        // The event runs while the instance is still in the room; nothing is removed here.
        if (instance->m_InstanceFlags & INSTANCE_PERSISTENT) Perform_Event(instance, instance, kCleanUpEvent, 0);
        instance = next;
    }
}

void CRoom::RemoveMarked(bool)
{
    // Rollback's provisionally destroyed instances are not built: only the
    // marked ones are swept.
    int32_t marked = CInstance::ms_markedCount;
    // The count lets the sweep end early: with 3 marked, 2 found on the active list and 1 on the
    // other, the walk stops at the third.
    if (marked <= 0) return;
    for (CInstanceList* list : {&m_active, &m_deactive}) {
        for (CInstance* instance = list->m_pFirst; instance && marked > 0;) {
            CInstance* next = instance->m_pNext;
            if (instance->m_InstanceFlags & INSTANCE_DEAD) {
                // Taken off the pending depth changes first, so that list is not left with a
                // pointer to an instance that is gone.
                g_InstanceChangeDepth.Remove(instance);
                // From the list being swept, whatever its activation flag says.
                Leave(this, instance, *list, true, true);
                --marked;
            }
            instance = next;
        }
    }
    CInstance::ms_markedCount = 0;
}

// The flags are changed elsewhere; here the lists catch up. Instances woken by the first walk join
// the active list without the deactivated flag, so the second walk leaves them there. The id table
// is not touched, so a deactivated instance can still be found by id.
void CRoom::UpdateActive()
{
    for (CInstance* instance = m_deactive.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        if (!(instance->m_InstanceFlags & INSTANCE_DEACTIVATED)) {
            Unlink(m_deactive, instance);
            Append(m_active, instance);
            instance->m_InstanceFlags &= ~INSTANCE_ON_DEACTIVE_LIST;
            // A deactivated instance is taken off its object's list, so waking it must add it
            // again or walks over the object would miss it.
            if (instance->m_pObject) instance->m_pObject->AddInstance(instance);
            CLayerManager::UpdateInstanceActivation(this, instance);
        }
        instance = next;
    }
    for (CInstance* instance = m_active.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        if (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) {
            Unlink(m_active, instance);
            Append(m_deactive, instance);
            if (instance->m_pObject) instance->m_pObject->RemoveInstance(instance);
            instance->m_InstanceFlags |= INSTANCE_ON_DEACTIVE_LIST;
            CLayerManager::UpdateInstanceActivation(this, instance);
        }
        instance = next;
    }
}

void CRoom::RunCleanUpEvents()
{
    // Shut-down after a fatal error frees rooms without running code.
    if (g_RoomTeardownQuiet) return;
    // Events act on the running room, so this room stands in for it until the end, when the
    // previous one is put back.
    CRoom* running = g_RunningRoom;
    g_RunningRoom = this;
    for (CInstance* instance = m_active.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        if (!(instance->m_InstanceFlags & kTopFlagsKept)) {
            // Set before the event, so code that the event reaches already sees the mark.
            instance->m_InstanceFlags |= INSTANCE_DESTROY_RAN;
            Perform_Event(instance, instance, kCleanUpEvent, 0);
        }
        instance = next;
    }
    for (CInstance* instance = m_deactive.m_pFirst; instance;) {
        CInstance* next = instance->m_pNext;
        // The mask leaves out INSTANCE_DEACTIVATED, which kTopFlagsKept contains; with it, the
        // instances on this list would be passed over.
        if (!(instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PERSISTENT | INSTANCE_DOMAIN_1))) {
            instance->m_InstanceFlags |= INSTANCE_DESTROY_RAN;
            Perform_Event(instance, instance, kCleanUpEvent, 0);
        }
        instance = next;
    }
    for (int32_t i = 0; i < PersistentHeldCount(); ++i) {
        CInstance* held = PersistentHeldAt(i);
        // Held persistent instances outlive the room, so they are detached from it without being
        // dropped. Those not on its lists are left alone.
        if (held) RemovePersistentInstance(held, !(held->m_InstanceFlags & INSTANCE_DOMAIN_1));
    }
    g_RunningRoom = running;
}
