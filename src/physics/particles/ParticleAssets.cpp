/*
 * Keeps two tables of owned records, particle-system assets and emitter descriptions, in which an
 * index is the lasting name of a slot. Deleting empties a slot without moving its neighbours, so
 * the other indices stay good and lookups must expect null. System assets refer to descriptions by
 * index, and a delete also removes the descriptions the asset owns.
 */
#include "physics/particles/ParticleAssets.h"

#include <cstring>
#include <utility>

namespace {

std::vector<std::unique_ptr<ParticleSystemAsset>> g_ParticleSystemAssets;
std::vector<std::unique_ptr<ParticleEmitterAsset>> g_ParticleEmitterAssets;

// The sign is tested before the cast, since -1 as a size_t would be a huge number. A slot emptied
// by a delete gives null just as an index out of range does.
template <typename T>
T* ParticleAssetSlot(const std::vector<std::unique_ptr<T>>& table, int32_t index)
{
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].get() : nullptr;
}

} // namespace

void ParticleAssets_Free()
{
    g_ParticleSystemAssets.clear();
    g_ParticleSystemAssets.shrink_to_fit();
    g_ParticleEmitterAssets.clear();
    g_ParticleEmitterAssets.shrink_to_fit();
}

// The move destroys the records of the old table, so pointers taken from ParticleSystemAsset_Get
// must not be kept across it.
void ParticleSystemAssets_Replace(std::vector<std::unique_ptr<ParticleSystemAsset>> assets)
{
    g_ParticleSystemAssets = std::move(assets);
}

void ParticleEmitterAssets_Replace(std::vector<std::unique_ptr<ParticleEmitterAsset>> descriptions)
{
    g_ParticleEmitterAssets = std::move(descriptions);
}

int32_t ParticleSystemAsset_Count() { return int32_t(g_ParticleSystemAssets.size()); }
ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index) { return ParticleAssetSlot(g_ParticleSystemAssets, index); }
bool ParticleSystemAsset_Exists(int32_t index) { return ParticleSystemAsset_Get(index) != nullptr; }

const char* ParticleSystemAsset_Name(int32_t index)
{
    const ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    return asset && asset->hasName ? asset->name.c_str() : nullptr;
}

int32_t ParticleSystemAsset_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < g_ParticleSystemAssets.size(); ++i) {
        const ParticleSystemAsset* asset = g_ParticleSystemAssets[i].get();
        if (asset && asset->hasName && asset->name == name) return int32_t(i);
    }
    return -1;
}

ParticleSystemAsset* ParticleSystemAsset_Add()
{
    auto asset = std::make_unique<ParticleSystemAsset>();
    // The size before the append is the new index: with three slots, even deleted ones, the new
    // asset gets 3.
    asset->index = int32_t(g_ParticleSystemAssets.size());
    g_ParticleSystemAssets.push_back(std::move(asset));
    return g_ParticleSystemAssets.back().get();
}

void ParticleSystemAsset_Delete(int32_t index)
{
    ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    if (!asset) return;
    for (int32_t owned : asset->ownedEmitters)
        if (owned >= 0 && size_t(owned) < g_ParticleEmitterAssets.size()) g_ParticleEmitterAssets[size_t(owned)].reset();
    g_ParticleSystemAssets[size_t(index)].reset();
}

int32_t ParticleEmitterAsset_Count() { return int32_t(g_ParticleEmitterAssets.size()); }
ParticleEmitterAsset* ParticleEmitterAsset_Get(int32_t index) { return ParticleAssetSlot(g_ParticleEmitterAssets, index); }

// With slots A, null, C the answer is 1; with all three filled it is 3. Since slots are reused, an
// index kept past a delete can come to name another description.
int32_t ParticleEmitterAsset_Add(std::unique_ptr<ParticleEmitterAsset> description)
{
    for (size_t i = 0; i < g_ParticleEmitterAssets.size(); ++i)
        if (!g_ParticleEmitterAssets[i]) {
            g_ParticleEmitterAssets[i] = std::move(description);
            return int32_t(i);
        }
    g_ParticleEmitterAssets.push_back(std::move(description));
    return int32_t(g_ParticleEmitterAssets.size() - 1);
}
