#include "vm/StructRuntimeHooks.h"

#include <cmath>

#include "core/NumberText.h"
#include "core/ObjectBase.h"
#include "object/ObjectModule.h"
#include "vm/Code.h"
#include "vm/Error.h"
#include "vm/StringResult.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

// The message is a text: it may hold "%" from names or values.
void JSThrowTypeError(const char* message) { QXError("%s", message); }
void JSThrowReferenceError(const char* message) { QXError("%s", message); }

QXObjectBase* QXQBL_GetObject(QXObjectBase* self, QXObjectBase* other, int target)
{
    return WithObj_FirstLive(target, self, other);
}

int F_JS_ToString(RValue* result, const RValue* value)
{
    const char* text = nullptr;
    char number[kNumberTextSize];
    switch (value->Kind()) {
    case VALUE_STRING: CopyScriptValue(result, value); return 0;
    case VALUE_UNDEFINED: text = "undefined"; break;
    case VALUE_NULL: text = "null"; break;
    case VALUE_BOOL: text = value->val == 0.0 ? "false" : "true"; break;
    case VALUE_REAL: NumberToText(value->val, number); text = number; break;
    case VALUE_INT32:
    case VALUE_REF: NumberToText(static_cast<int32_t>(value->v64), number); text = number; break;
    case VALUE_INT64: NumberToText(static_cast<double>(value->v64), number); text = number; break;
    case VALUE_OBJECT: return 1;  // needs the struct's "toString"
    default: text = "[[unknown]]"; break;
    }
    QXCreateString(result, text);
    return 0;
}

void F_JS_Object_Get(QXObjectBase* object, RValue* out, const char* name)
{
    SetUnsetValue(out);
    for (QXObjectBase* o = object; o; o = o->m_prototype) {
        const RValue* cell = o->FindValue(name);
        if (!cell || cell->Kind() == VALUE_UNSET) continue;
        if (cell->Kind() == VALUE_OBJECT && cell->pObj && cell->pObj->m_kind == OBJECT_KIND_ACCESSOR)
            SetUndefined(out);  // getters run once methods can be called
        else
            CopyScriptValue(out, cell);
        return;
    }
}

void JS_Object_Put(QXObjectBase* object, RValue* value, const char* name, bool)
{
    RValue* cell = object->FindValue(name);
    if (!cell && !object->IsExtensible()) return;
    ContextStackScope scope(object);
    if (!cell) cell = object->FindOrAllocValue(name);
    const bool isNew = cell->Kind() == VALUE_UNSET;
    const uint32_t flags = cell->flags;
    ASSIGN_RValue(cell, value);
    cell->flags = isNew ? (ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE) : flags;
}

void JS_DeleteProperty(QXObjectBase* object, RValue* out, const char* name, bool strict)
{
    SetBool(out, true);
    RValue* cell = object->FindValue(name);
    if (!cell || cell->Kind() == VALUE_UNSET) return;
    if (!(cell->flags & ERV_CONFIGURABLE)) {
        if (strict) QXError("Trying to delete a non-configurable variable in a strict mode script.");
        SetBool(out, false);
        return;
    }
    RELEASE_RValue(cell);
    SetUnsetValue(cell);
}

bool JSArrayGet(RValue* object, RValue* key, RValue* out)
{
    if (object->kind != VALUE_OBJECT || !object->pObj) return false;
    RValue name;
    SetUnsetValue(&name);
    const RValue* cell = nullptr;
    if (F_JS_ToString(&name, key) == 0 && name.Kind() == VALUE_STRING && name.pRefString && name.pRefString->m_thing)
        cell = object->pObj->FindValue(name.pRefString->m_thing);
    RELEASE_RValue(&name);
    if (!cell) return false;
    ASSIGN_RValue(out, cell);
    return true;
}

void Call_Accessor_Set(QXObjectBase*, RValue*, RValue* descriptor)
{
    // Without a setter the descriptor reads as undefined; with one, the
    // setter runs once methods can be called from native code.
    QXObjectBase* accessor = descriptor->pObj;
    const RValue* setter = accessor ? accessor->InternalReadQXVar(1) : nullptr;
    if (!setter || setter->Kind() == VALUE_UNSET) SetUndefined(descriptor);
}

QXObjectBase* Code_CreateStatic()
{
    RValue holder;
    QXObjectBase* statics = QXSetInstance(&holder);
    statics->m_class = "[[Method]]";
    statics->m_flags |= QXOBJ_EXTENSIBLE;
    return statics;
}

QXObjectBase* Code_GetStatic(CCode* code)
{
    if (!code) return nullptr;
    if (!code->m_pStatic) code->m_pStatic = Code_CreateStatic();
    return code->m_pStatic;
}
