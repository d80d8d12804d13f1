// Services that objects and arrays call and that other parts of the runtime
// provide once they are built: native accessor properties and the method
// prototype (the temporary nursery is core/Nursery.h). Until then they do
// the least that keeps their callers correct.
#pragma once

#include <cstdint>

#include "core/Nursery.h"  // NurseryAlloc: temporary values objects hand out
#include "core/ObjectBase.h"

// A native accessor property (object kind 4, class "Property"): variables
// 0, 1 and 2 hold the owner (null: the caller's self), the getter and the
// setter as ptr values.
QXObjectBase* CreateProperty(QXObjectBase* owner, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter);
// The prototype of every method object; none until the script library makes it.
QXObjectBase* GetMethodPrototype();
