// Sounds made from script buffers, play queues fed from them, and recording.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "core/RunSwitches.h"
#include "data/DsTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The new sound goes back as a sound reference, the type SoundArg reads, while the play queue
// below goes back as a plain integer.
void F_Audio_CreateBufferSound(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetRef(&r, kSoundRefType,
           Audio_BufferSoundCreate(QXGetInt32(a, 0), QXGetInt32(a, 1), QXGetInt32(a, 2), QXGetInt32(a, 3),
                                   QXGetInt32(a, 4), QXGetInt32(a, 5)));
}
void F_Audio_FreeBufferSound(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_BufferSoundFree(QXGetInt32(a, 0)));
}
void F_Audio_CreatePlayQueue(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The last argument is fixed to true here, so scripts have no say in it.
    SetInt32(&r, Audio_QueueCreate(QXGetInt32(a, 0), QXGetInt32(a, 1), QXGetInt32(a, 2), true));
}
// Registered without arguments, yet it takes the queue: read only when given.
void F_Audio_FreePlayQueue(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    // With no argument the && stops before a[0] is read or the front end is called, and the script
    // gets false.
    SetBool(&r, argc >= 1 && Audio_QueueFree(QXGetInt32(a, 0)));
}
void F_Audio_QueueSound(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetInt32(&r, Audio_QueueBuffer(QXGetInt32(a, 0), QXGetInt32(a, 1), QXGetInt32(a, 2), QXGetInt32(a, 3)));
}
void F_Audio_StartRecording(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetInt32(&r, Audio_InputStart(QXGetInt32(a, 0)));
}
void F_Audio_StopRecording(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetInt32(&r, Audio_InputStop(QXGetInt32(a, 0)));
}
// A live wallpaper records nothing: no devices, without asking the library.
void F_Audio_GetRecorderCount(RValue& r, CInstance*, CInstance*, int, SoundArgs)
{
    SetInt32(&r, g_Switches.wallpaper ? 0 : Audio_InputGetCount());
}
// The front end's number is wrapped as a ds_map reference, so the script receives the details as a
// map.
void F_Audio_GetRecorderInfo(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetRef(&r, REF_DS_MAP, Audio_InputGetInfo(QXGetInt32(a, 0)));
}

}  // namespace

// Most bodies index their arguments without looking at argc, so the count given here must cover
// the highest index read: audio_queue_sound reads a[0] to a[3] and is registered with 4. Raise the
// count together with any new read.
void AddSoundBufferFunctions()
{
    Function_Add("audio_create_buffer_sound", F_Audio_CreateBufferSound, 6, true);
    Function_Add("audio_free_buffer_sound", F_Audio_FreeBufferSound, 1, true);
    Function_Add("audio_create_play_queue", F_Audio_CreatePlayQueue, 3, true);
    // The count of 0 lets a call arrive with no arguments, which is why this function's body tests
    // argc itself.
    Function_Add("audio_free_play_queue", F_Audio_FreePlayQueue, 0, true);
    Function_Add("audio_queue_sound", F_Audio_QueueSound, 4, true);
    Function_Add("audio_start_recording", F_Audio_StartRecording, 1, true);
    Function_Add("audio_stop_recording", F_Audio_StopRecording, 1, true);
    Function_Add("audio_get_recorder_count", F_Audio_GetRecorderCount, 0, true);
    Function_Add("audio_get_recorder_info", F_Audio_GetRecorderInfo, 1, true);
}
