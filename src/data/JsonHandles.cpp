// References in JSON: "@ref sprite(spr_player)" names an asset,
// "@ref ds_map(5)" a container or runtime object by its index.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/AssetKinds.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "data/Json.h"

namespace {

// Null until Json_SetHandleValidator installs a check. It is shared by each decode that follows,
// and passing null turns checking off again.
JsonHandleValidator s_validate = nullptr;

// The category sits in the top byte of the type word, so 0x02000007 gives 2.
uint32_t Category(uint32_t type) { return type >> 24; }

// With no validator installed, each index passes unchecked.
bool Validate(uint32_t type, int32_t index) { return !s_validate || s_validate(type, index); }

} // namespace

void Json_SetHandleValidator(JsonHandleValidator validate) { s_validate = validate; }

const char* EncodeHandleJSON(int64_t payload, char* buffer, int size)
{
    // The payload packs the type in its high 32 bits and the index in its low 32. For example,
    // 0x0200000700000005 splits into type 0x02000007 and index 5, and a low word of 0xFFFFFFFF
    // reads back as -1.
    const auto type = static_cast<uint32_t>(static_cast<uint64_t>(payload) >> 32);
    const auto index = static_cast<int32_t>(payload);
    switch (Category(type)) {
    case REFCAT_ASSET: {
        const char* name = ResourceGetName(index, int32_t(type & 0xFFFF));
        std::snprintf(buffer, size_t(size), "@ref %s(%s)", RefName(type), name ? name : "-1");
        break;
    }
    case REFCAT_DATA_STRUCTURE:
    case REFCAT_RUNTIME_OBJECT:
    case REFCAT_HANDLE:
        std::snprintf(buffer, size_t(size), "@ref %s(%d)", RefName(type), index);
        break;
    // Other categories are written without an index. DecodeHandleJSON needs a parenthesis, so such
    // text comes back as undefined.
    default:
        std::snprintf(buffer, size_t(size), "@ref %s", RefName(type));
        break;
    }
    return buffer;
}

// The caller must already have matched the "@ref " prefix, because five characters are skipped
// without a check. "@ref ds_map(5)" splits into the type name "ds_map" and the item "5". Text with
// no "(" or with an unknown type name leaves out undefined.
void DecodeHandleJSON(RValue* out, const char* text)
{
    SetUndefined(out);
    const char* body = text + 5;  // past "@ref "
    const char* open = std::strchr(body, '(');
    if (!open) return;
    const std::string typeName(body, size_t(open - body));
    const char* inner = open + 1;
    const char* close = std::strchr(inner, ')');
    // A missing ")" is tolerated: the rest of the text becomes the item.
    const std::string item = close ? std::string(inner, size_t(close - inner)) : std::string(inner);
    const int32_t refType = Name2Ref(typeName.c_str());
    if (refType == -1) return;
    const auto type = static_cast<uint32_t>(refType);
    switch (Category(type)) {
    case REFCAT_ASSET: {
        // The name is looked up among the assets of the reference's own
        // kind: an asset of an earlier kind with the same name must not
        // hide it.
        const int32_t index = Asset_Find(int32_t(type & 0xFFFF), item.c_str());
        const bool found = index >= 0 && Validate(type, index);
        // A missing or rejected asset still yields a reference of its type, with index -1, rather
        // than undefined.
        SetRef(out, type, found ? index : -1);
        break;
    }
    case REFCAT_DATA_STRUCTURE:
    case REFCAT_RUNTIME_OBJECT:
    case REFCAT_HANDLE: {
        const int32_t index = std::atoi(item.c_str());
        // A rejected index keeps the type too, but instances use -4 where the other types use -1.
        if (Validate(type, index))
            SetRef(out, type, index);
        else
            SetRef(out, type, type == REF_INSTANCE ? -4 : -1);
        break;
    }
    default:
        break;
    }
}
