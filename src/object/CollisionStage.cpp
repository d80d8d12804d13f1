// The collision stage of a frame: every instance queued on the test list
// searches its domain's tree; the pairs whose objects have a collision
// event between them are gathered (each pair once per pass, through the
// pass stamp), then tested exactly and their events run, solid instances
// first moved back to where they were.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/GameOptions.h"
#include "object/CollisionTree.h"
#include "object/CollisionTreeLists.h"
#include "object/CollisionTreeNodes.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/Object.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "object/SpriteInfo.h"

using namespace collision_lists;

namespace {

struct SCollision {
    CInstance* first;
    CInstance* second;
};

// The gathered pairs, kept between frames so that the stage does not
// allocate in the steady state.
SCollision* s_pairs = nullptr;
int s_pairCount = 0;
int s_pairCapacity = 0;
int s_collisionPass = 0;
// Animated precise instances go back on the test list after the stage.
std::vector<CInstance*> s_keptAside;

void AddPair(CInstance* first, CInstance* second)
{
    if (s_pairCount == s_pairCapacity) {
        const int capacity = s_pairCapacity <= 32 ? 64 : s_pairCapacity * 2;
        auto* grown = static_cast<SCollision*>(std::realloc(s_pairs, sizeof(SCollision) * size_t(capacity)));
        if (!grown) std::abort();
        s_pairs = grown;
        s_pairCapacity = capacity;
    }
    s_pairs[s_pairCount++] = {first, second};
}

bool HasCollisionEvent(const CInstance* instance, int otherObject)
{
    return instance->m_pObject && instance->m_pObject->GetEventRecursive(EVENT_COLLISION, otherObject) != nullptr;
}

bool collisionResult(CInstance* candidate, void* context)
{
    auto* searcher = static_cast<CInstance*>(context);
    if (candidate == searcher || candidate->m_CollisionPass == s_collisionPass) return true;
    if (HasCollisionEvent(searcher, candidate->m_ObjectIndex) || HasCollisionEvent(candidate, searcher->m_ObjectIndex))
        AddPair(searcher, candidate);
    return true;
}

// The hits of one search, settled (offered to collisionResult in their
// order, the searcher then marked as searched) only after the next search:
// the trees do not change during the searches and the marks are read only
// when settling, so the pairs come out as if each hit were offered as it
// was found, while the hits' instances are brought in meanwhile.
struct Searched {
    CInstance* searcher = nullptr;
    std::vector<CInstance*> hits;  // kept between frames
};
Searched s_searched[2];

bool CollectHit(CInstance* hit, void* context)
{
    auto* found = static_cast<Searched*>(context);
    found->hits.push_back(hit);
    if (hit != found->searcher) {
        ReadAheadAt(&hit->m_CollisionPass);
        ReadAheadAt(&hit->m_ObjectIndex);
    }
    return true;
}

bool AnimatedPrecise(const CInstance* instance);

void Settle(Searched& found)
{
    CInstance* searcher = found.searcher;
    for (CInstance* hit : found.hits) collisionResult(hit, searcher);
    if (AnimatedPrecise(searcher)) s_keptAside.push_back(searcher);
    searcher->m_CollisionPass = s_collisionPass;
}

bool AnimatedPrecise(const CInstance* instance)
{
    if (!(instance->m_InstanceFlags & INSTANCE_PRECISE)) return false;
    const int sprite = instance->m_MaskIndex >= 0 ? instance->m_MaskIndex : instance->m_SpriteIndex;
    SpriteInfo info;
    return Sprite_GetInstanceInfo(sprite, info) && info.frameCount >= 2;
}

void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->xprevious, instance->yprevious);
    if (CPathAndTimeline* path = instance->m_pPathAndTimeline) instance->SetPathPosition(path->m_pathPositionPrevious);
}

bool EitherSolid(const CInstance* a, const CInstance* b)
{
    return ((a->m_InstanceFlags | b->m_InstanceFlags) & INSTANCE_SOLID) != 0;
}

// The events of a pair that touches, with the solid rule before them and,
// in compatibility mode, the retry of the move after. The retry tests the
// boxes at the new places: the boxes still cached are those that met.
void RunPairEvents(CInstance* a, CInstance* b)
{
    if (EitherSolid(a, b)) {
        MoveBack(a);
        MoveBack(b);
    }
    Perform_Event(a, b, EVENT_COLLISION, b->m_ObjectIndex);
    Perform_Event(b, a, EVENT_COLLISION, a->m_ObjectIndex);
    if (g_CollisionCompatibility && EitherSolid(a, b)) {
        // Paths are not followed yet, so there is no path to adapt.
        a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
        b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
        if (Collision_Instance(a, b, true)) {
            MoveBack(a);
            MoveBack(b);
        }
    }
}

void processCollision(const SCollision& pair)
{
    CInstance* a = pair.first;
    CInstance* b = pair.second;
    if (!Collision_Instance(a, b, false)) return;
    if ((a->m_InstanceFlags | b->m_InstanceFlags) & INSTANCE_DEACTIVATED) return;
    // The next stage searches from b's side: a pair that stays together is
    // found from alternate sides, frame by frame.
    if (b->m_pObject && (b->m_pObject->m_flags & OBJECT_FLAG_COLLISION_EVENTS)) PushFront(s_test_list, b->m_TestLink);
    RunPairEvents(a, b);
}

