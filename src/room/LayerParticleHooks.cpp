/*
 * Stores two process-wide callbacks as plain pointers: a setter overwrites the previous one, and
 * its getter returns the latest.
 */
#include "room/LayerParticleHooks.h"

namespace {
// Null until set, so check the getter's result before calling through it.
ParticleElementBuilder g_LayerParticleElementBuilder = nullptr;
ParticleSystemAssetQuery g_LayerParticleAssetQuery = nullptr;
} // namespace

void LayerParticles_SetElementBuilder(ParticleElementBuilder builder) { g_LayerParticleElementBuilder = builder; }
ParticleElementBuilder LayerParticles_ElementBuilder() { return g_LayerParticleElementBuilder; }
void LayerParticles_SetAssetQuery(ParticleSystemAssetQuery query) { g_LayerParticleAssetQuery = query; }
ParticleSystemAssetQuery LayerParticles_AssetQuery() { return g_LayerParticleAssetQuery; }
