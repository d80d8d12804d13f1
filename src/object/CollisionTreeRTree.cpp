// Insertion with the quadratic split, removal with reinsertion of
// underfull nodes, and the box and segment searches.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "object/CollisionTreeLanes.h"
#include "object/CollisionTreeNodes.h"
#include "object/Instance.h"

using namespace rtree_lanes;

namespace {

constexpr int kSplitCount = kRTreeMaxBranches + 1;

float Area(const RTreeRect& r) { return (r.maxX - r.minX) * (r.maxY - r.minY); }

bool SameBits(const RTreeRect& a, const RTreeRect& b)
{
    return std::bit_cast<uint32_t>(a.minX) == std::bit_cast<uint32_t>(b.minX) &&
           std::bit_cast<uint32_t>(a.minY) == std::bit_cast<uint32_t>(b.minY) &&
           std::bit_cast<uint32_t>(a.maxX) == std::bit_cast<uint32_t>(b.maxX) &&
           std::bit_cast<uint32_t>(a.maxY) == std::bit_cast<uint32_t>(b.maxY);
}

// Neither a NaN nor a negative zero: equal values of such coordinates have
// equal bits, so their minima and maxima do not depend on the order.
bool Plain(float v) { return v == v && std::bit_cast<uint32_t>(v) != 0x80000000u; }
bool Plain(const RTreeRect& r) { return Plain(r.minX) && Plain(r.minY) && Plain(r.maxX) && Plain(r.maxY); }

// The state of one quadratic split of 7 branches into two groups.
struct Partition {
    RTreeBranch branches[kSplitCount];
    int group[kSplitCount];
    int count[2] = {0, 0};
    RTreeRect cover[2] = {};
    float area[2] = {0.0f, 0.0f};

    void Classify(int index, int g)
    {
        group[index] = g;
        cover[g] = count[g] == 0 ? branches[index].rect : Enclose(branches[index].rect, cover[g]);
        area[g] = Area(cover[g]);
        ++count[g];
    }

