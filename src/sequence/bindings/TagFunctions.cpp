// The asset tag functions: finding assets by tag, and reading, adding,
// testing and removing an asset's tags. Bad tag arguments are console lines
// with the function's preset result; wrong argument counts and an asset type
// that disagrees with the asset are script errors.
#include "sequence/bindings/TagFunctions.h"

#include <vector>

#include "core/Array.h"
#include "core/AssetKinds.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "sequence/Tags.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

const char* TagAssetTypeName(int32_t type)
{
    static const char* const kNames[ASSET_KIND_COUNT] = {
        "object", "sprite", "sound", "room", "path", "script", "font", "timeline", "shader", "sequence",
        "animation curve", "particle system", "unknown", "tile set"};
    return type >= 0 && type < ASSET_KIND_COUNT ? kNames[type] : "unknown";
}

bool TagArgIsNumber(const RValue& v)
{
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

const char* TagStringOf(const RValue& v) { return v.pRefString ? v.pRefString->m_thing : ""; }

// The tags argument: one string, or an array's strings in order. False, with
// the console line, for anything else. The texts live as long as the argument.
bool ParseTagsArray(const char* function, RValue* args, int i, std::vector<const char*>& texts)
{
    const RValue& v = args[i];
    if (v.Kind() == VALUE_STRING) {
        texts.push_back(TagStringOf(v));
        return true;
    }
    if (v.Kind() != VALUE_ARRAY) {
        DebugConsoleOutput("%s: parameter %d should be string or array of strings\n", function, i + 1);
        return false;
    }
    const RefDynamicArrayOfRValue* array = v.pRefArray;
    if (!array || !array->m_pItems) {
        DebugConsoleOutput("%s: array parameter %d invalid\n", function, i + 1);
        return false;
    }
    for (int32_t e = 0; e < array->m_length; ++e)
        if (array->m_pItems[e].Kind() == VALUE_STRING) texts.push_back(TagStringOf(array->m_pItems[e]));
    return true;
}

// The texts of the error messages: the plain functions name themselves in
// the text, the has-tag pair pass theirs in as a format argument; both
// read the same.
struct TagAssetArgs {
    const char* function;  // the function's own name
    int typeArg;           // where the optional asset type goes
};

// The asset argument and its type. A name or an asset reference names both
// (an unknown name or another reference gives index -1); a number needs the
// type argument. False when a script error was raised.
bool TagAssetOf(const TagAssetArgs& call, RValue* args, int argc, int32_t& index, int32_t& type)
{
    const bool typeGiven = argc > call.typeArg;
    const int32_t givenType = typeGiven ? QXGetInt32(args, call.typeArg) : -1;
    const RValue& v = args[0];
    index = -1;
    type = givenType;
    if (TagArgIsNumber(v)) {
        if (!typeGiven) {
            QXError("%s() - asset type argument is required for numeric asset indexes", call.function);
            return false;
        }
        index = QXGetInt32(args, 0);
        return true;
    }
    bool named = false;
    if (v.Kind() == VALUE_STRING) {
        int32_t kind = -1;
        index = ResourceGetTypeIndex(TagStringOf(v), &kind);
        named = index >= 0;
        if (named) type = kind;
    } else if (v.Kind() == VALUE_REF) {
        const uint32_t refType = uint32_t(uint64_t(v.v64) >> 32);
        const int32_t item = int32_t(refType & 0xFFFFFF);
        if (refType >> 24 == REFCAT_ASSET && item < ASSET_KIND_COUNT) {
            index = int32_t(v.v64);
            type = item;
            named = true;
        }
    }
    if (named && typeGiven && type != givenType) {
        const char* name = ResourceGetName(index, type);
        QXError("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", call.function,
                name ? name : "<undefined>", TagAssetTypeName(type), TagAssetTypeName(givenType));
        return false;
    }
    return true;
}

RefDynamicArrayOfRValue* TagResultArray(RValue& r, size_t count)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (count > 0 && !ArrayReserveExact(array, int64_t(count))) count = 0;
    array->m_length = 0;
    r.pRefArray = array;
    r.flags = 0;
    r.kind = VALUE_ARRAY;
    return array;
}

void TagStringsResult(RValue& r, const std::vector<const char*>& texts)
{
    RefDynamicArrayOfRValue* array = TagResultArray(r, texts.size());
    for (int32_t i = 0; i < array->m_capacity && size_t(i) < texts.size(); ++i)
        QXCreateString(&array->m_pItems[array->m_length++], texts[size_t(i)]);
}

bool TagArgCount(const char* function, int argc, int least, int most)
{
    if (argc >= least && argc <= most) return true;
    QXError("%s() - wrong number of arguments", function);
    return false;
}

