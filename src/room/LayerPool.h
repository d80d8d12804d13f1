// A pool of layer records of one kind. Records are made in blocks and live
// until the program ends; taking and returning them never touches the
// general allocator once a block exists. The free list runs through the
// records' own m_next links (a free record is in no other list).
#pragma once

#include <cstdint>
#include <new>

#include "core/MemoryManager.h"

template <typename T>
class LayerPool {
public:
    // A pool that has not made its first block yet.
    bool Created() const { return m_created; }

    // Makes the first block of `size` records; later refills make a block of
    // the growth step, which starts at size and doubles after each refill.
    void Create(int32_t size)
    {
        if (m_created) return;
        m_created = true;
        m_step = size;
        Allocate(size);
    }

    // A record in its default state, in no list.
    T* Take()
    {
        if (!m_created) Create(32);
        if (m_freeCount == 0) {
            Allocate(m_step);
            m_step *= 2;
        }
        T* record = m_free;
        m_free = static_cast<T*>(record->m_next);
        --m_freeCount;
        record->m_next = nullptr;
        return record;
    }

    // Takes back a record whose owned data the caller has released.
    void Return(T* record)
    {
        record->Reset();
        record->m_next = m_free;
        m_free = record;
        ++m_freeCount;
    }

    int32_t FreeCount() const { return m_freeCount; }
    int32_t TotalCount() const { return m_total; }
    int32_t GrowthStep() const { return m_step; }

private:
    struct Block {
        Block* next;
    };

    void Allocate(int32_t n)
    {
        void* memory = MemoryManager::Alloc(sizeof(Block) + sizeof(T) * uint64_t(n) + alignof(T), __FILE__, __LINE__, true);
        Block* block = static_cast<Block*>(memory);
        block->next = m_blocks;
        m_blocks = block;
        uintptr_t at = reinterpret_cast<uintptr_t>(block + 1);
        at = (at + alignof(T) - 1) & ~uintptr_t(alignof(T) - 1);
        T* records = reinterpret_cast<T*>(at);
        // Pushed from the last so the block's first record is taken first.
        for (int32_t i = n - 1; i >= 0; --i) {
            T* record = new (&records[i]) T();
            record->m_next = m_free;
            m_free = record;
        }
        m_freeCount += n;
        m_total += n;
    }

    bool m_created = false;
    T* m_free = nullptr;
    int32_t m_freeCount = 0;
    int32_t m_total = 0;
    int32_t m_step = 0;
    Block* m_blocks = nullptr;   // kept for the life of the program
};