// Rollback games: managed instances are not in the trees; every pair of
// objects of the pair set with a managed member is tested directly.
void ManagedCollisions()
{
    if (!enableManagedObjects || !g_col_pairs || g_col_pairs->GetCount() == 0) return;
    for (const auto& element : *g_col_pairs) {
        const int p = int(uint32_t(element.k));
        const int q = int(uint32_t(element.k >> 32));
        CObjectQB* first = Object_Data(p);
        CObjectQB* second = Object_Data(q);
        if (!first || !second || !((first->m_flags | second->m_flags) & OBJECT_FLAG_MANAGED)) continue;
        for (ObjectInstanceNode* i = first->m_Instances.First(); i; i = i->m_pNext) {
            CInstance* c = i->m_pInstance;
            if (!c || (c->m_InstanceFlags & INSTANCE_SKIP_MASK)) continue;
            for (ObjectInstanceNode* j = second->m_Instances.First(); j; j = j->m_pNext) {
                CInstance* d = j->m_pInstance;
                if (!d || (d->m_InstanceFlags & INSTANCE_SKIP_MASK)) continue;
                if (Collision_Instance(c, d, true)) RunPairEvents(c, d);
            }
        }
    }
}

// Read-ahead over the gathered pairs. A pair's events read and write its
// instances' variables, held in a map and cells of their own far from the
// instance: the chain instance, map, map slots, cells is asked for one link
// per pair ahead, so that each pair finds its variables in. Links are
// followed only for instances still alive, whose maps are in use.
void ReadAheadPairs(int i)
{
    const auto live = [](const CInstance* instance) -> const StructVarsMap* {
        return (instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD)) ? nullptr
                                                                                            : instance->m_pVars;
    };
    const auto eachOf = [](int pair, auto&& step) {
        if (pair >= s_pairCount) return;
        step(s_pairs[pair].first);
        step(s_pairs[pair].second);
    };
    eachOf(i + 4, [](CInstance* instance) {
        Prefetch(instance);
        ReadAheadAt(&instance->m_pVars);
    });
    eachOf(i + 3, [&](CInstance* instance) {
        if (const StructVarsMap* vars = live(instance)) ReadAheadAt(vars);
    });
    eachOf(i + 2, [&](CInstance* instance) {
        const StructVarsMap* vars = live(instance);
        if (!vars) return;
        const char* slots = reinterpret_cast<const char*>(vars->GetElements());
        const size_t bytes = sizeof(StructVarsMap::Element) * size_t(vars->GetCapacity());
        for (size_t at = 0; at < bytes && at < 256; at += 64) ReadAheadAt(slots + at);
    });
    eachOf(i + 1, [&](CInstance* instance) {
        const StructVarsMap* vars = live(instance);
        if (!vars || vars->GetCapacity() > 8) return;
        for (int slot = 0; slot < vars->GetCapacity(); ++slot)
            if (vars->IsUsed(slot)) ReadAheadAt(vars->GetElements()[slot].v);
    });
}

} // namespace

void HandleCollision()
{
    s_pairCount = 0;
    UpdateTree();
    s_keptAside.clear();
    Searched* pending = nullptr;
    RTree* trees[3] = {nullptr, nullptr, nullptr};
    for (InstanceLinkNode* node = s_test_list.m_pNext; node != &s_test_list;) {
        InstanceLinkNode* next = node->m_pNext;
        CInstance* searcher = FromTestLink(node);
        ReadAhead<FromTestLink>(s_test_list, node);
        if (searcher->m_InstanceFlags & INSTANCE_SKIP_MASK) {
            Unlink(*node);
            node = next;
            continue;
        }
        // Nothing in this walk makes or replaces trees: each is fetched once.
        const int domain = searcher->CollisionSpace();
        RTree*& tree = trees[domain];
        if (!tree) tree = GetCollisionTreeForDomain(domain);
        const tagQXRECT& b = searcher->m_bbox;
        const RTreeRect rect{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                             std::max(b.top, b.bottom)};
        Searched& found = pending == &s_searched[0] ? s_searched[1] : s_searched[0];
        found.hits.clear();
        found.searcher = searcher;
        int hits = 0;
        tree->m_searching = true;
        tree->Search(tree->m_root, rect, hits, CollectHit, &found);
        tree->m_searching = false;
        Unlink(*node);
        // The search before this one is settled now that this one's hits
        // are on their way in.
        if (pending) Settle(*pending);
        pending = &found;
        node = next;
    }
    if (pending) Settle(*pending);
    ++s_collisionPass;
    UnlinkAll(s_test_list);
    for (CInstance* instance : s_keptAside) PushFront(s_test_list, instance->m_TestLink);
    for (int i = 0; i < s_pairCount; ++i) {
        ReadAheadPairs(i);
        processCollision(s_pairs[i]);
    }
    ManagedCollisions();
}
