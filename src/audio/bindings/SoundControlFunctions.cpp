// Stopping, pausing and the playing state of sounds and voices; the sound
// queries; gain, pitch, track position, loops and listener masks.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Bridges script calls about sounds and voices to the Audio_ front end. Each handler reads its
// arguments by position from a, makes one front-end call, and either writes the answer into r or,
// when it only acts, leaves r as it came. No state is kept here: what a handler acts on is named
// by argument 0, except in the three calls that act on everything. The handlers are local to this
// file, so other code reaches them through the table that AddSoundControlFunctions fills.
void F_AudioStopSound(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_SoundStop(QXGetInt32(a, 0)); }
void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_SoundPause(QXGetInt32(a, 0)); }
void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_SoundResume(QXGetInt32(a, 0)); }
// Game code's stop fades every voice out.
void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, SoundArgs) { Audio_SoundStopAll(false); }
void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, SoundArgs) { Audio_SoundPauseAll(); }
void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, SoundArgs) { Audio_SoundResumeAll(); }
void F_AudioIsPlaying(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The answer goes out as the real 1 or 0, not as a bool; F_AudioSoundGetLoop below uses
    // SetBool, so the two kinds of result differ in type for a script that inspects it.
    SetReal(&r, Audio_SoundIsPlaying(QXGetInt32(a, 0)) ? 1 : 0);
}
void F_AudioIsPaused(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundIsPaused(QXGetInt32(a, 0)) ? 1 : 0);
}

void F_AudioExists(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // F_AudioSoundIsPlayable asks the same Audio_SoundExists question but reads argument 0 with
    // QXGetInt32. The reader is the whole difference between the two, so merging them could change
    // how unusual arguments are treated.
    SetReal(&r, Audio_SoundExists(SoundArgLenient(a, 0)) ? 1 : 0);
}
void F_AudioSoundIsPlayable(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundExists(QXGetInt32(a, 0)) ? 1 : 0);
}
void F_AudioGetType(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundGetType(QXGetInt32(a, 0)));
}
void F_AudioGetName(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The name is read within this one expression, so a string returned by value is still alive
    // while QXCreateString uses its characters. Keeping only the c_str() pointer in a variable
    // would lose that guarantee.
    QXCreateString(&r, Audio_SoundGetName(QXGetInt32(a, 0)).c_str());
}
void F_AudioSoundLength(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundGetDuration(QXGetInt32(a, 0)));
}
void F_Audio_SoundGetAsset(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    const int32_t sound = Audio_SoundGetIdFromVoice(QXGetInt32(a, 0));
    // -1 means that no sound was found for the voice, and it must not be wrapped as a reference. A
    // result of 7 becomes a sound reference to 7, while -1 becomes undefined.
    if (sound == -1) SetUndefined(&r);
    else SetRef(&r, kSoundRefType, sound);
}
void F_Audio_SoundGetAudioGroup(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetInt32(&r, Audio_SoundGetGroupId(QXGetInt32(a, 0)));
}

