// Entry points whose library side is not connected yet: each answers its
// failure value after the guard.
#include "audio/front/AudioEntries.h"

#include "audio/front/AudioFront.h"
#include "audio/front/AudioBusStructs.h"


// Both paths answer 0, so a refused call and an accepted one look the same to the caller. The
// guard still runs with the entry's own name, which is worth keeping when the body is filled in.
float Audio_ListenerGetGain(int32_t)
{
    if (!Audio_Guard("Audio_ListenerGetGain")) return 0;
    return 0;
}

// The parameters are unnamed because nothing reads them, and the guard's answer is dropped since
// there is nothing to skip. The other setters here follow the same pattern.
void Audio_ListenerSetGain(int32_t, float)
{
    Audio_Guard("Audio_ListenerSetGain");
}

void Audio_ListenerSetPosition(int32_t, double, double, double)
{
    Audio_Guard("Audio_ListenerSetPosition");
}

void Audio_ListenerSetVelocity(int32_t, double, double, double)
{
    Audio_Guard("Audio_ListenerSetVelocity");
}

void Audio_ListenerSetOrientation(int32_t, double, double, double, double, double, double)
{
    Audio_Guard("Audio_ListenerSetOrientation");
}

// No map is created, so -1 leaves the caller nothing to destroy; it has to be tested before being
// used as a map id.
int32_t Audio_ListenerGetData(int32_t)
{
    if (!Audio_Guard("Audio_ListenerGetData")) return -1;
    return -1;
}

// A mask of 0 has no listener bit set, and a mask given to the setter below is not kept for
// reading back.
uint32_t Audio_ListenerGetGlobalMask()
{
    if (!Audio_Guard("Audio_ListenerGetGlobalMask")) return 0;
    return 0;
}

void Audio_ListenerSetGlobalMask(uint32_t)
{
    Audio_Guard("Audio_ListenerSetGlobalMask");
}

int32_t Audio_ListenerGetInfo(int32_t)
{
    if (!Audio_Guard("Audio_ListenerGetInfo")) return -1;
    return -1;
}

// With a count of 0, a loop over the listeners does not run at all.
int32_t Audio_ListenerGetCount()
{
    if (!Audio_Guard("Audio_ListenerGetCount")) return 0;
    return 0;
}

// The same -1 that a default play request carries as its emitter.
int32_t Audio_EmitterCreate()
{
    if (!Audio_Guard("Audio_EmitterCreate")) return -1;
    return -1;
}

void Audio_EmitterFree(int32_t)
{
    Audio_Guard("Audio_EmitterFree");
}

bool Audio_EmitterExists(int32_t)
{
    if (!Audio_Guard("Audio_EmitterExists")) return false;
    return false;
}

// The outputs are written before the guard, so they hold zeros whatever it answers. All three
// pointers must be valid, as they are written without a test.
void Audio_EmitterGetPosition(int32_t, float* x, float* y, float* z)
{
    *x = *y = *z = 0.0f;
    Audio_Guard("Audio_EmitterGetPosition");
}

void Audio_EmitterSetPosition(int32_t, double, double, double)
{
    Audio_Guard("Audio_EmitterSetPosition");
}

// As with the position, the zeros come first and none of the pointers may be null.
void Audio_EmitterGetVelocity(int32_t, float* x, float* y, float* z)
{
    *x = *y = *z = 0.0f;
    Audio_Guard("Audio_EmitterGetVelocity");
}

void Audio_EmitterSetVelocity(int32_t, double, double, double)
{
    Audio_Guard("Audio_EmitterSetVelocity");
}

void Audio_EmitterSetFalloff(int32_t, double, double, double)
{
    Audio_Guard("Audio_EmitterSetFalloff");
}

float Audio_EmitterGetGain(int32_t)
{
    if (!Audio_Guard("Audio_EmitterGetGain")) return 0;
    return 0;
}

void Audio_EmitterSetGain(int32_t, double, int32_t)
{
    Audio_Guard("Audio_EmitterSetGain");
}

// Fails to 1 rather than 0, because pitch is a factor and 1 leaves the sound unchanged.
float Audio_EmitterGetPitch(int32_t)
{
    if (!Audio_Guard("Audio_EmitterGetPitch")) return 1;
    return 1;
}

void Audio_EmitterSetPitch(int32_t, double)
{
    Audio_Guard("Audio_EmitterSetPitch");
}

