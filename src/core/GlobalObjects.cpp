#include "core/CollectorHooks.h"
#include "core/HashMap.h"
#include "core/ObjectBase.h"

namespace {

using GlobalObjectSet = CHashMap<QXObjectBase*, uint8_t, 3>;

GlobalObjectSet& Set()
{
    static GlobalObjectSet set;
    return set;
}

} // namespace

void AddGlobalObject(QXObjectBase* object)
{
    if (object) Set().Insert(object, 1);
}

void RemoveGlobalObject(QXObjectBase* object)
{
    if (!object || !Set().Remove(object)) return;
    QXObjectBase::Free(object, false);
}

bool ForgetGlobalObject(QXObjectBase* object) { return object && Set().Remove(object); }

void FreeGlobalObjects()
{
    GlobalObjectSet& set = Set();
    while (set.GetCount() > 0) {
        QXObjectBase* object = nullptr;
        for (auto& element : set) {
            object = element.k;
            break;
        }
        set.Remove(object);
        QXObjectBase::Free(object, false);
    }
}

int32_t GlobalObjectCount() { return Set().GetCount(); }
