// The collision tree's rectangle arithmetic: one node's branches four at a
// time (a node keeps each coordinate in an array of its own), and single
// rectangles on all four coordinates at once. Each result is exactly what
// the one-coordinate-at-a-time form gives, NaN and signed zeros included:
// the tree's shape, and so the order of search hits, depends on these
// results. Private to the tree.
#pragma once

#include "object/CollisionTreeNodes.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtree_lanes {

// The accumulated minimum a widened by b, and the maximum: a NaN or an
// equal value in b leaves a as it is.
inline float Lower(float a, float b) { return b < a ? b : a; }
inline float Upper(float a, float b) { return b > a ? b : a; }

// The box covering a and b, b's coordinates taken only where they widen a.
inline RTreeRect Enclose(const RTreeRect& a, const RTreeRect& b)
{
    return {Lower(a.minX, b.minX), Lower(a.minY, b.minY), Upper(a.maxX, b.maxX), Upper(a.maxY, b.maxY)};
}

// Touching edges overlap; so does anything compared with a NaN.
inline bool Overlap(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || a.minY > b.maxY || b.minX > a.maxX || b.minY > a.maxY);
}

// The cover of the node's branches (at least one), combined in order.
inline RTreeRect Cover(const RTreeNode& node)
{
    RTreeRect c = node.Rect(0);
    for (int i = 1; i < node.count; ++i) {
        c.minX = Lower(c.minX, node.minX[i]);
        c.minY = Lower(c.minY, node.minY[i]);
        c.maxX = Upper(c.maxX, node.maxX[i]);
        c.maxY = Upper(c.maxY, node.maxY[i]);
    }
    return c;
}

#if defined(__SSE2__)

using Lanes = __m128;

// A query rectangle with each coordinate in every lane.
struct Query {
    explicit Query(const RTreeRect& r)
        : minX(_mm_set1_ps(r.minX)), minY(_mm_set1_ps(r.minY)), maxX(_mm_set1_ps(r.maxX)), maxY(_mm_set1_ps(r.maxY))
    {
    }
    Lanes minX, minY, maxX, maxY;
};

// Bit i set for each branch below the node's count whose rectangle meets
// the query (as Overlap(query, branch)).
inline unsigned OverlapMask(const RTreeNode& node, const Query& q)
{
    unsigned apart = 0;
    for (int first = 0; first < kRTreeSlots; first += 4) {
        const Lanes x = _mm_or_ps(_mm_cmpgt_ps(q.minX, _mm_load_ps(node.maxX + first)),
                                  _mm_cmpgt_ps(_mm_load_ps(node.minX + first), q.maxX));
        const Lanes y = _mm_or_ps(_mm_cmpgt_ps(q.minY, _mm_load_ps(node.maxY + first)),
                                  _mm_cmpgt_ps(_mm_load_ps(node.minY + first), q.maxY));
        apart |= unsigned(_mm_movemask_ps(_mm_or_ps(x, y))) << first;
    }
    return ~apart & ((1u << node.count) - 1u);
}

// For the four slots from first: the area of each rectangle and how much
// covering the added rectangle would grow it (the area of
// Enclose(added, branch) less its own). Slots past the node's count give
// values to ignore.
inline void Growths(const RTreeNode& node, const Query& added, int first, Lanes& area, Lanes& increase)
{
    const Lanes minX = _mm_load_ps(node.minX + first);
    const Lanes minY = _mm_load_ps(node.minY + first);
    const Lanes maxX = _mm_load_ps(node.maxX + first);
    const Lanes maxY = _mm_load_ps(node.maxY + first);
    area = _mm_mul_ps(_mm_sub_ps(maxX, minX), _mm_sub_ps(maxY, minY));
    // min_ps(x, y) is (x < y ? x : y): Lower(added, branch) per lane.
    const Lanes grown = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(maxX, added.maxX), _mm_min_ps(minX, added.minX)),
                                   _mm_sub_ps(_mm_max_ps(maxY, added.maxY), _mm_min_ps(minY, added.minY)));
    increase = _mm_sub_ps(grown, area);
}