void F_TagGetAssetIds(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagResultArray(r, 0);
    if (!TagArgCount("tag_get_asset_ids", argc, 2, 2)) return;
    std::vector<const char*> texts;
    if (!ParseTagsArray("tag_get_asset_ids", args, 0, texts)) return;
    const int32_t type = QXGetInt32(args, 1);
    std::vector<int32_t> types;
    const std::vector<int32_t> ids = g_TagManager.FindAssetsIds(texts.data(), int(texts.size()), type, &types);
    RELEASE_RValue(&r);
    RefDynamicArrayOfRValue* array = TagResultArray(r, ids.size());
    // Across every type each reference carries its asset's own type, so that
    // it names the asset.
    for (int32_t i = 0; i < array->m_capacity && size_t(i) < ids.size(); ++i)
        SetRef(&array->m_pItems[array->m_length++], uint32_t(REFCAT_ASSET) << 24 | uint32_t(types[size_t(i)]), ids[size_t(i)]);
}

void F_TagGetAssets(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagResultArray(r, 0);
    if (!TagArgCount("tag_get_assets", argc, 1, 1)) return;
    std::vector<const char*> texts;
    if (!ParseTagsArray("tag_get_assets", args, 0, texts)) return;
    const std::vector<const char*> names = g_TagManager.FindAssetNames(texts.data(), int(texts.size()));
    RELEASE_RValue(&r);
    TagStringsResult(r, names);
}

void F_AssetGetTags(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagResultArray(r, 0);
    if (!TagArgCount("asset_get_tags", argc, 1, 2)) return;
    int32_t index = -1, type = -1;
    if (!TagAssetOf({"asset_get_tags", 1}, args, argc, index, type)) return;
    const CTagList* list = g_TagManager.GetTags(index, type);
    if (!list) return;
    RELEASE_RValue(&r);
    TagStringsResult(r, list->tags);
}

// The functions that take an asset, tags and an optional type.
enum class TagChange { Add, Remove, HasAll, HasAny };

void TagAssetChange(RValue& r, int argc, RValue* args, const char* function, TagChange change)
{
    SetReal(&r, 0);
    if (!TagArgCount(function, argc, 2, 3)) return;
    int32_t index = -1, type = -1;
    if (!TagAssetOf({function, 2}, args, argc, index, type)) return;
    std::vector<const char*> texts;
    // Both has-tag functions report bad tags under one name.
    const bool test = change == TagChange::HasAll || change == TagChange::HasAny;
    if (!ParseTagsArray(test ? "asset_has_tag" : function, args, 1, texts)) return;
    const int count = int(texts.size());
    bool done = false;
    switch (change) {
    case TagChange::Add: done = g_TagManager.AddTags(index, type, texts.data(), count); break;
    case TagChange::Remove: done = g_TagManager.RemoveTags(index, type, texts.data(), count); break;
    case TagChange::HasAll: done = g_TagManager.AssetHasTags(index, type, texts.data(), count, true); break;
    case TagChange::HasAny: done = g_TagManager.AssetHasTags(index, type, texts.data(), count, false); break;
    }
    SetReal(&r, done ? 1 : 0);
}

void F_AssetAddTags(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagAssetChange(r, argc, args, "asset_add_tags", TagChange::Add);
}

void F_AssetRemoveTags(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagAssetChange(r, argc, args, "asset_remove_tags", TagChange::Remove);
}

void F_AssetHasTags(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagAssetChange(r, argc, args, "asset_has_tags", TagChange::HasAll);
}

void F_AssetHasAnyTag(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TagAssetChange(r, argc, args, "asset_has_any_tag", TagChange::HasAny);
}

void F_AssetClearTags(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, 0);
    if (!TagArgCount("asset_clear_tags", argc, 1, 2)) return;
    int32_t index = -1, type = -1;
    if (!TagAssetOf({"asset_clear_tags", 1}, args, argc, index, type)) return;
    SetReal(&r, g_TagManager.RemoveAllTags(index, type) ? 1 : 0);
}

} // namespace

void InitTagFunctions()
{
    Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2, true);
    Function_Add("tag_get_assets", F_TagGetAssets, 1, true);
    Function_Add("asset_get_tags", F_AssetGetTags, 1, true);
    Function_Add("asset_add_tags", F_AssetAddTags, 2, true);
    Function_Add("asset_remove_tags", F_AssetRemoveTags, 2, true);
    Function_Add("asset_has_tags", F_AssetHasTags, 2, true);
    Function_Add("asset_has_any_tag", F_AssetHasAnyTag, 2, true);
    Function_Add("asset_clear_tags", F_AssetClearTags, 1, true);
}
