// The text of a plain struct, "{ a : 1, b : "x" }", and the hook through
// which the value code prints structs by their "toString".
#include <cstring>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "core/TextBuffer.h"
#include "core/ValueHooks.h"
#include "core/ValueText.h"
#include "vm/MethodCalls.h"
#include "vm/PropertyModel.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

namespace {

// The slot whose presence marks a static struct as initialised.
constexpr int kStaticSlotIndex = 99999;

// The terminator is copied but not counted in length, so the next append overwrites it and the
// buffer can be read as a C string after each call.
void Append(StringBuffer* buffer, const char* text)
{
    const int32_t length = int32_t(strlen(text));
    StringBuffer_Reserve(buffer, length);
    memcpy(buffer->text + buffer->length, text, size_t(length) + 1);
    buffer->length += length;
}

// Names beginning with "@@" are internal and stay out of the text. A name of one character or none
// fails at its terminator, so nothing is read beyond it.
bool Hidden(const char* name) { return name[0] == '@' && name[1] == '@'; }

// One "name : value" entry; read gives the value to print.
template <typename Read>
void AppendEntry(StringBuffer* buffer, bool& first, const char* name, const RValue* cell, Read read)
{
    // The separator goes before each entry except the first, and first is shared between the own
    // variables and the prototype properties, so the list reads as one.
    if (!first) Append(buffer, ", ");
    first = false;
    Append(buffer, name);
    Append(buffer, " : ");
    if (cell->Kind() == VALUE_UNDEFINED) {
        Append(buffer, "undefined");
        return;
    }
    // Tested before the value is read and printed: a struct that contains itself would otherwise
    // be printed within itself without end.
    if (cell->Kind() == VALUE_OBJECT && cell->pObj && STRING_HasBeenVisited(cell->pObj)) {
        Append(buffer, "\"Warning: recursive struct found\"");
        return;
    }
    // Raised only around the printing of the value, so a string appears in quotes here, as in b :
    // "x". The early returns above come before the increment and leave the count balanced.
    ++incQuotesSTRING_RValue;
    RValue scratch;
    SetUnsetValue(&scratch);
    read(&scratch);
    StringBuffer_AppendRValue(buffer, &scratch);
    RELEASE_RValue(&scratch);
    --incQuotesSTRING_RValue;
}

bool IsNativeProperty(const RValue* cell)
{
    // Matches values that stand for a built-in property, which has to be read through
    // GET_RValue_Property to get something printable.
    return cell->Kind() == VALUE_OBJECT && cell->pObj && cell->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// Runs the struct's "toString" (with its bound self, if any) into result.
void StructToString(QXObjectBase* object, RValue* result)
{
    // If "toString" is no script method, result is left as the caller passed it.
    RValue method;
    F_JS_Object_Get(object, &method, "toString");
    if (method.Kind() == VALUE_OBJECT && method.pObj && method.pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* ref = static_cast<CScriptRef*>(method.pObj);
        QXObjectBase* self = ref->m_boundSelf.Kind() == VALUE_OBJECT ? ref->m_boundSelf.pObj : object;
        SetUndefined(result);
        Call_ScriptRef_Direct(self, object, result, ref, 0, nullptr);
    }
    RELEASE_RValue(&method);
}

} // namespace

void InstallStructToStringHook() { g_StructToStringHook = StructToString; }

// Prints the struct's own variables first, then walks the prototype chain for built-in properties
// only, so methods and statics kept on a prototype do not appear. Those properties are read with
// self as the object, not the prototype they were found on. Without self or entries the two ends
// meet as "{  }".
void F_QBL_Object_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*)
{
    auto* self = reinterpret_cast<QXObjectBase*>(selfInstance);
    StringBuffer buffer;
    Append(&buffer, "{ ");
    bool first = true;
    if (self && self->m_pVars) {
        for (auto& element : *self->m_pVars) {
            RValue* cell = element.v;
            // The static marker is skipped by its slot number, before a name is looked up for it.
            if (!cell || cell->Kind() == VALUE_UNSET || element.k == kStaticSlotIndex) continue;
            const char* name = Code_Variable_Find_Name(-1, element.k);
            if (!name || Hidden(name)) continue;
            AppendEntry(&buffer, first, name, cell,
                        [&](RValue* out) { GET_RValue(out, cell, self, ARRAY_INDEX_NO_INDEX, false, false); });
        }
    }
    for (QXObjectBase* p = self ? self->m_prototype : nullptr; p; p = p->m_prototype) {
        if (!p->m_pVars) continue;
        for (auto& element : *p->m_pVars) {
            RValue* cell = element.v;
            if (!cell || !IsNativeProperty(cell)) continue;
            const char* name = Code_Variable_Find_Name(-1, element.k);
            if (!name || Hidden(name)) continue;
            AppendEntry(&buffer, first, name, cell,
                        [&](RValue* out) { GET_RValue_Property(out, cell, self, ARRAY_INDEX_NO_INDEX); });
        }
    }
    Append(&buffer, " }");
    // The string is made before the buffer is freed, since it is built from the buffer's text.
    QXCreateString(&result, buffer.text);
    FreeTextBuffer(&buffer);
}
