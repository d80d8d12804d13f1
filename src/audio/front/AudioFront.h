// The runner's audio front end: the one way the runner reaches the audio
// library. It decides whether the game has audio at all ("-noaudio"),
// installs the runtime's allocator, file, log, mutex and thread services into
// the library, starts, ticks and stops it, turns what the library reports
// into asynchronous events, and applies one policy to every result code the
// library returns. The entry points that forward one operation each are in
// audio/front/AudioEntries.h.
#pragma once

#include <cstdint>

// Front-end state: not started until Audio_Init, ready until Audio_Quit,
// quit afterwards (until the next Audio_Init of a restarted game).
enum AudioFrontState : int32_t { kAudioNotStarted = 0, kAudioReady = 1, kAudioQuit = 2 };
AudioFrontState Audio_GetFrontState();

// The device side a host chooses before the runner starts: it only picks the
// library's device factories. Without a back end (or with the headless one)
// the library opens its own null device, which mixes on a thread of its own.
struct AudioBackend {
    const char* name;
    // Installs the back end's output and capture factories (before the
    // library starts); may be null.
    void (*installDevices)();
    // Takes them back (after the library stopped); may be null.
    void (*removeDevices)();
};
void Audio_SetBackend(const AudioBackend* backend);
const AudioBackend* Audio_GetBackend();

// Life. Audio_Init installs the services (allocator, files, log, mutex,
// thread, in that order), starts the library and makes the main bus's
// struct; the front end is ready afterwards even when something failed
// (each failure is reported once). Audio_Quit stops the library.
void Audio_Init();
void Audio_Quit();
// Once per frame, under the buffer mutex: the library's tick, then the
// events of ended voices (80), used-up queue buffers (74), loaded groups (72)
// and recorded sound (73).
void Audio_Tick();
// At the end of every pass over the active lists: lets the decoders hand
// over finished work.
void Audio_SubTick();
// The application delegate's pairs (background, interruptions).
void Audio_Suspend();
void Audio_Unsuspend();
void Audio_DevicePause();
void Audio_DeviceResume();
void Audio_InputPause();
void Audio_InputResume();
// What the pairs above last asked of the library: true while suspended or
// paused.
bool Audio_Suspended();
bool Audio_DevicePaused();
bool Audio_InputPaused();
// Posts the asynchronous event 75 {"event_type": "audio_system_status",
// "status": "available" / "unavailable"}; once, after the run starts.
void Audio_EngineReportStatus();
// Posts 74 for every queue buffer the library handed back, lowering each
// buffer's in-use count (the tick runs it; so does freeing a queue).
void Audio_GenerateQueueEvents();

// Result codes 4, 5 and 7 raise a script error while on (the default), else
// they are warnings. Set by audio_throw_on_error and the options chunk.
void Audio_ThrowOnError(bool on);
bool Audio_GetThrowOnError();

// The error policy on a library result code; answers the code unchanged.
// 0 and 8 pass silently; 1, 2, 3 and 6 warn "Error: <library message>";
// 4, 5 and 7 go to the error reporter; anything else reports the bug text.
int32_t CheckQXAL(int32_t code);
// The error reporter: formats (at most 1,024 bytes) and raises it as a
// script error while throw-on-error is on, else warns "Error: <text>".
void Audio_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The guard every entry point starts with: false with "-noaudio" (silently)
// and while the front end is not ready (warning "Warning: Prevented call
// into an uninitialised qxal from <name>").
bool Audio_Guard(const char* name);
// True while "-noaudio" keeps the library switched off.
bool Audio_NoAudio();

// The audio-group files' side, kept with their reader: the work of
// Audio_GroupLoad and the pass the tick runs over group files read and
// waiting. Until it is handed over, loads answer false and the pass does
// nothing. The reader hands it over when it reads the game's groups.
struct AudioGroupFileHooks {
    bool (*load)(int32_t group);
    void (*pass)();
};
void Audio_SetGroupFileHooks(const AudioGroupFileHooks& hooks);
