#include "vm/StructRuntimeHooks.h"

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/InstanceServices.h"
#include "vm/Code.h"
#include "vm/Exceptions.h"
#include "vm/Script.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/VarInstructions.h"

// The message is a text: it may hold "%" from names or values.
void JSThrowTypeError(const char* message) { QXError("%s", message); }

void JSThrowReferenceError(const char* message)
{
    // The prototype links to the standard one; when that is made again for
    // a new numbering of variable names, so is this one, or its errors
    // would lose their texts through the old toString slot.
    if (!QXJSReferenceErrorPrototype ||
        QXJSReferenceErrorPrototype->m_prototype != Create_StandardBuiltInObjectPrototype()) {
        RValue holder;
        QXJSReferenceErrorPrototype = JS_NewPlainStruct(&holder);
        QXJSReferenceErrorPrototype->m_class = "ReferenceError";
        AddGlobalObject(QXJSReferenceErrorPrototype);
    }
    RValue text;
    SetUndefined(&text);
    QXCreateString(&text, message);
    RValue error;
    SetUndefined(&error);
    NativeErrorCall("ReferenceError", QXJSReferenceErrorPrototype, error, nullptr, nullptr, 1, &text);
    RELEASE_RValue(&text);
    QXThrow(&error);
}

QXObjectBase* QXQBL_GetObject(QXObjectBase* self, QXObjectBase* other, int target)
{
    return Instances_FirstLive(target, self, other);
}

QXObjectBase* Code_CreateStatic()
{
    QXObjectBase* prototype = Create_StandardBuiltInObjectPrototype();
    RValue holder;
    QXObjectBase* statics = QXSetInstance(&holder);
    statics->m_prototype = prototype;
    statics->m_class = "[[Method]]";
    statics->m_flags |= QXOBJ_EXTENSIBLE;
    statics->m_getOwnProperty = JS_DefaultGetOwnProperty;
    AddGlobalObject(statics);
    return statics;
}

QXObjectBase* Code_GetStatic(CCode* code)
{
    if (!code) return nullptr;
    if (!code->m_pStatic) {
        // Shared with the script whose code this is, so a constructor's
        // method and its running code see one static struct.
        CScript* script = Script_FindCompileIndex(code->m_index);
        if (script && script->m_pStatic) {
            code->m_pStatic = script->m_pStatic;
        } else {
            code->m_pStatic = Code_CreateStatic();
            if (code->m_pName) code->m_pStatic->m_class = code->m_pName;
            if (script) script->m_pStatic = code->m_pStatic;
        }
    }
    return code->m_pStatic;
}