void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int argc, SoundArgs a)
{
    // The ramp time is optional, so argc goes along to let SoundRampTime tell whether index 2 was
    // given. With two arguments only a[0] and a[1] exist, and a[2] must not be read directly.
    Audio_SoundSetGain(QXGetInt32(a, 0), QXGetFloat(a, 1), SoundRampTime(argc, a, 2));
}
void F_AudioGetSoundGain(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundGetGain(QXGetInt32(a, 0)));
}
void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_SoundSetPitch(QXGetInt32(a, 0), QXGetFloat(a, 1));
}
void F_AudioGetSoundPitch(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundGetPitch(QXGetInt32(a, 0)));
}
void F_AudioSetTrackPos(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    // The position is read as a float, which gets coarser as it grows: from 65536 up to 131072
    // neighbouring values are 1/128 apart. The loop points below are read with QXGetReal instead.
    Audio_SoundSetPlaybackPosition(QXGetInt32(a, 0), QXGetFloat(a, 1));
}
void F_AudioGetTrackPos(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SoundGetPlaybackPosition(QXGetInt32(a, 0)));
}
void F_AudioSoundLoop(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_LoopSetState(QXGetInt32(a, 0), QXGetBool(a, 1));
}
void F_AudioSoundGetLoop(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_LoopGetState(QXGetInt32(a, 0)));
}
void F_AudioSoundLoopStart(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_LoopSetStart(QXGetInt32(a, 0), QXGetReal(a, 1));
}
void F_AudioSoundGetLoopStart(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_LoopGetStart(QXGetInt32(a, 0)));
}
void F_AudioSoundLoopEnd(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_LoopSetEnd(QXGetInt32(a, 0), QXGetReal(a, 1));
}
void F_AudioSoundGetLoopEnd(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_LoopGetEnd(QXGetInt32(a, 0)));
}
void F_AudioSoundGetListenerMask(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The mask is a set of bits, but the script receives a signed number: with all 32 bits set it
    // reads as -1. The setter below reads its mask with QXGetUint32.
    SetInt32(&r, static_cast<int32_t>(Audio_SoundGetListenerMask(QXGetInt32(a, 0))));
}
void F_AudioSoundSetListenerMask(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_SoundSetListenerMask(QXGetInt32(a, 0), QXGetUint32(a, 1));
}

}  // namespace

// The order of these calls is part of the contract, since InitSoundFunctions relies on it for the
// built-in indices. A name inserted in the middle moves the index of each one after it.
void AddSoundControlFunctions()
{
    // The number is how many arguments the handler reads unconditionally: 1 here for a[0], 0 for
    // the calls that act on everything, 2 where a value follows in a[1].
    Function_Add("audio_stop_sound", F_AudioStopSound, 1, true);
    Function_Add("audio_pause_sound", F_AudioPauseSound, 1, true);
    Function_Add("audio_resume_sound", F_AudioResumeSound, 1, true);
    Function_Add("audio_stop_all", F_AudioStopAll, 0, true);
    Function_Add("audio_pause_all", F_AudioPauseAll, 0, true);
    Function_Add("audio_resume_all", F_AudioResumeAll, 0, true);
    Function_Add("audio_is_playing", F_AudioIsPlaying, 1, true);
    Function_Add("audio_is_paused", F_AudioIsPaused, 1, true);
    Function_Add("audio_exists", F_AudioExists, 1, true);
    Function_Add("audio_sound_is_playable", F_AudioSoundIsPlayable, 1, true);
    Function_Add("audio_get_type", F_AudioGetType, 1, true);
    Function_Add("audio_get_name", F_AudioGetName, 1, true);
    Function_Add("audio_sound_length", F_AudioSoundLength, 1, true);
    Function_Add("audio_sound_get_asset", F_Audio_SoundGetAsset, 1, true);
    Function_Add("audio_sound_get_audio_group", F_Audio_SoundGetAudioGroup, 1, true);
    // The 2 counts the sound and the gain; the optional ramp time is left out and found through
    // argc.
    Function_Add("audio_sound_gain", F_AudioSoundGain, 2, true);
    Function_Add("audio_sound_get_gain", F_AudioGetSoundGain, 1, true);
    Function_Add("audio_sound_pitch", F_AudioSoundPitch, 2, true);
    Function_Add("audio_sound_get_pitch", F_AudioGetSoundPitch, 1, true);
    Function_Add("audio_sound_set_track_position", F_AudioSetTrackPos, 2, true);
    Function_Add("audio_sound_get_track_position", F_AudioGetTrackPos, 1, true);
    Function_Add("audio_sound_loop", F_AudioSoundLoop, 2, true);
    Function_Add("audio_sound_get_loop", F_AudioSoundGetLoop, 1, true);
    Function_Add("audio_sound_loop_start", F_AudioSoundLoopStart, 2, true);
    Function_Add("audio_sound_get_loop_start", F_AudioSoundGetLoopStart, 1, true);
    Function_Add("audio_sound_loop_end", F_AudioSoundLoopEnd, 2, true);
    Function_Add("audio_sound_get_loop_end", F_AudioSoundGetLoopEnd, 1, true);
    Function_Add("audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, true);
    Function_Add("audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, true);
}
