/*
 * Constructs method values with no call target and both held values unset, and destroys them in
 * two ways. Free runs PreFree before dropping the variables; ThreadFree leaves that step out and
 * passes the collector's context to FreeVars. Both end by deleting the object, so callers must not
 * touch it afterwards.
 */
#include "core/ScriptRef.h"

#include "core/ObjectServices.h"

namespace {
void SetUnset(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}
}  // namespace

CScriptRef::CScriptRef(int count, int newKind)
    : QXObjectBase(count, newKind),
      m_pScript(nullptr),
      m_builtIn(nullptr),
      m_native(nullptr),
      m_pOwner(nullptr),
      m_hasInstance(nullptr),
      m_construct(nullptr),
      m_name(nullptr),
      m_extensionIndex(-1)
{
    m_kind = OBJECT_KIND_SCRIPTREF;
    SetUnset(&m_staticValue);
    SetUnset(&m_boundSelf);
    // Without an installed hook the method has no prototype.
    m_prototype = g_ObjectServices.methodPrototype ? g_ObjectServices.methodPrototype() : nullptr;
    TakeSlotAndGeneration();
}

void CScriptRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CScriptRef::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}
