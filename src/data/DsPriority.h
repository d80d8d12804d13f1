// CDS_Priority: the unordered (value, priority) pairs behind the
// ds_priority functions. There is no heap: every query scans the pairs, and
// removing a pair moves the last one into its place.
#pragma once

#include <cstdint>

struct RValue;
class DS_GCProxy;

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    // Releases every pair and frees the storage.
    void Clear();
    // A copy of source.
    void Assign(CDS_Priority* source);
    // Duplicate values are kept as separate pairs.
    void Add(RValue* value, RValue* priority);
    // The first pair whose value matches gets the new priority; nothing
    // without a match.
    void Change(RValue* value, RValue* priority);
    // The priority of the first pair whose value matches, or null.
    RValue* Find(RValue* value) const;
    // Removes the first pair whose value matches.
    void Delete(RValue* value);
    // A copy of the value with the lowest (highest) priority goes to result,
    // its pair is removed; the number 0 when empty. Equal extremes: the
    // lowest position wins.
    void DeleteMin(RValue* result) { DeleteExtreme(result, -1); }
    void DeleteMax(RValue* result) { DeleteExtreme(result, 1); }
    RValue* FindMin() const;
    RValue* FindMax() const;
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }

    // All priorities are written before all values.
    void WriteToString(char** out);
    // False, with the queue unchanged, for text that is not a priority
    // queue's or is damaged.
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
    DS_GCProxy* m_proxy = nullptr;

private:
    int32_t IndexOf(RValue* value) const;
    // sign -1 for the minimum, 1 for the maximum; -1 when empty.
    int32_t Extreme(int sign) const;
    void DeleteExtreme(RValue* result, int sign);
    void RemoveAt(int32_t index);
    void NoteStored(RValue* value);
};
