// The play functions: a play request from the fixed arguments and, when the
// call has exactly one of the counts that carry them, the optional gain,
// offset, pitch and listener mask.
#include <cfloat>

#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "audio/qxal/QxalTypes.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The optional arguments from first on: gain, offset, pitch, listener mask,
// read up to the last one the call gave; undefined ones are skipped. A gain
// below 0 (or not a number) becomes 0, an offset other than -1 below 0
// becomes 0, a pitch below the smallest positive normal double becomes it.
void ReadPlayOptions(QXAL_PlaybackProperties& request, int argc, SoundArgs a, int first)
{
    if (argc < first + 1 || argc > first + 4) return;
    if (SoundArgGiven(argc, a, first)) {
        const double gain = QXGetReal(a, first);
        request.gain = gain >= 0 ? gain : 0;
    }
    if (SoundArgGiven(argc, a, first + 1)) {
        const double offset = QXGetReal(a, first + 1);
        request.offset = offset == -1 ? -1 : offset >= 0 ? offset : 0;
    }
    if (SoundArgGiven(argc, a, first + 2)) {
        const double pitch = QXGetReal(a, first + 2);
        request.pitch = pitch >= DBL_MIN ? pitch : DBL_MIN;
    }
    if (SoundArgGiven(argc, a, first + 3)) request.listenerMask = QXGetUint32(a, first + 3);
}

void F_AudioPlaySound(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    if (argc < 3) {
        QXError("audio_play_sound requires at least 3 arguments");
        return;
    }
    QXAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    request.kind = 0;
    request.sound = SoundArg(a, 0);
    request.priority = QXGetReal(a, 1);
    request.loop = QXGetBool(a, 2);
    ReadPlayOptions(request, argc, a, 3);
    SetReal(&r, Audio_SoundPlay(request));
}

void F_AudioPlaySoundOn(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    if (argc < 4) {
        QXError("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    QXAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    request.kind = 2;
    request.emitter = QXGetInt32(a, 0);
    request.sound = SoundArg(a, 1);
    request.loop = QXGetBool(a, 2);
    request.priority = QXGetReal(a, 3);
    if (Audio_EmitterExists(request.emitter)) request.listenerMask = Audio_EmitterGetListenerMask(request.emitter);
    ReadPlayOptions(request, argc, a, 4);
    SetReal(&r, Audio_SoundPlay(request));
}

void F_AudioPlaySoundAt(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    if (argc < 9) {
        QXError("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    QXAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    request.kind = 1;
    request.sound = SoundArg(a, 0);
    request.x = QXGetFloat(a, 1);
    request.y = QXGetFloat(a, 2);
    request.z = QXGetFloat(a, 3);
    request.falloffReference = QXGetFloat(a, 4);
    request.falloffMaximum = QXGetFloat(a, 5);
    request.falloffFactor = QXGetFloat(a, 6);
    request.loop = QXGetBool(a, 7);
    request.priority = QXGetReal(a, 8);
    ReadPlayOptions(request, argc, a, 9);
    SetReal(&r, Audio_SoundPlay(request));
}

void F_AudioPlaySoundExt(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    QXObjectBase* object = argc >= 1 && a[0].Kind() == VALUE_OBJECT ? a[0].pObj : nullptr;
    if (!object || object->m_kind == OBJECT_KIND_INSTANCE) {
        QXError("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    SetReal(&r, Audio_SoundPlay(Audio_PlaybackPropsCreateFromObj(object)));
}

}  // namespace

void AddSoundPlayFunctions()
{
    Function_Add("audio_play_sound", F_AudioPlaySound, -1, true);
    Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, -1, true);
    Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, -1, true);
    Function_Add("audio_play_sound_ext", F_AudioPlaySoundExt, 1, true);
}
