/*
 * Converts a ds_map to JSON text and builds one from such text, with a json-c tree in between.
 * Writing recurses from MapToJson through ValueToJson into nested containers, which the mark bits
 * on a value's kind tell apart from plain numbers. Reading mirrors this: NewMap and NewList create
 * a container and fill it through FromJson, which calls them again for nested items and sets the
 * marks. Both entry points hold DS_AutoMutex while they work on containers.
 */
#include "data/DsMapJson.h"

#include <json-c/json.h>

#include <cmath>

#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "data/DsList.h"
#include "data/DsMap.h"
#include "data/DsTable.h"

namespace {

// Containers nested deeper than this (or inside themselves) are written as null.
constexpr int kMaxDepth = 64;

// The index sits in a different field depending on the kind. The default case keeps the low 32
// bits of v64, so 0x500000003 gives 3.
int32_t StoredIndex(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return int32_t(v->val);
    case VALUE_INT32:
        return v->v32;
    default:
        return int32_t(v->v64);
    }
}

json_object* MapToJson(CDS_Map* map, int depth);
json_object* ListToJson(CDS_List* list, int depth);

json_object* ValueToJson(const RValue* v, int depth)
{
    // The marks are tested before the kind, because a marked value otherwise looks like a plain
    // number and its index would be written as data. An index that no longer resolves to a map
    // becomes null.
    if (v->kind & DS_MARK_MAP) {
        CDS_Map* nested = depth < kMaxDepth ? DsAt<CDS_Map>(DS_CLASS_MAP, StoredIndex(v)) : nullptr;
        return nested ? MapToJson(nested, depth + 1) : nullptr;
    }
    if (v->kind & DS_MARK_LIST) {
        CDS_List* nested = depth < kMaxDepth ? DsAt<CDS_List>(DS_CLASS_LIST, StoredIndex(v)) : nullptr;
        return nested ? ListToJson(nested, depth + 1) : nullptr;
    }
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Whole numbers below 9.0e15 in size, which a double holds exactly, go out as integers:
        // 3.0 becomes 3, while 2.5 stays a double.
        if (std::isfinite(v->val) && v->val == std::trunc(v->val) && std::fabs(v->val) < 9.0e15)
            return json_object_new_int64(int64_t(v->val));
        return json_object_new_double(v->val);
    case VALUE_INT32:
        return json_object_new_int64(v->v32);
    case VALUE_INT64:
        return json_object_new_int64(v->v64);
    case VALUE_STRING:
        return json_object_new_string(v->pRefString && v->pRefString->m_thing ? v->pRefString->m_thing : "");
    default:
        return nullptr;
    }
}

json_object* MapToJson(CDS_Map* map, int depth)
{
    json_object* json = json_object_new_object();
    map->ForEach([&](RValue* entry) {
        const std::string key = STRING_RValueText(&entry[0]);
        // The add takes over the value's reference, so releasing the root later frees the whole
        // tree.
        json_object_object_add(json, key.c_str(), ValueToJson(&entry[1], depth));
    });
    return json;
}

json_object* ListToJson(CDS_List* list, int depth)
{
    json_object* json = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(json, ValueToJson(list->GetValue(i), depth));
    return json;
}

int32_t NewMap(json_object* object);

int32_t NewList(json_object* array);

// The value of a JSON item; nested containers come back marked.
RValue FromJson(json_object* item)
{
    RValue v;
    SetUndefined(&v);
    switch (json_object_get_type(item)) {
    case json_type_boolean:
        SetReal(&v, json_object_get_boolean(item) ? 1 : 0);
        break;
    case json_type_int:
    case json_type_double:
        SetReal(&v, json_object_get_double(item));
        break;
    case json_type_string:
        v.pRefString = RefString_Create(json_object_get_string(item));
        v.flags = 0;
        v.kind = VALUE_STRING;
        break;
    case json_type_object:
        SetReal(&v, NewMap(item));
        // SetReal writes the kind, so the mark has to be added after it.
        v.kind |= DS_MARK_MAP;
        break;
    case json_type_array:
        SetReal(&v, NewList(item));
        v.kind |= DS_MARK_LIST;
        break;
    default:
        break;
    }
    return v;
}

int32_t NewMap(json_object* object)
{
    const int32_t index = FindFreeDsMapIndex();
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    json_object_object_foreach(object, name, item) {
        RValue key;
        key.pRefString = RefString_Create(name);
        key.flags = 0;
        key.kind = VALUE_STRING;
        RValue value = FromJson(item);
        map->Add(&key, &value);
        // These drop the local references; the map must hold its own by now.
        RELEASE_RValue(&value);
        RELEASE_RValue(&key);
    }
    return index;
}

int32_t NewList(json_object* array)
{
    auto* list = new CDS_List();
    const int32_t index = DsTableOf(DS_CLASS_LIST).Allocate(list);
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        RValue value = FromJson(json_object_array_get_idx(array, i));
        list->Add(&value);
        RELEASE_RValue(&value);
    }
    return index;
}

} // namespace

std::string DsMapJsonText(int32_t mapIndex)
{
    DS_AutoMutex lock;
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, mapIndex);
    if (!map) return {};
    json_object* json = MapToJson(map, 0);
    // The returned text belongs to the json object, so it is copied before the put frees it.
    std::string text = json_object_to_json_string(json);
    json_object_put(json);
    return text;
}

int32_t DsMapFromJsonText(const char* text)
{
    json_object* json = text ? json_tokener_parse(text) : nullptr;
    // Valid JSON of another type, such as [1,2], is refused as well. json_object_put accepts the
    // null that a failed parse leaves.
    if (!json || !json_object_is_type(json, json_type_object)) {
        json_object_put(json);
        return -1;
    }
    DS_AutoMutex lock;
    const int32_t index = NewMap(json);
    json_object_put(json);
    return index;
}
