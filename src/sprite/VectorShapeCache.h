// The settings of vector-sprite drawing: anti-aliasing of SVG and SWF
// shapes, and the cache of vertex buffers built for recently drawn shapes:
// its size limit, its use counters and its per-frame pruning. Entries are
// kept per shape in groups (one per colour transform), and all entries in
// one list from least to most recently used.
#pragma once

#include <cstdint>

class VertexBuffer;
struct Vector_Shape;
struct VectorShapeCacheGroup;

struct VectorShapeCacheEntry {
    float aaScale = 0;                     // 0: built without anti-aliasing
    VertexBuffer* buffer = nullptr;        // owned
    int32_t numVerts = 0;
    int32_t bytes = 0;
    int64_t lastUsed = 0;                  // game frame
    VectorShapeCacheGroup* group = nullptr;  // null once orphaned
    VectorShapeCacheEntry* groupNext = nullptr;
    VectorShapeCacheEntry* groupPrev = nullptr;
    VectorShapeCacheEntry* lruNext = nullptr;  // towards the head (newer)
    VectorShapeCacheEntry* lruPrev = nullptr;  // towards the tail (older)
};

struct VectorShapeCacheGroup {
    Vector_Shape* shape = nullptr;
    uint64_t hash = 0;
    bool userShader = false;
    int16_t transform[8] = {};             // multipliers r, g, b, a, then offsets
    VectorShapeCacheEntry* first = nullptr;  // most recently used first
    int32_t count = 0;
};

// Bytes each entry costs beyond its vertices.
constexpr int32_t kVectorCacheEntryOverhead = 72;

extern bool SVG_AA;
extern float SVG_AA_extrascale;
extern bool SWF_AA;
extern float SWF_AA_extrascale;

extern int32_t VectorShapeLRUSizeLimit;     // bytes
extern float VectorShapeLRUPruneFraction;   // 0..1 of the limit per frame
extern int32_t VectorShapeLRUPruneAge;      // frames
extern int32_t VectorShapeLRUCurrSize;      // bytes in use
extern int32_t VectorShapeLRUMaxSize;       // highest use since the limit last changed

// A changed limit clears the highest-use mark; a lower one is taken as at
// least 0 and frees entries until the use fits.
void SetVectorShapeLRUSize(int32_t bytes);
// Frames since the least recently used entry was used; -1 when empty.
int64_t GetVectorShapeLRUOldestEntryAge();
// Frees least recently used entries until bytes more fit under the limit
// (a negative count asks for everything). With respectRecent, entries used
// after the newest allowed frame (the current frame - 3, or newestFrame
// when lower and not negative) stop the walk. At most maxEntries (negative:
// any). The protected group is not deleted when it empties.
bool FreeSpaceFromVectorShapeLRU(int32_t bytes, VectorShapeCacheGroup* keep, bool respectRecent, int64_t newestFrame,
                                 int32_t maxEntries);
// Once per frame: frees what is above the limit and a share of the entries
// not used for the prune age.
void PruneVectorShapeLRUCache();

// The group of the shape for this colour transform, made on first use.
VectorShapeCacheGroup* VectorShapeCache_Group(Vector_Shape& shape, bool userShader, const int16_t transform[8]);
// The group's entry built for an anti-alias scale within 0.8..1.25 of s,
// moved to the front of the group; null when there is none.
VectorShapeCacheEntry* VectorShapeCache_Find(VectorShapeCacheGroup& group, float s);
// Takes an entry for a built buffer into the group and the global list.
VectorShapeCacheEntry* VectorShapeCache_Add(VectorShapeCacheGroup& group, float s, VertexBuffer* buffer,
                                            int32_t numVerts, int32_t bytes);
// Stamps the entry with this frame and makes it the most recently used.
void VectorShapeCache_Touch(VectorShapeCacheEntry& entry);
int32_t VectorShapeCache_NumEntries();
// Vertex buffers built since start-up (a counter for tests and benchmarks).
int64_t VectorShapeCache_Builds();
void VectorShapeCache_CountBuild();
