// Services that objects and arrays call. Native accessor properties are made
// here; the method prototype, the copy of every variable of one object into
// another and method calls belong to the layers above, which hand them over
// once at start-up (InstallModuleHooks). Until then each is null and objects
// do without. The temporary nursery is core/Nursery.h.
#pragma once

#include <cstdint>

#include "core/Nursery.h"  // NurseryAlloc: temporary values objects hand out
#include "core/ObjectBase.h"

// A native accessor property (object kind 4, class "Property"): variables
// 0, 1 and 2 hold the owner (null: the caller's self), the getter and the
// setter as ptr values.
QXObjectBase* CreateProperty(QXObjectBase* owner, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter);

struct ObjectServiceHooks {
    // The prototype of every method object (the script engine's
    // GetMethodPrototype). Without it method objects have none.
    QXObjectBase* (*methodPrototype)() = nullptr;
    // Copies every variable of source into destination (replacing those it
    // has of the same slot) as variable_clone copies to the depth, taking
    // the new value cells from allocate; methods bound to source come out
    // bound to destination (the script library's InstanceCopyAllVariables).
    // Without it nothing is copied.
    void (*copyAllVariables)(QXObjectBase* destination, QXObjectBase* source, int depth,
                             RValue* (*allocate)()) = nullptr;
    // Calls the method value with self and other and the argc values that
    // args points at; the result is released first and receives the
    // returned value (the script engine's QXQBL_CallMethod). Without it the
    // collector calls no "@@Dispose@@" method.
    void (*callMethod)(QXObjectBase* self, QXObjectBase* other, RValue* result, int argc, RValue* method,
                       RValue** args) = nullptr;
};
extern ObjectServiceHooks g_ObjectServices;
void ObjectServices_SetHooks(const ObjectServiceHooks& hooks);
