/*
 * Keeps built vertex buffers so that a shape drawn again with a like colour transform and
 * anti-alias scale can reuse them. Each entry hangs in two lists: its group's, which lookups
 * search, and a global one ordered by last use, which freeing walks from the tail. A caller takes
 * a group, tries VectorShapeCache_Find and on a miss hands a new buffer to VectorShapeCache_Add.
 * VectorShapeCache_Touch must follow, since a new entry has a last use of 0 and would count as
 * very old. An entry that loses its group can no longer be found, but its bytes count until it is
 * freed.
 */
#include "sprite/VectorShapeCache.h"

#include <algorithm>
#include <cstring>

#include "core/FrameState.h"
#include "gfx/VertexBuffer.h"
#include "sprite/VectorShape.h"

bool SVG_AA = false;
float SVG_AA_extrascale = 1.0f;
bool SWF_AA = false;
float SWF_AA_extrascale = 1.0f;

int32_t VectorShapeLRUSizeLimit = 33554432;
float VectorShapeLRUPruneFraction = 0.01f;
int32_t VectorShapeLRUPruneAge = 1800;
int32_t VectorShapeLRUCurrSize = 0;
int32_t VectorShapeLRUMaxSize = 0;

namespace {

VectorShapeCacheEntry* VectorShapeLRUHead = nullptr;  // most recently used
VectorShapeCacheEntry* VectorShapeLRUTail = nullptr;  // least recently used
int32_t VectorShapeLRUNumEntries = 0;
// Bytes left of the last age-pruning budget. Below zero means that too much was freed, and the
// next frame's budget pays it back.
int64_t VectorShapeLRUPruneAmountError = 0;
int64_t g_vectorBuilds = 0;

// Where a neighbour is missing, the conditional picks the list's own end pointer instead, so the
// head, the tail and a sole entry need no cases of their own.
void UnlinkGlobal(VectorShapeCacheEntry* e)
{
    (e->lruPrev ? e->lruPrev->lruNext : VectorShapeLRUTail) = e->lruNext;
    (e->lruNext ? e->lruNext->lruPrev : VectorShapeLRUHead) = e->lruPrev;
    e->lruPrev = e->lruNext = nullptr;
}

void LinkGlobalHead(VectorShapeCacheEntry* e)
{
    e->lruPrev = VectorShapeLRUHead;
    e->lruNext = nullptr;
    (VectorShapeLRUHead ? VectorShapeLRUHead->lruNext : VectorShapeLRUTail) = e;
    VectorShapeLRUHead = e;
}

// Changes links only. The group's count and the entry's group pointer are left as they are, which
// lets VectorShapeCache_Find reorder a group with it; Detach does the rest for a real removal.
void UnlinkGroup(VectorShapeCacheEntry* e)
{
    if (!e->group) return;
    (e->groupPrev ? e->groupPrev->groupNext : e->group->first) = e->groupNext;
    if (e->groupNext) e->groupNext->groupPrev = e->groupPrev;
    e->groupPrev = e->groupNext = nullptr;
}

void DeleteGroup(VectorShapeCacheGroup* g)
{
    auto& groups = g->shape->cacheGroups;
    groups.erase(std::remove(groups.begin(), groups.end(), g), groups.end());
    delete g;
}

// Takes the entry out of its group; an emptied group other than keep goes.
void Detach(VectorShapeCacheEntry* e, VectorShapeCacheGroup* keep)
{
    VectorShapeCacheGroup* g = e->group;
    if (!g) return;
    UnlinkGroup(e);
    e->group = nullptr;
    // The kept group may stand empty because the caller still holds a pointer to it, for instance
    // to add an entry after making room.
    if (--g->count <= 0 && g != keep) DeleteGroup(g);
}

// The entry must be detached first, or its group would keep a pointer to freed memory. The byte
// total is left to the caller.
void FreeEntry(VectorShapeCacheEntry* e)
{
    UnlinkGlobal(e);
    delete e->buffer;
    delete e;
    --VectorShapeLRUNumEntries;
}

// Frees entries from the tail worth at least amount bytes, stopping at one
// used after newest when respectRecent; returns the bytes freed.
int64_t FreeFromTail(int64_t amount, VectorShapeCacheGroup* keep, bool respectRecent, int64_t newest,
                     int32_t maxEntries)
{
    int64_t freed = 0;
    int32_t n = 0;
    while (VectorShapeLRUTail && freed < amount && (maxEntries < 0 || n < maxEntries)) {
        VectorShapeCacheEntry* e = VectorShapeLRUTail;
        // Stopping is enough: VectorShapeCache_Touch stamps an entry and moves it to the head
        // together, so entries further on were used no earlier.
        if (respectRecent && e->lastUsed > newest) break;
        Detach(e, keep);
        // Whole entries go, so more than amount may be freed: asked for 100 bytes, an entry of
        // 1000 gives back 1072.
        freed += int64_t(e->bytes) + kVectorCacheEntryOverhead;
        FreeEntry(e);
        ++n;
    }
    VectorShapeLRUCurrSize = int32_t(std::max<int64_t>(0, VectorShapeLRUCurrSize - freed));
    return freed;
}

}  // namespace

