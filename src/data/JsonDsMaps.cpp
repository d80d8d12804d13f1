// JSON and ds_maps: a JSON object becomes a ds_map whose nested objects and
// arrays are ds_maps and ds_lists it owns (marked entries), and a ds_map
// becomes JSON text.
#include <json-c/json.h>

#include <cstring>

#include "core/RValue.h"
#include "data/DsList.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "data/Json.h"
#include "data/JsonValueHold.h"
#include "vm/StringResult.h"

namespace {

void SetMarked(RValue* out, int32_t index, uint32_t mark)
{
    SetReal(out, double(index));
    // The mark is added after SetReal, which sets the kind and would wipe it out.
    out->kind |= mark;
}

int32_t NewList(json_object* json)
{
    const int32_t index = FindFreeDsListIndex();
    auto* list = new CDS_List();
    // The list enters the table before it is filled: nested arrays look for free indices during
    // the fill and must not be given this one.
    DsTableOf(DS_CLASS_LIST).Put(index, list);
    json_parse_array_to_list(json, nullptr, list);
    return index;
}

// The entry value of one member or element.
void EntryValue(json_object* json, RValue* out)
{
    switch (json ? json_object_get_type(json) : json_type_null) {
    case json_type_object:
        SetMarked(out, json_parse(json), DS_MARK_MAP);
        break;
    case json_type_array:
        SetMarked(out, NewList(json), DS_MARK_LIST);
        break;
    default:
        // Booleans are the numbers 1 and 0 here, and the special strings
        // always apply.
        JsonDecodeScalar(out, json, true, false);
        break;
    }
}

} // namespace

int32_t json_parse(json_object* json)
{
    // Held from the search for an index until the map is filled. Nested calls take the lock again
    // on the same thread, so it has to be re-entrant.
    DS_AutoMutex lock;
    const int32_t index = FindFreeDsMapIndex();
    // Unlike NewList, this puts nothing into the table: the index found must already hold a map,
    // as the result is used without a null check.
    json_parse_to_map(json, DsAt<CDS_Map>(DS_CLASS_MAP, index));
    return index;
}

// Needs a JSON object and a map that exists; neither is checked here, so callers test first.
void json_parse_to_map(json_object* json, CDS_Map* map)
{
    DS_AutoMutex lock;
    json_object_object_foreach(json, name, member)
    {
        JsonValueHold key;
        QXCreateString(&key.v, name);
        JsonValueHold value;
        EntryValue(member, &value.v);
        map->Add(&key.v, &value.v);
    }
}

void json_parse_array_to_list(json_object* json, const char* key, CDS_List* list)
{
    DS_AutoMutex lock;
    json_object* array = json;
    // A missing member, or one that is not an array, leaves the list as it was.
    if (key && !json_object_object_get_ex(json, key, &array)) return;
    if (!json_object_is_type(array, json_type_array)) return;
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        JsonValueHold value;
        EntryValue(json_object_array_get_idx(array, i), &value.v);
        list->Add(&value.v);
    }
}

void DSMapToJSON(int32_t index, char** text)
{
    DS_AutoMutex lock;
    auto* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    if (!map) return;
    json_object* json = EncodeDSMap(map);
    if (*text) QXStrFree(*text);
    *text = QXStrDup(json_object_to_json_string(json));
    // The printed text belongs to the tree, so the tree may go only after the copy is made.
    json_object_put(json);
}

int32_t JSONToDSMap(const char* text, int32_t index)
{
    json_object* json = json_tokener_parse(text);
    // The JSON text null also gives a null tree and ends here like a parse failure.
    if (!json) return -1;
    struct Put {
        json_object* json;
        ~Put() { json_object_put(json); }
    } put{json};
    if (!json_object_is_type(json, json_type_object)) return -1;
    DS_AutoMutex lock;
    if (index < 0) return json_parse(json);
    // Success also gives -1 here, so a caller naming a map cannot tell from the result whether
    // members were added.
    if (auto* map = DsAt<CDS_Map>(DS_CLASS_MAP, index)) json_parse_to_map(json, map);
    return -1;
}
