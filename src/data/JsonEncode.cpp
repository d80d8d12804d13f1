// Script values to JSON trees. Containers on the path being written are in
// the shared visited set, so a container met again inside itself is null.
#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "data/DsList.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "data/Json.h"
#include "data/JsonValueHold.h"
#include "vm/Calls.h"
#include "vm/StringResult.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

RValue* g_JsonReplacer = nullptr;

namespace {

constexpr int kStaticSlotIndex = 99999;

// Containers currently open on the path being written (main thread only).
int s_depth = 0;

struct DepthHold {
    DepthHold() { ++s_depth; }
    ~DepthHold() { --s_depth; }
    DepthHold(const DepthHold&) = delete;
    DepthHold& operator=(const DepthHold&) = delete;
};

// In the visited set for its lifetime, so a replacer that throws leaves the
// set as it found it.
class VisitedHold {
public:
    explicit VisitedHold(void* container) : m_container(container) { STRING_AddVisited(container); }
    ~VisitedHold() { STRING_RemoveVisited(m_container); }
    VisitedHold(const VisitedHold&) = delete;
    VisitedHold& operator=(const VisitedHold&) = delete;

private:
    void* m_container;
};

// A tree under construction, released if a replacer throws.
struct TreeDeleter {
    void operator()(json_object* json) const { json_object_put(json); }
};
using Tree = std::unique_ptr<json_object, TreeDeleter>;

bool TooDeep() { return s_depth >= kJsonMaxEncodeDepth; }

bool IsMethod(const RValue* value)
{
    return value->Kind() == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

// The index a marked entry holds: a reference's low word or the number.
int32_t MarkedIndex(const RValue* value)
{
    RValue plain = *value;
    plain.kind &= ~DS_MARKS;
    if (plain.Kind() == VALUE_REF) return static_cast<int32_t>(plain.v64);
    if (plain.Kind() == VALUE_REAL) {
        if (!(plain.val >= -2147483648.0 && plain.val < 2147483648.0)) return -1;
        return static_cast<int32_t>(plain.val);
    }
    return INT32_RValue(&plain);
}

json_object* EncodeMarkedMap(const RValue* value)
{
    auto* map = DsAt<CDS_Map>(DS_CLASS_MAP, MarkedIndex(value));
    if (!map || STRING_HasBeenVisited(map) || TooDeep()) return nullptr;
    VisitedHold visited(map);
    DepthHold depth;
    return EncodeDSMap(map);
}

json_object* EncodeMarkedList(const RValue* value)
{
    auto* list = DsAt<CDS_List>(DS_CLASS_LIST, MarkedIndex(value));
    if (!list || STRING_HasBeenVisited(list) || TooDeep()) return nullptr;
    VisitedHold visited(list);
    DepthHold depth;
    Tree array(json_object_new_array());
    char key[16];
    // The count is read again each time: a replacer may change the list.
    for (int32_t i = 0; i < list->Size(); ++i) {
        JsonValueHold element;
        ASSIGN_RValue(&element.v, list->GetValue(i));
        std::snprintf(key, sizeof key, "%d", i);
        json_object_array_add(array.get(), EncodeValue(key, &element.v));
    }
    return array.release();
}

json_object* EncodeArray(RValue* value)
{
    RefDynamicArrayOfRValue* record = value->pRefArray;
    if (!record || STRING_HasBeenVisited(record) || TooDeep()) return nullptr;
    VisitedHold visited(record);
    DepthHold depth;
    Tree array(json_object_new_array());
    char key[16];
    for (int32_t i = 0; i < Array_GetLength(record); ++i) {
        JsonValueHold element;
        ASSIGN_RValue(&element.v, Array_GetEntry(record, i));
        std::snprintf(key, sizeof key, "%d", i);
        json_object_array_add(array.get(), EncodeValue(key, &element.v));
    }
    return array.release();
}

json_object* EncodeStruct(QXObjectBase* object)
{
    if (!object || STRING_HasBeenVisited(object) || TooDeep()) return nullptr;
    VisitedHold visited(object);
    DepthHold depth;
    return EncodeObject(object);
}

json_object* EncodeInt64(int64_t v)
{
    if (v >= -2147483647 && v <= 2147483646) return json_object_new_int64(v);
    const double d = static_cast<double>(v);
    // 2^63 itself converts back out of range: only doubles below it are exact.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v)
        return json_object_new_double(d);
    char text[40];
    std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", static_cast<uint64_t>(v));
    return json_object_new_string(text);
}

json_object* EncodeNumber(double d)
{
    if (std::isnan(d)) return json_object_new_string("@@nan$$");
    if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    return json_object_new_double(d);
}

// Steps after the replacer: the marks first, then the kind.
json_object* EncodeReplaced(RValue* value)
{
    DS_AutoMutex lock;
    if (value->kind & DS_MARK_MAP) return EncodeMarkedMap(value);
    if (value->kind & DS_MARK_LIST) return EncodeMarkedList(value);
    switch (value->kind) {
    case VALUE_REAL:
        return EncodeNumber(value->val);
    case VALUE_STRING:
        return json_object_new_string(value->pRefString && value->pRefString->m_thing ? value->pRefString->m_thing : "");
    case VALUE_ARRAY:
        return EncodeArray(value);
    case VALUE_PTR: {
        if (!value->ptr) return nullptr;
        char text[24];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        return json_object_new_string(text);
    }
    case VALUE_OBJECT:
        return EncodeStruct(value->pObj);
    case VALUE_INT32:
        return json_object_new_int(value->v32);
    case VALUE_INT64:
        return EncodeInt64(value->v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val != 0.0);
    case VALUE_REF: {
        char text[320];
        return json_object_new_string(EncodeHandleJSON(value->v64, text, sizeof text));
    }
    default:  // undefined, null, vectors, accessors, iterators
        return nullptr;
    }
}

} // namespace

void JsonCallback(RValue* callback, const char* key, const RValue* value, RValue* result)
{
    JsonValueHold args[2];
    QXCreateString(&args[0].v, key ? key : "");
    ASSIGN_RValue(&args[1].v, value);
    RValue* argv[2] = {&args[0].v, &args[1].v};
    QXQBL_CallMethod(pGlobal, pGlobal, result, 2, callback, argv);
}

json_object* EncodeValue(const char* key, RValue* value)
{
    if (g_JsonReplacer && RValue_IsCallable(g_JsonReplacer)) {
        JsonValueHold replaced;
        JsonCallback(g_JsonReplacer, key, value, &replaced.v);
        return EncodeReplaced(&replaced.v);
    }
    return EncodeReplaced(value);
}

json_object* EncodeObject(QXObjectBase* object)
{
    Tree json(json_object_new_object());
    for (QXObjectBase* o = object; o; o = o->m_prototype) {
        if (!o->m_pVars) continue;
        // Names and cells first: a getter or replacer may change the map.
        std::vector<int> slots;
        for (auto& element : *o->m_pVars) slots.push_back(element.k);
        for (int slot : slots) {
            RValue* cell = o->InternalReadQXVar(slot);
            if (!cell || cell->Kind() == VALUE_UNSET || IsMethod(cell) || slot == kStaticSlotIndex) continue;
            const char* name = Code_Variable_Find_Name(-1, slot);
            if (!name || json_object_object_get_ex(json.get(), name, nullptr)) continue;
            JsonValueHold read;
            SetUnsetValue(&read.v);
            // An accessor a prototype holds reads the object encoded, not
            // the prototype.
            GET_RValue(&read.v, cell, object, ARRAY_INDEX_NO_INDEX, false, false);
            json_object_object_add(json.get(), name, EncodeValue(name, &read.v));
        }
    }
    return json.release();
}

json_object* EncodeDSMap(CDS_Map* map)
{
    DS_AutoMutex lock;
    // Copies of the entries first: a replacer may change the map.
    std::vector<std::pair<std::string, RValue>> entries;
    map->ForEach([&](RValue* entry) {
        const RValue* key = &entry[0];
        std::string text;
        if (key->Kind() == VALUE_STRING && key->pRefString && key->pRefString->m_thing)
            text = key->pRefString->m_thing;
        else
            text = STRING_RValueText(key);
        RValue copy;
        SetUndefined(&copy);
        ASSIGN_RValue(&copy, &entry[1]);
        copy.kind = entry[1].kind;  // the marks travel with the value
        entries.emplace_back(std::move(text), copy);
    });
    struct Release {
        std::vector<std::pair<std::string, RValue>>& entries;
        ~Release()
        {
            for (auto& e : entries) RELEASE_RValue(&e.second);
        }
    } release{entries};
    Tree json(json_object_new_object());
    for (auto& [key, value] : entries) json_object_object_add(json.get(), key.c_str(), EncodeValue(key.c_str(), &value));
    return json.release();
}
