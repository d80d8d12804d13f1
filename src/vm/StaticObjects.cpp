/*
 * Finds or makes the struct holding a script's static variables. Script_GetStatic settles on one
 * object and stores it in both the script and its code; QXQBL_GetStaticObject turns a call index
 * into an id, gets the struct by script or by code, and keeps the answer in a map until
 * QXQBL_ResetStaticObjects drops it.
 */
#include "vm/StaticObjects.h"

#include <memory>

#include "core/HashMap.h"
#include "core/ObjectBase.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"
#include "vm/StructRuntimeHooks.h"

namespace {

// Script id -> its static struct (null remembered for an id that names
// nothing), so repeated asks cost one lookup.
using StaticObjectMap = CHashMap<int, QXObjectBase*, 3>;
std::unique_ptr<StaticObjectMap> pHashStaticObjs;

CCode* CodeWithIndex(int index)
{
    for (CCode* code = pFirstCode; code; code = code->m_pNext)
        if (code->m_index == index) return code;
    return nullptr;
}

} // namespace

QXObjectBase* Script_GetStatic(CScript* script)
{
    if (!script) return nullptr;
    if (script->m_pStatic) return script->m_pStatic;
    CCode* code = script->GetCode();
    if (code && code->m_pStatic) {
        script->m_pStatic = code->m_pStatic;
        return script->m_pStatic;
    }
    QXObjectBase* statics = Code_CreateStatic();
    if (script->m_pName) statics->m_class = script->m_pName;
    script->m_pStatic = statics;
    if (code) code->m_pStatic = statics;
    return statics;
}

QXObjectBase* QXQBL_GetStaticObject(int index)
{
    if (index < kScriptCallIndexBase) return nullptr;
    // Index 100007 becomes id 7, the key for the map, the script table and the code list alike.
    const int id = index - kScriptCallIndexBase;
    if (!pHashStaticObjs) pHashStaticObjs = std::make_unique<StaticObjectMap>();
    if (QXObjectBase** known = pHashStaticObjs->Find(id)) return *known;

    QXObjectBase* statics = nullptr;
    if (CScript* script = Script_Data(id)) {
        statics = Script_GetStatic(script);
    } else if (CCode* code = CodeWithIndex(id)) {
        statics = Code_GetStatic(code);
    }
    // A stored null keeps answering for its id until the reset, even if a script takes that slot
    // later.
    pHashStaticObjs->Insert(id, statics);
    return statics;
}

void QXQBL_ResetStaticObjects() { pHashStaticObjs.reset(); }
