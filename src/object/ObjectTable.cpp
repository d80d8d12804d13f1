/*
 * Stores objects in a hash table of chained buckets keyed by object index and answers lookups by
 * index or name. The table owns its objects, so deleting it deletes them, and Object_Init and
 * FINALIZE_Object_Main both rely on that. Lookups accept a missing table and report that nothing
 * was found. Object_Add appends one internally named object at the next index, which is remembered
 * in g_DummyObjectIndex.
 */
#include "object/ObjectTable.h"

#include <cstdio>
#include <cstring>

#include "object/Object.h"

CObjectHash* g_ObjectHash = nullptr;
int32_t g_ObjectNumber = 0;
int32_t g_DummyObjectIndex = 0;
bool g_AnyManagedObject = false;

CObjectHash::~CObjectHash()
{
    for (Node*& head : m_buckets) {
        while (Node* node = head) {
            head = node->pNext;
            delete node->pObject;
            delete node;
        }
    }
}

CObjectQB* CObjectHash::Find(int index) const
{
    // Masking yields a bucket number for a negative index too, so -1 needs no special case and
    // matches only if it was stored.
    for (const Node* node = m_buckets[index & (kBucketCount - 1)]; node; node = node->pNext)
        if (node->index == index) return node->pObject;
    return nullptr;
}

void CObjectHash::Insert(int index, CObjectQB* object)
{
    // New nodes go to the tail of the chain with no test for a duplicate index; Find would return
    // the earlier one.
    Node** link = &m_buckets[index & (kBucketCount - 1)];
    while (*link) link = &(*link)->pNext;
    *link = new Node{index, object, nullptr};
}

CObjectQB* CObjectHash::Take(int index)
{
    for (Node** link = &m_buckets[index & (kBucketCount - 1)]; *link; link = &(*link)->pNext) {
        Node* node = *link;
        if (node->index != index) continue;
        *link = node->pNext;
        // Ownership passes to the caller; only the node is freed.
        CObjectQB* object = node->pObject;
        delete node;
        return object;
    }
    return nullptr;
}

void Object_Init()
{
    delete g_ObjectHash;
    g_ObjectHash = new CObjectHash();
    g_ObjectNumber = 0;
    g_DummyObjectIndex = 0;
    g_AnyManagedObject = false;
}

bool Object_Prepare() { return true; }

CObjectQB* Object_Data(int index) { return g_ObjectHash ? g_ObjectHash->Find(index) : nullptr; }

bool Object_Exists(int index) { return Object_Data(index) != nullptr; }

const char* Object_Name(int index)
{
    const CObjectQB* object = Object_Data(index);
    return object && object->m_pName ? object->m_pName : "<undefined>";
}

int Object_Find(const char* name)
{
    if (!name || !g_ObjectHash) return -1;
    int found = -1;
    g_ObjectHash->ForEach([&](const CObjectQB* object) {
        if (found < 0 && object->m_pName && std::strcmp(object->m_pName, name) == 0) found = object->m_index;
    });
    return found;
}

void Object_List(std::vector<int32_t>& list)
{
    if (!g_ObjectHash) return;
    const size_t prefix = std::strlen(kInternalObjectPrefix);
    g_ObjectHash->ForEach([&](const CObjectQB* object) {
        // Objects without a name are still listed.
        if (object->m_pName && std::strncmp(object->m_pName, kInternalObjectPrefix, prefix) == 0) return;
        list.push_back(object->m_index);
    });
}

int Object_Add()
{
    if (!g_ObjectHash) Object_Init();
    const int index = g_ObjectNumber;
    auto* object = new CObjectQB(index);
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", kInternalObjectPrefix, index);
    object->SetName(name);
    g_ObjectHash->Insert(index, object);
    ++g_ObjectNumber;
    g_DummyObjectIndex = index;
    return index;
}

void FINALIZE_Object_Main()
{
    // Taken out first, so the table's destructor no longer sees this object; deleting a null
    // result does nothing.
    if (g_ObjectHash) delete g_ObjectHash->Take(g_DummyObjectIndex);
    g_ObjectNumber = 0;
    g_DummyObjectIndex = 0;
    delete g_ObjectHash;
    g_ObjectHash = nullptr;
    g_AnyManagedObject = false;
}
