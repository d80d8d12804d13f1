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
