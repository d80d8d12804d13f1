// The global container's membership: what native code keeps alive.
#include <algorithm>

#include "core/CollectorState.h"
#include "core/GCObjectContainer.h"
#include "core/ObjectBase.h"

void AddGlobalObject(QXObjectBase* object)
{
    if (!object) return;
    GCObjectContainer* container = GCObjectContainer_Global();
    container->AddMember(object);
    DeterminePotentialRoot(container, object);
}

void RemoveGlobalObject(QXObjectBase* object)
{
    if (!object || !pGCObjectContainer) return;
    if (!pGCObjectContainer->RemoveMember(object)) return;
    const GCObjectSet* set = pGCObjectContainer->m_pObjects;
    if (set->GetCapacity() > 8 && set->GetCount() < set->GetCapacity() / 4)
        pGCObjectContainer->ShrinkMembers(std::max(8, int(float(set->GetCount()) * 1.6666666f)));
    // Without automatic collection nothing would ever free a removed
    // instance (rooms churn through them), so it goes at once; otherwise
    // the collector frees it once nothing refers to it.
    if (object->m_kind == OBJECT_KIND_INSTANCE && !fDoGC) {
        QXObjectBase::Free(object, false);
        return;
    }
    GCCollectHint(object);
}

bool ForgetGlobalObject(QXObjectBase* object)
{
    return object && pGCObjectContainer && pGCObjectContainer->RemoveMember(object);
}
