// An object's list of its instances: a doubly linked list of nodes that
// each hold one instance, appended at the tail. Walks keep a node pointer,
// so an instance appended during a walk is still reached.
#pragma once

#include <cstdint>

class CInstance;

struct ObjectInstanceNode {
    ObjectInstanceNode* m_pNext;
    ObjectInstanceNode* m_pPrev;
    CInstance* m_pInstance;
};

class ObjectInstanceList {
public:
    ObjectInstanceList() = default;
    ~ObjectInstanceList() { Clear(); }
    ObjectInstanceList(const ObjectInstanceList&) = delete;
    ObjectInstanceList& operator=(const ObjectInstanceList&) = delete;

    void Append(CInstance* instance);
    // Removes the first node holding the instance; false when none does.
    bool Remove(CInstance* instance);
    void Clear();

    ObjectInstanceNode* First() const { return m_pFirst; }
    int32_t Count() const { return m_count; }

private:
    ObjectInstanceNode* m_pFirst = nullptr;
    ObjectInstanceNode* m_pLast = nullptr;
    int32_t m_count = 0;
};