bool FreeSpaceFromVectorShapeLRU(int32_t bytes, VectorShapeCacheGroup* keep, bool respectRecent, int64_t newestFrame,
                                 int32_t maxEntries)
{
    // With a limit of 33554432, a use of 33000000 and 1000000 bytes wanted, 445568 bytes must go.
    const int64_t amount = bytes < 0 ? int64_t(VectorShapeLRUCurrSize)
                                     : int64_t(VectorShapeLRUCurrSize) + bytes - VectorShapeLRUSizeLimit;
    if (amount <= 0) return true;
    // In frame 100 this is 97: an entry last used in frame 97 may go, one used in frame 98 stays.
    int64_t newest = g_GameFrame - 3;
    if (newestFrame >= 0 && newestFrame < newest) newest = newestFrame;
    return FreeFromTail(amount, keep, respectRecent, newest, maxEntries) >= amount;
}

void SetVectorShapeLRUSize(int32_t bytes)
{
    if (bytes != VectorShapeLRUSizeLimit) VectorShapeLRUMaxSize = 0;
    if (bytes < 0) bytes = 0;
    if (bytes < VectorShapeLRUSizeLimit && VectorShapeLRUCurrSize > bytes) {
        const int64_t excess = int64_t(VectorShapeLRUCurrSize) - bytes;
        const int64_t freed = FreeFromTail(excess, nullptr, true, g_GameFrame - 3, -1);
        // Entries in use this frame cannot go yet: they are orphaned, never
        // drawn again, and freed by later frames' pruning.
        int64_t left = excess - freed;
        for (VectorShapeCacheEntry* e = VectorShapeLRUTail; e && left > 0; e = e->lruNext) {
            // Entries orphaned earlier are passed over. Detach leaves the global links alone, so
            // the walk can go on from e.
            if (!e->group) continue;
            Detach(e, nullptr);
            left -= int64_t(e->bytes) + kVectorCacheEntryOverhead;
        }
    }
    VectorShapeLRUSizeLimit = bytes;
}

int64_t GetVectorShapeLRUOldestEntryAge() { return VectorShapeLRUTail ? g_GameFrame - VectorShapeLRUTail->lastUsed : -1; }

void PruneVectorShapeLRUCache()
{
    // Negative until the game has run for the prune age, and then no age pruning takes place.
    const int64_t oldest = g_GameFrame - VectorShapeLRUPruneAge;
    int64_t budget = 0;
    if (oldest >= 0) {
        // The default settings allow 335544 bytes a frame. The floor of 1 keeps pruning going when
        // the fraction or the limit is 0.
        budget = std::max<int64_t>(1, int64_t(VectorShapeLRUPruneFraction * float(VectorShapeLRUSizeLimit)));
        budget = std::min<int64_t>(budget, VectorShapeLRUCurrSize);
        // If a budget of 335544 freed 400000 bytes, the error is -64456 and the next frame may
        // free only 271088. A positive remainder is not carried over.
        if (VectorShapeLRUPruneAmountError < 0) budget += VectorShapeLRUPruneAmountError;
    }
    int64_t freed = 0;
    if (VectorShapeLRUCurrSize > VectorShapeLRUSizeLimit) {
        freed = FreeFromTail(int64_t(VectorShapeLRUCurrSize) - VectorShapeLRUSizeLimit, nullptr, true,
                             g_GameFrame - 3, -1);
        VectorShapeLRUMaxSize = VectorShapeLRUCurrSize;
    }
    if (oldest >= 0) {
        // Bytes already freed for being above the limit count against the age budget.
        budget -= freed;
        if (budget > 0) {
            const int64_t more = FreeFromTail(budget, nullptr, true, oldest, -1);
            VectorShapeLRUPruneAmountError = budget - more;
        } else {
            VectorShapeLRUPruneAmountError = budget;
        }
    }
}

