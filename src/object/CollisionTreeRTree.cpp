// Insertion with the quadratic split, removal with reinsertion of
// underfull nodes, and the box and segment searches.
#include <algorithm>

#include "object/CollisionTreeNodes.h"

namespace {

constexpr int kSplitCount = kRTreeMaxBranches + 1;

float Area(const RTreeRect& r) { return (r.maxX - r.minX) * (r.maxY - r.minY); }

RTreeRect Combine(const RTreeRect& a, const RTreeRect& b)
{
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// Touching edges overlap.
bool Overlap(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

// The branch needing the least enlargement to cover rect; ties to the
// smaller area, then to the lower index.
int PickBranch(const RTreeRect& rect, const RTreeNode* node)
{
    int best = 0;
    float bestIncrease = 0.0f;
    float bestArea = 0.0f;
    for (int i = 0; i < node->count; ++i) {
        const RTreeRect& current = node->branches[i].rect;
        const float area = Area(current);
        const float increase = Area(Combine(rect, current)) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            best = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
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
        cover[g] = count[g] == 0 ? branches[index].rect : Combine(branches[index].rect, cover[g]);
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
                const float waste = Area(Combine(branches[i].rect, branches[j].rect)) - areas[i] - areas[j];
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
                const float growth0 = Area(Combine(rect, cover[0])) - area[0];
                const float growth1 = Area(Combine(rect, cover[1])) - area[1];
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

void Append(RTreeNode* node, const RTreeBranch& branch) { node->branches[node->count++] = branch; }

void Disconnect(RTreeNode* node, int index)
{
    node->branches[index] = node->branches[node->count - 1];
    --node->count;
}

} // namespace

struct RTree::ReinsertList {
    // At most one node per level underflows in one removal.
    RTreeNode* nodes[64];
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
    RTreeRect cover = node->branches[0].rect;
    for (int i = 1; i < node->count; ++i) cover = Combine(cover, node->branches[i].rect);
    return cover;
}

bool RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode)
{
    if (node->count < kRTreeMaxBranches) {
        Append(node, branch);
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
    for (int i = 1; i < kSplitCount; ++i) cover = Combine(cover, partition.branches[i].rect);
    partition.Choose(Area(cover));

    const int level = node->level;
    node->count = 0;
    RTreeNode* other = m_pool.Take();
    other->level = level;
    for (int i = 0; i < kSplitCount; ++i) Append(partition.group[i] == 0 ? node : other, partition.branches[i]);
    *newNode = other;
}

bool RTree::InsertRecursive(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode, int level)
{
    if (node->level > level) {
        const int index = PickBranch(branch.rect, node);
        RTreeNode* split = nullptr;
        RTreeBranch& down = node->branches[index];
        if (!InsertRecursive(branch, down.child, &split, level)) {
            down.rect = Combine(branch.rect, down.rect);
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
    Append(newRoot, RTreeBranch{NodeCover(*root), *root, nullptr});
    Append(newRoot, RTreeBranch{NodeCover(split), split, nullptr});
    *root = newRoot;
}

bool RTree::RemoveRecursive(const RTreeRect& rect, CInstance* data, RTreeNode* node, ReinsertList& reinsert)
{
    if (node->IsLeaf()) {
        for (int i = 0; i < node->count; ++i) {
            if (node->branches[i].data == data) {
                Disconnect(node, i);
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < node->count; ++i) {
        RTreeBranch& branch = node->branches[i];
        if (!Overlap(rect, branch.rect)) continue;
        if (!RemoveRecursive(rect, data, branch.child, reinsert)) continue;
        if (branch.child->count >= kRTreeMinBranches) {
            branch.rect = NodeCover(branch.child);
        } else {
            reinsert.nodes[reinsert.count++] = branch.child;
            Disconnect(node, i);
        }
        return true;
    }
    return false;
}

int RTree::RemoveRect(const RTreeRect& rect, CInstance* data, RTreeNode** root)
{
    ReinsertList reinsert;
    if (!RemoveRecursive(rect, data, *root, reinsert)) return 1;
    // The node taken out last (the highest) goes back first.
    for (int n = reinsert.count - 1; n >= 0; --n) {
        RTreeNode* node = reinsert.nodes[n];
        for (int i = 0; i < node->count; ++i) InsertRect(node->branches[i], root, node->level);
        m_pool.Give(node);
    }
    while (!(*root)->IsLeaf() && (*root)->count == 1) {
        RTreeNode* old = *root;
        *root = old->branches[0].child;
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
    if (!node->IsLeaf()) {
        for (int i = 0; i < node->count; ++i)
            if (Overlap(rect, node->branches[i].rect) &&
                !Search(node->branches[i].child, rect, hits, callback, context))
                return 0;
        return 1;
    }
    // The count is read again after each callback.
    for (int i = 0; i < node->count; ++i) {
        if (!Overlap(rect, node->branches[i].rect)) continue;
        ++hits;
        if (callback && !callback(node->branches[i].data, context)) return 0;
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
