// Services that objects and arrays call and that other parts of the runtime
// provide: native accessor properties (here), the method prototype (the
// script library's method family) and the copy of every variable of one
// object into another (the script library's cloning family). The temporary
// nursery is core/Nursery.h.
#pragma once

#include <cstdint>

#include "core/Nursery.h"  // NurseryAlloc: temporary values objects hand out
#include "core/ObjectBase.h"

// A native accessor property (object kind 4, class "Property"): variables
// 0, 1 and 2 hold the owner (null: the caller's self), the getter and the
// setter as ptr values.
QXObjectBase* CreateProperty(QXObjectBase* owner, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter);
// The prototype of every method object (class "[[Method]]", holding
// "toString"), made on first use and kept for the run.
QXObjectBase* GetMethodPrototype();

// Copies every variable of source into destination (replacing those it has
// of the same slot) as variable_clone copies to the depth, taking the new
// value cells from allocate; methods bound to source come out bound to
// destination.
void InstanceCopyAllVariables(QXObjectBase* destination, QXObjectBase* source, int depth, RValue* (*allocate)());

// Calls the method value with self and other and the argc values that args
// points at; the result is released first and receives the returned value
// (the script engine's calls, vm/Calls.cpp).
void QXQBL_CallMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, int argc, RValue* method, RValue** args);
