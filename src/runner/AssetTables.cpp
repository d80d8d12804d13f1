// The table of asset kinds gets a row from each subsystem that keeps a kind
// of asset: references name, find and check their assets through it. A kind
// whose table is built joins with one row here.
#include "core/AssetKinds.h"
#include "gfx/Shader.h"
#include "object/ObjectTable.h"
#include "object/PathTable.h"
#include "physics/particles/ParticleAssets.h"
#include "room/RoomTable.h"
#include "runner/ModuleHooks.h"
#include "sequence/TimeLine.h"
#include "sprite/FontTable.h"
#include "sprite/SpriteTable.h"
#include "sprite/TilesetTable.h"
#include "vm/Script.h"

namespace {

struct AssetRow {
    AssetKind kind;
    AssetTable table;
};

const AssetRow kAssetRows[] = {
    {ASSET_OBJECT, {Object_Exists, Object_Name, Object_Find}},
    {ASSET_SPRITE, {Sprite_Exists, Sprite_Name, Sprite_Find}},
    {ASSET_ROOM, {Room_Exists, Room_Name, Room_Find}},
    {ASSET_PATH, {Path_Exists, Path_Name, Path_Find}},
    {ASSET_SCRIPT, {Script_AssetExists, Script_AssetName, Script_AssetFind}},
    {ASSET_FONT, {Font_Exists, Font_Name, Font_Find}},
    {ASSET_TIMELINE, {TimeLine_Exists, TimeLine_Name, TimeLine_Find}},
    {ASSET_SHADER, {ShaderExists, Shader_Name, Shader_Find}},
    {ASSET_TILESET, {Tileset_Exists, Tileset_Name, Tileset_Find}},
    {ASSET_PARTICLE_SYSTEM, {ParticleSystemAsset_Exists, ParticleSystemAsset_Name, ParticleSystemAsset_Find}},
};

} // namespace

void InstallAssetTables()
{
    for (const AssetRow& row : kAssetRows) AssetKinds_Set(row.kind, row.table);
}
