/*
 * Keeps a weak reference and its target linked from both sides: m_pTarget points at the target,
 * and the target's m_pWeakRefs lists the reference. Whichever way the reference goes, it must
 * leave that list before its memory is freed. Scripts read the target through the "ref" property,
 * which the constructor installs.
 */
#include "core/WeakRef.h"

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"

namespace {

// The last entry takes the removed one's place.
void RemoveFromTarget(QXObjectBase* target, CWeakRef* ref)
{
    for (uint32_t i = 0; i < target->m_numWeakRefs; ++i) {
        if (target->m_pWeakRefs[i] != ref) continue;
        // With three entries and ref at index 0, entry 2 moves to index 0 and the count becomes 2;
        // removing the last entry just copies it onto itself.
        target->m_pWeakRefs[i] = target->m_pWeakRefs[--target->m_numWeakRefs];
        return;
    }
}

}  // namespace

CWeakRef::CWeakRef() : QXObjectBase(0, VALUE_UNSET), m_pTarget(nullptr)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_WEAKREF;
    // The set-up function takes the object through its result value, so this is wrapped in one
    // first.
    RValue self;
    self.pObj = this;
    self.flags = 0;
    self.kind = VALUE_OBJECT;
    JS_WeakRefObjectConstructor(self, nullptr, nullptr, 0, nullptr);
}

void CWeakRef::SetReference(QXObjectBase* target)
{
    // Setting the same target again keeps its list entry, so the caller's registration stays
    // valid.
    if (m_pTarget && m_pTarget != target) RemoveFromTarget(m_pTarget, this);
    m_pTarget = target;
}

void CWeakRef::PreFree()
{
    if (m_pTarget) {
        // Needs m_pTarget, so it runs before the pointer is cleared.
        RemoveFromTarget(m_pTarget, this);
        m_pTarget = nullptr;
    }
    QXObjectBase::PreFree();
}

void CWeakRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CWeakRef::ThreadFree(bool keepMap, GCContext* context)
{
    // Unlike Free, this does not run PreFree, so the target's list has to be left beforehand.
    FreeVars(this, keepMap, context);
    delete this;
}

void JS_WeakRefObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QXObjectBase* object = result.pObj;
    object->m_flags |= QXOBJ_EXTENSIBLE;
    object->m_class = "WeakRef";
    if (!object->IsExtensible()) return;
    QXObjectBase* property = CreateProperty(object, WeakRef_prop_GetRef, nullptr);
    if (!property) return;
    RValue* cell = object->InternalGetQXVar(Code_Variable_FindAlloc_Slot_From_Name(object, "ref"));
    cell->pObj = property;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
    DeterminePotentialRoot(object, property);
}

RValue& WeakRef_prop_GetRef(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    // "ref" is a single value: an index other than the no-index marker is an error, and result is
    // left as it was.
    if (args && args[0] && args[0]->v64 != int64_t(ARRAY_INDEX_NO_INDEX)) {
        QXError("trying to index a property which is not an array");
        return result;
    }
    QXObjectBase* target = self ? static_cast<CWeakRef*>(self)->m_pTarget : nullptr;
    // A target already marked as doomed reads as undefined even while m_pTarget is still set.
    if (target && !GC_IsDoomed(target)) {
        result.pObj = target;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
    } else {
        SetUndefined(&result);
    }
    return result;
}
