/*
 * Ties value copies and releases to array records and the collector. Reference counts and owners
 * change only while copy-on-write is enabled, but taking an array or object always goes through
 * DeterminePotentialRoot.
 */
#include "core/RValueContainers.h"

#include "core/Array.h"
#include "core/GCArrayThing.h"
#include "core/CollectorHooks.h"
#include "core/ObjectBase.h"
#include "core/ValueHooks.h"

StructToStringHook g_StructToStringHook = nullptr;
InstanceIdHook g_InstanceIdHook = nullptr;

namespace {

void AdoptCurrentOwner(RefDynamicArrayOfRValue* record)
{
    // An owner of 0 means none yet; one already set is kept.
    if (record->m_owner == 0) record->m_owner = CurrentArrayOwner;
}

}

void ValueArray_Release(RefDynamicArrayOfRValue* record)
{
    if (!fCopyOnWriteEnabled) return;
    --record->m_refCount;
    AdoptCurrentOwner(record);
}

void ValueArray_AddRef(RefDynamicArrayOfRValue* record)
{
    if (fCopyOnWriteEnabled) {
        ++record->m_refCount;
        AdoptCurrentOwner(record);
    }
    // Outside the copy-on-write test, because the collector tracks the holder object whether or
    // not references are counted.
    DeterminePotentialRoot(GetContextStackTop(), record->m_pHolder);
}

void ValueObject_AddRef(QXObjectBase* object) { DeterminePotentialRoot(GetContextStackTop(), object); }

void ValueArray_CollectHint(RefDynamicArrayOfRValue* record) { GCCollectHint(record->m_pHolder); }

void ValueObject_CollectHint(QXObjectBase* object) { GCCollectHint(object); }

bool ValueObject_InstanceId(const QXObjectBase* object, int32_t* id)
{
    // Without a hook even an instance gives false, and id stays untouched.
    if (object->m_kind != OBJECT_KIND_INSTANCE || !g_InstanceIdHook) return false;
    *id = g_InstanceIdHook(object);
    return true;
}

bool ValueObject_IsMethod(const QXObjectBase* object) { return object->m_kind == OBJECT_KIND_SCRIPTREF; }
