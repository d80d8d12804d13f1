// Insertion with the quadratic split, removal with reinsertion of
// underfull nodes, and the box and segment searches.
#include <algorithm>
#include <bit>

#include "object/CollisionTreeLanes.h"
#include "object/CollisionTreeNodes.h"

using namespace rtree_lanes;

namespace {

constexpr int kSplitCount = kRTreeMaxBranches + 1;

float Area(const RTreeRect& r) { return (r.maxX - r.minX) * (r.maxY - r.minY); }

// The box covering a and b.
RTreeRect Enclose(const RTreeRect& a, const RTreeRect& b) { return Store(Combine(Load(a), Load(b))); }

// The branch needing the least enlargement to cover rect; ties to the
// smaller area, then to the lower index.
int PickBranch(const RTreeRect& rect, const RTreeNode* node)
{
    float area[8], increase[8];
    Growths(*node, Load(rect), area, increase);
    int best = 0;
    for (int i = 1; i < node->count; ++i)
        if (increase[i] < increase[best] || (increase[i] == increase[best] && area[i] < area[best])) best = i;
    return best;
}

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

void Disconnect(RTreeNode* node, int index)
{
    node->branches[index] = node->branches[node->count - 1];
    --node->count;
}

} // namespace

// Levels a tree can have: nodes of at least 2 branches below the root
// make this far more than any address space holds.
constexpr int kMaxLevels = 64;

struct RTree::ReinsertList {
    // At most one node per level underflows in one removal.
    RTreeNode* nodes[kMaxLevels];
    int count = 0;
};

RTree::RTree(int blockSize) : m_pool(blockSize)
{
    m_root = m_pool.Take();
    m_root->level = 0;
}

RTree::~RTree() = default;

RTreeRect RTree::NodeCover(const RTreeNode* node)
{
    if (node->count == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    return Store(Cover(*node));
}

void RTree::Attach(RTreeNode* node, const RTreeBranch& branch)
{
    node->branches[node->count++] = branch;
    if (node->IsLeaf()) {
        m_leafOf.Insert(branch.data, node);
    } else {
        branch.child->parent = node;
    }
}

bool RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode)
{
    if (node->count < kRTreeMaxBranches) {
        Attach(node, branch);
        return false;
    }
    SplitNode(node, branch, newNode);
    return true;
}

void RTree::SplitNode(RTreeNode* node, const RTreeBranch& branch, RTreeNode** newNode)
{
    Partition partition;
    for (int i = 0; i < kRTreeMaxBranches; ++i) partition.branches[i] = node->branches[i];
    partition.branches[kRTreeMaxBranches] = branch;
    RTreeRect cover = partition.branches[0].rect;
    for (int i = 1; i < kSplitCount; ++i) cover = Enclose(cover, partition.branches[i].rect);
    partition.Choose(Area(cover));

    const int level = node->level;
    node->count = 0;
    RTreeNode* other = m_pool.Take();
    other->level = level;
    for (int i = 0; i < kSplitCount; ++i) Attach(partition.group[i] == 0 ? node : other, partition.branches[i]);
    *newNode = other;
}

bool RTree::InsertRecursive(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode, int level)
{
    if (node->level > level) {
        const int index = PickBranch(branch.rect, node);
        RTreeNode* split = nullptr;
        RTreeBranch& down = node->branches[index];
        if (!InsertRecursive(branch, down.child, &split, level)) {
            down.rect = Enclose(branch.rect, down.rect);
            return false;
        }
        down.rect = NodeCover(down.child);
        RTreeBranch added{NodeCover(split), split, nullptr};
        return AddBranch(added, node, newNode);
    }
    return AddBranch(branch, node, newNode);
}

void RTree::InsertRect(const RTreeBranch& branch, RTreeNode** root, int level)
{
    RTreeNode* split = nullptr;
    if (!InsertRecursive(branch, *root, &split, level)) return;
    RTreeNode* newRoot = m_pool.Take();
    newRoot->level = (*root)->level + 1;
    Attach(newRoot, RTreeBranch{NodeCover(*root), *root, nullptr});
    Attach(newRoot, RTreeBranch{NodeCover(split), split, nullptr});
    *root = newRoot;
}

