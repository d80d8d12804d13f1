/*
 * Builds strings, structs and method objects in a caller's RValue, and copies plain text. Each
 * string function first obtains a RefString record and then stores it in the value. Those that go
 * through ReplaceWithRecord release the old content; the others simply overwrite it, so a value
 * that owns something must be released beforehand.
 */
#include "vm/StringResult.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "vm/VariableTable.h"

namespace {

// Writes payload and kind only; the flags word and any earlier ownership are left to the caller.
void SetRecord(RValue* value, RefString* record)
{
    value->pRefString = record;
    value->kind = VALUE_STRING;
}

// The new record is made before the old content goes, since the text may
// belong to the string being replaced.
void ReplaceWithRecord(RValue* value, RefString* record)
{
    if (value->IsOwning()) RELEASE_RValue(value);
    SetUndefined(value);
    SetRecord(value, record);
}

}

const char* QXCreateString(RValue* value, const char* text)
{
    RefString* record = RefString_Create(text);
    ReplaceWithRecord(value, record);
    return record->m_thing;
}

const char* QXSetString(RValue* value, const char* text)
{
    RefString* record = RefString_Create(text);
    SetRecord(value, record);
    return record->m_thing;
}

int32_t QXConstString(RValue* value, const char* text)
{
    RefString* record = RefString_CreateConst(text);
    SetRecord(value, record);
    return static_cast<int32_t>(RefString_Length(record));
}

void QXCreateString(RValue* value, RefString* source)
{
    // A text in the source's own block goes with that block: copy it.
    RefString* record = RefString_TextInBlock(source)
                            ? RefString_CreateInBlock(source->m_thing, RefString_Length(source))
                            : RefString_Adopt(const_cast<char*>(source->m_thing), source->m_size);
    // The count comes along with the text, so a source with 2 references gives a record that
    // starts at 2.
    record->m_refCount = source->m_refCount;
    ReplaceWithRecord(value, record);
}

QXObjectBase* QXSetInstance(RValue* value)
{
    QXObjectBase* object = QXObjectBase::Alloc(static_cast<unsigned>(g_VarInstanceCount), VALUE_UNSET, OBJECT_KIND_STRUCT);
    value->pObj = object;
    value->kind = VALUE_OBJECT;
    return object;
}

CScriptRef* QXSetScriptRef(RValue* value)
{
    auto* method = new CScriptRef(g_VarInstanceCount, VALUE_UNSET);
    value->pObj = method;
    value->kind = VALUE_OBJECT;
    return method;
}

char* QXStrDup(const char* text)
{
    if (!text) return nullptr;
    size_t len = strlen(text);
    // The extra byte is for the closing zero: "abc" takes 4 bytes, and the memcpy carries the zero
    // over.
    auto* copy = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    memcpy(copy, text, len + 1);
    return copy;
}

void QXStrFree(char* text) { MemoryManager::Free(text); }

int32_t QXstrnlen(const char* text, int32_t n)
{
    // A negative n would become a huge size_t in the cast below, so it answers 0 here.
    if (!text || n <= 0) return 0;
    return static_cast<int32_t>(strnlen(text, static_cast<size_t>(n)));
}