// The hash only rejects quickly; the full comparison of the 16 transform bytes decides, so a
// collision cannot return the wrong group. The group is deleted when its last entry is detached,
// so pass it as keep when freeing space while holding it.
VectorShapeCacheGroup* VectorShapeCache_Group(Vector_Shape& shape, bool userShader, const int16_t transform[8])
{
    uint64_t hash = userShader ? 1 : 0;
    for (int i = 0; i < 8; ++i) hash = hash * 1099511628211ull + uint16_t(transform[i]);
    for (VectorShapeCacheGroup* g : shape.cacheGroups)
        if (g->hash == hash && g->userShader == userShader && std::memcmp(g->transform, transform, 16) == 0) return g;
    auto* g = new VectorShapeCacheGroup();
    g->shape = &shape;
    g->hash = hash;
    g->userShader = userShader;
    std::memcpy(g->transform, transform, 16);
    shape.cacheGroups.push_back(g);
    return g;
}

VectorShapeCacheEntry* VectorShapeCache_Find(VectorShapeCacheGroup& group, float s)
{
    for (VectorShapeCacheEntry* e = group.first; e; e = e->groupNext) {
        // An entry built for scale 1 serves 0.8 to 1.25. One built without anti-aliasing has scale
        // 0 and matches only s = 0. Entries whose buffer is no longer valid are skipped and stay
        // until they are freed.
        if (0.8f * e->aaScale <= s && s <= 1.25f * e->aaScale && e->buffer && e->buffer->IsValid()) {
            if (e != group.first) {
                UnlinkGroup(e);
                e->groupNext = group.first;
                group.first->groupPrev = e;
                group.first = e;
            }
            return e;
        }
    }
    return nullptr;
}

// The entry takes over the buffer, which FreeEntry later deletes. The size limit is not checked
// here, so room has to be made beforehand with FreeSpaceFromVectorShapeLRU.
VectorShapeCacheEntry* VectorShapeCache_Add(VectorShapeCacheGroup& group, float s, VertexBuffer* buffer,
                                            int32_t numVerts, int32_t bytes)
{
    auto* e = new VectorShapeCacheEntry();
    e->aaScale = s;
    e->buffer = buffer;
    e->numVerts = numVerts;
    e->bytes = bytes;
    e->group = &group;
    e->groupNext = group.first;
    if (group.first) group.first->groupPrev = e;
    group.first = e;
    ++group.count;
    VectorShapeLRUCurrSize += bytes + kVectorCacheEntryOverhead;
    VectorShapeLRUMaxSize = std::max(VectorShapeLRUMaxSize, VectorShapeLRUCurrSize);
    LinkGlobalHead(e);
    ++VectorShapeLRUNumEntries;
    return e;
}

void VectorShapeCache_Touch(VectorShapeCacheEntry& e)
{
    // Stamped before the early return, so that an entry already at the head gets its new frame
    // too.
    e.lastUsed = g_GameFrame;
    if (VectorShapeLRUHead == &e) return;
    UnlinkGlobal(&e);
    LinkGlobalHead(&e);
}

int32_t VectorShapeCache_NumEntries() { return VectorShapeLRUNumEntries; }
int64_t VectorShapeCache_Builds() { return g_vectorBuilds; }
void VectorShapeCache_CountBuild() { ++g_vectorBuilds; }

void Vector_Shape::FreeCache()
{
    // Groups are deleted directly because DeleteGroup would erase from the vector being walked.
    // Entries lose their group pointer first, so later pruning does not reach into a deleted group
    // or shape.
    for (VectorShapeCacheGroup* g : cacheGroups) {
        for (VectorShapeCacheEntry* e = g->first; e;) {
            VectorShapeCacheEntry* next = e->groupNext;
            e->group = nullptr;
            e->groupNext = e->groupPrev = nullptr;
            e = next;
        }
        delete g;
    }
    cacheGroups.clear();
}