namespace detail {

// Lanes where mask is set take a, the others b.
inline Lanes Select(Lanes mask, Lanes a, Lanes b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The least of eight lanes in every lane; no lane may be NaN.
inline Lanes Least(Lanes low, Lanes high)
{
    Lanes m = _mm_min_ps(low, high);
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
}

inline unsigned Mask(Lanes low, Lanes high)
{
    return unsigned(_mm_movemask_ps(low)) | unsigned(_mm_movemask_ps(high)) << 4;
}

} // namespace detail

// The branch needing the least enlargement to cover the added rectangle,
// ties to the smaller area, then to the lower index: what a scan of the
// branches in order keeping the best so far gives. Without NaNs that is
// the first branch of least (growth, area), found here without a branch
// per slot; a single branch that needs no growth (none shrinking) is that
// branch at once. With a NaN among them the scan itself decides.
inline int LeastGrowth(const RTreeNode& node, const Query& added)
{
    using detail::Least;
    using detail::Mask;
    using detail::Select;
    if (node.count <= 1) return 0;
    Lanes area0, area1, inc0, inc1;
    Growths(node, added, 0, area0, inc0);
    Growths(node, added, 4, area1, inc1);
    const unsigned used = (1u << node.count) - 1u;
    if (Mask(_mm_cmpunord_ps(area0, inc0), _mm_cmpunord_ps(area1, inc1)) & used) {
        float area[kRTreeSlots], increase[kRTreeSlots];
        _mm_storeu_ps(area, area0);
        _mm_storeu_ps(area + 4, area1);
        _mm_storeu_ps(increase, inc0);
        _mm_storeu_ps(increase + 4, inc1);
        int best = 0;
        for (int i = 1; i < node.count; ++i)
            if (increase[i] < increase[best] || (increase[i] == increase[best] && area[i] < area[best])) best = i;
        return best;
    }
    const Lanes zero = _mm_setzero_ps();
    const unsigned none = Mask(_mm_cmpeq_ps(inc0, zero), _mm_cmpeq_ps(inc1, zero)) & used;
    const unsigned below = Mask(_mm_cmplt_ps(inc0, zero), _mm_cmplt_ps(inc1, zero)) & used;
    if (!below && none && !(none & (none - 1u))) return std::countr_zero(none);
    const __m128i count = _mm_set1_epi32(node.count);
    const Lanes used0 = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), count));
    const Lanes used1 = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(4, 5, 6, 7), count));
    const Lanes past = _mm_set1_ps(__builtin_inff());
    const Lanes leastInc = Least(Select(used0, inc0, past), Select(used1, inc1, past));
    const Lanes tied0 = _mm_and_ps(used0, _mm_cmpeq_ps(inc0, leastInc));
    const Lanes tied1 = _mm_and_ps(used1, _mm_cmpeq_ps(inc1, leastInc));
    const Lanes leastArea = Least(Select(tied0, area0, past), Select(tied1, area1, past));
    return std::countr_zero(Mask(_mm_and_ps(tied0, _mm_cmpeq_ps(area0, leastArea)),
                                 _mm_and_ps(tied1, _mm_cmpeq_ps(area1, leastArea))));
}

#else

struct Query {
    explicit Query(const RTreeRect& r) : rect(r) {}
    RTreeRect rect;
};

inline unsigned OverlapMask(const RTreeNode& node, const Query& q)
{
    unsigned mask = 0;
    for (int i = 0; i < node.count; ++i) mask |= unsigned(Overlap(q.rect, node.Rect(i))) << i;
    return mask;
}

inline void Growths(const RTreeNode& node, const Query& added, float area[kRTreeSlots],
                    float increase[kRTreeSlots])
{
    for (int i = 0; i < node.count; ++i) {
        const RTreeRect r = node.Rect(i);
        const RTreeRect c = Enclose(added.rect, r);
        area[i] = (r.maxX - r.minX) * (r.maxY - r.minY);
        increase[i] = (c.maxX - c.minX) * (c.maxY - c.minY) - area[i];
    }
}

// The branch needing the least enlargement to cover the added rectangle,
// ties to the smaller area, then to the lower index.
inline int LeastGrowth(const RTreeNode& node, const Query& added)
{
    float area[kRTreeSlots], increase[kRTreeSlots];
    Growths(node, added, area, increase);
    int best = 0;
    for (int i = 1; i < node.count; ++i)
        if (increase[i] < increase[best] || (increase[i] == increase[best] && area[i] < area[best])) best = i;
    return best;
}

#endif

} // namespace rtree_lanes
