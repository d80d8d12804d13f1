#include "physics/StandIns.h"

#include <iterator>

#include "core/Error.h"
#include "vm/ArgumentReaders.h"
#include "vm/VM.h"

void F_PhysicsParticleUnavailable(RValue&, CInstance*, CInstance*, int, RValue*)
{
    QXError("%s: soft-body particles are not available", GetFunctionName(pFunction));
}

StandInTable PhysicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(F_PhysicsParticleUnavailable,
                         "the 44 physics_particle_* functions: each refuses with \"NAME: soft-body particles are not "
                         "available\""),
    };
    return {"physics", kEntries, std::size(kEntries)};
}
