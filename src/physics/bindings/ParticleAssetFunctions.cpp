// particle_add, particle_delete and particle_exists: particle-system assets
// built, removed and looked up at run time.
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleAssetStruct.h"
#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleTypes.h"
#include "vm/FunctionTable.h"

namespace {

void F_ParticleAdd(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    ParticleSystemAsset_FromStruct(r, "particle_add", argc, args);
}

// The types an asset owns are destroyed with it; systems already made from
// it keep running.
void F_ParticleDelete(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    SetUndefined(&r);
    const int32_t index = PartAssetArg(args, 0);
    ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    if (!asset) return;
    const std::vector<int32_t> types = asset->ownedTypes;
    ParticleSystemAsset_Delete(index);
    for (int32_t t : types) ParticleType_Destroy(t);
}

void F_ParticleExists(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&r, ParticleSystemAsset_Exists(PartAssetArgLenient(args, 0)));
}

} // namespace

void AddParticleAssetFunctions()
{
    Function_Add("particle_add", F_ParticleAdd, 1, true);
    Function_Add("particle_delete", F_ParticleDelete, 1, true);
    Function_Add("particle_exists", F_ParticleExists, 1, true);
    Function_Add("particle_get_info", F_ParticleGetInfo, 1, true);
}
