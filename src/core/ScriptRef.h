// CScriptRef: a method value (object kind 3). It calls, in this order of
// preference, a script, a built-in handler, a natively compiled function or
// an extension function, and carries its static struct, its bound self and
// the object it keeps alive.
#pragma once

#include <cstdint>

#include "core/ObjectBase.h"
#include "core/RValue.h"

class CScript;
class CInstance;

class CScriptRef : public QXObjectBase {
public:
    using BuiltInHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
    using NativeFunction = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
    // 0 false, 1 true, 2 the method's "prototype" is not an object.
    using HasInstanceHook = int (*)(QXObjectBase* method, RValue* value);

    // As the base, plus kind 3, both values unset, no extension function, the
    // method prototype, a table slot and the generation of new objects.
    CScriptRef(int count, int newKind);
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    CScript* m_pScript;
    BuiltInHandler m_builtIn;
    NativeFunction m_native;
    RValue m_staticValue;  // a struct: the static struct linked into each call's "Locals"
    RValue m_boundSelf;    // when set: the self the method runs with
    QXObjectBase* m_pOwner;  // kept alive with the method
    HasInstanceHook m_hasInstance;
    BuiltInHandler m_construct;
    const char* m_name;  // not owned
    int32_t m_extensionIndex;  // -1: none
};

// The method a value holds; null for any other value.
inline CScriptRef* MethodOf(const RValue* value)
{
    if (value->Kind() != VALUE_OBJECT || !value->pObj || value->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(value->pObj);
}
