// The collision tree's rectangle arithmetic on all four coordinates at once
// (min x, min y, max x, max y in one register where the processor has
// them), and the per-node tests done for every slot without branching on
// the rectangles. Each result is exactly what the one-coordinate-at-a-time
// form gives, NaN and signed zeros included: the tree's shape, and so the
// order of search hits, depends on these results. Private to the tree.
#pragma once

#include <algorithm>

#include "object/CollisionTreeNodes.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace rtree_lanes {

#if defined(__SSE__)

using Lanes = __m128;

inline Lanes Load(const RTreeRect& r) { return _mm_loadu_ps(&r.minX); }

inline RTreeRect Store(Lanes v)
{
    RTreeRect r;
    _mm_storeu_ps(&r.minX, v);
    return r;
}

// The box covering a and b. std::min(x, y) is (y < x ? y : x), which is
// min_ps(y, x); std::max(x, y) is (x < y ? y : x), which is max_ps(y, x).
inline Lanes Combine(Lanes a, Lanes b)
{
    return _mm_shuffle_ps(_mm_min_ps(b, a), _mm_max_ps(b, a), _MM_SHUFFLE(3, 2, 1, 0));
}

// Touching edges overlap; so does anything compared with a NaN.
inline bool Overlap(Lanes a, Lanes b)
{
    const Lanes lows = _mm_movelh_ps(a, b);   // a.minX a.minY b.minX b.minY
    const Lanes highs = _mm_movehl_ps(a, b);  // b.maxX b.maxY a.maxX a.maxY
    return _mm_movemask_ps(_mm_cmpgt_ps(lows, highs)) == 0;
}

// For each slot of the node: the area of its rectangle and how much covering
// added would grow it (the area of the joint cover less its own). Slots past
// the node's count give values to ignore.
inline void Growths(const RTreeNode& node, Lanes added, float area[8], float increase[8])
{
    static_assert(kRTreeMaxBranches > 4 && kRTreeMaxBranches <= 8);
    const Lanes addedMinX = _mm_shuffle_ps(added, added, _MM_SHUFFLE(0, 0, 0, 0));
    const Lanes addedMinY = _mm_shuffle_ps(added, added, _MM_SHUFFLE(1, 1, 1, 1));
    const Lanes addedMaxX = _mm_shuffle_ps(added, added, _MM_SHUFFLE(2, 2, 2, 2));
    const Lanes addedMaxY = _mm_shuffle_ps(added, added, _MM_SHUFFLE(3, 3, 3, 3));
    for (int first = 0; first < 8; first += 4) {
        // Four rectangles turned into four lanes of each coordinate; the
        // second group repeats the last slot.
        Lanes minX = Load(node.branches[std::min(first, kRTreeMaxBranches - 1)].rect);
        Lanes minY = Load(node.branches[std::min(first + 1, kRTreeMaxBranches - 1)].rect);
        Lanes maxX = Load(node.branches[std::min(first + 2, kRTreeMaxBranches - 1)].rect);
        Lanes maxY = Load(node.branches[std::min(first + 3, kRTreeMaxBranches - 1)].rect);
        _MM_TRANSPOSE4_PS(minX, minY, maxX, maxY);
        const Lanes own = _mm_mul_ps(_mm_sub_ps(maxX, minX), _mm_sub_ps(maxY, minY));
        // Combine(added, branch), coordinate by coordinate.
        const Lanes grown = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(maxX, addedMaxX), _mm_min_ps(minX, addedMinX)),
                                       _mm_sub_ps(_mm_max_ps(maxY, addedMaxY), _mm_min_ps(minY, addedMinY)));
        _mm_storeu_ps(area + first, own);
        _mm_storeu_ps(increase + first, _mm_sub_ps(grown, own));
    }
}

#else

using Lanes = RTreeRect;

inline Lanes Load(const RTreeRect& r) { return r; }
inline RTreeRect Store(Lanes v) { return v; }

inline Lanes Combine(Lanes a, Lanes b)
{
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

inline bool Overlap(Lanes a, Lanes b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

inline void Growths(const RTreeNode& node, Lanes added, float area[8], float increase[8])
{
    for (int i = 0; i < kRTreeMaxBranches; ++i) {
        const RTreeRect& r = node.branches[i].rect;
        const RTreeRect c = Combine(added, r);
        area[i] = (r.maxX - r.minX) * (r.maxY - r.minY);
        increase[i] = (c.maxX - c.minX) * (c.maxY - c.minY) - area[i];
    }
}

#endif

// The cover of the node's branches (at least one), combined in order.
inline Lanes Cover(const RTreeNode& node)
{
    Lanes cover = Load(node.branches[0].rect);
    for (int i = 1; i < kRTreeMaxBranches; ++i) {
        // Slots past the count repeat the first branch, which leaves the
        // cover exactly as it is: the cover already holds it.
        const int slot = i < node.count ? i : 0;
        cover = Combine(cover, Load(node.branches[slot].rect));
    }
    return cover;
}

// Bit i set for each branch below the node's count whose rectangle meets
// query.
inline unsigned OverlapMask(const RTreeNode& node, Lanes query)
{
    unsigned mask = 0;
    for (int i = 0; i < kRTreeMaxBranches; ++i) mask |= unsigned(Overlap(query, Load(node.branches[i].rect))) << i;
    return mask & ((1u << node.count) - 1u);
}

} // namespace rtree_lanes
