#include "physics/bindings/ParticleFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the particle functions; the order fixes their built-in indices.
void InitParticlesFunctions()
{
    AddParticleTypeFunctions();
    AddParticleAssetFunctions();
    AddParticleSystemFunctions();
    AddParticleCreationFunctions();
    AddParticleEmitterFunctions();
    AddEffectFunctions();
}
