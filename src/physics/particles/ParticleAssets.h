// Particle-system assets as data: the emitter descriptions the game data
// lists ("PSEM") and the assets that name them by index ("PSYS"), with the
// particle-type settings each description carries. Nothing here runs: live
// systems are made from these records elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The particle-type settings of one emitter description, as authored.
struct ParticleAssetType {
    int32_t sprite = -1;
    int32_t shape = 0;
    int32_t frame = 0;
    bool animate = false, stretch = false, random = false;
    // Three colours, each with its alpha from its top byte.
    int32_t colourMode = 2;
    uint32_t colour[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    double alpha[3] = {1, 1, 1};
    bool additive = false;
    int32_t lifeMin = 0, lifeMax = 0;
    float xscale = 1, yscale = 1;
    float sizeMinX = 0, sizeMaxX = 0, sizeMinY = 0, sizeMaxY = 0;
    float sizeIncrX = 0, sizeIncrY = 0, sizeWiggleX = 0, sizeWiggleY = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float gravityAmount = 0, gravityDirection = 0;
    float directionMin = 0, directionMax = 0, directionIncr = 0, directionWiggle = 0;
    float orientationMin = 0, orientationMax = 0, orientationIncr = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

// One emitter description. Units: 0 seconds, 1 frames.
struct ParticleEmitterAsset {
    bool hasName = false;
    std::string name;
    bool enabled = false;
    int32_t mode = 0;  // 0 stream, 1 burst
    float number = 0;
    bool relative = false;
    double delayMin = 0, delayMax = 0;
    int32_t delayUnit = 0;
    double intervalMin = 0, intervalMax = 0;
    int32_t intervalUnit = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // The live particle type the description emits when it names one (a
    // description built from a script); -1: a type is made from `type`.
    int32_t typeIndex = -1;
    ParticleAssetType type;
    // The live type made from `type` for the instances, and the type
    // table's generation it was made in (-1: none made yet).
    int32_t madeType = -1;
    int32_t madeGeneration = -1;
};

// One particle-system asset.
struct ParticleSystemAsset {
    bool hasName = false;
    std::string name;
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;  // 0: old to new (new particles on top)
    bool globalSpace = false;
    // Descriptions this asset owns (assets made at run time only).
    std::vector<int32_t> ownedEmitters;
    // Particle types this asset owns (assets made at run time only).
    std::vector<int32_t> ownedTypes;
    int32_t index = -1;
    // The descriptions it uses, in authored order; an index may name a
    // missing description, which users skip.
    std::vector<int32_t> emitterIndices;
};

// The chunk readers. False, with the load error logged, when a count, an
// offset or a record runs outside its chunk or a name outside the file;
// the table is then left as it was.
bool ParticleSystem_Emitters_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool ParticleSystems_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Frees both tables (the end of a game).
void ParticleAssets_Free();
// The readers' last step: the whole table read from a chunk.
void ParticleSystemAssets_Replace(std::vector<std::unique_ptr<ParticleSystemAsset>> assets);
void ParticleEmitterAssets_Replace(std::vector<std::unique_ptr<ParticleEmitterAsset>> descriptions);

// The asset table: null for a missing or deleted asset.
int32_t ParticleSystemAsset_Count();
ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
bool ParticleSystemAsset_Exists(int32_t index);
// Null when there is no such asset or it has no name.
const char* ParticleSystemAsset_Name(int32_t index);
// -1 when no asset has the name.
int32_t ParticleSystemAsset_Find(const char* name);
// Appends a new empty asset; answers it (its index is set).
ParticleSystemAsset* ParticleSystemAsset_Add();
// Deletes the asset and the descriptions it owns, nulling their slots.
// The particle types it owns are the caller's to destroy (the type table
// lives above the asset tables).
void ParticleSystemAsset_Delete(int32_t index);

// The description table: null for a missing description.
int32_t ParticleEmitterAsset_Count();
ParticleEmitterAsset* ParticleEmitterAsset_Get(int32_t index);
// Takes the first null slot, else appends; answers the index.
int32_t ParticleEmitterAsset_Add(std::unique_ptr<ParticleEmitterAsset> description);
