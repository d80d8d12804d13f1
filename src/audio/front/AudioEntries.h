// The guarded audio entry points: one function per operation the runner
// needs from the audio library. Each runs the front end's guard with its own
// name (audio/front/AudioFront.h), calls the library, passes the result
// code through the error policy and answers the value the library wrote, or
// its failure value (given in brackets below) when the call failed, the
// front end is not ready or "-noaudio" is set.
//
// Ids: an asset id below 400000 (sounds 0.., buffer sounds 100000 +,
// queues 200000 +, streams 300000 +), a voice handle from 400001. "id"
// takes either, "voice" only a handle, "sound" only an asset id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QXObjectBase;
class AudioBusStruct;
class AudioEffectStruct;
struct QXAL_PlaybackProperties;
struct QXAL_DebugSignal;
struct QXAL_SourceDebugInfo;

// Listener.
float Audio_ListenerGetGain(int32_t listener);  // (0)
void Audio_ListenerSetGain(int32_t listener, float gain);
void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t listener, double x, double y, double z);
void Audio_ListenerSetOrientation(int32_t listener, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ);
// A new ds_map {"x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y",
// "lookat_z", "up_x", "up_y", "up_z"} (-1).
int32_t Audio_ListenerGetData(int32_t listener);
uint32_t Audio_ListenerGetGlobalMask();  // (0)
void Audio_ListenerSetGlobalMask(uint32_t mask);
// A new ds_map {"name", "mask", "index"} (-1).
int32_t Audio_ListenerGetInfo(int32_t listener);
int32_t Audio_ListenerGetCount();  // (0)

// Emitters.
int32_t Audio_EmitterCreate();  // (-1)
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);  // (false)
// Writes (0, 0, 0) on failure.
void Audio_EmitterGetPosition(int32_t emitter, float* x, float* y, float* z);
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
void Audio_EmitterGetVelocity(int32_t emitter, float* x, float* y, float* z);
void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
float Audio_EmitterGetGain(int32_t emitter);  // (0)
void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds);
float Audio_EmitterGetPitch(int32_t emitter);  // (1)
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
uint32_t Audio_EmitterGetListenerMask(int32_t emitter);  // (1)
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
// The AudioBus struct of the emitter's bus (null).
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter);
// bus must be an AudioBus struct; any other object is refused with an error.
void Audio_EmitterSetBus(int32_t emitter, QXObjectBase* bus);

// Sounds and voices.
bool Audio_SoundExists(int32_t id);                 // (false)
int32_t Audio_Find(const char* name);               // (-1), an unknown name silently
void Audio_SoundList(std::vector<int32_t>& list);   // grown to the count, filled with the ids
std::string Audio_SoundGetName(int32_t id);         // ("<undefined>")
int32_t Audio_SoundGetType(int32_t sound);          // 1 streamed, 0 in memory (-1)
float Audio_SoundGetDuration(int32_t id);           // (-1)
int32_t Audio_SoundGetGroupId(int32_t id);          // (-1)
int32_t Audio_SoundGetIdFromVoice(int32_t voice);   // (-1)
float Audio_SoundGetGain(int32_t id);               // (0)
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds);
float Audio_SoundGetPitch(int32_t id);  // (1)
void Audio_SoundSetPitch(int32_t id, float pitch);
float Audio_SoundGetPlaybackPosition(int32_t id);  // (0)
void Audio_SoundSetPlaybackPosition(int32_t id, float seconds);
uint32_t Audio_SoundGetListenerMask(int32_t id);  // (0)
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);
bool Audio_LoopGetState(int32_t id);  // (false)
void Audio_LoopSetState(int32_t id, bool loop);
double Audio_LoopGetStart(int32_t id);  // (0)
void Audio_LoopSetStart(int32_t id, double seconds);
double Audio_LoopGetEnd(int32_t id);  // (0)
void Audio_LoopSetEnd(int32_t id, double seconds);
// No guard: a play request with the defaults (kind 0, sound -1, priority 0,
// no loop, gain 1, offset -1, pitch 1, listener mask 1, position 0, falloff
// 0, 0, 1, emitter -1).
QXAL_PlaybackProperties Audio_PlaybackPropsCreate();
// No guard: a play request from a struct's own keys "sound", "priority",
// "loop", "gain", "offset", "pitch", "emitter" (or else "position", a struct
// with "x", "y", "z", "falloff_ref", "falloff_max", "falloff_fac") and
// "listener_mask". A "position" that is not a struct is refused with an
// error and leaves the request unpositioned.
QXAL_PlaybackProperties Audio_PlaybackPropsCreateFromObj(QXObjectBase* object);
// The voice handle (-1). A streamed sound whose file is missing from the
// bundle is refused with "Failed to find streamed sound with path '%s'".
int32_t Audio_SoundPlay(const QXAL_PlaybackProperties& request);
void Audio_SoundStop(int32_t id);
void Audio_SoundPause(int32_t id);
void Audio_SoundResume(int32_t id);
bool Audio_SoundIsPlaying(int32_t id);  // (false)
bool Audio_SoundIsPaused(int32_t id);   // (false)
// At once (the end of a game) or with a short fade (game code).
void Audio_SoundStopAll(bool atOnce);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();

