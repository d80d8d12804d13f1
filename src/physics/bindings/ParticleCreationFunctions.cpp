// part_particles_*: particles made at a point or by an asset's
// descriptions, counted and cleared.
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleAssetInstance.h"
#include "physics/particles/ParticleEmitters.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;

void F_PartParticlesCreate(RValue&, CInstance*, CInstance*, int, Args a)
{
    // Read in a statement of its own because C++ does not fix the order in which a call's
    // arguments are evaluated. This way the system is checked before the rest.
    const int32_t s = PartSystemArg(a, 0);
    ParticleSystem_Particles_Create(s, QXGetFloat(a, 1), QXGetFloat(a, 2), PartTypeArg(a, 3), QXGetInt32(a, 4));
}
void F_PartParticlesCreateColor(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    // The colour takes argument 4, which moves the particle count to argument 5.
    ParticleSystem_Particles_Create_Color(s, QXGetFloat(a, 1), QXGetFloat(a, 2), PartTypeArg(a, 3),
                                          uint32_t(QXGetInt32(a, 4)), QXGetInt32(a, 5));
}
void F_PartParticlesBurst(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    // The position is only where the burst happens; what is made comes from the asset in argument
    // 3.
    const float x = QXGetFloat(a, 1), y = QXGetFloat(a, 2);
    ParticleSystemAsset_BurstInto(s, x, y, PartAssetArg(a, 3));
}
void F_PartParticlesClear(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Particles_Clear(PartSystemArg(a, 0));
}
void F_PartParticlesCount(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // The count goes back to the script as a real. The other functions here leave the result value
    // untouched.
    SetReal(&r, ParticleSystem_Particles_Count(PartSystemArg(a, 0)));
}

} // namespace

void AddParticleCreationFunctions()
{
    Function_Add("part_particles_create", F_PartParticlesCreate, 5, true);
    Function_Add("part_particles_create_color", F_PartParticlesCreateColor, 6, true);
    // Both spellings share one handler, so a change to it affects the two names alike.
    Function_Add("part_particles_create_colour", F_PartParticlesCreateColor, 6, true);
    Function_Add("part_particles_burst", F_PartParticlesBurst, 4, true);
    Function_Add("part_particles_clear", F_PartParticlesClear, 1, true);
    Function_Add("part_particles_count", F_PartParticlesCount, 1, true);
}