    void PickSeeds(float coverArea)
    {
        float areas[kSplitCount];
        for (int i = 0; i < kSplitCount; ++i) areas[i] = Area(branches[i].rect);
        float worst = -coverArea - 1.0f;
        int seed0 = 0, seed1 = 1;
        for (int i = 0; i < kSplitCount - 1; ++i) {
            for (int j = i + 1; j < kSplitCount; ++j) {
                const float waste = Area(Enclose(branches[i].rect, branches[j].rect)) - areas[i] - areas[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        Classify(seed0, 0);
        Classify(seed1, 1);
    }

    void Choose(float coverArea)
    {
        for (int& g : group) g = -1;
        PickSeeds(coverArea);
        constexpr int limit = kSplitCount - kRTreeMinBranches;
        while (count[0] + count[1] < kSplitCount && count[0] < limit && count[1] < limit) {
            float biggest = -1.0f;
            int chosen = 0, better = 0;
            for (int i = 0; i < kSplitCount; ++i) {
                if (group[i] != -1) continue;
                const RTreeRect& rect = branches[i].rect;
                const float growth0 = Area(Enclose(rect, cover[0])) - area[0];
                const float growth1 = Area(Enclose(rect, cover[1])) - area[1];
                float diff = growth1 - growth0;
                int g = 0;
                if (diff < 0.0f) {
                    g = 1;
                    diff = -diff;
                }
                if (diff > biggest) {
                    biggest = diff;
                    chosen = i;
                    better = g;
                } else if (diff == biggest && count[g] < count[better]) {
                    chosen = i;
                    better = g;
                }
            }
            Classify(chosen, better);
        }
        if (count[0] + count[1] < kSplitCount) {
            const int rest = count[0] >= limit ? 1 : 0;
            for (int i = 0; i < kSplitCount; ++i)
                if (group[i] == -1) Classify(i, rest);
        }
    }
};

} // namespace

// Levels a tree can have: nodes of at least 2 branches below the root
// make this far more than any address space holds.
constexpr int kMaxLevels = 64;

struct RTree::ReinsertList {
    // At most one node per level underflows in one removal.
    RTreeNode* nodes[kMaxLevels];
    int count = 0;
};

namespace {

// Tree numbers start at 1, so that an instance never placed matches none.
uint32_t s_lastTreeId = 0;

} // namespace

RTree::RTree(int blockSize) : m_pool(blockSize), m_id(++s_lastTreeId)
{
    m_root = m_pool.Take();
    m_root->level = 0;
}

RTree::~RTree() = default;

RTreeRect RTree::NodeCover(const RTreeNode* node)
{
    if (node->count == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    return Cover(*node);
}

void RTree::Attach(RTreeNode* node, const RTreeBranch& branch)
{
    const int i = node->count++;
    node->SetBranch(i, branch);
    if (node->IsLeaf()) {
        branch.data->m_pCollisionLeaf = node;
        branch.data->m_CollisionTreeId = m_id;
    } else {
        branch.child->parent = node;
        branch.child->slotInParent = int16_t(i);
    }
}

void RTree::Disconnect(RTreeNode* node, int index)
{
    const int last = node->count - 1;
    if (index != last) {
        node->SetRect(index, node->Rect(last));
        node->slots[index] = node->slots[last];
        if (!node->IsLeaf()) node->slots[index].child->slotInParent = int16_t(index);
    }
    node->count = last;
}

RTreeNode* RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node)
{
    if (node->count < kRTreeMaxBranches) {
        Attach(node, branch);
        return nullptr;
    }
    return SplitNode(node, branch);
}

RTreeNode* RTree::SplitNode(RTreeNode* node, const RTreeBranch& branch)
{
    Partition partition;
    for (int i = 0; i < kRTreeMaxBranches; ++i) partition.branches[i] = node->Branch(i);
    partition.branches[kRTreeMaxBranches] = branch;
    RTreeRect cover = partition.branches[0].rect;
    for (int i = 1; i < kSplitCount; ++i) cover = Enclose(cover, partition.branches[i].rect);
    partition.Choose(Area(cover));

    node->count = 0;
    RTreeNode* other = m_pool.Take();
    other->level = node->level;
    for (int i = 0; i < kSplitCount; ++i) {
        RTreeNode* to = partition.group[i] == 0 ? node : other;
        // An entry that was in this leaf and stays keeps its link: its
        // instance is not touched.
        if (to == node && node->IsLeaf() && i < kRTreeMaxBranches) {
            node->SetBranch(node->count++, partition.branches[i]);
        } else {
            Attach(to, partition.branches[i]);
        }
    }
    return other;
}

void RTree::InsertRect(const RTreeBranch& branch, RTreeNode** root, int level)
{
    if (m_plainCovers && !Plain(branch.rect)) m_plainCovers = false;
    // Down to the level by the least enlargement, remembering the way.
    RTreeNode* path[kMaxLevels];
    int slot[kMaxLevels];
    int depth = 0;
    const Query added(branch.rect);
    RTreeNode* node = *root;
    while (node->level > level) {
        const int index = LeastGrowth(*node, added);
        path[depth] = node;
        slot[depth++] = index;
        node = node->Child(index);
    }
    RTreeNode* split = AddBranch(branch, node);
    // Back up: a branch above a split child becomes the child's cover and
    // the new node joins the parent; otherwise the branch grows to cover
    // the rectangle, and once one does not change, none above does.
    while (depth > 0) {
        RTreeNode* parent = path[--depth];
        const int i = slot[depth];
        if (!split) {
            const RTreeRect grown = Enclose(branch.rect, parent->Rect(i));
            if (m_plainCovers && SameBits(grown, parent->Rect(i))) return;
            parent->SetRect(i, grown);
            continue;
        }
        parent->SetRect(i, Cover(*parent->Child(i)));
        split = AddBranch(RTreeBranch{Cover(*split), split, nullptr}, parent);
    }
    if (!split) return;
    RTreeNode* newRoot = m_pool.Take();
    newRoot->level = int16_t((*root)->level + 1);
    Attach(newRoot, RTreeBranch{NodeCover(*root), *root, nullptr});
    Attach(newRoot, RTreeBranch{NodeCover(split), split, nullptr});
    *root = newRoot;
}

RTreeNode* RTree::LeafOf(const CInstance* data) const
{
    return data->m_CollisionTreeId == m_id ? data->m_pCollisionLeaf : nullptr;
}

void RTree::PrefetchLeaf(CInstance* data, int up) const
{
    const RTreeNode* node = data->m_pCollisionLeaf;
    if (up > 0) {
        node = LeafOf(data);
        for (; node && up > 0; --up) node = node->parent;
    }
    if (node) PrefetchNode(node);
}

int RTree::RemoveRect(const RTreeRect& rect, CInstance* data, RTreeNode** root)
{
    RTreeNode* const leaf = LeafOf(data);
    if (!leaf) return 1;
    int slot = -1;
    for (int i = 0; i < leaf->count && slot < 0; ++i)
        if (leaf->Data(i) == data) slot = i;
    if (slot < 0) return 1;
    // A removal descends only into branches that meet rect, so the entry is
    // found under rect exactly when every branch on its path meets it.
    RTreeNode* top = leaf;
    for (; top->parent; top = top->parent) {
        const RTreeNode* parent = top->parent;
        if (parent->Child(top->slotInParent) != top || !Overlap(rect, parent->Rect(top->slotInParent))) return 1;
    }
    if (top != *root) return 1;

    Disconnect(leaf, slot);
    data->m_pCollisionLeaf = nullptr;
    data->m_CollisionTreeId = 0;
    // From the leaf up: a child that keeps enough branches narrows its
    // branch to its cover, one left underfull is taken out for reinsertion.
    // While covers are plain, a cover that stays as it is leaves every one
    // above it as it is too.
    ReinsertList reinsert;
    for (RTreeNode* child = leaf; child->parent; child = child->parent) {
        RTreeNode* parent = child->parent;
        const int i = child->slotInParent;
        if (child->count >= kRTreeMinBranches) {
            const RTreeRect cover = Cover(*child);
            if (m_plainCovers && SameBits(cover, parent->Rect(i))) break;
            parent->SetRect(i, cover);
        } else {
            reinsert.nodes[reinsert.count++] = child;
            Disconnect(parent, i);
        }
    }
    // The node taken out last (the highest) goes back first.
    for (int n = reinsert.count - 1; n >= 0; --n) {
        RTreeNode* node = reinsert.nodes[n];
        for (int i = 0; i < node->count; ++i) InsertRect(node->Branch(i), root, node->level);
        m_pool.Give(node);
    }
    while (!(*root)->IsLeaf() && (*root)->count == 1) {
        RTreeNode* old = *root;
        *root = old->Child(0);
        (*root)->parent = nullptr;
        m_pool.Give(old);
    }
    return 0;
}

bool RTree::Remove(const RTreeRect& rect, CInstance* data)
{
    if (RemoveRect(rect, data, &m_root) == 0) return true;
    return m_root->count > 0 && RemoveRect(NodeCover(m_root), data, &m_root) == 0;
}

void RTree::Insert(const RTreeRect& rect, CInstance* data) { InsertRect(RTreeBranch{rect, nullptr, data}, &m_root, 0); }

namespace {

// Asks for every child of node whose bit is set, when there are several:
// they arrive while the first is searched.
void PrefetchChildren(const RTreeNode& node, unsigned mask)
{
    if (node.IsLeaf() || !(mask & (mask - 1u))) return;
    for (; mask; mask &= mask - 1u) RTree::PrefetchNode(node.Child(std::countr_zero(mask)));
}

} // namespace

int RTree::Search(RTreeNode* node, const RTreeRect& rect, int& hits, RTreeCallback callback, void* context)
{
    // Depth first, branches in slot order, without recursion: each level
    // keeps the branches still to visit, the one being visited and the hit
    // count on entering it.
    struct Level {
        RTreeNode* node;
        unsigned mask;
        int slot;
        int before;
    };
    Level levels[kMaxLevels + 1];
    const Query query(rect);
    int top = 0;
    levels[0] = {node, OverlapMask(*node, query), 0, 0};
    PrefetchChildren(*node, levels[0].mask);
    for (;;) {
        Level& at = levels[top];
        if (!at.mask) {
            if (top == 0) return 1;
            Level& up = levels[--top];
            // A callback may have changed the node: the slots after the one
            // visited are taken as they are now, up to the count as it is now.
            if (callback && hits != up.before)
                up.mask = OverlapMask(*up.node, query) & ~((2u << up.slot) - 1u);
            continue;
        }
        const int i = std::countr_zero(at.mask);
        at.mask &= at.mask - 1u;
        if (at.node->IsLeaf()) {
            ++hits;
            if (callback) {
                if (!callback(at.node->Data(i), context)) return 0;
                at.mask = OverlapMask(*at.node, query) & ~((2u << i) - 1u);
            }
            continue;
        }
        at.slot = i;
        at.before = hits;
        RTreeNode* child = at.node->Child(i);
        const unsigned mask = OverlapMask(*child, query);
        PrefetchChildren(*child, mask);
        levels[++top] = {child, mask, 0, 0};
    }
}

namespace {

// The segment clipped to the box's x range, or false when it misses the box
// (right and bottom pixel included).
bool ClipLine(const RTreeRect& r, float x0, float y0, float dx, float dy, float out[4])
{
    const float x1 = x0 + dx;
    const float y1 = y0 + dy;
    if (x0 >= r.maxX + 1.0f || x1 < r.minX || std::min(y0, y1) >= r.maxY + 1.0f || std::max(y0, y1) < r.minY)
        return false;
    float cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    // A vertical segment has nothing to clip on x.
    if (dx > 0.0f) {
        if (x0 < r.minX) {
            cy0 = y0 + (r.minX - x0) * dy / dx;
            cx0 = r.minX;
        }
        if (x1 > r.maxX) {
            cy1 = y0 + (r.maxX - x0) * dy / dx;
            cx1 = r.maxX;
        }
    }
    if ((cy0 < r.minY && cy1 < r.minY) || (cy0 >= r.maxY + 1.0f && cy1 >= r.maxY + 1.0f)) return false;
    out[0] = cx0;
    out[1] = cy0;
    out[2] = cx1;
    out[3] = cy1;
    return true;
}

} // namespace

int RTree::SearchLine(RTreeNode* node, float x0, float y0, float dx, float dy, int& hits, RTreeLineCallback callback,
                      void* context)
{
    float clipped[4];
    if (!node->IsLeaf()) {
        for (int i = 0; i < node->count; ++i)
            if (ClipLine(node->Rect(i), x0, y0, dx, dy, clipped) &&
                !SearchLine(node->Child(i), x0, y0, dx, dy, hits, callback, context))
                return 0;
        return 1;
    }
    for (int i = 0; i < node->count; ++i) {
        if (!ClipLine(node->Rect(i), x0, y0, dx, dy, clipped)) continue;
        ++hits;
        if (callback && !callback(node->Data(i), context, clipped[0], clipped[1], clipped[2], clipped[3]))
            return 0;
    }
    return 1;
}
