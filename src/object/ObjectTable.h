// The object table: object index to CObjectQB, a chained hash of 512
// buckets (bucket = index & 511, entries appended at the bucket's tail).
// Table order is bucket 0 to 511, each in insertion order: index order up to
// 512 objects, then 0, 512, 1, 513 ... above that.
#pragma once

#include <cstdint>
#include <vector>

class CObjectQB;

// Whether the table holds an object of that index.
bool Object_Exists(int index);
// The object's name; "<undefined>" when there is no such object or it has no name.
const char* Object_Name(int index);

class CObjectHash {
public:
    static constexpr int kBucketCount = 512;

    CObjectHash() = default;
    ~CObjectHash();
    CObjectHash(const CObjectHash&) = delete;
    CObjectHash& operator=(const CObjectHash&) = delete;

    CObjectQB* Find(int index) const;
    // Appends at the tail of the index's bucket; the table owns the record.
    void Insert(int index, CObjectQB* object);
    // Takes the entry out without deleting the record; null when absent.
    CObjectQB* Take(int index);

    // Every record in table order.
    template <typename F>
    void ForEach(F&& visit) const
    {
        for (const Node* head : m_buckets)
            for (const Node* node = head; node; node = node->pNext) visit(node->pObject);
    }

private:
    struct Node {
        int32_t index;
        CObjectQB* pObject;
        Node* pNext;
    };
    Node* m_buckets[kBucketCount] = {};
};

// The table (null before Object_Init), the number of object slots (the
// internal object included) and the internal object's index.
extern CObjectHash* g_ObjectHash;
extern int32_t g_ObjectNumber;
extern int32_t g_DummyObjectIndex;
// Set when a loaded object is managed (rollback multiplayer).
extern bool g_AnyManagedObject;

// An empty table; the previous one, if any, is destroyed first.
void Object_Init();
// Reads the "OBJT" chunk. False (the reason logged) when a count, an offset
// or a code index lies outside the chunk or the code table, or when a parent
// chain loops back on itself.
bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Object_Prepare();
// The record of an index, or null.
CObjectQB* Object_Data(int index);
// The first object in table order whose name is exactly name; -1 when none.
int Object_Find(const char* name);
// Appends, in table order, every object whose name does not begin with the
// internal-object prefix.
void Object_List(std::vector<int32_t>& list);
// Adds the internal object "__QXInternalObject__N" at index N = the object
// number and answers N.
int Object_Add();
// Links parents and children, copies inherited events and expands collision
// events. False (the reason logged) when a parent chain loops.
bool PatchParents();
void FINALIZE_Object_Main();

constexpr const char* kInternalObjectPrefix = "__QXInternalObject__";
