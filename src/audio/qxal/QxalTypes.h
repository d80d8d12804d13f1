// The records and result codes that cross the audio library's flat
// interface. Every entry point is a plain C function named QXAL_ plus area
// and verb, takes values, handles and out-pointers, and answers a result
// code; a failing call leaves its message in the last-error buffer.
#pragma once

#include <cstdint>

#include "audio/lib/DeviceListener.h"  // QXAL_DeviceProps, QXAL_EffectType

extern "C" {

typedef int32_t qxal_result_t;

enum : int32_t {
    QXAL_OK = 0,
    QXAL_FAILED = 1,              // the operation failed
    QXAL_NOT_INITIALISED = 2,     // context, listener, mixer or output device missing
    QXAL_NULL_ARGUMENT = 3,       // a required pointer was null
    QXAL_INVALID_STATE = 4,       // not valid in the current state
    QXAL_BAD_INDEX = 5,           // an index or handle maps to nothing
    QXAL_BAD_VOICE = 6,           // a voice handle maps to no live voice
    QXAL_OUT_OF_RANGE = 7,        // a value out of range, or a name maps to nothing
    QXAL_NOTHING_TO_REPORT = 8,   // an empty queue was popped
};

// Id ranges of the one id space: assets below 400000, voices above.
enum : int32_t {
    QXAL_BUFFER_SOUND_BASE = 100000,
    QXAL_QUEUE_BASE = 200000,
    QXAL_STREAM_BASE = 300000,
    QXAL_VOICE_BASE = 400000,
};

typedef qxal::QXAL_DeviceProps QXAL_DeviceProps;

struct QXAL_EndOfPlaybackEvent {
    int32_t voiceHandle;
    int32_t assetId;
    uint8_t wasStopped;  // 1 stopped, 0 played to its end
};

struct QXAL_DebugSignal {
    const float* samples;  // interleaved
    int32_t frames;
    int32_t channels;
};

// State codes of QXAL_SourceDebugInfo.
enum : int32_t {
    QXAL_SOURCE_DEBUG_INITIAL = 0,
    QXAL_SOURCE_DEBUG_PENDING = 1,
    QXAL_SOURCE_DEBUG_PLAYING = 2,
    QXAL_SOURCE_DEBUG_PAUSED = 3,
    QXAL_SOURCE_DEBUG_FADING = 4,
    QXAL_SOURCE_DEBUG_STOPPED = 5,
};

struct QXAL_SourceDebugInfo {
    int32_t sourceName;
    int32_t bufferName;         // -1 when none
    const char* bufferDebugName;  // "none" when there is no buffer or name
    int32_t syncSource;         // -1 when none
    int32_t queuedBuffers;
    int32_t gain;               // gain × 65535, truncated
    uint32_t positionSamples;
    float positionSeconds;
    int32_t state;
};

// A play request (the front end fills it).
enum : int32_t { QXAL_PLAY_PLAIN = 0, QXAL_PLAY_AT_POINT = 1, QXAL_PLAY_ON_EMITTER = 2 };

struct QXAL_PlaybackProperties {
    int32_t kind = 0;
    int32_t sound = -1;
    double priority = 0.0;
    bool loop = false;
    double gain = 1.0;
    double offset = -1.0;  // seconds; -1 none
    double pitch = 1.0;
    uint32_t listenerMask = 1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f;
    float falloffMaximum = 0.0f;
    float falloffFactor = 1.0f;
    int32_t emitter = -1;
};

// Sound types of QXAL_Asset.
enum : int32_t {
    QXAL_ASSET_STREAMED = 100,
    QXAL_ASSET_WAV = 101,
    QXAL_ASSET_OGG_DECODE_ON_PLAY = 102,
    QXAL_ASSET_OGG_DECODE_ON_LOAD = 103,
    QXAL_ASSET_PLACEHOLDER = 104,
};

// A sound record as the game data describes it.
struct QXAL_Asset {
    const char* name;
    const char* fileName;  // may be null
    int32_t type;
    float gain;
    int32_t group;
    int32_t indexInGroup;
    float duration;
};

struct QXAL_ListenerData {
    float position[3];
    float velocity[3];
    float lookAt[3];
    float up[3];
};

struct QXAL_ListenerInfo {
    const char* name;
    uint32_t mask;
    int32_t index;
};

typedef int32_t qxal_agrp_state_t;
enum : int32_t {
    QXAL_AGRP_UNLOADED = 0,
    QXAL_AGRP_LOADING = 1,
    QXAL_AGRP_LOADED = 2,
    QXAL_AGRP_UNLOADING = 3,
};

}  // extern "C"
