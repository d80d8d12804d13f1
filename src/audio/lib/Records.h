// The records of the library's OpenAL subset: buffers, sources, devices and
// the context that holds the listener, the sources and the buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/lib/AlTypes.h"
#include "audio/lib/BufferQueueLink.h"
#include "audio/lib/Hooks.h"

namespace qxal {

class MixBus;

struct ALbuffer {
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    const void* data = nullptr;
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t length = 0;
    bool release = false;
    uint32_t id = 0;
    std::string debugName;
    const WaypointList* waypoints = nullptr;

    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    uint32_t LoopSectionLength() const { return loopEnd - loopStart; }
};

constexpr int kMaxOutputSlots = 8;

struct SMixingParams {
    float gains[kMaxOutputSlots] = {};
    int32_t unused = 0;
    float dopplerPitch = 0.0f;
};

// Finished buffer ids of a source with notifications on, kept in the source
// so that the mixer's thread records them without allocating.
struct BufferNotifications {
    static constexpr uint32_t kCapacity = 64;
    uint32_t ids[kCapacity];
    uint32_t head = 0, count = 0;
    void Push(uint32_t id);
};

struct ALCcontext_struct;
struct ALCdevice_struct;

struct ALsource {
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    BufferQueueLink* bufferQueue = nullptr;
    int32_t queuedCount = 0, processedCount = 0;
    bool bufferNotifications = false;
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    int32_t state = AL_INITIAL, pendingState = 0;
    bool reset = false;
    bool direct = false;
    SMixingParams previous;
    int64_t playTime = 0;
    int32_t delayedFrames = 0;
    float pitch = 1.0f, appliedGain = 1.0f, gain = 1.0f, coneOuterGain = 0.0f, minGain = 0.0f, maxGain = 1.0f;
    float coneInnerAngle = 360.0f, coneOuterAngle = 360.0f, referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f, rolloffFactor = 1.0f;
    float position[3] = {}, velocity[3] = {}, direction[3] = {};
    bool relative = false, looping = false;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t playPosition = 0, playFraction = 0;
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float dopplerPitch = 0.0f;
    MixBus* bus = nullptr;
    ALsource* master = nullptr;
    std::vector<ALsource*> observers;
    BufferNotifications notifications;

    // Mixing.
    float calcSourceParams(ALCcontext_struct* context, ALCdevice_struct* device, float targetGain, SMixingParams* result,
                           bool spatial);
    float GetSecondsOffset() const;
    // Step through the current buffer per output frame, in 1/16384 frame.
    int64_t Step(const ALbuffer* buffer, uint32_t deviceFrequency) const;

    // States.
    void BufferNewData(ALCcontext_struct* context);
    void CheckObservers(ALCcontext_struct* context);
    void FastUnqueue(ALCcontext_struct* context);
    void ReleaseBufferQueue();
    void RemoveObserver(ALsource* observer);
    void TransitionToWaiting(ALCcontext_struct* context);
    void InvalidateBuffers(ALCcontext_struct* context);
    void TakePendingState(ALCcontext_struct* context);
};

struct ALCdevice_struct {
    int32_t format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t speakerCount = 2;
    int32_t channelOrder[9] = {};
    float panning[512][9] = {};
    bool resync;

    ALCdevice_struct();
    virtual ~ALCdevice_struct() = default;
    virtual void ReorderChannels();
    virtual void openPlayback(const char*) {}
    virtual void closePlayback() {}
    virtual void resetPlayback() {}
    virtual void startPlayback() {}
    virtual void stopPlayback() {}
    virtual void pausePlayback() {}
    virtual void resumePlayback() {}
    virtual void startRecording() {}
    virtual void stopRecording() {}
    virtual int getRecordingData(void*, int) { return 0; }
    virtual int getRecordingDataLen() { return 0; }

    void initPanning();
    void Resync(uint32_t frames);
    int Channels() const { return channelsFromFormat(format); }
    int BytesPerSample() const { return bytesFromFormat(format); }
};

// Mixes on a thread of its own, one update-size block per block duration,
// when no hardware output opens.
struct ALCdevice_null : ALCdevice_struct {
    thread mixThread;
    void* mixBuffer = nullptr;
    // Read by the mixing thread, which may start before its own handle is
    // stored; set before the join, under wakeLock, which is then woken.
    std::atomic<bool> stop{false};
    // The thread waits on this until its next block is due or it is
    // stopped, rather than waking every millisecond to look.
    mutex wakeLock;

