// The R-tree of one collision domain: nodes of at most 6 branches (at least
// 2 below the root), taken from a pool of 1024-node blocks and recycled
// through a free list, so that moving instances does not allocate in the
// steady state. Insertion splits full nodes by the quadratic rule; removal
// reinserts the entries of nodes left with fewer than 2 branches.
#pragma once

#include <cstdint>

#include "object/CollisionReadAhead.h"
#include "object/CollisionTree.h"

constexpr int kRTreeMaxBranches = 6;
constexpr int kRTreeMinBranches = 2;
constexpr int kRTreeBlockNodes = 1024;
// Coordinate slots per node: the branches and two unused slots, so that a
// node's rectangles are tested four lanes at a time.
constexpr int kRTreeSlots = 8;

struct RTreeNode;

// One branch as a value: what insertion carries and a node hands out.
struct RTreeBranch {
    RTreeRect rect;
    RTreeNode* child;  // internal nodes
    CInstance* data;   // leaves
};

// A node keeps each coordinate of its branches' rectangles in an array of
// its own, so that a search or an insertion compares a query with every
// branch in a few instructions; one node is three cache lines.
struct alignas(64) RTreeNode {
    int count;             // branches in use
    int16_t level;         // 0 for a leaf, parents one more than their children
    int16_t slotInParent;  // the branch of the parent that holds this node
    RTreeNode* parent;     // null for the root
    float minX[kRTreeSlots];
    float minY[kRTreeSlots];
    float maxX[kRTreeSlots];
    float maxY[kRTreeSlots];
    union Slot {
        RTreeNode* child;  // internal nodes
        CInstance* data;   // leaves
    } slots[kRTreeMaxBranches];

    bool IsLeaf() const { return level == 0; }
    RTreeRect Rect(int i) const { return {minX[i], minY[i], maxX[i], maxY[i]}; }
    void SetRect(int i, const RTreeRect& r)
    {
        minX[i] = r.minX;
        minY[i] = r.minY;
        maxX[i] = r.maxX;
        maxY[i] = r.maxY;
    }
    RTreeNode* Child(int i) const { return slots[i].child; }
    CInstance* Data(int i) const { return slots[i].data; }
    RTreeBranch Branch(int i) const
    {
        return IsLeaf() ? RTreeBranch{Rect(i), nullptr, slots[i].data} : RTreeBranch{Rect(i), slots[i].child, nullptr};
    }
    // Stores the branch in slot i as it is (child or data by the node's
    // level); the tree's own placements also keep the links up to date.
    void SetBranch(int i, const RTreeBranch& b)
    {
        SetRect(i, b.rect);
        if (IsLeaf()) {
            slots[i].data = b.data;
        } else {
            slots[i].child = b.child;
        }
    }
};
static_assert(sizeof(RTreeNode) == 192);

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
    RTreeNode* m_free = nullptr;  // linked through the parent field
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

    // Read-ahead for a walk over instances that will be removed or searched
    // for in turn: the leaf holding data (up 0), then its parent (up 1) and
    // so on, each once the one below is in.
    void PrefetchLeaf(CInstance* data, int up) const;
    static void PrefetchNode(const RTreeNode* node)
    {
        const char* bytes = reinterpret_cast<const char*>(node);
        collision_lists::ReadAheadAt(bytes);
        collision_lists::ReadAheadAt(bytes + 64);
        collision_lists::ReadAheadAt(bytes + 128);
    }

    bool m_searching = false;
    RTreeNodePool m_pool;
    RTreeNode* m_root;

private:
    // The leaf holding data, or null: the instance's own link, kept by every
    // placement of an entry (with the nodes' parent links) under this
    // tree's number, so that a removal climbs from the entry's leaf instead
    // of searching the tree for it. A link under another number may be
    // left from a tree since deleted and is never followed.
    RTreeNode* LeafOf(const CInstance* data) const;
    const uint32_t m_id;

    // Covers stay equal, bit for bit, to their child's cover while no
    // rectangle with a NaN or a negative zero has been inserted: the minima
    // and maxima of such rectangles are the same whichever way they are
    // combined. A removal then stops narrowing covers at the first one
    // that does not change.
    bool m_plainCovers = true;

    // Adds the branch to the node, recording where it now lives.
    void Attach(RTreeNode* node, const RTreeBranch& branch);
    // Replaces branch index by the node's last branch.
    void Disconnect(RTreeNode* node, int index);
    // Adds the branch to the node, splitting it when full: the new node is
    // returned, else null.
    RTreeNode* AddBranch(const RTreeBranch& branch, RTreeNode* node);
    RTreeNode* SplitNode(RTreeNode* node, const RTreeBranch& branch);
    struct ReinsertList;
};
