// How many instances a target names, which one is nearest or furthest, and
// the search strategy of the tree-backed queries.
#include <cfloat>

#include "object/CollisionHooks.h"
#include "object/CollisionTree.h"
#include "object/InstanceDeferred.h"
#include "object/SpriteInfo.h"
#include "room/CollisionCommands.h"
#include "room/CollisionCommandsSearch.h"

using namespace collision_search;

namespace {

constexpr uint32_t kCountSkip = INSTANCE_SKIP_MASK | INSTANCE_OBJECT_CHANGED;

bool Live(const CInstance* instance) { return !(instance->m_InstanceFlags & INSTANCE_SKIP_MASK); }

constexpr uint32_t kInCollisionFlags = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION;

// The sprite collisions are tested against: the mask when set, else the sprite.
bool CollisionSpriteExists(const CInstance* instance)
{
    SpriteInfo info;
    return Sprite_GetInstanceInfo(instance->m_MaskIndex >= 0 ? instance->m_MaskIndex : instance->m_SpriteIndex, info);
}

// A query on every instance puts each object not yet in collision into the
// trees, with those of its own instances that have something to collide with.
void EnterObjectWithSprites(CObjectQB* object)
{
    if (object->m_flags & kInCollisionFlags) return;
    object->m_flags |= OBJECT_FLAG_IN_COLLISION;
    if (object->m_Instances.Count() == 0 || object->m_InstancesRecursive.Count() == 0) return;
    for (ObjectInstanceNode* node = object->m_Instances.First(); node; node = node->m_pNext) {
        CInstance* instance = node->m_pInstance;
        if (!(instance->m_InstanceFlags & CollisionTestFlags) && CollisionSpriteExists(instance))
            CollisionTreeAdd(instance);
    }
}

float DistanceSquared(const CInstance* instance, float x, float y)
{
    const float dx = instance->x - x;
    const float dy = instance->y - y;
    return dx * dx + dy * dy;
}

// The live candidate whose squared distance `better` prefers; the first
// found keeps a tie. Instance ids name no candidate here.
template <typename Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better&& better)
{
    if (!g_RunningRoom || target >= kFirstInstanceId) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    ForEachCandidate(target, [&](CInstance* candidate) {
        if (!Live(candidate)) return false;
        const float d = DistanceSquared(candidate, x, y);
        if (better(d, bestDistance)) {
            bestDistance = d;
            best = candidate;
        }
        return false;
    });
    return best;
}

} // namespace

int ShouldUseFastCollision(int32_t target, CObjectQB** objectOut)
{
    if (objectOut) *objectOut = nullptr;
    CObjectQB* object = target >= 0 && target < kFirstInstanceId ? Object_Data(target) : nullptr;
    if (enableManagedObjects && object && object->IsManaged()) return 2;
    if (target >= kFirstInstanceId) return 2;
    if (target == kTargetAll) {
        if (g_fast_collision_add_all_objects) return 1;
        g_fast_collision_add_all_objects = true;
        if (g_ObjectHash) g_ObjectHash->ForEach(EnterObjectWithSprites);
        return 1;
    }
    if (!object || object->m_InstancesRecursive.Count() == 0) return -1;
    if (objectOut) *objectOut = object;
    // Fewer instances than the trees have levels: a scan is cheaper.
    const int32_t count = object->m_InstancesRecursive.Count();
    if (count < CollisionTreeLevel(0) || count < CollisionTreeLevel(1)) return 2;
    if ((object->m_flags & kInCollisionFlags) || g_fast_collision_add_all_objects) return 1;
    object->SetInCollisionRecursive();
    for (ObjectInstanceNode* node = object->m_InstancesRecursive.First(); node; node = node->m_pNext)
        if (!(node->m_pInstance->m_InstanceFlags & CollisionTestFlags)) CollisionTreeAdd(node->m_pInstance);
    return 1;
}

int32_t Command_InstanceNumber(int32_t target)
{
    if (!g_RunningRoom) return 0;
    int32_t count = 0;
    if (target == kTargetAll) {
        for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance; instance = instance->m_pNext)
            if (Live(instance)) ++count;
        return count;
    }
    if (target >= kFirstInstanceId) {
        const CInstance* instance = CInstance::ms_ID2Instance.Find(target);
        return instance && Live(instance) ? 1 : 0;
    }
    CObjectQB* object = target >= 0 ? Object_Data(target) : nullptr;
    if (!object) return 0;
    for (ObjectInstanceNode* node = object->m_InstancesRecursive.First(); node; node = node->m_pNext)
        if (!(node->m_pInstance->m_InstanceFlags & kCountSkip)) ++count;
    // Instances changed into the object this stage are still on their old
    // object's lists; instances activated this stage still on the
    // deactivated list.
    for (int32_t i = 0; i < g_InstanceChangeArray.Count(); ++i) {
        const CInstance* instance = g_InstanceChangeArray.At(i);
        if (Live(instance) && OfObject(instance, target)) ++count;
    }
    if (const InstanceSet* set = g_InstanceActivateDeactive) {
        for (int32_t slot = 0; slot < set->GetCapacity(); ++slot) {
            if (!set->IsUsed(slot)) continue;
            const CInstance* instance = set->GetElements()[slot].k;
            if ((instance->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) && Live(instance) && OfObject(instance, target))
                ++count;
        }
    }
    return count;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}
