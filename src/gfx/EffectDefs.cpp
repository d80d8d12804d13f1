/*
 * Keeps a table of effect definitions by name, filled from a chunk of JSON texts or on demand.
 * EffectDefs_Load checks the offsets and has SetupFromJson parse each text into a new EffectInfo.
 * GetEffectInfo looks in the table first, then tries the text of a global variable, then builds a
 * default from the name, and stores what it made. The table owns the definitions, so a pointer
 * handed out lasts until a load replaces that name or the table is cleared.
 */
#include "gfx/EffectDefs.h"

#include <json-c/json.h>

#include <cstring>
#include <map>
#include <memory>

#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"
#include "core/WadView.h"

namespace {

// The transparent comparator lets FindEffectInfo search with a string_view, without building a
// std::string.
std::map<std::string, std::unique_ptr<EffectInfo>, std::less<>> g_definitions;

// The returned text belongs to the JSON object and dies with it, so callers copy what they keep. A
// missing key and a value of another type both give null.
const char* Text(json_object* object, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(object, key, &v) && json_object_is_type(v, json_type_string) ? json_object_get_string(v)
                                                                                                   : nullptr;
}

json_object* Member(json_object* object, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(object, key, &v) ? v : nullptr;
}

// The match is exact and case-sensitive; a missing or unknown type gives 0, and the parameter is
// still kept.
int32_t ValueType(const char* type)
{
    if (!type) return 0;
    if (std::strcmp(type, "float") == 0) return kEffectFloat;
    if (std::strcmp(type, "int") == 0) return kEffectInt;
    if (std::strcmp(type, "bool") == 0) return kEffectBool;
    if (std::strcmp(type, "sampler") == 0) return kEffectSampler;
    return 0;
}

// Numbers may be written as strings: "0.5" gives 0.5, and a string that does not start with a
// number gives 0.
double Number(json_object* v)
{
    if (json_object_is_type(v, json_type_string)) return std::atof(json_object_get_string(v));
    return json_object_get_double(v);
}

// Needs type, elements and arraySize to be set already, since they decide which vector is filled
// and how long it is. An array under "defaults" is preferred, then an array under "default", then
// a single value.
void ReadDefaults(EffectParameterInfo& p, json_object* object)
{
    json_object* list = Member(object, "defaults");
    if (!list || !json_object_is_type(list, json_type_array)) {
        json_object* single = Member(object, "default");
        list = single && json_object_is_type(single, json_type_array) ? single : nullptr;
    }
    const int32_t total = p.Total();
    if (list) {
        p.hasDefaults = true;
        const size_t n = json_object_array_length(list);
        if (p.type == kEffectSampler) {
            p.samplerDefaults.assign(size_t(total > 0 ? total : 0), std::string());
            for (size_t i = 0; i < n && i < p.samplerDefaults.size(); ++i) {
                const char* s = json_object_get_string(json_object_array_get_idx(list, i));
                p.samplerDefaults[i] = s ? s : "";
            }
        } else {
            // The vector has the full length whatever the list holds: for 4 elements the list [1,
            // 0.5] gives 1, 0.5, 0, 0, and surplus entries are ignored.
            p.defaults.assign(size_t(total > 0 ? total : 0), 0.0);
            for (size_t i = 0; i < n && i < p.defaults.size(); ++i)
                p.defaults[i] = Number(json_object_array_get_idx(list, i));
        }
        return;
    }
    // A single value is not spread over several: with 3 elements and "default": 1, hasDefaults
    // stays false. An explicit array size of 1 also rules it out.
    if (p.elements != 1 || p.arraySize != 0) return;
    json_object* single = Member(object, "default");
    if (!single) single = Member(object, "defaults");
    if (!single) return;
    p.hasDefaults = true;
    if (p.type == kEffectSampler) {
        const char* s = json_object_get_string(single);
        p.samplerDefaults = {s ? s : ""};
    } else {
        p.defaults = {Number(single)};
    }
}

void ReadOptions(EffectParameterInfo& p, const char* options)
{
    if (!options || p.type != kEffectSampler) return;
    std::string rest = options;
    size_t at = 0;
    // For "repeat|filter" the first bar is at 6, so the second word starts at 7 and runs to the
    // end. Words must match whole, so a space beside the bar makes them unknown, and unknown words
    // are ignored.
    while (at <= rest.size()) {
        const size_t bar = rest.find('|', at);
        const std::string word = rest.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (word == "repeat") p.repeat = true;
        if (word == "filter") p.filter = true;
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
}

} // namespace

// Meant for a fresh EffectInfo, because parameters are appended to params and a type that is not
// recognised leaves the old one in place.
bool EffectInfo::SetupFromJson(const char* text)
{
    json_object* root = json_tokener_parse(text);
    if (!root) return false;
    if (!json_object_is_type(root, json_type_object)) {
        json_object_put(root);
        return true;
    }
    const char* n = Text(root, "name");
    const char* d = Text(root, "displayname");
    name = n ? n : "";
    displayName = d ? d : "";
    const char* kind = Text(root, "type");
    if (kind && std::strcmp(kind, "filter") == 0) type = kEffectFilter;
    else if (kind && std::strcmp(kind, "effect") == 0) type = kEffectScript;
    // Anything that is not an effect, an unknown type included, gets a shader name: "glow" gives
    // "glow_shader".
    if (type == kEffectScript) {
        const char* script = Text(root, "scriptname");
        shaderOrScript = script ? script : "";
    } else {
        shaderOrScript = name + "_shader";
    }
    json_object* list = Member(root, "parameters");
    if (list && json_object_is_type(list, json_type_array)) {
        const size_t count = json_object_array_length(list);
        for (size_t i = 0; i < count; ++i) {
            json_object* item = json_object_array_get_idx(list, i);
            if (!json_object_is_type(item, json_type_object)) {
                DebugConsoleOutput("Malformed parameter in filter/effect %s\n", name.c_str());
                continue;
            }
            EffectParameterInfo p;
            const char* pn = Text(item, "name");
            const char* pd = Text(item, "displayname");
            p.name = pn ? pn : "";
            p.displayName = pd ? pd : "";
            if (json_object* period = Member(item, "convertValueToTimeModulated")) p.period = float(Number(period));
            p.type = ValueType(Text(item, "type"));
            if (json_object* e = Member(item, "elements")) p.elements = json_object_get_int(e);
            if (json_object* a = Member(item, "arraysize")) p.arraySize = json_object_get_int(a);
            // Sizes from the data are bounded: a parameter holds at most a
            // few thousand values.
            if (p.elements < 0 || p.elements > 4096 || p.arraySize < 0 || p.arraySize > 4096 || p.Total() > 65536) {
                // Total() is tested last, once both factors are known to be at most 4096, so its
                // product cannot overflow. 4096 elements with array size 16 just pass at 65536;
                // with 17 this parameter is dropped and the rest are still read.
                DebugConsoleOutput("Malformed parameter in filter/effect %s\n", name.c_str());
                continue;
            }
            ReadDefaults(p, item);
            ReadOptions(p, Text(item, "options"));
            params.push_back(std::move(p));
        }
    }
    // Releases the whole tree, including the strings that Text returned; the fields above hold
    // their own copies by now.
    json_object_put(root);
    return true;
}

EffectInfo* FindEffectInfo(const char* name)
{
    if (!name) return nullptr;
    const auto found = g_definitions.find(std::string_view(name));
    // A lookup with find adds nothing for an unknown name, where operator[] would leave an empty
    // entry behind.
    return found == g_definitions.end() ? nullptr : found->second.get();
}

namespace {

// The text of the global variable "<name>_info" when the game has one.
const char* InfoGlobal(const char* name)
{
    // A missing global object, an unknown variable or a value that is not a string all give null,
    // and GetEffectInfo moves on to the naming convention.
    if (!pGlobal) return nullptr;
    const int slot = Code_Variable_Find_Slot_From_Local_Name((std::string(name) + "_info").c_str());
    const RValue* value = slot >= 0 ? pGlobal->InternalReadQXVar(slot) : nullptr;
    if (!value || value->Kind() != VALUE_STRING || !value->pRefString) return nullptr;
    return value->pRefString->m_thing;
}

} // namespace

// The result is stored under the name asked for, even if the JSON gives another. Later calls
// return the same object, so changing the global variable afterwards has no effect.
EffectInfo* GetEffectInfo(const char* name)
{
    if (!name) name = "";
    if (EffectInfo* found = FindEffectInfo(name)) return found;
    if (const char* text = InfoGlobal(name)) {
        DebugConsoleOutput("Info string found for filter/effect \"%s\":\n%s\n", name, text);
        auto info = std::make_unique<EffectInfo>();
        if (info->SetupFromJson(text)) {
            // The raw pointer is taken before the move, which leaves info empty.
            EffectInfo* made = info.get();
            g_definitions[name] = std::move(info);
            return made;
        }
        // A text that does not parse is the game's error; when errors are
        // not raised the name is left to the convention.
        QXError("JSON parse error");
    }
    // The default has no parameters. "effect_rain" becomes a script effect run by "effect_rain",
    // while "glow" becomes a filter using "glow_shader".
    auto info = std::make_unique<EffectInfo>();
    info->name = info->displayName = name;
    if (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0) {
        info->type = kEffectScript;
        info->shaderOrScript = name;
    } else {
        info->type = kEffectFilter;
        info->shaderOrScript = std::string(name) + "_shader";
    }
    EffectInfo* made = info.get();
    g_definitions[name] = std::move(info);
    return made;
}

// Expects data to point into the block that starts at base. Entries stored before a refusal stay
// in the table.
bool EffectDefs_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    // Every offset is absolute; each must land inside this chunk, and each
    // text must end there.
    const uint64_t start = uint64_t(data - base), end = start + length;
    // Sums are made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass.
    const auto inside = [&](uint64_t at, uint64_t bytes) { return at >= start && at + bytes <= end; };
    const auto u32 = [&](uint64_t at) {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    };
    // Texts may sit in the file's string pool: they must end inside the
    // loaded file, or inside the chunk when it was handed over alone.
    const WadView file;
    const auto text = [&](uint64_t at) -> const char* {
        if (file.Base() == base) return at <= UINT32_MAX ? file.Text(uint32_t(at)) : nullptr;
        if (!inside(at, 1)) return nullptr;
        const void* zero = std::memchr(base + at, 0, size_t(end - at));
        return zero ? reinterpret_cast<const char*>(base + at) : nullptr;
    };
    if (length < 8) return ChunkLoadRefused("FEDS: the chunk is too short for its count");
    const uint32_t count = u32(start + 4);
    // Eight bytes go to the version and the count, so a chunk of 20 bytes has room for 3 offsets.
    // Checking this first keeps the loop's reads of the offset list inside the chunk.
    if (uint64_t(count) * 4 > length - 8) return ChunkLoadRefused("FEDS: %u entries do not fit the chunk", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = u32(start + 8 + uint64_t(i) * 4);
        if (!inside(entry, 8)) return ChunkLoadRefused("FEDS: entry %u lies outside the chunk", i);
        const char* name = text(u32(entry));
        const char* json = text(u32(entry + 4));
        if (!name || !json) return ChunkLoadRefused("FEDS: a text of entry %u lies outside the game file", i);
        auto info = std::make_unique<EffectInfo>();
        if (!info->SetupFromJson(json)) {
            // Bad JSON costs only this entry, unlike a bad offset, which ends the load.
            DebugConsoleOutput("JSON parse error\n");
            continue;
        }
        // The key is the chunk's name text, not the "name" inside the JSON. A repeated name
        // destroys the earlier definition, along with any default GetEffectInfo made for it before
        // the load.
        g_definitions[name] = std::move(info);
    }
    return true;
}

// Destroys the definitions themselves, so pointers from GetEffectInfo or FindEffectInfo must not
// be used afterwards.
void EffectDefs_Clear() { g_definitions.clear(); }
