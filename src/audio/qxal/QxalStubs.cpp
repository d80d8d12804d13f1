// Entry points still being written answer "failed" until they land.
#include "audio/qxal/AudioGroups.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/AudioVoices.h"

// Apart from QXAL_AudioStopAll, the entry points down to QXAL_EngineSetFalloffModel answer a
// constant 1, QXAL_FAILED. They read no argument, so null pointers and bad ids get the same
// answer, and they write nothing through their out-pointers: a caller's variable still holds what
// it held before and must not be used unless the result is 0. QxalFail is not called either, so
// the last-error buffer keeps any earlier message.
extern "C" qxal_result_t QXAL_AudioCreate(const QXAL_Asset* record, int32_t* outId) { return 1; }
extern "C" qxal_result_t QXAL_WADLoadAssetAudioData(int32_t group, int32_t index, const uint8_t* data) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetIdFromName(const char* name, int32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetName(int32_t id, const char** out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetFilepath(int32_t id, const char** out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetType(int32_t id, int32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetDuration(int32_t id, float* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetGroupId(int32_t id, uint32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetCount(int32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetIds(int32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioPlay(const QXAL_PlaybackProperties* props, int32_t* outHandle) { return 1; }
extern "C" qxal_result_t QXAL_AudioStop(int32_t id) { return 1; }
// Passes atOnce on unchanged for each voice it stops. The result is 0 even when no voice was
// active, so it does not tell whether anything was playing.
extern "C" qxal_result_t QXAL_AudioStopAll(bool atOnce)
{
    // A voice that is stopping but no longer active is passed over, even when atOnce is true.
    // QxalForgetSound tests both flags instead, because there the sound is about to go.
    for (qxal::CNoise* voice : qxal::VoiceList())
        if (voice->active) qxal::Audio_StopSoundNoise(voice, atOnce);
    return 0;
}
extern "C" qxal_result_t QXAL_AudioPause(int32_t id) { return 1; }
extern "C" qxal_result_t QXAL_AudioResume(int32_t id) { return 1; }
extern "C" qxal_result_t QXAL_AudioPauseAll() { return 1; }
extern "C" qxal_result_t QXAL_AudioResumeAll() { return 1; }
extern "C" qxal_result_t QXAL_AudioIsPlaying(int32_t id, uint8_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioIsPaused(int32_t id, uint8_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioExists(int32_t id, uint8_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetIdFromVoice(int32_t handle, uint32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetGain(int32_t id, float* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioSetPitch(int32_t id, float pitch) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetPitch(int32_t id, float* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioSetListenerMask(int32_t handle, uint32_t mask) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetListenerMask(int32_t handle, uint32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_AudioSetPlaybackPosition(int32_t id, float seconds) { return 1; }
extern "C" qxal_result_t QXAL_AudioGetPlaybackPosition(int32_t id, float* out) { return 1; }
extern "C" qxal_result_t QXAL_LoopGetState(int32_t handle, uint8_t* out) { return 1; }
extern "C" qxal_result_t QXAL_LoopSetState(int32_t handle, bool loop) { return 1; }
extern "C" qxal_result_t QXAL_LoopGetStart(int32_t id, double* out) { return 1; }
extern "C" qxal_result_t QXAL_LoopSetStart(int32_t id, double seconds) { return 1; }
extern "C" qxal_result_t QXAL_LoopGetEnd(int32_t id, double* out) { return 1; }
extern "C" qxal_result_t QXAL_LoopSetEnd(int32_t id, double seconds) { return 1; }
extern "C" qxal_result_t QXAL_ListenerSetPosition(int32_t index, double x, double y, double z) { return 1; }
extern "C" qxal_result_t QXAL_ListenerSetVelocity(int32_t index, double x, double y, double z) { return 1; }
extern "C" qxal_result_t QXAL_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX,
                                          double upY, double upZ) { return 1; }
extern "C" qxal_result_t QXAL_ListenerSetGain(int32_t index, float gain) { return 1; }
extern "C" qxal_result_t QXAL_ListenerGetGain(int32_t index, float* out) { return 1; }
extern "C" qxal_result_t QXAL_ListenerGetData(int32_t index, QXAL_ListenerData* out) { return 1; }
extern "C" qxal_result_t QXAL_ListenerGetInfo(int32_t index, QXAL_ListenerInfo* out) { return 1; }
extern "C" qxal_result_t QXAL_ListenerGetCount(int32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_ListenerGetGlobalMask(uint32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_ListenerSetGlobalMask(uint32_t mask) { return 1; }
extern "C" qxal_result_t QXAL_EmitterCreate(int32_t* outIndex) { return 1; }
extern "C" qxal_result_t QXAL_EmitterFree(int32_t index) { return 1; }
extern "C" qxal_result_t QXAL_EmitterExists(int32_t index, uint8_t* out) { return 1; }
extern "C" qxal_result_t QXAL_EmitterSetPosition(int32_t index, double x, double y, double z) { return 1; }
extern "C" qxal_result_t QXAL_EmitterGetPosition(int32_t index, float* x, float* y, float* z) { return 1; }
extern "C" qxal_result_t QXAL_EmitterSetVelocity(int32_t index, double x, double y, double z) { return 1; }
extern "C" qxal_result_t QXAL_EmitterGetVelocity(int32_t index, float* x, float* y, float* z) { return 1; }
extern "C" qxal_result_t QXAL_EmitterSetFalloff(int32_t index, double referenceDistance, double maxDistance,
                                     double falloffFactor) { return 1; }
extern "C" qxal_result_t QXAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds) { return 1; }
extern "C" qxal_result_t QXAL_EmitterGetGain(int32_t index, float* out) { return 1; }
extern "C" qxal_result_t QXAL_EmitterSetPitch(int32_t index, double pitch) { return 1; }
extern "C" qxal_result_t QXAL_EmitterGetPitch(int32_t index, float* out) { return 1; }
extern "C" qxal_result_t QXAL_EmitterSetListenerMask(int32_t index, uint32_t mask) { return 1; }
extern "C" qxal_result_t QXAL_EmitterGetListenerMask(int32_t index, uint32_t* out) { return 1; }
extern "C" qxal_result_t QXAL_EngineGetNumEmitters(int32_t* last, int32_t* count, uint32_t* active) { return 1; }
extern "C" qxal_result_t QXAL_EngineSetFalloffModel(int32_t model) { return 1; }

namespace qxal {
// A null name or path is kept as an empty string, so the members are never built from a null
// pointer.
CAudioGroup::CAudioGroup(int32_t groupId, const char* n, const char* p) : id(groupId), name(n ? n : ""), path(p ? p : "") {}
// Deletes none of the listed sounds: the group holds plain pointers, and the records have to be
// deleted elsewhere, as Audio_DeleteSound does.
CAudioGroup::~CAudioGroup() = default;
// A null is dropped rather than stored. A sound added twice is listed twice, as nothing compares
// it with the entries already there.
void CAudioGroup::AddSound(cAudio_Sound* sound) { if (sound) sounds.push_back(sound); }
// Only records the code; it neither loads nor frees anything and accepts the states in any order.
void CAudioGroup::SetLoadState(qxal_agrp_state_t state) { loadState = state; }
void CAudioGroup::SetGain(float gain, int32_t milliseconds) { m_gain.Set(gain, milliseconds); }
CAudioGroupMan::CAudioGroupMan() = default;
CAudioGroupMan::~CAudioGroupMan() = default;
// Null whatever the name and path, so the pointer needs a test before use. GetGroup does the same
// for every id, even for 0, which IsGroupLoaded reports as loaded.
CAudioGroup* CAudioGroupMan::CreateGroup(const char*, const char*) { return nullptr; }
CAudioGroup* CAudioGroupMan::GetGroup(int32_t) { return nullptr; }
// The text is a string literal: it stays valid for the whole run and must not be freed or written
// to.
const char* CAudioGroupMan::GetGroupName(int32_t) { return "<undefined>"; }
const char* CAudioGroupMan::GetGroupPath(int32_t) { return "<undefined>"; }
bool CAudioGroupMan::LoadGroup(int32_t, void*) { return false; }
bool CAudioGroupMan::UnloadGroup(int32_t) { return false; }
// Group 0 alone counts as loaded. QxalSoundGroupLoaded asks this, so QXAL_SyncGroupAddSound lets a
// sound with groupId 0 through and refuses one with groupId 3 with code 4.
bool CAudioGroupMan::IsGroupLoaded(int32_t id) { return id == 0; }
double CAudioGroupMan::GetLoadProgress(int32_t) { return 0.0; }
void CAudioGroupMan::Update() {}
// The answer for "no group" is -1 and not 0, because 0 is a real group id.
int32_t CAudioGroupMan::PopLoadQueue() { return -1; }
void* CAudioGroupMan::PopUnloadQueue() { return nullptr; }
void CAudioGroupMan::Clear() {}
std::vector<int32_t> CAudioGroupMan::GroupIds() const { return {}; }
void Audio_StopGroupVoices(int32_t) {}
// Takes effect at once and without a range check, unlike the group's gain, which is set together
// with a time in milliseconds.
void CListener::SetGain(float value) { gain = value; }
void CListener::Update() const {}
// Null for every index, so a caller has to test the result before using the emitter.
CEmitter* GetEmitter(int32_t) { return nullptr; }
void Audio_MoveEmitterVoices() {}
void Audio_LoadSoundFromChunk(cAudio_Sound&, const QXAL_Asset&) {}
void Audio_PrepareSound(cAudio_Sound&) {}
uint32_t Audio_DecodeMemoryStream(cAudio_Sound&) { return 0; }
void Audio_FreeSoundBuffer(cAudio_Sound&) {}
// Deletes the record alone and calls neither Audio_FreeSoundBuffer nor QxalForgetSound. Voices
// must have let go of the sound first, since an idle voice can still point at the last one it
// played. A null is harmless, as delete ignores it.
void Audio_DeleteSound(cAudio_Sound* sound) { delete sound; }
void Audio_PrepareGroup(int32_t) {}
uint32_t alutCreateBufferFromFileImage(const void*, int32_t) { return 0; }
// Copies nothing from the request; the result holds value-initialised properties.
AudioPlaybackProperties Audio_PropsFromRequest(const QXAL_PlaybackProperties&) { return {}; }
// Judges every set of properties invalid. QXAL_SyncGroupPlay hands this function itself to
// SyncGroup::Play, so a change of its signature has to fit that use as well.
bool Audio_PropsInvalid(const AudioPlaybackProperties&) { return true; }
// A caller can tell -1 from a voice, since voice handles start at 400000.
int32_t Audio_PlayRequest(const AudioPlaybackProperties&) { return -1; }
void setGainForSoundImmediate(int32_t, float) {}
void setGainForNoiseImmediate(CNoise*, float) {}
void Audio_StopAsset(int32_t, bool) {}
}  // namespace qxal
