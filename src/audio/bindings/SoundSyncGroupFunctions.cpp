// Sync groups: tracks that start, pause, resume and stop together.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The script number becomes a flag by a test against zero: 1 and 5 both pass true, while 0 and -1
// pass false. The integer answered by the create call goes back to the script as it is.
void F_AudioCreateSyncGroup(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetInt32(&r, Audio_SyncGroupCreate(QXGetInt32(a, 0) > 0));
}
void F_AudioDestroySyncGroup(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_SyncGroupFree(QXGetInt32(a, 0));
}
// Registered with four arguments; only the group and the sound are read.
void F_AudioPlayInSyncGroup(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    // The group is read into a local first because C++ leaves the evaluation order of call
    // arguments open; this way argument 0 is read before argument 1 is resolved to a sound.
    const int32_t group = QXGetInt32(a, 0);
    SetInt32(&r, Audio_SyncGroupAddSound(group, SoundArg(a, 1)));
}
// Start, stop, pause and resume leave the result parameter unnamed and never write it, so they
// report nothing to the script about the outcome.
void F_AudioStartSyncGroup(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_SyncGroupPlay(QXGetInt32(a, 0)); }
void F_AudioStopSyncGroup(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_SyncGroupStop(QXGetInt32(a, 0)); }
void F_AudioPauseSyncGroup(RValue&, CInstance*, CInstance*, int, SoundArgs a) { Audio_SyncGroupPause(QXGetInt32(a, 0)); }
void F_AudioResumeSyncGroup(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_SyncGroupResume(QXGetInt32(a, 0));
}
void F_AudioSyncGroupGetTrackPos(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_SyncGroupGetPlaybackPosition(QXGetInt32(a, 0)));
}
// Reads no arguments and touches no group; it only sets the result to undefined.
void F_AudioSyncGroupDebug(RValue& r, CInstance*, CInstance*, int, SoundArgs) { SetUndefined(&r); }
void F_AudioSyncGroupIsPlaying(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_SyncGroupIsPlaying(QXGetInt32(a, 0)));
}
void F_AudioSyncGroupIsPaused(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetBool(&r, Audio_SyncGroupIsPaused(QXGetInt32(a, 0)));
}

}  // namespace

// The functions above are local to this file, so this registration is what makes them reachable by
// name. The number must cover the highest argument index a function reads, since the bodies do no
// count check of their own.
void AddSoundSyncGroupFunctions()
{
    Function_Add("audio_create_sync_group", F_AudioCreateSyncGroup, 1, true);
    Function_Add("audio_destroy_sync_group", F_AudioDestroySyncGroup, 1, true);
    Function_Add("audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4, true);
    Function_Add("audio_start_sync_group", F_AudioStartSyncGroup, 1, true);
    Function_Add("audio_stop_sync_group", F_AudioStopSyncGroup, 1, true);
    Function_Add("audio_pause_sync_group", F_AudioPauseSyncGroup, 1, true);
    Function_Add("audio_resume_sync_group", F_AudioResumeSyncGroup, 1, true);
    Function_Add("audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, true);
    Function_Add("audio_sync_group_debug", F_AudioSyncGroupDebug, 1, true);
    Function_Add("audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, true);
    Function_Add("audio_sync_group_is_paused", F_AudioSyncGroupIsPaused, 1, true);
}
