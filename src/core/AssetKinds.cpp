/*
 * Keeps one row of callbacks per asset kind and answers existence, name, index and listing queries
 * through it. Rows are copied in by AssetKinds_Set; until then a kind's callbacks are null and its
 * queries report nothing found. The lookups range-check the kind through TableOf and test a
 * callback before calling it. ResourceGetTypeIndex builds on Asset_Find, trying the kinds one
 * after another.
 */
#include "core/AssetKinds.h"

#include <algorithm>
#include <cstring>

namespace {

AssetTable s_tables[ASSET_KIND_COUNT];

// Names are looked up kind by kind in this order: the first kind that
// holds the name wins. Tilemaps have no names.
constexpr AssetKind kSearchOrder[] = {
    ASSET_OBJECT, ASSET_SPRITE,   ASSET_SOUND,  ASSET_TILESET,  ASSET_PATH,      ASSET_FONT,
    ASSET_TIMELINE, ASSET_SCRIPT, ASSET_ROOM,   ASSET_SHADER,   ASSET_SEQUENCE,  ASSET_ANIMCURVE,
    ASSET_PARTICLE_SYSTEM,
};

const AssetTable* TableOf(int32_t kind)
{
    return kind >= 0 && kind < ASSET_KIND_COUNT ? &s_tables[kind] : nullptr;
}

} // namespace

void AssetKinds_Set(int32_t kind, const AssetTable& table)
{
    // A kind out of range is ignored, and a second call for the same kind replaces the whole row.
    if (kind >= 0 && kind < ASSET_KIND_COUNT) s_tables[kind] = table;
}

AssetTable AssetKinds_Get(int32_t kind)
{
    const AssetTable* table = TableOf(kind);
    return table ? *table : AssetTable{};
}

bool Asset_Exists(int32_t kind, int32_t index)
{
    const AssetTable* table = TableOf(kind);
    return index >= 0 && table && table->exists && table->exists(index);
}

const char* ResourceGetName(int32_t index, int32_t kind)
{
    // This check also proves kind is in range, which the direct s_tables access below relies on. A
    // row without an exists callback therefore yields no names.
    if (!Asset_Exists(kind, index)) return nullptr;
    const AssetTable& table = s_tables[kind];
    const char* name = table.name ? table.name(index) : nullptr;
    if (!name || !*name || std::strcmp(name, "<undefined>") == 0) return nullptr;
    return name;
}

std::vector<int32_t> Asset_List(int32_t kind)
{
    std::vector<int32_t> out;
    const AssetTable* table = TableOf(kind);
    if (table && table->list) table->list(out);
    // Some tables walk a hash: callers are promised ascending indices.
    std::sort(out.begin(), out.end());
    return out;
}

int32_t Asset_Find(int32_t kind, const char* name)
{
    const AssetTable* table = TableOf(kind);
    if (!name || !*name || !table || !table->find) return -1;
    const int32_t index = table->find(name);
    // Any negative answer from a table is turned into -1.
    return index >= 0 ? index : -1;
}

int32_t ResourceGetTypeIndex(const char* name, int32_t* kind)
{
    for (const AssetKind k : kSearchOrder) {
        const int32_t index = Asset_Find(k, name);
        if (index >= 0) {
            *kind = k;
            return index;
        }
    }
    return -1;
}
