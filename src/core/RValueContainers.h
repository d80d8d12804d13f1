// The array and object steps of the value operations (RValue.cpp), kept
// apart so that only this pair of files knows the collector and the object
// layout. Internal to the value code.
#pragma once

#include <cstdint>

struct RefDynamicArrayOfRValue;
class QXObjectBase;

// A value lets go of an array record: one reference fewer under
// copy-on-write, and the record adopts the current owner when it has none.
void ValueArray_Release(RefDynamicArrayOfRValue* record);
// A value takes an array record: one reference more under copy-on-write, the
// owner as above, and the collector barrier for the record's holder.
void ValueArray_AddRef(RefDynamicArrayOfRValue* record);
// A value takes an object: the collector barrier for it.
void ValueObject_AddRef(QXObjectBase* object);
// A cell that held the record or object has become undefined: tell the
// collector its generation may be worth collecting.
void ValueArray_CollectHint(RefDynamicArrayOfRValue* record);
void ValueObject_CollectHint(QXObjectBase* object);
// The id of an instance object; false for any other object.
bool ValueObject_InstanceId(const QXObjectBase* object, int32_t* id);
// True for a method object.
bool ValueObject_IsMethod(const QXObjectBase* object);
