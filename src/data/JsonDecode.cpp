// JSON trees to script values: objects become plain structs, arrays arrays,
// the special strings their values; the reviver sees each value after its
// children.
#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/Array.h"
#include "core/GameOptions.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "data/Json.h"
#include "data/JsonValueHold.h"
#include "vm/Calls.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

RValue* g_JsonReviver = nullptr;
bool g_JsonKeepStrings = false;
const char* g_JsonLastError = "";

namespace {

constexpr int kVariableAttributes = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE;

// Without a callable reviver the value stays as decoded. Otherwise it is moved aside first, so
// that the callback gets its input and its result slot as two separate values.
void Revive(RValue* value, const char* key)
{
    if (!g_JsonReviver || !RValue_IsCallable(g_JsonReviver)) return;
    JsonValueHold decoded;
    decoded.v = *value;
    SetUndefined(value);
    JsonCallback(g_JsonReviver, key, &decoded.v, value);
}

// The struct stays in a holder while its members decode, because each may run the reviver; out
// receives it only when it is complete.
void DecodeObject(RValue* out, json_object* json)
{
    JsonValueHold object;
    QXObjectBase* target = JS_NewPlainStruct(&object.v);
    json_object_object_foreach(json, name, member)
    {
        JsonValueHold child;
        // Goes back through the full decoder, so a member is already revived under its own name
        // when the struct takes it.
        json_parse_ext(&child.v, name, member);
        target->Add(name, child.v, kVariableAttributes);
    }
    object.MoveTo(out);
}

void DecodeArray(RValue* out, json_object* json)
{
    JsonValueHold array;
    array.v.pRefArray = ARRAY_RefAlloc();
    array.v.flags = 0;
    array.v.kind = VALUE_ARRAY;
    const auto count = static_cast<int32_t>(json_object_array_length(json));
    // Room for the ten digits of the largest index and the terminating zero.
    char key[16];
    // Runs from the last element down, so the first store already reaches the highest index. The
    // reviver therefore sees the keys of a two-element array as "1", then "0".
    for (int32_t i = count - 1; i >= 0; --i) {
        JsonValueHold element;
        std::snprintf(key, sizeof key, "%d", i);
        json_parse_ext(&element.v, key, json_object_array_get_idx(json, size_t(i)));
        SET_RValue_Array(&array.v, &element.v, nullptr, i);
    }
    array.MoveTo(out);
}

} // namespace

namespace {

// A text that matches no special form completely falls through to the end and becomes an ordinary
// string.
void DecodeString(RValue* out, const char* text, bool keepStrings)
{
    if (!keepStrings && text[0] == '@') {
        if (std::strncmp(text, "@ref ", 5) == 0) {
            // No fallback to a string here: whatever the reference decoder leaves in out is the
            // result.
            DecodeHandleJSON(out, text);
            return;
        }
        if (std::strncmp(text, "@i64@", 5) == 0) {
            const size_t length = std::strlen(text);
            uint64_t bits = 0;
            // 11 is the two 5-character marks and at least one digit, which also keeps the suffix
            // compare inside the text. The scan stops at the "$": "@i64@100000000$i64$" gives
            // 4294967296.
            if (length >= 11 && std::strcmp(text + length - 5, "$i64$") == 0 &&
                std::sscanf(text, "@i64@%" SCNx64, &bits) == 1) {
                // The digits are read unsigned, so sixteen f digits become -1.
                SetInt64(out, static_cast<int64_t>(bits));
                return;
            }
        } else if (std::strcmp(text, "@@nan$$") == 0) {
            SetReal(out, std::numeric_limits<double>::quiet_NaN());
            return;
        } else if (std::strcmp(text, "@@infinity$$") == 0) {
            SetReal(out, std::numeric_limits<double>::infinity());
            return;
        } else if (std::strcmp(text, "@@-infinity$$") == 0) {
            SetReal(out, -std::numeric_limits<double>::infinity());
            return;
        }
    }
    QXCreateString(out, text);
}

} // namespace

bool JsonDecodeScalar(RValue* out, json_object* json, bool boolsAsNumbers, bool keepStrings)
{
    SetUndefined(out);
    switch (json ? json_object_get_type(json) : json_type_null) {
    case json_type_null:
        return true;
    case json_type_boolean:
        if (boolsAsNumbers)
            SetReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
        else
            SetBool(out, json_object_get_boolean(json) != 0);
        return true;
    case json_type_double:
        SetReal(out, json_object_get_double(json));
        return true;
    case json_type_int: {
        const int64_t v = json_object_get_int64(json);
        // Both bounds are exclusive: 2147483647 becomes a real, while 2147483648 and -2147483648
        // become int64s.
        if (v > -2147483648LL && v < 2147483648LL)
            SetReal(out, double(v));
        else
            SetInt64(out, v);
        return true;
    }
    case json_type_string:
        DecodeString(out, json_object_get_string(json), keepStrings);
        return true;
    default:
        return false;
    }
}

// DecodeObject and DecodeArray recurse through here. Whatever the scalar decoder refuses is a
// container, so a value that is not an object must be an array.
void json_parse_ext(RValue* out, const char* key, json_object* json)
{
    if (!JsonDecodeScalar(out, json, false, g_JsonKeepStrings)) {
        if (json_object_is_type(json, json_type_object))
            DecodeObject(out, json);
        else
            DecodeArray(out, json);
    }
    Revive(out, key);
}

bool JsonParse(RValue* out, const char* text)
{
    SetUndefined(out);
    // A null text counts as success and leaves out undefined.
    if (!text) return true;
    json_tokener* tokener = json_tokener_new();
    // Frees the tokener on every way out, including the early returns below.
    struct Free {
        json_tokener* tokener;
        ~Free() { json_tokener_free(tokener); }
    } free{tokener};
    json_object* json = json_tokener_parse_ex(tokener, text, -1);
    if (json) {
        struct Put {
            json_object* json;
            ~Put() { json_object_put(json); }
        } put{json};
        // json-c reports an end one past the text when the text ends inside
        // a comment (it counts the terminating zero).
        const char* rest = text + std::min(json_tokener_get_parse_end(tokener), std::strlen(text));
        while (*rest && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
        // Only strict handling refuses a rest such as the x in "[1] x"; trailing whitespace has
        // already been passed and is fine in both modes.
        if (g_strictJsonHandling && *rest) {
            g_JsonLastError = "extra characters at the end of JSON";
            return false;
        }
        json_parse_ext(out, "", json);
        return true;
    }
    // A null tree means either the JSON text null or a failure, and only the tokener's state tells
    // them apart. Text that ends too early is not a success either, so it is refused.
    const json_tokener_error error = json_tokener_get_error(tokener);
    if (error != json_tokener_success) {
        // The description is json-c's own constant text, so it outlives the tokener.
        g_JsonLastError = json_tokener_error_desc(error);
        return false;
    }
    return true;
}