// A mask of 1 has just the lowest bit set and matches the default of a play request, unlike the 0
// of the global mask.
uint32_t Audio_EmitterGetListenerMask(int32_t)
{
    if (!Audio_Guard("Audio_EmitterGetListenerMask")) return 1;
    return 1;
}

void Audio_EmitterSetListenerMask(int32_t, uint32_t)
{
    Audio_Guard("Audio_EmitterSetListenerMask");
}

// Callers must test for null before using the bus.
AudioBusStruct* Audio_EmitterGetBus(int32_t)
{
    if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
    return nullptr;
}

void Audio_EmitterSetBus(int32_t, QXObjectBase*)
{
    Audio_Guard("Audio_EmitterSetBus");
}

bool Audio_SoundExists(int32_t)
{
    if (!Audio_Guard("Audio_SoundExists")) return false;
    return false;
}

// The failure value has to be negative, since 0 is a valid sound id.
int32_t Audio_Find(const char*)
{
    if (!Audio_Guard("Audio_Find")) return -1;
    return -1;
}

// The list is left exactly as passed in: entries the caller already had stay, and none are added.
void Audio_SoundList(std::vector<int32_t>&)
{
    Audio_Guard("Audio_SoundList");
}

// The failure value is visible text, not an empty string, so a test for emptiness does not catch
// it.
std::string Audio_SoundGetName(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetName")) return "<undefined>";
    return "<undefined>";
}

// Lies outside both real answers, so a caller must not treat it as "not 0, therefore streamed".
int32_t Audio_SoundGetType(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetType")) return -1;
    return -1;
}

// Negative, so it cannot be taken for the length of an empty sound. Code adding up durations has
// to leave it out.
float Audio_SoundGetDuration(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetDuration")) return -1;
    return -1;
}

int32_t Audio_SoundGetGroupId(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetGroupId")) return -1;
    return -1;
}

// Below both id ranges, so it names neither an asset nor a voice.
int32_t Audio_SoundGetIdFromVoice(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetIdFromVoice")) return -1;
    return -1;
}

float Audio_SoundGetGain(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetGain")) return 0;
    return 0;
}

void Audio_SoundSetGain(int32_t, float, int32_t)
{
    Audio_Guard("Audio_SoundSetGain");
}

// The neutral factor again, while the gain above fails to 0, which is silence.
float Audio_SoundGetPitch(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetPitch")) return 1;
    return 1;
}

void Audio_SoundSetPitch(int32_t, float)
{
    Audio_Guard("Audio_SoundSetPitch");
}

// Looks the same as a sound standing at its beginning, so the position alone does not show
// failure.
float Audio_SoundGetPlaybackPosition(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetPlaybackPosition")) return 0;
    return 0;
}

void Audio_SoundSetPlaybackPosition(int32_t, float)
{
    Audio_Guard("Audio_SoundSetPlaybackPosition");
}

uint32_t Audio_SoundGetListenerMask(int32_t)
{
    if (!Audio_Guard("Audio_SoundGetListenerMask")) return 0;
    return 0;
}

void Audio_SoundSetListenerMask(int32_t, uint32_t)
{
    Audio_Guard("Audio_SoundSetListenerMask");
}

bool Audio_LoopGetState(int32_t)
{
    if (!Audio_Guard("Audio_LoopGetState")) return false;
    return false;
}

void Audio_LoopSetState(int32_t, bool)
{
    Audio_Guard("Audio_LoopSetState");
}

double Audio_LoopGetStart(int32_t)
{
    if (!Audio_Guard("Audio_LoopGetStart")) return 0;
    return 0;
}

void Audio_LoopSetStart(int32_t, double)
{
    Audio_Guard("Audio_LoopSetStart");
}

// Start and end both read 0, so the loop section they describe has no length.
double Audio_LoopGetEnd(int32_t)
{
    if (!Audio_Guard("Audio_LoopGetEnd")) return 0;
    return 0;
}

void Audio_LoopSetEnd(int32_t, double)
{
    Audio_Guard("Audio_LoopSetEnd");
}

void Audio_SoundStop(int32_t)
{
    Audio_Guard("Audio_SoundStop");
}

void Audio_SoundPause(int32_t)
{
    Audio_Guard("Audio_SoundPause");
}

