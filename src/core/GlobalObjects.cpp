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
