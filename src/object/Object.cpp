/*
 * Keeps an object's defaults, name, event lookup, parent links and instance lists. An instance is
 * entered in its object's own list and in the recursive lists of that object and its ancestors, so
 * finding a parent's instances needs no walk down its children. Adding and removing follow
 * m_pParent while the ancestry test follows m_parentIndex, so both links must name the same
 * parent, and the chain must not change between an instance's adding and its removal.
 */
#include "object/Object.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "object/Event.h"
#include "object/ObjectTable.h"

namespace {

// A walk up a parent chain takes at most one step per object; the loader
// refuses loops, and this bound keeps a walk finite whatever the links say.
int ChainLimit() { return g_ObjectNumber + 1; }

} // namespace

CObjectQB::CObjectQB(int index) : m_pChildren(new CObjectChildMap()), m_pEventsMap(new CEventMap())
{
    Clear();
    m_index = index;
}

CObjectQB::~CObjectQB()
{
    MemoryManager::Free(m_pName);
    delete m_pChildren;
    delete m_pEventsMap;
    MemoryManager::Free(m_pPhysicsShapePoints);
    for (CEvent* event : m_ownedEvents) delete event;
}

void CObjectQB::Clear()
{
    m_flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_TREE_ALLOWED;
    m_spriteIndex = -1;
    m_depth = 0;
    m_parentIndex = -1;
    m_maskIndex = -1;
    m_pParent = nullptr;
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    m_Instances.Clear();
    m_InstancesRecursive.Clear();
    // The child map, the owned events and the index are left as they are.
    m_pEventsMap->Reset();
}

void CObjectQB::SetName(const char* name)
{
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    // A null or empty name is kept as null.
    if (!name || !*name) return;
    const size_t length = std::strlen(name);
    m_pName = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(m_pName, name, length + 1);
}

void CObjectQB::SetNameRef(char* name)
{
    MemoryManager::Free(m_pName);
    // Takes the buffer over without copying; it is later freed with MemoryManager::Free, so it
    // must come from that allocator.
    m_pName = name;
}

CEvent* CObjectQB::GetEventRecursive(int type, int subtype) const
{
    // One lookup with no walk up the parents: an inherited event is found only if it was entered
    // in this object's own map.
    CEvent* const* event = m_pEventsMap->Find(EventKey(type, subtype));
    return event ? *event : nullptr;
}

bool CObjectQB::IsDecendentOf(int objectIndex) const
{
    int parent = m_parentIndex;
    for (int steps = ChainLimit(); steps > 0 && parent >= 0; --steps) {
        if (parent == objectIndex) return true;
        const CObjectQB* up = Object_Data(parent);
        if (!up) return false;
        parent = up->m_parentIndex;
    }
    return false;
}

void CObjectQB::SetInCollisionRecursive()
{
    constexpr uint32_t kStop = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION;
    if (m_flags & kStop) return;
    // The flag set on each object stops the descent where it was set before.
    std::vector<CObjectQB*> pending{this};
    // An explicit stack stands in for recursion, so a deep tree of children costs heap and not
    // call stack.
    while (!pending.empty()) {
        CObjectQB* object = pending.back();
        pending.pop_back();
        object->m_flags |= OBJECT_FLAG_IN_COLLISION;
        for (const auto& child : *object->m_pChildren)
            if (!(child.v->m_flags & kStop)) pending.push_back(child.v);
    }
}

void CObjectQB::AddInstance(CInstance* instance)
{
    m_Instances.Append(instance);
    int steps = ChainLimit();
    for (CObjectQB* object = this; object && steps > 0; object = object->m_pParent, --steps)
        object->m_InstancesRecursive.Append(instance);
}

void CObjectQB::RemoveInstance(CInstance* instance)
{
    m_Instances.Remove(instance);
    int steps = ChainLimit();
    for (CObjectQB* object = this; object && steps > 0; object = object->m_pParent, --steps)
        object->m_InstancesRecursive.Remove(instance);
}
