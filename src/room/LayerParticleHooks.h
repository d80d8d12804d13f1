// What the layers need of the particle systems, which lie above the room:
// the particle code installs these at start-up.
#pragma once

#include <cstdint>

struct CLayerParticleElement;

// Gives a room's particle-system element its system at room start.
using ParticleElementBuilder = void (*)(CLayerParticleElement* element);
void LayerParticles_SetElementBuilder(ParticleElementBuilder builder);
ParticleElementBuilder LayerParticles_ElementBuilder();

// The asset index a live particle system was made from (-1: made by
// script); false when no system has that id.
using ParticleSystemAssetQuery = bool (*)(int32_t systemId, int32_t* assetIndex);
void LayerParticles_SetAssetQuery(ParticleSystemAssetQuery query);
ParticleSystemAssetQuery LayerParticles_AssetQuery();
