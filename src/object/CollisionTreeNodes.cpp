/*
 * Hands out tree nodes from aligned blocks and recycles returned ones through a free list; block
 * memory is released only when the pool is destroyed.
 */
#include "object/CollisionTreeNodes.h"

#include <cstdlib>
#include <cstring>

RTreeNodePool::RTreeNodePool(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : kRTreeBlockNodes) {}

RTreeNodePool::~RTreeNodePool()
{
    for (int i = 0; i < m_blockCount; ++i) std::free(m_blocks[i]);  // from aligned_alloc
    std::free(m_blocks);
}

RTreeNode* RTreeNodePool::Take()
{
    RTreeNode* node = m_free;
    if (node) {
        m_free = node->parent;
    } else {
        if (m_blockCount == 0 || m_usedInLast == m_blockSize) {
            // Growing moves only the array of block pointers, so nodes already handed out keep
            // their addresses.
            auto* blocks = static_cast<RTreeNode**>(std::realloc(m_blocks, sizeof(RTreeNode*) * (m_blockCount + 1)));
            if (!blocks) std::abort();
            m_blocks = blocks;
            auto* block = static_cast<RTreeNode*>(
                std::aligned_alloc(alignof(RTreeNode), sizeof(RTreeNode) * size_t(m_blockSize)));
            if (!block) std::abort();
            m_blocks[m_blockCount++] = block;
            m_usedInLast = 0;
        }
        node = &m_blocks[m_blockCount - 1][m_usedInLast++];
    }
    // A recycled node still holds its free-list link in parent, which would otherwise pass for a
    // real parent.
    std::memset(node, 0, sizeof(RTreeNode));
    node->level = -1;
    return node;
}

void RTreeNodePool::Give(RTreeNode* node)
{
    node->count = 0;
    // Overwrites the tree link, so callers must be done with parent first.
    node->parent = m_free;
    m_free = node;
}

