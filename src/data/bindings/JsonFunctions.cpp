// json_encode, json_decode, json_stringify and json_parse: script values and
// ds_maps to JSON text and back.
#include <json-c/json.h>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "data/Json.h"
#include "data/bindings/JsonFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Sets a piece of the conversion state for one call and puts the caller's
// back however the call ends (a replacer that calls json_stringify sees its
// own).
template <typename T>
class Scoped {
public:
    // m_saved takes the old value before the body overwrites the slot. value is a copy, so the
    // slot's own content may be passed in, as F_JsonStringify does.
    Scoped(T& slot, T value) : m_slot(slot), m_saved(slot) { slot = value; }
    ~Scoped() { m_slot = m_saved; }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    T& m_slot;
    T m_saved;
};

// Holds one reference to a json-c tree and gives it back when the scope ends, on early returns
// too. A null tree is fine, because json_object_put ignores it.
struct TreeOwner {
    json_object* json;
    ~TreeOwner() { json_object_put(json); }
};

int PrintFlags(int argc, RValue* args)
{
    return argc >= 2 && QXGetBool(args, 1) ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN;
}

void SetMapRef(RValue& result, int32_t index) { SetRef(&result, REF_DS_MAP, index); }

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A plain index or a reference's index: no reference type is refused.
    const int32_t index = QXGetInt32(args, 0);
    const int flags = PrintFlags(argc, args);
    // Set ahead of the lookup, so an index that names no map answers an empty string.
    QXCreateString(&result, "");
    DS_AutoMutex lock;
    auto* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    if (!map) return;
    TreeOwner tree{EncodeDSMap(map)};
    // The printed text belongs to the tree, so it is handed over while tree still holds it.
    QXCreateString(&result, json_object_to_json_string_ext(tree.json, flags));
}

// json_parse is given an object in both branches, because a map needs keys. Text such as {"a":1}
// is used as it is; [1,2] becomes {"default":[1,2]}, hello becomes {"default":"hello"}, and a
// number argument 5 becomes {"default":5.0}. The answer is a map reference, with index -1 when the
// wrapping object could not be filled.
void F_JsonDecode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    json_object* wrapped = nullptr;
    const RValue& arg = args[0];
    if (arg.Kind() == VALUE_STRING && arg.pRefString && arg.pRefString->m_thing) {
        const char* text = arg.pRefString->m_thing;
        json_object* json = json_tokener_parse(text);
        if (json && json_object_is_type(json, json_type_object)) {
            TreeOwner tree{json};
            SetMapRef(result, json_parse(json));
            return;
        }
        // Any other value, or text that is no JSON, is the map's "default".
        wrapped = json_object_new_object();
        // json-c answers null for the text "null" as well as for broken text, so both are kept as
        // plain strings here. Once the add succeeds wrapped owns the value, and releasing wrapped
        // frees both.
        if (json_object_object_add(wrapped, "default", json ? json : json_object_new_string(text)) != 0) {
            json_object_put(wrapped);
            // A failed add does not take json over, so it needs its own release.
            if (json) json_object_put(json);
            SetMapRef(result, -1);
            return;
        }
    } else {
        // Read first: a value that is no number raises before any tree exists.
        const double number = QXGetReal(args, 0);
        wrapped = json_object_new_object();
        if (json_object_object_add(wrapped, "default", json_object_new_double(number)) != 0) {
            json_object_put(wrapped);
            SetMapRef(result, -1);
            return;
        }
    }
    TreeOwner tree{wrapped};
    SetMapRef(result, json_parse(wrapped));
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("json_stringify expects a parameter");
        return;
    }
    const int flags = PrintFlags(argc, args);
    // Without a third argument the slot is set to what it already holds, so a call made from
    // inside a replacer goes on with the outer one. json_parse differs: without a reviver it sets
    // null for its own duration.
    Scoped<RValue*> replacer(g_JsonReplacer, argc >= 3 ? &args[2] : g_JsonReplacer);
    TreeOwner tree{EncodeValue(nullptr, &args[0])};
    // A null tree is how json-c represents JSON null, so it is printed as that word.
    QXCreateString(&result, tree.json ? json_object_to_json_string_ext(tree.json, flags) : "null");
}

void F_JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        QXError("json_parse : expects a string argument");
        return;
    }
    // An undefined second argument counts as no reviver, which lets a caller skip it and still
    // pass the third.
    RValue* reviver = argc >= 2 && args[1].Kind() != VALUE_UNDEFINED ? &args[1] : nullptr;
    const bool keep = argc >= 3 && QXGetBool(args, 2);
    Scoped<RValue*> reviverHold(g_JsonReviver, reviver);
    Scoped<bool> keepHold(g_JsonKeepStrings, keep);
    const char* text = args[0].pRefString && args[0].pRefString->m_thing ? args[0].pRefString->m_thing : "";
    // The value is built in a local, so a failed parse leaves result as it came.
    RValue parsed;
    SetUndefined(&parsed);
    if (!JsonParse(&parsed, text)) {
        QXError("JSON parse error : %s", g_JsonLastError);
        return;
    }
    RELEASE_RValue(&result);
    result = parsed;
}

} // namespace

// The handlers sit in the unnamed namespace, so this registration is the one way to reach them
// from outside.
void AddJsonFunctions()
{
    Function_Add("json_encode", F_JsonEncode, -1, true);
    Function_Add("json_decode", F_JsonDecode, 1, true);
    Function_Add("json_stringify", F_JsonStringify, -1, true);
    Function_Add("json_parse", F_JsonParse, 1, true);
}
