// Audio groups: loading and unloading their files, their state, name, gain
// and sounds.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Passes script calls about audio groups to the front end, with the group number in argument 0 of
// every handler. Loading and unloading answer with a bool, while separate handlers report the
// loaded state and the progress, so a script can ask again later. Nothing about a group is
// remembered here.
void F_Audio_LoadGroup(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_GroupLoad(QXGetInt32(a, 0)));
}
void F_Audio_UnloadGroup(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_GroupUnload(QXGetInt32(a, 0)));
}
void F_Audio_GroupIsLoaded(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_GroupIsLoaded(QXGetInt32(a, 0)));
}
void F_Audio_GroupLoadProgress(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_GroupGetLoadProgress(QXGetInt32(a, 0)));
}
void F_Audio_GroupName(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The string must be consumed in this same expression, because a name returned by value is
    // destroyed at its end.
    QXCreateString(&r, Audio_GroupGetName(QXGetInt32(a, 0)).c_str());
}
void F_Audio_GroupStopAll(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_GroupStopAll(QXGetInt32(a, 0)); }
void F_Audio_GroupSetGain(RValue&, CInstance*, CInstance*, int argc, SoundArgs a)
{
    // Index 2 is the optional ramp time; argc tells SoundRampTime whether it may be read.
    Audio_GroupSetGain(QXGetInt32(a, 0), QXGetFloat(a, 1), SoundRampTime(argc, a, 2));
}
void F_Audio_GroupGetGain(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_GroupGetGain(QXGetInt32(a, 0)));
}
void F_Audio_GroupGetAssets(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The sounds come back as an array of plain int32 ids, not as the typed references that
    // F_Audio_SoundGetAsset returns.
    SetSoundInt32Array(r, Audio_GroupGetAssetIds(QXGetInt32(a, 0)));
}

}  // namespace

void AddSoundGroupFunctions()
{
    Function_Add("audio_group_load", F_Audio_LoadGroup, 1, true);
    Function_Add("audio_group_unload", F_Audio_UnloadGroup, 1, true);
    Function_Add("audio_group_is_loaded", F_Audio_GroupIsLoaded, 1, true);
    Function_Add("audio_group_load_progress", F_Audio_GroupLoadProgress, 1, true);
    Function_Add("audio_group_name", F_Audio_GroupName, 1, true);
    Function_Add("audio_group_stop_all", F_Audio_GroupStopAll, 1, true);
    // The group and the gain are counted, the optional ramp time is not.
    Function_Add("audio_group_set_gain", F_Audio_GroupSetGain, 2, true);
    Function_Add("audio_group_get_gain", F_Audio_GroupGetGain, 1, true);
    Function_Add("audio_group_get_assets", F_Audio_GroupGetAssets, 1, true);
}
