// CDS_Stack (last in, first out) and CDS_Queue (first in, first out): the
// growable arrays of script values behind the ds_stack and ds_queue
// functions. Unused entries hold all-zero bytes (the number 0) or, in a
// cleared queue, undefined.
#pragma once

#include <cstdint>

struct RValue;
class DS_GCProxy;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(RValue* value);
    // Moves the top value into out (whose old value is released); false
    // when empty. The stack keeps no reference to what it hands out.
    bool Pop(RValue* out);
    // The top entry, null when empty.
    RValue* Top() const;
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }
    // Releases the entries and frees the storage.
    void Clear();
    // A copy of source; null clears.
    void Assign(CDS_Stack* source);

    void WriteToString(char** out);
    // False, with the stack unchanged, for text that is not a stack's or is
    // damaged.
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    DS_GCProxy* m_proxy = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(RValue* value);
    // Moves the head value into out (old value released) and leaves the
    // number 0 in its entry; false when empty. Compacts the array when at
    // least 16 entries and half the used part lie before the head.
    bool Dequeue(RValue* out);
    RValue* Head() const;
    RValue* Tail() const;
    bool Empty() const { return m_head == m_tail; }
    int32_t Size() const { return m_tail - m_head; }
    // Releases every entry (each becomes undefined); the array is kept.
    void Clear();
    void Assign(CDS_Queue* source);

    // Writes every allocated entry, those outside head..tail-1 included.
    void WriteToString(char** out);
    // False, with the queue unchanged, for text that is not a queue's or is
    // damaged (positions that disagree with the entries among it).
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    DS_GCProxy* m_proxy = nullptr;
};