namespace {

// The slot of the node whose branch satisfies match, or -1.
template <typename Match>
int SlotWhere(const RTreeNode* node, Match match)
{
    unsigned mask = 0;
    for (int i = 0; i < kRTreeMaxBranches; ++i) mask |= unsigned(match(node->branches[i])) << i;
    mask &= (1u << node->count) - 1u;
    return mask ? std::countr_zero(mask) : -1;
}

} // namespace

int RTree::RemoveRect(const RTreeRect& rect, CInstance* data, RTreeNode** root)
{
    RTreeNode* const* found = m_leafOf.Find(data);
    if (!found) return 1;
    // A removal descends only into branches that meet rect, so the entry is
    // found under rect exactly when every branch on its path meets it.
    RTreeNode* path[kMaxLevels];  // the leaf, then each node's parent below the root
    int index[kMaxLevels];        // each path node's branch in its parent
    int depth = 0;
    RTreeNode* top = *found;
    while (top->parent) {
        const int i = SlotWhere(top->parent, [top](const RTreeBranch& b) { return b.child == top; });
        if (i < 0 || !Overlap(Load(rect), Load(top->parent->branches[i].rect))) return 1;
        path[depth] = top;
        index[depth++] = i;
        top = top->parent;
    }
    if (top != *root) return 1;

    RTreeNode* leaf = *found;
    const int slot = SlotWhere(leaf, [data](const RTreeBranch& b) { return b.data == data; });
    if (slot < 0) return 1;
    Disconnect(leaf, slot);
    m_leafOf.Remove(data);
    // From the leaf up: a child that keeps enough branches narrows its
    // branch to its cover, one left underfull is taken out for reinsertion.
    ReinsertList reinsert;
    for (int k = 0; k < depth; ++k) {
        RTreeNode* child = path[k];
        RTreeNode* parent = child->parent;
        if (child->count >= kRTreeMinBranches) {
            parent->branches[index[k]].rect = NodeCover(child);
        } else {
            reinsert.nodes[reinsert.count++] = child;
            Disconnect(parent, index[k]);
        }
    }
    // The node taken out last (the highest) goes back first.
    for (int n = reinsert.count - 1; n >= 0; --n) {
        RTreeNode* node = reinsert.nodes[n];
        for (int i = 0; i < node->count; ++i) InsertRect(node->branches[i], root, node->level);
        m_pool.Give(node);
    }
    while (!(*root)->IsLeaf() && (*root)->count == 1) {
        RTreeNode* old = *root;
        *root = old->branches[0].child;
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

int RTree::Search(RTreeNode* node, const RTreeRect& rect, int& hits, RTreeCallback callback, void* context)
{
    const Lanes query = Load(rect);
    for (unsigned mask = OverlapMask(*node, query); mask;) {
        const int i = std::countr_zero(mask);
        mask &= mask - 1u;
        const int before = hits;
        if (node->IsLeaf()) {
            ++hits;
            if (callback && !callback(node->branches[i].data, context)) return 0;
        } else if (!Search(node->branches[i].child, rect, hits, callback, context)) {
            return 0;
        }
        // A callback may have changed the node: the slots after i are taken
        // as they are now, up to the count as it is now.
        if (callback && hits != before) mask = OverlapMask(*node, query) & ~((2u << i) - 1u);
    }
    return 1;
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
            if (ClipLine(node->branches[i].rect, x0, y0, dx, dy, clipped) &&
                !SearchLine(node->branches[i].child, x0, y0, dx, dy, hits, callback, context))
                return 0;
        return 1;
    }
    for (int i = 0; i < node->count; ++i) {
        if (!ClipLine(node->branches[i].rect, x0, y0, dx, dy, clipped)) continue;
        ++hits;
        if (callback && !callback(node->branches[i].data, context, clipped[0], clipped[1], clipped[2], clipped[3]))
            return 0;
    }
    return 1;
}
