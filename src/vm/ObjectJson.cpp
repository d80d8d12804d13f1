/*
 * Builds a json-c tree by mutual recursion: one function walks an object's variable maps up the
 * prototype chain and hands each value it reads to the other, which comes back for nested objects.
 * A depth count passed between them ends cycles through objects. Children belong to the array or
 * object they are added to, so putting the root frees the tree.
 */
#include "vm/ObjectJson.h"

#include <json-c/json.h>

#include <cmath>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

namespace {

constexpr int kStaticSlotIndex = 99999;
// Structs nested deeper than this (or inside themselves) are written as null.
constexpr int kMaxDepth = 64;

json_object* EncodeObjectAt(QXObjectBase* object, int depth);

bool IsMethod(const RValue* value)
{
    return value->Kind() == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

json_object* EncodeValue(RValue* value, int depth)
{
    switch (value->Kind()) {
    case VALUE_REAL:
        // Whole numbers are written as integers, 3.0 as 3. The bound lies just under 2^53 and
        // keeps the cast in range; NaN and infinities take the double path.
        if (std::isfinite(value->val) && value->val == std::trunc(value->val) && std::fabs(value->val) < 9.0e15)
            return json_object_new_int64(int64_t(value->val));
        return json_object_new_double(value->val);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val != 0.0);
    case VALUE_INT32:
        return json_object_new_int64(value->v32);
    case VALUE_INT64:
    case VALUE_REF:
        return json_object_new_int64(value->v64);
    case VALUE_STRING:
        return json_object_new_string(value->pRefString && value->pRefString->m_thing ? value->pRefString->m_thing : "");
    case VALUE_ARRAY: {
        json_object* array = json_object_new_array();
        RefDynamicArrayOfRValue* record = value->pRefArray;
        const int32_t length = record ? Array_GetLength(record) : 0;
        for (int32_t i = 0; i < length; ++i) json_object_array_add(array, EncodeValue(Array_GetEntry(record, i), depth + 1));
        return array;
    }
    case VALUE_OBJECT:
        // An array on the way costs a level too: a struct in an array field of the root is encoded
        // at depth 2.
        if (!value->pObj || depth >= kMaxDepth) return nullptr;
        return EncodeObjectAt(value->pObj, depth + 1);
    default:
        return nullptr;  // JSON null
    }
}

json_object* EncodeObjectAt(QXObjectBase* object, int depth)
{
    json_object* json = json_object_new_object();
    for (QXObjectBase* o = object; o; o = o->m_prototype) {
        if (!o->m_pVars) continue;
        for (auto& element : *o->m_pVars) {
            RValue* cell = element.v;
            if (!cell || cell->Kind() == VALUE_UNSET || IsMethod(cell) || element.k == kStaticSlotIndex) continue;
            const char* name = Code_Variable_Find_Name(-1, element.k);
            // The output itself records which names a nearer object has supplied; a name whose
            // value is null counts as present.
            if (!name || json_object_object_get_ex(json, name, nullptr)) continue;
            RValue read;
            SetUnsetValue(&read);
            GET_RValue(&read, cell, o, ARRAY_INDEX_NO_INDEX, false, false);
            json_object_object_add(json, name, EncodeValue(&read, depth));
            // json-c copied any text, so the value read can go.
            RELEASE_RValue(&read);
        }
    }
    return json;
}

} // namespace

json_object* EncodeObject(QXObjectBase* object) { return EncodeObjectAt(object, 0); }
