// The per-domain trees, the dirty list, rebuilding from the room and the
// tree queries.
#include "object/CollisionTree.h"

#include <algorithm>

#include "core/RunGlobals.h"
#include "object/CollisionHooks.h"
#include "object/CollisionTreeLists.h"
#include "object/CollisionTreeNodes.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "object/RoomLink.h"
#include "vm/VM.h"

// RebuildTree computes no box at once for an active instance with one of these flags. It clears
// INSTANCE_IN_TREE beforehand, so that bit holds nothing back there.
uint32_t CollisionTestFlags = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_IN_TREE | INSTANCE_PROVISIONALLY_DEAD;
// While set, CollisionUpdate keeps managed instances out of the trees and the collision stage
// tests them pair by pair.
bool enableManagedObjects = false;

namespace collision_lists {

// Both lists are circular with these nodes as heads: a list is empty when its head points to
// itself.
InstanceLinkNode s_dirty_list;
InstanceLinkNode s_test_list;
RTree* collision_trees[3] = {nullptr, nullptr, nullptr};

namespace {

bool s_rebuildPending = false;
// The room the trees were filled from. Leaving a persistent room keeps its
// instances alive: trees of another room must not hold them.
CRoom* s_treesRoom = nullptr;

// Instances flagged as in a tree whose trees are gone: the flag is stale.
void ForgetTreeFlags(CInstance* first)
{
    for (CInstance* instance = first; instance; instance = instance->m_pNext)
        instance->m_InstanceFlags &= ~INSTANCE_IN_TREE;
}

// forgetFlags: the running room is live, so its instances' tree flags can
// be cleared with the trees.
void DeleteTrees(bool forgetFlags)
{
    for (RTree*& tree : collision_trees) {
        delete tree;
        tree = nullptr;
    }
    // CollisionTreeAdd passes over flagged instances, so a flag left set would keep its instance
    // out of the new trees.
    if (forgetFlags) {
        ForgetTreeFlags(RoomLink_FirstActive());
        ForgetTreeFlags(RoomLink_FirstDeactive());
    }
}

void NewTrees()
{
    DeleteTrees(true);
    for (RTree*& tree : collision_trees) tree = new RTree(kRTreeBlockNodes);
}

} // namespace

// Only notes that a rebuild is due; the next EnsureTreesRebuilt does it. A sweep of 300 removals
// thus costs one rebuild, as the flags cleared here leave the later ones no entry to take out.
void DropTreesForRebuild()
{
    DeleteTrees(true);
    s_rebuildPending = true;
}

void EnsureTreesRebuilt()
{
    if (g_RunningRoom != s_treesRoom) {
        // The lists may still name the old room's instances, so they are emptied first. Done after
        // RebuildTree, this would lose the marks it makes for the new room.
        CleanCollisions();
        RebuildTree(true);
    } else if (s_rebuildPending) {
        RebuildTree(false);
    }
}

} // namespace collision_lists

using namespace collision_lists;

// Gives null outside 0 to 2, which includes 3, the value queries use for all domains. It may
// rebuild every tree first, so tree pointers fetched earlier can be stale after a room change.
RTree* GetCollisionTreeForDomain(int domain)
{
    if (domain < 0 || domain > 2) return nullptr;
    EnsureTreesRebuilt();
    RTree*& tree = collision_trees[domain];
    if (!tree) tree = new RTree(kRTreeBlockNodes);
    return tree;
}

void UpdateTree()
{
    EnsureTreesRebuilt();
    while (s_dirty_list.m_pNext != &s_dirty_list) {
        InstanceLinkNode* node = s_dirty_list.m_pNext;
        CInstance* instance = FromDirtyLink(node);
        ReadAhead<FromDirtyLink>(s_dirty_list, node);
        // Unlinked whether or not a box is computed: a skipped instance left on the list would
        // keep this loop from ending.
        Unlink(*node);
        if (!(instance->m_InstanceFlags & INSTANCE_SKIP_MASK)) Compute_BoundingBox(instance, true);
    }
}

void RebuildTree(bool forgetFastQueryObjects)
{
    // Both are settled before any box is computed: entering an instance fetches its tree through
    // EnsureTreesRebuilt, which would otherwise start the rebuild again.
    s_rebuildPending = false;
    s_treesRoom = g_RunningRoom;
    NewTrees();
    if (!RoomLink_HasRoom()) return;
    // Has to come before the walk below, where CollisionMarkDirty reads this flag to decide which
    // instances to queue.
    if (forgetFastQueryObjects && g_ObjectHash)
        g_ObjectHash->ForEach([](CObjectQB* object) { object->m_flags &= ~OBJECT_FLAG_IN_COLLISION; });
    for (CInstance* instance = RoomLink_FirstActive(); instance; instance = instance->m_pNext) {
        instance->m_InstanceFlags = (instance->m_InstanceFlags & ~INSTANCE_IN_TREE) | INSTANCE_BBOX_DIRTY;
        CollisionMarkDirty(instance);
        const CObjectQB* object = instance->m_pObject;
        if (!(instance->m_InstanceFlags & CollisionTestFlags) && object &&
            (object->m_flags & OBJECT_FLAG_TREE_ALLOWED))
            Compute_BoundingBox(instance, true);
    }
    for (CInstance* instance = RoomLink_FirstDeactive(); instance; instance = instance->m_pNext)
        instance->m_InstanceFlags &= ~INSTANCE_IN_TREE;
}

