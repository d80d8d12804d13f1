// Deactivating and activating instances, all of them, by object or target,
// or by region. Flags change at once; the moves between the room's lists
// happen after the stage (UpdateActiveLists).
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "object/CollisionTree.h"
#include "object/InstanceCollision.h"
#include "object/InstanceDeferred.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "object/Object.h"
#include "object/SpriteInfo.h"
#include "object/WithIterator.h"
#include "room/Room.h"
#include "vm/ArgumentReaders.h"

using namespace instance_functions;

namespace {

// A reusable array of instances that doubles from 32 when full.
struct InstanceBuffer {
    // The block is kept between uses: setting count to 0 empties the buffer without giving up its
    // memory.
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Append(CInstance* instance)
    {
        // Growth goes 32, 64, 128 and so on. The first call passes a null items, so the
        // reallocation serves as the first allocation too.
        if (count == capacity) {
            capacity = capacity == 0 ? 32 : capacity * 2;
            items = static_cast<CInstance**>(
                MemoryManager::ReAlloc(items, sizeof(CInstance*) * uint64_t(capacity), __FILE__, __LINE__, false));
        }
        items[count++] = instance;
    }
    // The view borrows the buffer. It holds until the next rebuild or growth, and its receiver
    // must not free it.
    InstanceList View() const { return InstanceList{items, count}; }
};

// The two lists are rebuilt on every call: instances enter rooms and rooms
// change without marking them dirty, so a kept list could name instances
// that no longer exist.
InstanceBuffer g_ActiveList;
// A second buffer lets one list be rebuilt while a caller still walks the other.
InstanceBuffer g_DeactiveList;

// The region of the region functions, for the length of one call.
struct Region {
    float x1, y1, x2, y2;
    // True selects instances that touch the region, false those entirely outside it.
    bool inside;
};
// It is a global because an InstanceCallback is a plain function pointer and receives nothing but
// the instance. SetRegion must run before a pass that uses it.
Region g_Region;

// While moves are pending, an instance's flags can disagree with the room list it is linked in, so
// the list builders below must look at both lists.
bool PendingActivationsExist() { return g_InstanceActivateDeactive && g_InstanceActivateDeactive->GetCount() > 0; }

bool Deactivated(const CInstance* instance)
{
    // Comparing the whole mask, not one bit, rejects an instance that is deactivated and also has
    // another skip flag, such as a dead one.
    return (instance->m_InstanceFlags & INSTANCE_SKIP_MASK) == INSTANCE_DEACTIVATED;
}

// The domain argument follows the registered ones when the call has exactly
// one argument more; otherwise the caller's domain applies.
int ReadDomain(CInstance* self, int argc, RValue* args, int registered)
{
    // With 6 registered arguments, a call with 7 takes its domain from args[6], while a call with
    // 6 uses the domain of self.
    return argc == registered + 1 ? QXGetInt32(args, registered) : ContextDomain(self);
}

const tagQXRECT& UpToDateBox(CInstance* instance)
{
    // Boxes are computed lazily, so a dirty one must be refreshed before its edges are compared.
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance);
    return instance->m_bbox;
}

bool BoxOutside(CInstance* instance)
{
    const tagQXRECT& box = UpToDateBox(instance);
    // The comparisons are strict, so a box that just touches the region is not outside: with x2 =
    // 100, a box whose left is 100 still belongs to it.
    return box.right < g_Region.x1 || box.bottom < g_Region.y1 || box.left > g_Region.x2 || box.top > g_Region.y2;
}

void InstanceRegionDeactivate(CInstance* instance)
{
    if (instance->m_InstanceFlags & INSTANCE_SKIP_MASK) return;
    // The inequality covers both modes: inside with a box not outside, or not inside with a box
    // that is outside.
    if (g_Region.inside != BoxOutside(instance)) instance->Deactivate();
}

void InstanceRegionActivate(CInstance* instance)
{
    SpriteInfo info;
    // The sprite is tried first and the mask after it. An instance with neither has no usable box,
    // so its position stands in for one below.
    const bool hasShape = Sprite_GetInstanceInfo(instance->m_SpriteIndex, info) ||
                          Sprite_GetInstanceInfo(instance->m_MaskIndex, info);
    bool outside;
    if (hasShape) {
        outside = BoxOutside(instance);
    } else {
        outside = instance->y > g_Region.y2 || instance->x > g_Region.x2 || instance->x < g_Region.x1 ||
                  instance->y < g_Region.y1;
    }
    if (g_Region.inside != outside && Deactivated(instance)) instance->Activate();
}

void SetRegion(RValue* args, bool inside)
{
    g_Region.x1 = QXGetFloat(args, 0);
    g_Region.y1 = QXGetFloat(args, 1);
    // The third and fourth arguments are a width and a height, so x1 and y1 must be set first.
    // Left 10 and width 50 give x2 = 60.
    g_Region.x2 = g_Region.x1 + QXGetFloat(args, 2);
    g_Region.y2 = g_Region.y1 + QXGetFloat(args, 3);
    g_Region.inside = inside;
}

// With notme, self stays (or becomes again) active.
void KeepSelfActive(CInstance* self, bool notme)
{
    CInstance* instance = InstanceOf(self);
    // Self that was not deactivated is left alone, which avoids a needless activation.
    if (instance && notme && Deactivated(instance)) instance->Activate();
}

} // namespace

