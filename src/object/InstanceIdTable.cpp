/*
 * Maps ids to instances through chained buckets and deletes the remaining instances at shut-down.
 * The table owns its nodes but not the instances: Remove and Clear free nodes only, while
 * FINALIZE_Instance_Class deletes the instances themselves.
 */
#include "object/InstanceIdTable.h"

#include <vector>

#include "core/CollectorHooks.h"
#include "object/Instance.h"
#include "object/ObjectModule.h"

CInstanceIdMap CInstance::ms_ID2Instance;

CInstanceIdMap::~CInstanceIdMap() { Clear(); }

CInstance* CInstanceIdMap::Find(int32_t id) const
{
    // The unsigned cast gives negative ids a valid bucket: -1 falls in 511, and 100000 in 160.
    for (const Node* node = m_buckets[uint32_t(id) & (kBucketCount - 1)]; node; node = node->pNext)
        if (node->id == id) return node->pInstance;
    return nullptr;
}

void CInstanceIdMap::Insert(int32_t id, CInstance* instance)
{
    Node** link = &m_buckets[uint32_t(id) & (kBucketCount - 1)];
    for (; *link; link = &(*link)->pNext) {
        if ((*link)->id == id) {
            (*link)->pInstance = instance;
            return;
        }
    }
    *link = new Node{id, instance, nullptr};
    ++m_count;
}

bool CInstanceIdMap::Remove(int32_t id)
{
    // Walking the links rather than the nodes lets the head of a bucket be unlinked like any other
    // node.
    for (Node** link = &m_buckets[uint32_t(id) & (kBucketCount - 1)]; *link; link = &(*link)->pNext) {
        Node* node = *link;
        if (node->id != id) continue;
        *link = node->pNext;
        delete node;
        --m_count;
        return true;
    }
    return false;
}

void CInstanceIdMap::Clear()
{
    for (Node*& head : m_buckets) {
        while (Node* node = head) {
            head = node->pNext;
            delete node;
        }
    }
    m_count = 0;
}

void FINALIZE_Instance_Class()
{
    // The pointers are copied out and the table emptied before any delete, because ~CInstance
    // removes its own id and would free nodes while ForEach still walks them.
    std::vector<CInstance*> instances;
    instances.reserve(size_t(CInstance::ms_ID2Instance.Count()));
    CInstance::ms_ID2Instance.ForEach([&](CInstance* instance) { instances.push_back(instance); });
    CInstance::ms_ID2Instance.Clear();
    for (CInstance* instance : instances) {
        ForgetGlobalObject(instance);
        delete instance;
    }
    // The game's last collection frees the prototype; the next game makes
    // its own.
    ForgetInstancePrototype();
}

QXObjectBase* Instance_Find(int id) { return CInstance::ms_ID2Instance.Find(id); }
