#include "core/ObjectServices.h"

#include "core/MemoryManager.h"
#include "core/RValue.h"

namespace {
constexpr int kNurseryRing = 256;
void* g_nurseryRing[kNurseryRing];
int g_nurseryNext = 0;

void SetPointerCell(RValue* cell, void* pointer)
{
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}
}  // namespace

void* NurseryAlloc(uint32_t size)
{
    void*& entry = g_nurseryRing[g_nurseryNext];
    g_nurseryNext = (g_nurseryNext + 1) % kNurseryRing;
    MemoryManager::Free(entry);
    entry = MemoryManager::Alloc(size ? size : 1, __FILE__, __LINE__, true);
    return entry;
}

QXObjectBase* CreateProperty(QXObjectBase* owner, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter)
{
    QXObjectBase* property = QXObjectBase::Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY);
    property->m_prototype = nullptr;
    property->m_flags |= QXOBJ_EXTENSIBLE;
    property->m_class = "Property";
    SetPointerCell(property->InternalGetQXVar(0), owner);
    SetPointerCell(property->InternalGetQXVar(1), reinterpret_cast<void*>(getter));
    SetPointerCell(property->InternalGetQXVar(2), reinterpret_cast<void*>(setter));
    return property;
}

QXObjectBase* GetMethodPrototype() { return nullptr; }