// Engine and debugging.
void Audio_EngineSetNumVoices(int32_t count);
void Audio_EngineSetFalloffModel(int32_t model);
// Active emitters (0); the outs take the highest index and the count.
int32_t Audio_EngineGetNumEmitters(int32_t* highest, int32_t* count);
int32_t Audio_EngineGetVersion();  // no guard: 1
bool Audio_EngineIsAvailable();    // (false)
// Also shows (on) or hides (off) the debug overlay's audio window, replacing
// the overlay's whole display flag word.
void Audio_EngineSetDebugMode(bool on);
QXAL_DebugSignal Audio_EngineAcquireDebugSignal();  // (every field 0)
void Audio_EngineReleaseDebugSignal();
// One record per source (null, count 0); the caller frees the array with
// MemoryManager::Free.
QXAL_SourceDebugInfo* Audio_EngineGetDebugInfo(int32_t* count);

// Audio groups.
bool Audio_GroupLoad(int32_t group);             // (false)
bool Audio_GroupUnload(int32_t group);           // (false)
bool Audio_GroupIsLoaded(int32_t group);         // (false)
double Audio_GroupGetLoadProgress(int32_t group);  // (0)
std::string Audio_GroupGetName(int32_t group);   // ("<undefined>")
void Audio_GroupStopAll(int32_t group);
float Audio_GroupGetGain(int32_t group);  // (0)
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group);  // (empty)

// Buffer sounds, play queues and streams over script buffers. The argument
// checks report "audio_create_buffer_sound: ...", "audio_create_play_queue:
// ..." and "audio_queue_sound: ..." through the error reporter.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t sampleRate, int32_t offset, int32_t length,
                                int32_t channels);  // (-1)
bool Audio_BufferSoundFree(int32_t id);             // (false)
int32_t Audio_QueueCreate(int32_t format, int32_t sampleRate, int32_t channels, bool events);  // (-1)
bool Audio_QueueFree(int32_t queue);                                                          // (false)
// The queue's voice handle (-1).
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// A stream over a file of the save area, else of the bundle; names that
// leave those areas are refused like missing files (-1).
int32_t Audio_StreamCreate(const char* name);
int32_t Audio_StreamFree(int32_t stream);  // 1 (-1)

// Recording.
int32_t Audio_InputStart(int32_t device);  // capture handle (-1)
int32_t Audio_InputStop(int32_t handle);   // 0 (-1)
int32_t Audio_InputGetCount();             // (0)
// A new ds_map {"name", "index", "data_format" 4, "sample_rate" 16000,
// "channels" 0} (-1).
int32_t Audio_InputGetInfo(int32_t device);

// Sync groups.
int32_t Audio_SyncGroupCreate(bool looping);  // (-1)
void Audio_SyncGroupFree(int32_t group);
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound);  // track index (-1)
void Audio_SyncGroupPlay(int32_t group);
void Audio_SyncGroupStop(int32_t group);
void Audio_SyncGroupPause(int32_t group);
void Audio_SyncGroupResume(int32_t group);
float Audio_SyncGroupGetPlaybackPosition(int32_t group);  // (0)
bool Audio_SyncGroupIsPlaying(int32_t group);             // (false)
bool Audio_SyncGroupIsPaused(int32_t group);              // (false)

// Buses, effects and levels. Every bus argument must be an AudioBus struct:
// another object (or null) is refused with an error naming the entry point.
AudioBusStruct* Audio_BusCreate();  // (null)
// Frees the library bus (not the main bus's) and forgets the struct; the
// bus struct's destructor calls it. Silent after the front end has quit.
void Audio_BusDestroy(QXObjectBase* bus);
std::vector<int32_t> Audio_BusGetEmitterIds(QXObjectBase* bus);  // (empty)
void Audio_BusClearEmitters(QXObjectBase* bus);
// parameter 0 bypass, 1 gain.
double Audio_BusGetParameter(QXObjectBase* bus, int32_t parameter);  // (0)
void Audio_BusSetParameter(QXObjectBase* bus, int32_t parameter, double value);
// A new effect struct of the type (0..11), its parameters from the init
// struct's members or the defaults (null for another type).
AudioEffectStruct* Audio_EffectStructCreate(int32_t type, QXObjectBase* init);
double Audio_LinToDb(double x);  // 20 log10(x) (minus infinity)
double Audio_DbToLin(double x);  // 10^(x / 20) (0)
