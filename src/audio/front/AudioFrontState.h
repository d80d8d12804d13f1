// What the front end's files share: its state, and the library's last
// message as the error policy reads it.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "audio/front/AudioFront.h"

struct AudioFrontGlobals {
    AudioFrontState state = kAudioNotStarted;
    bool throwOnError = true;
    const AudioBackend* backend = nullptr;
    AudioGroupFileHooks groupFiles = {nullptr, nullptr};
    // Sounds whose stream file was found in the bundle, and streams: their
    // plays skip the file check.
    std::unordered_set<int32_t> knownStreams;
};
extern AudioFrontGlobals g_AudioFront;

// The library's last error message.
const char* AudioFront_LibraryMessage();

// The output device's sample rate: 48,000 until the library answers (a
// failure is reported through the error policy).
int32_t AudioFront_DeviceSampleRate();

// A getter's common shape: guard, an out-value preset to the failure value,
// the library call with the error policy, the out-value.
template <typename T, typename Call>
T AudioFront_Get(const char* name, T failure, Call call)
{
    if (!Audio_Guard(name)) return failure;
    T out = failure;
    CheckQXAL(call(&out));
    return out;
}

// A flag the library answers as a byte.
template <typename Call>
bool AudioFront_GetFlag(const char* name, Call call)
{
    if (!Audio_Guard(name)) return false;
    uint8_t out = 0;
    CheckQXAL(call(&out));
    return out != 0;
}

// A setter's common shape: guard, the library call with the error policy.
template <typename Call>
void AudioFront_Do(const char* name, Call call)
{
    if (Audio_Guard(name)) CheckQXAL(call());
}

class QXObjectBase;
class AudioBusStruct;
// The AudioBus struct a bus argument is; any other object (or none) is
// refused through the error reporter, naming the entry point, and gives null.
AudioBusStruct* AudioFront_BusArgument(const char* name, QXObjectBase* bus);