void Audio_SoundResume(int32_t)
{
    Audio_Guard("Audio_SoundResume");
}

// Together with the paused query below, a voice is reported as neither playing nor paused. Code
// that waits for a sound to end goes on at once.
bool Audio_SoundIsPlaying(int32_t)
{
    if (!Audio_Guard("Audio_SoundIsPlaying")) return false;
    return false;
}

bool Audio_SoundIsPaused(int32_t)
{
    if (!Audio_Guard("Audio_SoundIsPaused")) return false;
    return false;
}

// The flag choosing between an immediate stop and a fade is not looked at.
void Audio_SoundStopAll(bool)
{
    Audio_Guard("Audio_SoundStopAll");
}

void Audio_SoundPauseAll()
{
    Audio_Guard("Audio_SoundPauseAll");
}

void Audio_SoundResumeAll()
{
    Audio_Guard("Audio_SoundResumeAll");
}

void Audio_EngineSetNumVoices(int32_t)
{
    Audio_Guard("Audio_EngineSetNumVoices");
}

void Audio_EngineSetFalloffModel(int32_t)
{
    Audio_Guard("Audio_EngineSetFalloffModel");
}

int32_t Audio_EngineGetNumEmitters(int32_t*, int32_t*)
{
    if (!Audio_Guard("Audio_EngineGetNumEmitters")) return -1;
    return -1;
}

// Needs no guard, as the answer is a constant that depends on neither the library nor its state.
int32_t Audio_EngineGetVersion() { return 1; }

bool Audio_EngineIsAvailable()
{
    if (!Audio_Guard("Audio_EngineIsAvailable")) return false;
    return false;
}

void Audio_EngineSetDebugMode(bool)
{
    Audio_Guard("Audio_EngineSetDebugMode");
}

void Audio_EngineReleaseDebugSignal()
{
    Audio_Guard("Audio_EngineReleaseDebugSignal");
}

// False means the load was not started, so there is no later completion to wait for.
bool Audio_GroupLoad(int32_t)
{
    if (!Audio_Guard("Audio_GroupLoad")) return false;
    return false;
}

bool Audio_GroupUnload(int32_t)
{
    if (!Audio_Guard("Audio_GroupUnload")) return false;
    return false;
}

// A loop that waits for this to turn true does not end; the progress below likewise stays at 0.
bool Audio_GroupIsLoaded(int32_t)
{
    if (!Audio_Guard("Audio_GroupIsLoaded")) return false;
    return false;
}

double Audio_GroupGetLoadProgress(int32_t)
{
    if (!Audio_Guard("Audio_GroupGetLoadProgress")) return 0;
    return 0;
}

// Same placeholder text as for a sound name, so a caller can test both alike.
std::string Audio_GroupGetName(int32_t)
{
    if (!Audio_Guard("Audio_GroupGetName")) return "<undefined>";
    return "<undefined>";
}

void Audio_GroupStopAll(int32_t)
{
    Audio_Guard("Audio_GroupStopAll");
}

float Audio_GroupGetGain(int32_t)
{
    if (!Audio_Guard("Audio_GroupGetGain")) return 0;
    return 0;
}

void Audio_GroupSetGain(int32_t, float, int32_t)
{
    Audio_Guard("Audio_GroupSetGain");
}

// The empty braces build an empty vector, which callers can loop over without a special case.
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t)
{
    if (!Audio_Guard("Audio_GroupGetAssetIds")) return {};
    return {};
}

// None of the six arguments is examined, so the answer is -1 for good and bad values alike.
int32_t Audio_BufferSoundCreate(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (!Audio_Guard("Audio_BufferSoundCreate")) return -1;
    return -1;
}

bool Audio_BufferSoundFree(int32_t)
{
    if (!Audio_Guard("Audio_BufferSoundFree")) return false;
    return false;
}

int32_t Audio_QueueCreate(int32_t, int32_t, int32_t, bool)
{
    if (!Audio_Guard("Audio_QueueCreate")) return -1;
    return -1;
}

bool Audio_QueueFree(int32_t)
{
    if (!Audio_Guard("Audio_QueueFree")) return false;
    return false;
}

// This would be a voice handle, not a queue id, so -1 must not be passed on to the voice
// functions.
int32_t Audio_QueueBuffer(int32_t, int32_t, int32_t, int32_t)
{
    if (!Audio_Guard("Audio_QueueBuffer")) return -1;
    return -1;
}

