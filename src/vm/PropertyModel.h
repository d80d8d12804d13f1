// Script structs as prototype-based objects: a property is a variable cell
// whose flags word holds its attributes (ERV_ENUMERABLE, ERV_CONFIGURABLE,
// ERV_WRITABLE), an accessor property holds a descriptor (object kind 2)
// with a getter and a setter, lookups climb the prototype chain, and three
// hooks per object (get own, delete, define own) let special classes such
// as "Arguments" change the rules. Each operation uses the first object on
// the chain, starting at the object itself, that has the hook.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;
class CInstance;

// Cached variable slots of "toString" and "length" (-1 until looked up).
extern int32_t hashToString;
extern int32_t hashLength;

// The default hooks.
void JS_DefaultGetOwnProperty(QXObjectBase* object, RValue* out, const char* name);
void JS_DeleteProperty(QXObjectBase* object, RValue* out, const char* name, bool strict);
// 1 success, 0 refused, 2 refused with the throw flag.
int JS_DefineOwnProperty_Internal(QXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);

// The own property through the first get-own hook on the chain; unset when
// there is none.
void JS_GetOwnProperty(QXObjectBase* object, RValue* out, const char* name);
// Defines through the first define hook on the chain (the default without one).
int JS_DefineOwnProperty(QXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
bool JS_CanPut(QXObjectBase* object, const char* name);
// Assignment: own data keeps its attributes, an inherited accessor runs its
// setter with object as self, anything else defines a new property (7).
void JS_Object_Put(QXObjectBase* object, RValue* value, const char* name, bool throwFlag);
// Read with accessors (a getter runs with object as self); unset when no
// object of the chain has the property.
void F_JS_Object_Get(QXObjectBase* object, RValue* out, const char* name);

// "Arguments" objects: element access by decimal names.
void JS_Argument_Put(QXObjectBase* object, RValue* value, const char* name);
void JS_Argument_Get(QXObjectBase* object, RValue* out, const char* name);
// The own variable of a struct named by the key's text; false when missing.
bool JSArrayGet(RValue* object, RValue* key, RValue* out);

// instanceof: 0 false, 1 true, 2 the method's "prototype" is not an object.
int HasInstance(QXObjectBase* method, RValue* value);

// Sets up the standard struct prototype and answers it.
QXObjectBase* Create_StandardBuiltInObjectPrototype();
// A new shared prototype of a built-in class (object kind 29, extensible,
// the default own-property lookup), chained to the standard struct
// prototype so that its objects have "toString" and print as structs, and
// kept alive by the global container. The class's properties are the
// caller's to add.
QXObjectBase* JS_NewSharedPrototype(const char* className);
// Makes an error object of the named class into result and answers its
// variable-0 cell (the "constructor" holder).
RValue* NativeErrorCall(const char* name, QXObjectBase* prototype, RValue& result, CInstance* self, CInstance* other,
                        int argc, RValue* args);

// A struct value holding an accessor descriptor (object kind 2).
bool JS_IsAccessor(const RValue* value);
