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

// The sound asset as the voices read it.
struct cAudio_Sound {
    std::string name;             // names a stream's AL buffers
    int32_t bufferName = 0;       // AL buffer of an in-memory sound; below 1 none
    bool fileStream = false;      // played from a file
    bool compressed = false;      // Ogg Vorbis data
    const uint8_t* data = nullptr;  // a compressed sound's bytes
    uint32_t length = 0;
    std::string fileName;         // a file stream's file
    double loopStart = 0.0;       // seconds
    double loopEnd = 0.0;         // seconds; 0 is the end of the sound
    float startPosition = 0.0f;   // seconds, when a play gives no offset
    float duration = 0.0f;        // seconds
    bool audioQueue = false;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;

    // Fed by a decoding task rather than one AL buffer.
    bool Streamed() const { return fileStream || compressed; }
};

// What a voice reads of the emitter it plays on.
struct CEmitter {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float referenceDistance = 100.0f, maxDistance = 300.0f, falloffFactor = 1.0f;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    MixBus* bus = nullptr;
    std::vector<CNoise*> voices;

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
