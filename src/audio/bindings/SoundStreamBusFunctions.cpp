// Streams over files, and the buses and effects that scripts make.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "core/Error.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Connects scripts to streams, buses and effects. A stream is handed out as a sound reference,
// while buses and effects travel as structs in both directions.
void F_AudioCreateStream(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetRef(&r, kSoundRefType, Audio_StreamCreate(QXGetString(a, 0)));
}
void F_AudioDestroyStream(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_StreamFree(QXGetInt32(a, 0)));
}
// Without a front end (no audio, not started) game code gets undefined.
void F_AudioBusCreate(RValue& r, CInstance*, CInstance*, int, SoundArgs) { SetSoundStruct(r, Audio_BusCreate()); }
void F_AudioEffectCreate(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    // The function is registered with -1, so the handler checks the count itself, before a[0] is
    // read.
    if (argc < 1) {
        QXError("audio_effect_create requires at least 1 argument");
        return;
    }
    const int32_t type = QXGetInt32(a, 0);
    // The second argument is optional: with one argument init is null, and a[1] is not touched.
    QXObjectBase* init = argc >= 2 ? QXGetStruct(a, 1) : nullptr;
    SetSoundStruct(r, Audio_EffectStructCreate(type, init));
}
// The front end refuses a struct that is not an AudioBus.
void F_AudioBusGetEmitters(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // Emitter ids go out through SetSoundNumberArray, whereas the sounds of a group use
    // SetSoundInt32Array.
    SetSoundNumberArray(r, Audio_BusGetEmitterIds(QXGetStruct(a, 0)));
}
void F_AudioBusClearEmitters(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_BusClearEmitters(QXGetStruct(a, 0));
    SetUndefined(&r);
}

}  // namespace

void AddSoundStreamBusFunctions()
{
    Function_Add("audio_create_stream", F_AudioCreateStream, 1, true);
    Function_Add("audio_destroy_stream", F_AudioDestroyStream, 1, true);
    Function_Add("audio_bus_create", F_AudioBusCreate, 0, true);
    // -1 stands in place of a fixed count, because one or two arguments are valid; the lower limit
    // is enforced in F_AudioEffectCreate.
    Function_Add("audio_effect_create", F_AudioEffectCreate, -1, true);
    Function_Add("audio_bus_get_emitters", F_AudioBusGetEmitters, 1, true);
    Function_Add("audio_bus_clear_emitters", F_AudioBusClearEmitters, 1, true);
}
