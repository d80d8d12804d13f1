// The table of asset kinds gets a row from each subsystem that keeps a kind
// of asset: references name, find and check their assets through it. A kind
// whose table is built joins with one row here.
#include "core/AssetKinds.h"
#include "audio/front/AudioEntries.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/QxalTypes.h"
#include "gfx/Shader.h"
#include "object/ObjectTable.h"
#include "object/PathTable.h"
#include "physics/particles/ParticleAssets.h"
#include "room/RoomTable.h"
#include "runner/ModuleHooks.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceManager.h"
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

// Sound assets only: a playing voice's handle lies above them and would
// otherwise pass for the sound it plays.
bool SoundAssetExists(int32_t id) { return id >= 0 && id < QXAL_VOICE_BASE && Audio_SoundExists(id); }

// The sound's name as the library keeps it (the front end hands out copies).
const char* SoundAssetName(int32_t id)
{
    if (!SoundAssetExists(id)) return nullptr;
    const char* name = nullptr;
    return QXAL_AudioGetName(id, &name) == QXAL_OK ? name : nullptr;
}

void SoundAssetList(std::vector<int32_t>& out)
{
    std::vector<int32_t> ids;
    Audio_SoundList(ids);
    for (const int32_t id : ids)
        if (SoundAssetExists(id)) out.push_back(id);
}

// The script table keeps empty slots; only scripts are listed.
void ScriptAssetList(std::vector<int32_t>& out)
{
    std::vector<int32_t> slots;
    Script_List(slots);
    for (const int32_t index : slots)
        if (Script_Exists(index)) out.push_back(index);
}

void ParticleSystemAssetList(std::vector<int32_t>& out)
{
    for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i)
        if (ParticleSystemAsset_Exists(i)) out.push_back(i);
}

const AssetRow kAssetRows[] = {
    {ASSET_OBJECT, {Object_Exists, Object_Name, Object_Find, Object_List}},
    {ASSET_SPRITE, {Sprite_Exists, Sprite_Name, Sprite_Find, Sprite_List}},
    {ASSET_SOUND, {SoundAssetExists, SoundAssetName, Audio_Find, SoundAssetList}},
    {ASSET_ROOM, {Room_Exists, Room_Name, Room_Find, Room_List}},
    {ASSET_PATH, {Path_Exists, Path_Name, Path_Find, Path_List}},
    {ASSET_SCRIPT, {Script_AssetExists, Script_AssetName, Script_AssetFind, ScriptAssetList}},
    {ASSET_FONT, {Font_Exists, Font_Name, Font_Find, Font_List}},
    {ASSET_TIMELINE, {TimeLine_Exists, TimeLine_Name, TimeLine_Find, TimeLine_List}},
    {ASSET_SHADER, {ShaderExists, Shader_Name, Shader_Find, Shader_List}},
    {ASSET_SEQUENCE, {Sequence_Exists, Sequence_Name, Sequence_Find, Sequence_List}},
    {ASSET_ANIMCURVE, {AnimCurve_Exists, AnimCurve_Name, AnimCurve_Find, AnimCurve_List}},
    {ASSET_PARTICLE_SYSTEM,
     {ParticleSystemAsset_Exists, ParticleSystemAsset_Name, ParticleSystemAsset_Find, ParticleSystemAssetList}},
    {ASSET_TILESET, {Tileset_Exists, Tileset_Name, Tileset_Find, Tileset_List}},
};

} // namespace

void InstallAssetTables()
{
    for (const AssetRow& row : kAssetRows) AssetKinds_Set(row.kind, row.table);
}
