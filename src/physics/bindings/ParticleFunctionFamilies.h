// The families the particle-function registrar adds, each from its own
// file, in the order their names take in the built-in table.
#pragma once

#include "core/RValue.h"

class CInstance;

// part_type_*.
void AddParticleTypeFunctions();
// particle_add, particle_delete, particle_exists, particle_get_info.
void AddParticleAssetFunctions();
// part_system_*.
void AddParticleSystemFunctions();
// part_particles_*.
void AddParticleCreationFunctions();
// part_emitter_*.
void AddParticleEmitterFunctions();
// effect_*.
void AddEffectFunctions();

// The info structs of a live system and of an asset.
void F_ParticleGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PartSystemGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
