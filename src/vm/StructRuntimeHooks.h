// The struct and method runtime as the interpreter calls it: type and
// reference errors, member access by name, instance lookup by number, key
// text, and the statics object of a code object.
//
// The object model (accessors, property attributes, define/put/delete hooks,
// error objects) is not built yet: these stand in with plain member access,
// and errors are raised as script errors with their message.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;
class CCode;

// Raise a type error or a reference error with the message (a text, never a
// format).
void JSThrowTypeError(const char* message);
void JSThrowReferenceError(const char* message);

// The first object the with-iterator yields for a target number, or null.
QXObjectBase* QXQBL_GetObject(QXObjectBase* self, QXObjectBase* other, int target);

// The text form of a value as a property name: a new string in result;
// answers 0, or 1 when the value has no text form.
int F_JS_ToString(RValue* result, const RValue* value);
// Member by name: the first object on the chain from object that has it;
// unset when none has.
void F_JS_Object_Get(QXObjectBase* object, RValue* out, const char* name);
// Assignment of a member by name.
void JS_Object_Put(QXObjectBase* object, RValue* value, const char* name, bool throwFlag);
// Deletes a member: out becomes a bool, true when nothing of that name remains.
void JS_DeleteProperty(QXObjectBase* object, RValue* out, const char* name, bool strict);
// Element of an "Array" object by key: the own variable named by the key's text.
bool JSArrayGet(RValue* object, RValue* key, RValue* out);
// Runs the setter of an accessor descriptor (a struct of object kind 2) with self.
void Call_Accessor_Set(QXObjectBase* self, RValue* value, RValue* descriptor);

// A new statics object for code objects (class "[[Method]]"), never collected.
QXObjectBase* Code_CreateStatic();
// The code's statics object, made when missing; null without code.
QXObjectBase* Code_GetStatic(CCode* code);
