// Script values as JSON trees (json-c) and back. json-c parses and prints the
// text; this module decides how values map onto JSON: the special strings
// for NaN, infinities, wide 64-bit integers, pointers and references, and
// how ds_maps and ds_lists nest through the marks on their entries.
//
// Every tree handed out belongs to the caller (json_object_put); a null
// json_object pointer stands for JSON null. Everything here runs on the
// main thread.
#pragma once

#include <cstdint>

struct json_object;
struct RValue;
class QXObjectBase;
class CDS_Map;
class CDS_List;

// The conversion state of the running call: the replacer of json_stringify
// and the reviver of json_parse (null when none), whether json_parse keeps
// the special strings as strings, and the description of the last failed
// parse. The script functions save and restore them around each call.
extern RValue* g_JsonReplacer;
extern RValue* g_JsonReviver;
extern bool g_JsonKeepStrings;
extern const char* g_JsonLastError;

// Nesting beyond this many containers is written as null: deeper trees could
// not be printed, released or read back without running out of stack.
constexpr int kJsonMaxEncodeDepth = 1000;

// One value; key (null for the top value: the empty text) is what the
// replacer is given.
json_object* EncodeValue(const char* key, RValue* value);
// A struct's variables and then those of its prototypes, each name once
// (the nearest wins); unset values, methods and the statics marker are
// left out, accessors are read through their getter.
json_object* EncodeObject(QXObjectBase* object);
// A ds_map's entries in its iteration order.
json_object* EncodeDSMap(CDS_Map* map);

// Decodes a json-c value into out (overwritten, not released first), running
// the reviver under key (null: the empty text) when one is set.
void json_parse_ext(RValue* out, const char* key, json_object* json);
// A scalar JSON value (null, boolean, number, string) into out; false,
// out undefined, for objects and arrays. Integers below 2^31 in magnitude
// are numbers, larger ones int64s; unless keepStrings the special strings
// become NaN, infinities, int64s and references.
bool JsonDecodeScalar(RValue* out, json_object* json, bool boolsAsNumbers, bool keepStrings);
// Parses text into out (undefined first). False, with g_JsonLastError set,
// when the text is not JSON (or, under strict handling, has more after it).
bool JsonParse(RValue* out, const char* text);

// The ds_map form: nested objects become marked ds_maps, arrays marked
// ds_lists, booleans the numbers 1 and 0; the special strings always apply.
// A new ds_map holding the members of a JSON object; gives its index.
int32_t json_parse(json_object* json);
void json_parse_to_map(json_object* json, CDS_Map* map);
// The elements of the array json (or of its member key, when key is given).
void json_parse_array_to_list(json_object* json, const char* key, CDS_List* list);

// Replaces *text (a MemoryManager text, freed first when not null) with the
// map's JSON text; a missing map changes nothing.
void DSMapToJSON(int32_t index, char** text);
// With index < 0 a new map from a JSON object's text (its index); else the
// members are added to that map and -1 comes back. -1, nothing changed, when
// the text is not a JSON object.
int32_t JSONToDSMap(const char* text, int32_t index);

// The "@ref type(...)" text of a reference value into buffer; gives buffer.
const char* EncodeHandleJSON(int64_t payload, char* buffer, int size);
// Decodes an "@ref " text into a reference value (undefined when the type
// is not known or not nameable).
void DecodeHandleJSON(RValue* out, const char* text);

// Whether a typed reference names something that exists, for the
// reference texts: the script library provides it at start-up; without it
// every reference is taken to exist. Asset names and indices come from the
// asset tables (core/AssetKinds.h).
using JsonHandleValidator = bool (*)(uint32_t type, int32_t index);
void Json_SetHandleValidator(JsonHandleValidator validate);