    ~ALCdevice_null() override;
    void startPlayback() override;
    void stopPlayback() override;
    // A paused device mixes nothing, so no voice moves on while the
    // application is away; resuming starts its clock afresh.
    void pausePlayback() override { stopPlayback(); }
    void resumePlayback() override { startPlayback(); }
    static void ThreadFunc(void* self);
};

struct ALCcontext_struct {
    int32_t lastError = 0;
    int32_t distanceModel = 0;
    float listenerPosition[3] = {}, listenerVelocity[3] = {};
    float listenerUp[3] = {0, 1, 0}, listenerForward[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f, dopplerVelocity = 1.0f, speedOfSound = 343.3f;
    uint32_t listenerMask = 1;
    mutex lock;
    std::vector<ALsource*> sources;
    uint32_t nextSourceId = 1;
    std::vector<ALsource*> freeSources;
    std::vector<ALsource*> active;
    std::vector<uint32_t> finished;
    std::map<uint32_t, ALbuffer*> buffers;
    uint32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;

    ~ALCcontext_struct();
    ALsource* FindSource(uint32_t id);
    ALbuffer* FindBuffer(uint32_t id);
    void Activate(ALsource* source);
    void Deactivate(ALsource* source);
    void HandleSourceDeinit(ALsource* source);
};

using ALCdevice = ALCdevice_struct;
using ALCcontext = ALCcontext_struct;

// Library-wide state.
ALCcontext* CurrentContext();
void SetError(int32_t code);
// The tick time stamped on sources asked to play; set by the front end's tick.
void SetTickTime(int64_t ns);
int64_t TickTime();

// Builds the platform's output or capture device; the host installs them.
// An output factory answers null, or leaves AL_INVALID_OPERATION, when its
// device cannot open: the library then falls back to the null device.
using OutputDeviceFactory = ALCdevice* (*)();
using CaptureDeviceFactory = ALCdevice* (*)(const char* name);
void SetOutputDeviceFactory(OutputDeviceFactory factory);
void SetCaptureDeviceFactory(CaptureDeviceFactory factory);

// Takes the finished sources' ids after every advance pass (the
// end-of-playback manager, when the engine installs one).
using FinishedSourcesHandler = void (*)(const uint32_t* ids, size_t count);
void SetFinishedSourcesHandler(FinishedSourcesHandler handler);

// Context calls.
ALCdevice* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice* device);
ALCdevice* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t bufferSize);
bool alcCaptureCloseDevice(ALCdevice* device);
void alcCaptureStart(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, void* buffer, int samples);
void alcGetIntegerv(ALCdevice* device, int32_t parameter, int32_t size, int32_t* values);
const char* alcGetString(ALCdevice* device, int32_t parameter);
ALCcontext* alcCreateContext(ALCdevice* device, const int32_t* attributes);
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
void alcDestroyContext(ALCcontext* context);
ALCdevice* alcGetContextsDevice(ALCcontext* context);
void alcSetContextsDevice(ALCcontext* context, ALCdevice* device);
void alcPauseCurrentDevice();
void alcResumeCurrentDevice();
void qxalcSetListenerMask(uint32_t mask);

int32_t alGetError();
const char* alGetString(int32_t code);
void alListenerf(int32_t parameter, float value);
void alListener3f(int32_t parameter, float x, float y, float z);
void alListenerfv(int32_t parameter, const float* values);
void alDistanceModel(int32_t model);

// Buffers and sources.
void alGenBuffers(int count, uint32_t* ids);
void alDeleteBuffers(int count, const uint32_t* ids);
bool alIsBuffer(uint32_t id);
void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void qxalBufferData(const DecodedBlock& block);
void qxalBufferMarkNeedsFreed(uint32_t id);
void qxalBufferDebugName(uint32_t id, const char* name);
void alGenSources(int count, uint32_t* ids);
void alDeleteSources(int count, const uint32_t* ids);
void alSourceQueueBuffers(uint32_t id, int count, const uint32_t* bufferIds);
void qxalSourceInvalidateBuffers(uint32_t id);
void qxalSourceSetListenerMask(uint32_t id, uint32_t mask);
void alSourcef(uint32_t id, int32_t parameter, float value);
void alSourcei(uint32_t id, int32_t parameter, int32_t value);
void alSource3f(uint32_t id, int32_t parameter, float x, float y, float z);
void qxalSourcePtr(uint32_t id, int32_t parameter, void* pointer);
void qxalSourced(uint32_t id, int32_t parameter, double value);
void alGetSourcef(uint32_t id, int32_t parameter, float* result);
void alGetSourcei(uint32_t id, int32_t parameter, int32_t* result);
// Takes up to max finished buffer ids of a source with notifications on.
int qxalTakeBufferNotifications(uint32_t id, uint32_t* out, int max);

void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void qxalSourceFade(uint32_t id, uint8_t* stopped);
void alSourcePlayv(int count, const uint32_t* ids);
void alSourcePausev(int count, const uint32_t* ids);
void alSourceStopv(int count, const uint32_t* ids);
void qxalSourceFadev(int count, const uint32_t* ids, uint8_t* stopped);

// The mix and the advance, once per block on the device's audio thread.
void aluMixData(ALCdevice* device, void* output, uint32_t frames, bool spatial);
void aluAdvanceSource(ALCdevice* device, uint32_t frames);
void Mix(const ALCdevice* device, int sourceChannels, const float* samples, int deviceChannels, float* output,
         const float* previousGains, const float* newGains, uint32_t rampFrames, uint32_t firstFrame,
         uint32_t frameCount);
using Resampler = uint32_t (*)(float* output, uint32_t frames, ALbuffer* buffer, const ALsource* source,
                               const ALCdevice* device);
Resampler FindResampler(int channels, int bytes);

// Notes the mixer's thread could not log (it never logs): written to the
// log by the game thread's tick.
void FlushMixerNotes();

} // namespace qxal
