// The instance-id table (CInstance::ms_ID2Instance): id to instance, a
// chained hash of 512 buckets (bucket = id & 511), never resized. The room
// code adds and removes entries; lookups by id read it.
#pragma once

#include <cstdint>

class CInstance;

class CInstanceIdMap {
public:
    static constexpr int kBucketCount = 512;

    CInstanceIdMap() = default;
    ~CInstanceIdMap();
    CInstanceIdMap(const CInstanceIdMap&) = delete;
    CInstanceIdMap& operator=(const CInstanceIdMap&) = delete;

    CInstance* Find(int32_t id) const;
    // Enters the instance under the id, replacing an instance already there.
    void Insert(int32_t id, CInstance* instance);
    // Takes the id out; false when it was not there.
    bool Remove(int32_t id);
    int32_t Count() const { return m_count; }
    // Empties the table without touching the instances.
    void Clear();

    // Every instance, bucket by bucket.
    template <typename F>
    void ForEach(F&& visit) const
    {
        for (const Node* head : m_buckets)
            for (const Node* node = head; node; node = node->pNext) visit(node->pInstance);
    }

private:
    struct Node {
        int32_t id;
        CInstance* pInstance;
        Node* pNext;
    };
    Node* m_buckets[kBucketCount] = {};
    int32_t m_count = 0;
};

// Deletes every instance still in the id table and empties it (shut-down).
void FINALIZE_Instance_Class();
// Drops the instances' shared prototype, which goes with the game.
void ForgetInstancePrototype();
