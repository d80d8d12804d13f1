// Game code names assets by their names or by references; these turn one
// into the other through the table of asset kinds, so a kind joins them as
// soon as its table has a row.
#include "sequence/bindings/AssetFunctions.h"

#include <vector>

#include "core/AssetKinds.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr uint32_t kAssetRefBit = uint32_t(REFCAT_ASSET) << 24;

// The reference type of an asset-reference argument; 0 for any other value.
uint32_t AssetRefTypeOf(const RValue& value)
{
    if (value.Kind() != VALUE_REF) return 0;
    const uint32_t type = uint32_t(uint64_t(value.v64) >> 32);
    return (type & kAssetRefBit) ? type : 0;
}

void F_ResourceGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    if (args[0].Kind() == VALUE_REF) {
        if (AssetRefTypeOf(args[0])) SetReal(&result, double(int32_t(uint32_t(uint64_t(args[0].v64)))));
        return;
    }
    int32_t kind = -1;
    const int32_t index = ResourceGetTypeIndex(QXGetString(args, 0), &kind);
    if (index >= 0) SetRef(&result, kAssetRefBit | uint32_t(kind), index);
}

void F_ResourceGetType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (const uint32_t type = AssetRefTypeOf(args[0])) {
        SetReal(&result, double(type & 0xFF));
        return;
    }
    int32_t kind = -1;
    ResourceGetTypeIndex(QXGetString(args, 0), &kind);
    SetReal(&result, double(kind));
}

void F_ResourceGetIds(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t kind = QXGetInt32(args, 0);
    CreateArray(&result, 0);
    for (const int32_t index : Asset_List(kind)) {
        RValue item{};
        SetRef(&item, kAssetRefBit | uint32_t(kind), index);
        AddRValueToArray(&result, &item);
    }
}

} // namespace

void AddAssetFunctions()
{
    Function_Add("asset_get_index", F_ResourceGetIndex, 1, true);
    Function_Add("asset_get_type", F_ResourceGetType, 1, true);
    Function_Add("asset_get_ids", F_ResourceGetIds, 1, true);
}
