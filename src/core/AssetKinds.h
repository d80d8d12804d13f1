// Every kind of asset a reference can name, each with the table that holds
// it: names, indices and whether an asset exists are read here, by the text
// form of references, handle_parse and the JSON conversions alike. The
// subsystem that owns a table hands its row over at start-up; a kind
// without a row has no assets.
#pragma once

#include <cstdint>
#include <vector>

// The item of an asset reference type (category 1).
enum AssetKind : int32_t {
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_PATH = 4,
    ASSET_SCRIPT = 5,
    ASSET_FONT = 6,
    ASSET_TIMELINE = 7,
    ASSET_SHADER = 8,
    ASSET_SEQUENCE = 9,
    ASSET_ANIMCURVE = 10,
    ASSET_PARTICLE_SYSTEM = 11,
    ASSET_TILEMAP = 12,
    ASSET_TILESET = 13,
    ASSET_KIND_COUNT = 14,
};

// One kind's table. name may answer null, "" or "<undefined>" for an
// asset that has no name; find answers -1 when no asset has the name.
struct AssetTable {
    bool (*exists)(int32_t index) = nullptr;
    const char* (*name)(int32_t index) = nullptr;
    int32_t (*find)(const char* name) = nullptr;
    // Appends the index of every existing asset, in ascending order.
    void (*list)(std::vector<int32_t>& out) = nullptr;
};

// Start-up: the owner of a kind's assets hands over its table.
void AssetKinds_Set(int32_t kind, const AssetTable& table);
// The row of a kind (empty for a kind without one).
AssetTable AssetKinds_Get(int32_t kind);

// True when an asset of that kind and index exists, named or not.
bool Asset_Exists(int32_t kind, int32_t index);
// The name of the asset of a kind and index; null when there is no such
// asset or it has no name.
const char* ResourceGetName(int32_t index, int32_t kind);
// The indices of every existing asset of that kind, ascending; none for a
// kind without a list.
std::vector<int32_t> Asset_List(int32_t kind);
// The index of the first asset of that kind with the name; -1 when none.
int32_t Asset_Find(int32_t kind, const char* name);
// The index of the first asset with that name, searching the kinds in the
// order object, sprite, sound, tileset, path, font, timeline, script
// (game scripts, then built-ins), room, shader, sequence, animation curve,
// particle system; its kind in *kind. -1, *kind unchanged, when none has
// the name.
int32_t ResourceGetTypeIndex(const char* name, int32_t* kind);
