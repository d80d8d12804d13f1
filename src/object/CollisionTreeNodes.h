// The R-tree of one collision domain: nodes of at most 6 branches (at least
// 2 below the root), taken from a pool of 1024-node blocks and recycled
// through a free list, so that moving instances does not allocate in the
// steady state. Insertion splits full nodes by the quadratic rule; removal
// reinserts the entries of nodes left with fewer than 2 branches.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "object/CollisionTree.h"

constexpr int kRTreeMaxBranches = 6;
constexpr int kRTreeMinBranches = 2;
constexpr int kRTreeBlockNodes = 1024;

struct RTreeNode;

struct RTreeBranch {
    RTreeRect rect;
    RTreeNode* child;  // internal nodes
    CInstance* data;   // leaves
};

struct RTreeNode {
    int count;  // branches in use
    int level;  // 0 for a leaf, parents one more than their children
    RTreeNode* parent;  // null for the root
    RTreeBranch branches[kRTreeMaxBranches];
    bool IsLeaf() const { return level == 0; }
};

class RTreeNodePool {
public:
    explicit RTreeNodePool(int blockSize);
    ~RTreeNodePool();
    RTreeNodePool(const RTreeNodePool&) = delete;
    RTreeNodePool& operator=(const RTreeNodePool&) = delete;

    // A fresh node: count 0, level -1.
    RTreeNode* Take();
    void Give(RTreeNode* node);
    int BlockCount() const { return m_blockCount; }

private:
    int m_blockSize;
    RTreeNode** m_blocks = nullptr;
    int m_blockCount = 0;
    int m_usedInLast = 0;
    RTreeNode* m_free = nullptr;  // linked through the first branch's child
};

class RTree {
public:
    explicit RTree(int blockSize = kRTreeBlockNodes);
    virtual ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Inserts the branch (rectangle with data, or with a child) at level
    // (0 for instances); a split root makes a new root one level higher.
    void InsertRect(const RTreeBranch& branch, RTreeNode** root, int level);
    // 0 when the entry of data was found (by data, under branches meeting
    // rect) and removed; 1 when not found.
    int RemoveRect(const RTreeRect& rect, CInstance* data, RTreeNode** root);
    // 0 when a callback stopped the search, else 1; hits counts entries met.
    int Search(RTreeNode* node, const RTreeRect& rect, int& hits, RTreeCallback callback, void* context);
    // Segment from (x0, y0) to (x0 + dx, y0 + dy), dx >= 0.
    int SearchLine(RTreeNode* node, float x0, float y0, float dx, float dy, int& hits, RTreeLineCallback callback,
                   void* context);

    // Removes data: first under rect, then anywhere (the root's cover).
    bool Remove(const RTreeRect& rect, CInstance* data);
    void Insert(const RTreeRect& rect, CInstance* data);

    static RTreeRect NodeCover(const RTreeNode* node);

    bool m_searching = false;
    RTreeNodePool m_pool;
    RTreeNode* m_root;

private:
    // Entries hash by address; neighbouring instances must not crowd one
    // slot.
    struct LeafPolicy {
        static uint32_t Hash(CInstance* key) { return CHashMapCalculateHash((unsigned long long)uintptr_t(key)); }
        static bool Equal(CInstance* a, CInstance* b) { return a == b; }
        static constexpr bool kGrowOnLongProbe = false;
    };
    // The leaf of every entry, kept by every placement of a branch (with the
    // nodes' parent links), so that a removal climbs from the entry's leaf
    // instead of searching the tree for it.
    CHashMap<CInstance*, RTreeNode*, 10, LeafPolicy> m_leafOf;

    // Adds the branch to the node, recording where it now lives.
    void Attach(RTreeNode* node, const RTreeBranch& branch);
    bool InsertRecursive(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode, int level);
    bool AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode);
    void SplitNode(RTreeNode* node, const RTreeBranch& branch, RTreeNode** newNode);
    struct ReinsertList;
};
