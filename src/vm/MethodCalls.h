// Calling method values, getters and setters from native code, and the
// "Arguments" object of a call. Result codes: 0 done, 1 the value was not
// callable, 2 an exception is unwinding.
#pragma once

class QXObjectBase;
class CScriptRef;
struct RValue;

int Call_ScriptRef_Direct(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method, int argc,
                          RValue* args);
// A bound method runs with its bound self, and other = the given self.
int CALL_RValue(QXObjectBase* self, QXObjectBase* other, RValue* result, RValue* callee, int argc, RValue* args);
int Call_RValue(QXObjectBase* self, RValue* result, RValue* callee, int argc, RValue* args);

// Run the getter (no arguments) or the setter (one argument) of an accessor
// descriptor value with self as self and other.
void Call_Accessor_Get(QXObjectBase* self, RValue* result, RValue* descriptor);
void Call_Accessor_Set(QXObjectBase* self, RValue* value, RValue* descriptor);

// A new "Arguments" struct in result: "length" = argc, variable 1 the
// element object, "callee" = the method unless noCallee.
void CreateArgumentsObject(RValue* result, CScriptRef* method, int argc, RValue* args, bool noCallee);
