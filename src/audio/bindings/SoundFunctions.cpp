#include "audio/bindings/SoundFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the sound functions; the order fixes their built-in indices.
void InitSoundFunctions()
{
    AddSoundListenerFunctions();
    AddSoundEmitterFunctions();
    AddSoundPlayFunctions();
    AddSoundControlFunctions();
    AddSoundEngineFunctions();
    AddSoundGroupFunctions();
    AddSoundBufferFunctions();
    AddSoundSyncGroupFunctions();
    AddSoundStreamBusFunctions();
    AddSoundMusicFunctions();
}