// The name is not read and no file is opened.
int32_t Audio_StreamCreate(const char*)
{
    if (!Audio_Guard("Audio_StreamCreate")) return -1;
    return -1;
}

// Success is 1 and failure -1, and both are nonzero: compare with 1 instead of testing for truth.
int32_t Audio_StreamFree(int32_t)
{
    if (!Audio_Guard("Audio_StreamFree")) return -1;
    return -1;
}

int32_t Audio_InputStart(int32_t)
{
    if (!Audio_Guard("Audio_InputStart")) return -1;
    return -1;
}

// Here success is 0, the reverse of freeing a stream, so a plain truth test reads true on failure.
int32_t Audio_InputStop(int32_t)
{
    if (!Audio_Guard("Audio_InputStop")) return -1;
    return -1;
}

// No devices are reported, so a caller that counts first has no index to ask about or start.
int32_t Audio_InputGetCount()
{
    if (!Audio_Guard("Audio_InputGetCount")) return 0;
    return 0;
}

int32_t Audio_InputGetInfo(int32_t)
{
    if (!Audio_Guard("Audio_InputGetInfo")) return -1;
    return -1;
}

int32_t Audio_SyncGroupCreate(bool)
{
    if (!Audio_Guard("Audio_SyncGroupCreate")) return -1;
    return -1;
}

void Audio_SyncGroupFree(int32_t)
{
    Audio_Guard("Audio_SyncGroupFree");
}

// Track indexes are not negative, so -1 cannot be mistaken for a track.
int32_t Audio_SyncGroupAddSound(int32_t, int32_t)
{
    if (!Audio_Guard("Audio_SyncGroupAddSound")) return -1;
    return -1;
}

void Audio_SyncGroupPlay(int32_t)
{
    Audio_Guard("Audio_SyncGroupPlay");
}

void Audio_SyncGroupStop(int32_t)
{
    Audio_Guard("Audio_SyncGroupStop");
}

void Audio_SyncGroupPause(int32_t)
{
    Audio_Guard("Audio_SyncGroupPause");
}

void Audio_SyncGroupResume(int32_t)
{
    Audio_Guard("Audio_SyncGroupResume");
}

float Audio_SyncGroupGetPlaybackPosition(int32_t)
{
    if (!Audio_Guard("Audio_SyncGroupGetPlaybackPosition")) return 0;
    return 0;
}

// As with single voices, a group is reported as neither playing nor paused.
bool Audio_SyncGroupIsPlaying(int32_t)
{
    if (!Audio_Guard("Audio_SyncGroupIsPlaying")) return false;
    return false;
}

bool Audio_SyncGroupIsPaused(int32_t)
{
    if (!Audio_Guard("Audio_SyncGroupIsPaused")) return false;
    return false;
}

AudioBusStruct* Audio_BusCreate()
{
    if (!Audio_Guard("Audio_BusCreate")) return nullptr;
    return nullptr;
}

void Audio_BusDestroy(QXObjectBase*)
{
    Audio_Guard("Audio_BusDestroy");
}

// An empty list, the same answer as for a bus without emitters.
std::vector<int32_t> Audio_BusGetEmitterIds(QXObjectBase*)
{
    if (!Audio_Guard("Audio_BusGetEmitterIds")) return {};
    return {};
}

void Audio_BusClearEmitters(QXObjectBase*)
{
    Audio_Guard("Audio_BusClearEmitters");
}

// Answers 0 for either parameter, which reads as bypass off but also as gain 0.
double Audio_BusGetParameter(QXObjectBase*, int32_t)
{
    if (!Audio_Guard("Audio_BusGetParameter")) return 0;
    return 0;
}

void Audio_BusSetParameter(QXObjectBase*, int32_t, double)
{
    Audio_Guard("Audio_BusSetParameter");
}

// Null on both paths, and init is not read, so its getters do not run.
AudioEffectStruct* Audio_EffectStructCreate(int32_t, QXObjectBase*)
{
    if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
    return nullptr;
}

double Audio_LinToDb(double)
{
    if (!Audio_Guard("Audio_LinToDb")) return 0.0;
    return 0.0;
}

double Audio_DbToLin(double)
{
    if (!Audio_Guard("Audio_DbToLin")) return 0;
    return 0;
}
