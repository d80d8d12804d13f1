// part_emitter_*: the emitters of a system, their regions, bursts,
// streams and timers.
#include <cmath>

#include "core/Error.h"
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleEmitters.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;

// The reference returned carries only the emitter's index, not its system, so the other handlers
// here take the system again as argument 0.
void F_PartEmitterCreate(RValue& r, CInstance*, CInstance*, int, Args a)
{
    SetRef(&r, kParticleEmitterRef, ParticleSystem_Emitter_Create(PartSystemArg(a, 0)));
}
// Both arguments are read without the strict readers that most handlers use.
// PartEmitterArgUnchecked is not given the system, so it cannot tell whether the emitter belongs
// to it; that question is left to ParticleSystem_Emitter_Destroy.
void F_PartEmitterDestroy(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArgLenient(a, 0);
    ParticleSystem_Emitter_Destroy(s, PartEmitterArgUnchecked(a, 1));
}
void F_PartEmitterDestroyAll(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Emitter_DestroyAll(PartSystemArg(a, 0));
}
void F_PartEmitterEnable(RValue&, CInstance*, CInstance*, int, Args a)
{
    // The system must be read first, in a statement of its own: PartEmitterArg needs it to resolve
    // the emitter, and C++ does not fix the order in which the arguments of one call are
    // evaluated.
    const int32_t s = PartSystemArg(a, 0);
    ParticleSystem_Emitter_Enable(s, PartEmitterArg(a, 1, s), QXGetBool(a, 2));
}
// Reads its arguments as the destroy handler does, since asking about a missing emitter is a
// normal use. The answer is the real 1 or 0, not a bool.
void F_PartEmitterExists(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArgLenient(a, 0);
    SetReal(&r, ParticleSystem_Emitter_Exists(s, PartEmitterArgUnchecked(a, 1)) ? 1 : 0);
}
void F_PartEmitterClear(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    ParticleSystem_Emitter_Clear(s, PartEmitterArg(a, 1, s));
}
// Reads a[0] to a[7], which is why it is registered with eight arguments: the four bounds as
// floats, then two integers.
void F_PartEmitterRegion(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    const int32_t e = PartEmitterArg(a, 1, s);
    ParticleSystem_Emitter_Region(s, e, QXGetFloat(a, 2), QXGetFloat(a, 3), QXGetFloat(a, 4), QXGetFloat(a, 5),
                                  QXGetInt32(a, 6), QXGetInt32(a, 7));
}
// The number is whole here: fractions come only from assets and relative
// emitters.
void F_PartEmitterBurst(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    const int32_t e = PartEmitterArg(a, 1, s);
    const int32_t t = PartTypeArg(a, 2);
    // trunc rounds toward zero, so 2.9 becomes 2, 0.5 becomes 0 and -2.9 becomes -2. The result
    // stays a floating-point number.
    ParticleSystem_Emitter_Burst(s, e, t, std::trunc(QXGetFloat(a, 3)));
}
void F_PartEmitterStream(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    const int32_t e = PartEmitterArg(a, 1, s);
    const int32_t t = PartTypeArg(a, 2);
    // Truncated as in the burst handler: a script asking for 0.5 passes on 0, not a fraction.
    ParticleSystem_Emitter_Stream(s, e, t, std::trunc(QXGetFloat(a, 3)));
}

// Reads (system, emitter, min, max, unit); false after the report of a
// unit that is neither seconds (0) nor frames (1).
bool PartEmitterTimeArgs(const char* name, Args a, int32_t& s, int32_t& e, double& min, double& max, int32_t& unit)
{
    // All five outputs are written before the unit is tested, so they hold values even when false
    // is returned; callers still use them only on true.
    s = PartSystemArg(a, 0);
    e = PartEmitterArg(a, 1, s);
    min = QXGetReal(a, 2);
    max = QXGetReal(a, 3);
    unit = QXGetInt32(a, 4);
    if (unit == 0 || unit == 1) return true;
    // The 5 is the argument's position counted from one, that is a[4].
    QXError("%s invalid argument %d expecting a time source unit", name, 5);
    return false;
}
void F_PartEmitterDelay(RValue&, CInstance*, CInstance*, int, Args a)
{
    // These start uninitialised and are filled by PartEmitterTimeArgs, so nothing may read them
    // before that call.
    int32_t s, e, unit;
    double min, max;
    if (PartEmitterTimeArgs("part_emitter_delay", a, s, e, min, max, unit))
        ParticleSystem_Emitter_Delay(s, e, min, max, unit);
}
void F_PartEmitterInterval(RValue&, CInstance*, CInstance*, int, Args a)
{
    int32_t s, e, unit;
    double min, max;
    if (PartEmitterTimeArgs("part_emitter_interval", a, s, e, min, max, unit))
        ParticleSystem_Emitter_Interval(s, e, min, max, unit);
}
void F_PartEmitterRelative(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t s = PartSystemArg(a, 0);
    ParticleSystem_Emitter_Relative(s, PartEmitterArg(a, 1, s), QXGetBool(a, 2));
}

} // namespace

// The number given with a handler must cover the highest argument it reads, because these handlers
// ignore argc: the burst handler reads a[3], so it is registered with 4. A name inserted here
// shifts the index of those registered after it, the effect functions included.
void AddParticleEmitterFunctions()
{
    Function_Add("part_emitter_create", F_PartEmitterCreate, 1, true);
    Function_Add("part_emitter_destroy", F_PartEmitterDestroy, 2, true);
    Function_Add("part_emitter_destroy_all", F_PartEmitterDestroyAll, 1, true);
    Function_Add("part_emitter_enable", F_PartEmitterEnable, 3, true);
    Function_Add("part_emitter_exists", F_PartEmitterExists, 2, true);
    Function_Add("part_emitter_clear", F_PartEmitterClear, 2, true);
    Function_Add("part_emitter_region", F_PartEmitterRegion, 8, true);
    Function_Add("part_emitter_burst", F_PartEmitterBurst, 4, true);
    Function_Add("part_emitter_stream", F_PartEmitterStream, 4, true);
    Function_Add("part_emitter_delay", F_PartEmitterDelay, 5, true);
    Function_Add("part_emitter_interval", F_PartEmitterInterval, 5, true);
    Function_Add("part_emitter_relative", F_PartEmitterRelative, 3, true);
}
