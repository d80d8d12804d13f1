// A voice: one playing instance of a sound on one source of the library,
// with the play request it was loaded from, the sound and emitter records
// it reads, and the calculations that turn them into source parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/lib/RampedParams.h"

namespace qxal {

class MixBus;
struct CNoise;

// A playable thing: a sound asset of the game, a buffer sound, a queue or a
// stream. The interface owns them in its tables; the voices read them.
struct cAudio_Sound {
    std::string name;             // names a stream's AL buffers
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    double loopStart = 0.0;       // seconds
    double loopEnd = 0.0;         // seconds; 0 is the end of the sound
    const uint8_t* dataBlock = nullptr;  // u32 byte count, then the bytes (the group data's)
    int32_t bufferId = 0;         // buffer sounds: the script buffer
    int32_t indexInGroup = 0;
    int32_t bufferName = -1;      // AL buffer of an in-memory sound; below 1 none
    bool fileStream = false;      // played from a file
    bool compressed = false;      // Ogg Vorbis data decoded while playing
    bool decodedAtLoad = false;   // Ogg Vorbis data decoded into bufferName when prepared
    bool placeholder = false;     // an empty entry of the sound list
    const uint8_t* data = nullptr;  // a compressed sound's bytes
    uint32_t length = 0;
    std::string fileName;         // a file stream's file
    double duration = -1.0;       // seconds; -1 or less unknown
    int32_t sampleRate = 0;
    int32_t channels = 0;
    float startPosition = 0.0f;   // seconds, when a play gives no offset
    int32_t groupId = 0;
    int32_t queueFormat = 0;
    int32_t queueChannelLayout = 0;
    CNoise* queueVoice = nullptr;  // the voice reserved for a queue
    bool audioQueue = false;
    bool queueEvents = false;
    // The gain of the audio group the sound belongs to (its group keeps it
    // up to date); none counts as 1.
    const TimeRampedParamLinear* groupGain = nullptr;

    // Fed by a decoding task rather than one AL buffer.
    bool Streamed() const { return fileStream || compressed; }
};

// A positioned source of sound that voices play on: they follow its
// position and velocity and take its falloff, gain, pitch, mask and bus.
struct CEmitter {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    bool active = false;
    float referenceDistance = 100.0f, maxDistance = 100000.0f, falloffFactor = 1.0f;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    uint32_t listenerMask;
    // Slots: an empty one (null) or one whose voice no longer plays here is
    // taken again before the list grows.
    std::vector<CNoise*> voices;
    MixBus* bus = nullptr;

    // Linked to the main bus, with the global listener mask.
    CEmitter();
    ~CEmitter();
    CEmitter(const CEmitter&) = delete;
    CEmitter& operator=(const CEmitter&) = delete;
    // Back to the start values (inactive); the voice list is emptied without
    // touching the voices.
    void Reset();
    MixBus* GetBus() const { return bus; }
    // The listed voices' sources move to the bus at once (under the mixer's lock).
    void SetBus(MixBus* newBus);

    static void AddNoiseToEmitter(CEmitter* emitter, CNoise* voice);
    static void RemoveNoiseFromEmitter(CEmitter* emitter, CNoise* voice);
};

// A play request.
struct AudioPlaybackProperties {
    enum Kind : int32_t { Plain = 0, AtPoint = 1, OnEmitter = 2 };
    int32_t kind = Plain;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float referenceDistance = 0.0f, maxDistance = 0.0f, falloffFactor = 0.0f;
    cAudio_Sound* sound = nullptr;
    int32_t soundIndex = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    uint8_t loop = 0;
    float gain = 1.0f;
    float offset = -1.0f;  // seconds; -1 takes the sound's start position
    float pitch = 1.0f;
    uint32_t listenerMask = 1;

    AudioPlaybackProperties() = default;
    AudioPlaybackProperties(cAudio_Sound* asset, int32_t index, float priority, bool loop);
};

struct CNoise {
    uint8_t active = 0;
    uint8_t stopping = 0;
    uint8_t streamed = 0;
    int32_t sourceIndex = -1;
    int32_t voiceHandle = 0;
    int32_t soundIndex = 0;
    float priority = 1.0f;
    bool loop = false;
    TimeRampedParamLinear gain{1.0f};
    float offset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask;
    CEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    // The sound of the current playback.
    cAudio_Sound* sound = nullptr;

    CNoise();
    CNoise(const CNoise&) = delete;
    CNoise& operator=(const CNoise&) = delete;

    void LoadProps(const AudioPlaybackProperties& props);
    void ConfigureSource(const AudioPlaybackProperties& props);

    bool IsLive() const { return active && !stopping && sourceIndex != -1; }
    bool GetLoopState() const { return IsLive() && loop; }
    double GetLoopStart() const { return IsLive() ? loopStart : 0.0; }
    double GetLoopEnd() const { return IsLive() ? loopEnd : 0.0; }
    void SetLoopState(bool on);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
};

struct AudioPropsCalc {
    static float CalcGain(const CNoise& voice);
    static float CalcPitch(const CNoise& voice);
    static float CalcOffset(const CNoise& voice);
    static uint32_t CalcListenerMask(const CNoise& voice);
    static MixBus* CalcBus(const CNoise& voice);
};

// Reads and clears the AL error; logs it, naming the step, when there was one.
int32_t __CheckAL(const char* text, const char* file, const char* function, int line);

// The handle the next LoadProps gives out.
int32_t PeekNextVoiceHandle();

}  // namespace qxal