// Leaves the trees empty and does not put the room's instances back. s_treesRoom is untouched, so
// a change of room is still noticed afterwards.
void CleanCollisions()
{
    s_rebuildPending = false;
    NewTrees();
    UnlinkAll(s_dirty_list);
    UnlinkAll(s_test_list);
}

void DeleteCollisionTrees()
{
    s_rebuildPending = false;
    // The room's instance lists are not walked here, so INSTANCE_IN_TREE stays set on instances
    // that had entries.
    DeleteTrees(false);
}

int GetCollisionDomainForContext(CInstance* instance)
{
    if (instance) return instance->CollisionSpace();
    // Without an instance, the self of the running code decides; with neither, domain 0 is used.
    if (pCurrentExec)
        if (CInstance* self = InstanceOf(pCurrentExec->pSelf)) return self->CollisionSpace();
    return 0;
}

bool OnCollisionDomain(CInstance* instance, int domain)
{
    if (domain == 3) return true;
    // A null instance counts as being in domain 0.
    return domain == (instance ? instance->CollisionSpace() : 0);
}

void CollisionTreeAdd(CInstance* instance)
{
    if (!instance || (instance->m_InstanceFlags & INSTANCE_IN_TREE)) return;
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance, false);
    RTree* tree = GetCollisionTreeForDomain(instance->CollisionSpace());
    // A tree must not change under a running search. The instance stays unflagged, so a later call
    // can still enter it.
    if (tree->m_searching) return;
    const tagQXRECT& b = instance->m_bbox;
    // A box may have its sides reversed: left 20 and right 4 are entered as 4 to 20.
    tree->Insert({std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                  std::max(b.top, b.bottom)},
                 instance);
    instance->m_InstanceFlags |= INSTANCE_IN_TREE;
}

int CollisionTreeLevel(int domain)
{
    RTree* tree = GetCollisionTreeForDomain(domain);
    return tree ? tree->m_root->level : 0;
}

namespace {

bool AnySearching()
{
    for (const RTree* tree : collision_trees)
        if (tree && tree->m_searching) return true;
    return false;
}

// Marks a tree as searched for the scope, keeping an outer search's mark.
class SearchingScope {
public:
    // m_was is read before the mark is set. Were the mark simply cleared at the end, a nested
    // query would open the tree to inserts while the outer search still walks it.
    explicit SearchingScope(RTree* tree) : m_tree(tree), m_was(tree->m_searching) { tree->m_searching = true; }
    ~SearchingScope() { m_tree->m_searching = m_was; }
    SearchingScope(const SearchingScope&) = delete;
    SearchingScope& operator=(const SearchingScope&) = delete;

private:
    RTree* m_tree;
    bool m_was;
};

template <typename F>
bool ForDomains(int domain, F&& search)
{
    // A query from inside another search must not refresh boxes: the
    // searched tree would keep entries its dirty list no longer names.
    if (!AnySearching()) UpdateTree();
    const int first = domain == 3 ? 0 : domain;
    const int last = domain == 3 ? 2 : domain;
    for (int d = first; d <= last; ++d) {
        RTree* tree = GetCollisionTreeForDomain(d);
        if (!tree) continue;
        SearchingScope scope(tree);
        // The first search that reports a stop ends the query, and the remaining domains are not
        // visited.
        if (!search(tree)) return false;
    }
    return true;
}

} // namespace

bool CollisionSearchRect(int domain, const RTreeRect& rect, RTreeCallback callback, void* context)
{
    return ForDomains(domain, [&](RTree* tree) {
        int hits = 0;
        return tree->Search(tree->m_root, rect, hits, callback, context) != 0;
    });
}

bool CollisionSearchLine(int domain, float x0, float y0, float x1, float y1, RTreeLineCallback callback,
                         void* context)
{
    // Ends are swapped so that the x extent is not negative: (10,2) to (4,8) becomes start (4,8)
    // with extents 6 and -6. The y extent keeps its sign.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return ForDomains(domain, [&](RTree* tree) {
        int hits = 0;
        return tree->SearchLine(tree->m_root, x0, y0, x1 - x0, y1 - y0, hits, callback, context) != 0;
    });
}
