// The audio system's switches and levels: version and availability, the
// voice count, the falloff model, debugging, errors and decibels.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

void F_AudioSystem(RValue& r, CInstance*, CInstance*, int, SoundArgs) { SetInt32(&r, Audio_EngineGetVersion()); }
void F_AudioSystemIsAvailable(RValue& r, CInstance*, CInstance*, int, SoundArgs)
{
    SetBool(&r, Audio_EngineIsAvailable());
}
void F_AudioSystemIsInitialised(RValue& r, CInstance*, CInstance*, int, SoundArgs) { SetBool(&r, true); }
// Each voice is a device source made at once: a count from game code is held
// to what a mixer can play, so a huge number cannot take the machine's memory.
constexpr int32_t kMostSoundVoices = 4096;
void F_AudioSetNumChannels(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    const int32_t count = QXGetInt32(a, 0);
    Audio_EngineSetNumVoices(count > kMostSoundVoices ? kMostSoundVoices : count);
}
void F_Audio_SetFalloff(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_EngineSetFalloffModel(QXGetInt32(a, 0));
}
void F_AudioDebug(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_EngineSetDebugMode(QXGetBool(a, 0)); }
void F_AudioThrowOnError(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_ThrowOnError(QXGetBool(a, 0)); }
void F_LinToDb(RValue& r, CInstance*, CInstance*, int, SoundArgs a) { SetReal(&r, Audio_LinToDb(QXGetReal(a, 0))); }
void F_DbToLin(RValue& r, CInstance*, CInstance*, int, SoundArgs a) { SetReal(&r, Audio_DbToLin(QXGetReal(a, 0))); }

}  // namespace

void AddSoundEngineFunctions()
{
    Function_Add("audio_system", F_AudioSystem, 0, true);
    Function_Add("audio_system_is_available", F_AudioSystemIsAvailable, 0, true);
    Function_Add("audio_system_is_initialised", F_AudioSystemIsInitialised, 0, true);
    Function_Add("audio_channel_num", F_AudioSetNumChannels, 1, true);
    Function_Add("audio_falloff_set_model", F_Audio_SetFalloff, 1, true);
    Function_Add("audio_debug", F_AudioDebug, 1, true);
    Function_Add("audio_throw_on_error", F_AudioThrowOnError, 1, true);
    Function_Add("lin_to_db", F_LinToDb, 1, true);
    Function_Add("db_to_lin", F_DbToLin, 1, true);
}
