// The built-ins that compiled code calls for struct literals, `new`,
// statics, accessor properties and instanceof (names wrapped in "@@" so no
// game can take them), and the setup shared by every plain struct.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;
class CInstance;
class CScriptRef;

// The global scope object; the global object stands in while none is set.
extern QXObjectBase* pScopeHead;

// A new plain struct in value (old content not released): the standard
// prototype, extensible, class "struct" and the default hooks.
QXObjectBase* JS_NewPlainStruct(RValue* value);

// A method object for a built-in handler (class "Function", "length" =
// argc); constructor: `new` on it makes plain structs.
CScriptRef* JS_SetupFunction(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), int argc, bool constructor);
void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The default "toString" of plain structs: "{ a : 1, b : "x" }", "{  }".
// Lets the value code print structs by their "toString" method
// (core/ValueHooks.h); the runner sets it at start-up.
void InstallStructToStringHook();
void F_QBL_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// `method`, with which the struct runtime makes constructors.
#include "vm/MethodValues.h"

void F_JSThis(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSOther(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSGlobal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSGlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNullObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewQBLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewQBLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSInstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
