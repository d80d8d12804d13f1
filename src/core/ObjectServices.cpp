/*
 * Builds native accessor properties as objects with three pointer variables and keeps the hook
 * table that g_ObjectServices exposes.
 */
#include "core/ObjectServices.h"

#include "core/RValue.h"

namespace {
// Clearing the flags leaves ERV_OWNED unset, so releasing such a cell never deletes the owner or
// accessor it points at.
void SetPointerCell(RValue* cell, void* pointer)
{
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}
}  // namespace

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

ObjectServiceHooks g_ObjectServices;

// Replaces the whole table: a hook left null in the argument becomes null here.
void ObjectServices_SetHooks(const ObjectServiceHooks& hooks) { g_ObjectServices = hooks; }
