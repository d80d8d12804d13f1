// Instance changes made during a frame stage and applied after it by the
// frame loop's UpdateActiveLists: object changes (instance_change), depth
// changes and the pending activation set. Each instance occurs in each of
// them at most once.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

class CInstance;

// A growable array of instances that doubles when full.
class InstanceArray {
public:
    InstanceArray() = default;
    ~InstanceArray();
    InstanceArray(const InstanceArray&) = delete;
    InstanceArray& operator=(const InstanceArray&) = delete;

    // Appends unless the instance is already there.
    void AppendOnce(CInstance* instance);
    void Remove(CInstance* instance);
    void Clear() { m_count = 0; }
    bool Contains(const CInstance* instance) const;

    int32_t Count() const { return m_count; }
    CInstance* At(int32_t i) const { return m_data[i]; }

private:
    CInstance** m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

using InstanceSet = CHashMap<CInstance*, uint8_t, 3>;

extern InstanceArray g_InstanceChangeArray;
extern InstanceArray g_InstanceChangeDepth;
// The pending activation set; null until the first instance joins it.
extern InstanceSet* g_InstanceActivateDeactive;
// The set, made on first use.
InstanceSet& PendingActivations();
// The room's active or deactivated list must be rebuilt.
extern bool g_ActiveListDirty;
extern bool g_DeactiveListDirty;

// Takes the instance out of all three (it is being freed).
void RemoveFromActiveLists(CInstance* instance);
