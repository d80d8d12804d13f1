/*
 * Holds the front end's shared record and the checks around a library call. An entry point asks
 * Audio_Guard first, makes its call and gives the result to CheckQXAL, which stays silent, warns,
 * or passes the text to Audio_ReportError. There throwOnError chooses between a script error and a
 * warning.
 */
#include "audio/front/AudioFront.h"

#include <cstdarg>
#include <cstdio>

#include "audio/front/AudioFrontState.h"
#include "core/Error.h"
#include "core/RunSwitches.h"

AudioFrontGlobals g_AudioFront;

AudioFrontState Audio_GetFrontState() { return g_AudioFront.state; }

// Only the pointer is kept, and Audio_Quit still calls removeDevices through it, so the object
// must live until then.
void Audio_SetBackend(const AudioBackend* backend) { g_AudioFront.backend = backend; }
const AudioBackend* Audio_GetBackend() { return g_AudioFront.backend; }

void Audio_ThrowOnError(bool on) { g_AudioFront.throwOnError = on; }
bool Audio_GetThrowOnError() { return g_AudioFront.throwOnError; }

bool Audio_NoAudio() { return g_Switches.noAudio; }

bool Audio_Guard(const char* name)
{
    if (g_Switches.noAudio) return false;
    if (g_AudioFront.state != kAudioReady) {
        QXWarning("Warning: Prevented call into an uninitialised qxal from %s\n", name);
        return false;
    }
    return true;
}

void Audio_ReportError(const char* format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    // Closed before reporting, because a script error unwinds out of this function.
    va_end(args);
    // The text is data from here on: a library message may hold '%'.
    if (g_AudioFront.throwOnError) QXError("%s", text);
    else QXWarning("Error: %s", text);
}

int32_t CheckQXAL(int32_t code)
{
    if (code == 0 || code == 8) return code;
    const char* message = AudioFront_LibraryMessage();
    if (code < 0 || code > 8) Audio_ReportError("%s", "Unknown qxal error - please report this as a bug!\n");
    else if (code == 4 || code == 5 || code == 7) Audio_ReportError("%s", message);
    else QXWarning("Error: %s", message);
    return code;
}

void Audio_SetGroupFileHooks(const AudioGroupFileHooks& hooks) { g_AudioFront.groupFiles = hooks; }
