// Live particle systems made from particle-system assets: a new system (or
// one for a room's element) with the asset's origin, draw order and space,
// and an emitter for each of the asset's descriptions.
#pragma once

#include <cstdint>

struct CLayerParticleElement;
struct ParticleAssetType;
struct ParticleEmitterAsset;

// The settings of a new particle type, as a description holds them: what
// a type built from a struct starts from.
ParticleAssetType ParticleAssetType_Defaults();
// A new live particle type with the settings; its index.
int32_t ParticleType_CreateFromAsset(const ParticleAssetType& settings);

// The live particle type the description emits: the one it names, else one
// made once from its settings (again after the type table was freed or the
// type destroyed).
int32_t ParticleEmitterAsset_LiveType(ParticleEmitterAsset* description);

// A system made from the asset: for the element when one is given (room
// building), else on the layer (-1: depth 0 of the running room); with id
// -1 a new id. The asset's descriptions are taken from the last to the
// first, so emitter 0 comes from its last one. -1 when the asset is missing
// or the system cannot be made.
int32_t ParticleSystemAsset_MakeInstance(int32_t asset, int32_t layerId, bool persistent,
                                         CLayerParticleElement* element, int32_t id);

// Emits every enabled description of the asset once into the system,
// offset by (x, y).
void ParticleSystemAsset_BurstInto(int32_t system, float x, float y, int32_t asset);

// Room building: a room's particle-system element gets the system of its
// asset, under the element's stored id.
void ParticleSystemAsset_BuildRoomElement(CLayerParticleElement* element);