InstanceList GetActiveList(int domain, InstanceCallback callback)
{
    // The count is reset before the room check, so that without a running room the caller gets an
    // empty list and not the previous one.
    g_ActiveList.count = 0;
    if (!g_RunningRoom) return g_ActiveList.View();
    // The flags decide here, not the list an instance is found in. With a callback nothing is
    // appended, so the returned view is empty.
    auto take = [&](CInstance* instance) {
        if ((instance->m_InstanceFlags & INSTANCE_SKIP_MASK) || !OnCollisionDomain(instance, domain)) return;
        if (callback)
            callback(instance);
        else
            g_ActiveList.Append(instance);
    };
    // The next pointer is read after the callback has run, so a callback must not unlink the
    // instance. Deactivating is fine, because the list moves come later.
    for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance; instance = instance->m_pNext) take(instance);
    // An instance activated earlier in this stage is still linked in the deactive list. It is
    // picked up here, and the flag test drops the rest.
    if (PendingActivationsExist())
        for (CInstance* instance = g_RunningRoom->m_deactive.m_pFirst; instance; instance = instance->m_pNext)
            take(instance);
    return g_ActiveList.View();
}

InstanceList GetDeactiveList(int domain, InstanceCallback callback)
{
    g_DeactiveList.count = 0;
    if (!g_RunningRoom) return g_DeactiveList.View();
    auto take = [&](CInstance* instance) {
        if (!Deactivated(instance) || !OnCollisionDomain(instance, domain)) return;
        // Unlike the active variant, this one appends in callback mode too, and the reset at the
        // end hides those entries from the caller.
        if (callback) callback(instance);
        g_DeactiveList.Append(instance);
    };
    // These are instances deactivated in this stage that have not yet left the active list.
    if (PendingActivationsExist())
        for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance; instance = instance->m_pNext)
            take(instance);
    for (CInstance* instance = g_RunningRoom->m_deactive.m_pFirst; instance; instance = instance->m_pNext)
        take(instance);
    if (callback) g_DeactiveList.count = 0;
    return g_DeactiveList.View();
}

void QXQBL_instance_activate_object(CInstance* self, CInstance* other, int32_t target, int domain)
{
    // Self and other are resolved directly, and the domain plays no part. Activate is called even
    // if the instance is not deactivated; just the dead ones are refused.
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* instance = InstanceOf(target == kTargetSelf ? self : other);
        if (instance && !(instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD)))
            instance->Activate();
        return;
    }
    // Numbers from 100000 up are looked up as instance ids, smaller ones are compared with object
    // indices further down. An unknown id does nothing, and the domain is ignored here too.
    if (target >= 100000) {
        CInstance* instance = CInstance::ms_ID2Instance.Find(target);
        if (instance && Deactivated(instance)) instance->Activate();
        return;
    }
    // Negative targets other than kTargetAll match nothing.
    if (target != kTargetAll && target < 0) return;
    const InstanceList list = GetDeactiveList(domain, nullptr);
    for (int32_t i = 0; i < list.count; ++i) {
        CInstance* instance = list.items[i];
        // The list is a snapshot, so the state is tested again when an instance's turn comes.
        if (!Deactivated(instance)) continue;
        // An object index also matches instances of its descendants. The parent check needs the
        // object pointer, which may be null.
        if (target == kTargetAll || instance->m_ObjectIndex == target ||
            (instance->m_pObject && instance->m_pObject->IsDecendentOf(target)))
            instance->Activate();
    }
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const bool notme = QXGetBool(args, 0);
    // The instances are collected first and deactivated afterwards, self included.
    const InstanceList list = GetActiveList(ReadDomain(self, argc, args, 1), nullptr);
    for (int32_t i = 0; i < list.count; ++i)
        if (!(list.items[i]->m_InstanceFlags & INSTANCE_SKIP_MASK)) list.items[i]->Deactivate();
    CInstance* instance = InstanceOf(self);
    // Self is brought back after the sweep, not left out of it, so its activation must follow the
    // loop.
    if (instance && notme && !(instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD)))
        instance->Activate();
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = ReadTarget(args, 0);
    const int domain = ReadDomain(self, argc, args, 1);
    // The target may yield things that are not instances, which InstanceOf turns into null.
    // Skipped instances and those of another domain are passed over.
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        CInstance* instance = InstanceOf(*it);
        if (instance && !(instance->m_InstanceFlags & INSTANCE_SKIP_MASK) && OnCollisionDomain(instance, domain))
            instance->Deactivate();
    }
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetRegion(args, QXGetBool(args, 4));
    const bool notme = QXGetBool(args, 5);
    // The callback does the work during the walk and the returned list is empty, so it is ignored.
    // The region has to be complete by now.
    GetActiveList(ReadDomain(self, argc, args, 6), InstanceRegionDeactivate);
    KeepSelfActive(self, notme);
}

void F_InstanceActivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const InstanceList list = GetDeactiveList(ReadDomain(self, argc, args, 0), nullptr);
    for (int32_t i = 0; i < list.count; ++i) {
        CInstance* instance = list.items[i];
        if (!Deactivated(instance)) continue;
        // Each instance is queued for its list move and its flag cleared directly, without going
        // through Activate.
        PendingActivations().Insert(instance, 1);
        instance->SetDeactivated(false);
    }
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = ReadTarget(args, 0);
    QXQBL_instance_activate_object(self, other, target, ReadDomain(self, argc, args, 1));
}

void F_InstanceActivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetRegion(args, QXGetBool(args, 4));
    // There is no notme argument here, so the optional domain sits at index 5, one earlier than in
    // the deactivating form.
    GetDeactiveList(ReadDomain(self, argc, args, 5), InstanceRegionActivate);
}
