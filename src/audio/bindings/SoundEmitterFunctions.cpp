// Emitters: made, freed, placed, moved, their falloff, gain, pitch, listener
// mask and bus.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// One component (0 x, 1 y, 2 z) of an emitter's position or velocity.
double EmitterComponent(void (*get)(int32_t, float*, float*, float*), SoundArgs a, int component)
{
    // Starting from zero gives a defined result even for a component that the getter leaves
    // unwritten.
    float v[3] = {0, 0, 0};
    get(QXGetInt32(a, 0), &v[0], &v[1], &v[2]);
    // The component is used as an index without a check, so it must stay within 0 to 2; the six
    // handlers that call this pass literals.
    return v[component];
}

void F_AudioCreateEmitter(RValue& r, CInstance*, CInstance*, int, SoundArgs)
{
    // The number returned here is what the other emitter handlers expect back as their emitter
    // argument.
    SetInt32(&r, Audio_EmitterCreate());
}
void F_AudioReleaseEmitter(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_EmitterFree(QXGetInt32(a, 0)); }
void F_AudioEmitterExists(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_EmitterExists(QXGetInt32(a, 0)));
}
void F_AudioGetEmitterPositionX(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The getter passed in decides between position and velocity, and the last argument picks the
    // axis. The whole vector is fetched for one component, so a script that wants x, y and z
    // causes three separate front-end reads.
    SetReal(&r, EmitterComponent(Audio_EmitterGetPosition, a, 0));
}
void F_AudioGetEmitterPositionY(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, EmitterComponent(Audio_EmitterGetPosition, a, 1));
}
void F_AudioGetEmitterPositionZ(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, EmitterComponent(Audio_EmitterGetPosition, a, 2));
}
void F_AudioSetEmitterPosition(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    // Coordinates go in through QXGetReal but come back through the float array in
    // EmitterComponent, so a script should not compare them exactly: 0.1 held as a float reads
    // back as about 0.100000001.
    Audio_EmitterSetPosition(QXGetInt32(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3));
}
void F_AudioGetEmitterVelocityX(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // Same path as the position getters, with only the front-end getter exchanged; a change to
    // EmitterComponent therefore affects both sets.
    SetReal(&r, EmitterComponent(Audio_EmitterGetVelocity, a, 0));
}
void F_AudioGetEmitterVelocityY(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, EmitterComponent(Audio_EmitterGetVelocity, a, 1));
}
void F_AudioGetEmitterVelocityZ(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, EmitterComponent(Audio_EmitterGetVelocity, a, 2));
}
void F_AudioSetEmitterVelocity(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_EmitterSetVelocity(QXGetInt32(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3));
}
void F_AudioSetEmitterFalloff(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    // The three falloff values reach the front end in the order the script gave them, so that
    // order is part of the script interface.
    Audio_EmitterSetFalloff(QXGetInt32(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3));
}
void F_AudioGetEmitterGain(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_EmitterGetGain(QXGetInt32(a, 0)));
}
void F_AudioSetEmitterGain(RValue&, CInstance*, CInstance*, int argc, SoundArgs a)
{
    // As with sounds, the third argument is an optional ramp time, and SoundRampTime needs argc to
    // know whether it is there. The gain is read with QXGetReal here, whereas F_AudioSoundGain
    // uses QXGetFloat.
    Audio_EmitterSetGain(QXGetInt32(a, 0), QXGetReal(a, 1), SoundRampTime(argc, a, 2));
}
void F_AudioGetEmitterPitch(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_EmitterGetPitch(QXGetInt32(a, 0)));
}
void F_AudioSetEmitterPitch(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_EmitterSetPitch(QXGetInt32(a, 0), QXGetReal(a, 1));
}
void F_AudioEmitterGetListenerMask(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The cast keeps the bits and changes only the sign reading: a mask with just the top bit set
    // reaches the script as -2147483648.
    SetInt32(&r, static_cast<int32_t>(Audio_EmitterGetListenerMask(QXGetInt32(a, 0))));
}
void F_AudioEmitterSetListenerMask(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_EmitterSetListenerMask(QXGetInt32(a, 0), QXGetUint32(a, 1));
}
void F_AudioEmitterGetBus(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The bus comes back as a struct rather than a number, so it goes through SetSoundStruct, the
    // same path F_AudioBusCreate uses for a new bus.
    SetSoundStruct(r, Audio_EmitterGetBus(QXGetInt32(a, 0)));
}
// The front end refuses a struct that is not an AudioBus.
void F_AudioEmitterBus(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // Reading the emitter into a local first fixes the order of conversion. C++ does not specify
    // the order in which call arguments are evaluated, so with both reads inside the call the
    // struct could be converted before the emitter.
    const int32_t emitter = QXGetInt32(a, 0);
    Audio_EmitterSetBus(emitter, QXGetStruct(a, 1));
    // The result is set to undefined explicitly, unlike the other emitter setters, which do not
    // touch r.
    SetUndefined(&r);
}

}  // namespace

// This family is registered second, after the listeners, so adding or removing a name here shifts
// the built-in indices of the play, control and all later families as well.
void AddSoundEmitterFunctions()
{
    Function_Add("audio_emitter_create", F_AudioCreateEmitter, 0, true);
    Function_Add("audio_emitter_free", F_AudioReleaseEmitter, 1, true);
    Function_Add("audio_emitter_exists", F_AudioEmitterExists, 1, true);
    Function_Add("audio_emitter_get_x", F_AudioGetEmitterPositionX, 1, true);
    Function_Add("audio_emitter_get_y", F_AudioGetEmitterPositionY, 1, true);
    Function_Add("audio_emitter_get_z", F_AudioGetEmitterPositionZ, 1, true);
    // Four counts the emitter and three values; the velocity and falloff calls below have the same
    // shape.
    Function_Add("audio_emitter_position", F_AudioSetEmitterPosition, 4, true);
    Function_Add("audio_emitter_get_vx", F_AudioGetEmitterVelocityX, 1, true);
    Function_Add("audio_emitter_get_vy", F_AudioGetEmitterVelocityY, 1, true);
    Function_Add("audio_emitter_get_vz", F_AudioGetEmitterVelocityZ, 1, true);
    Function_Add("audio_emitter_velocity", F_AudioSetEmitterVelocity, 4, true);
    Function_Add("audio_emitter_falloff", F_AudioSetEmitterFalloff, 4, true);
    Function_Add("audio_emitter_get_gain", F_AudioGetEmitterGain, 1, true);
    // Only the emitter and the gain are counted; a third argument, the ramp time, may follow.
    Function_Add("audio_emitter_gain", F_AudioSetEmitterGain, 2, true);
    Function_Add("audio_emitter_get_pitch", F_AudioGetEmitterPitch, 1, true);
    Function_Add("audio_emitter_pitch", F_AudioSetEmitterPitch, 2, true);
    Function_Add("audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, true);
    Function_Add("audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, true);
    Function_Add("audio_emitter_get_bus", F_AudioEmitterGetBus, 1, true);
    Function_Add("audio_emitter_bus", F_AudioEmitterBus, 2, true);
}
