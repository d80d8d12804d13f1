// The entry points of sounds and voices, with the play request.
#include <algorithm>
#include <cfloat>

#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioQxal.h"
#include "core/LoadSave.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/PropertyModel.h"

namespace {

// An own member of the struct; false when it has none.
bool PlayRequestKey(QXObjectBase* object, const char* name, RValue* out)
{
    SetUndefined(out);
    // A lookup that finds nothing leaves this marker in place. That tells a missing key from one
    // that is present and holds undefined.
    out->kind = VALUE_UNSET;
    JS_GetOwnProperty(object, out, name);
    return out->Kind() != VALUE_UNSET;
}

// Reads a key with the conversion given and lets go of the value.
template <typename Convert>
void WithPlayRequestKey(QXObjectBase* object, const char* name, Convert convert)
{
    RValue value;
    // The conversion does not run for a missing key, so the request keeps its default for that
    // field.
    if (PlayRequestKey(object, name, &value)) convert(&value);
    RELEASE_RValue(&value);
}

std::string AudioNameOrUndefined(const char* name) { return name ? name : "<undefined>"; }

} // namespace

bool Audio_SoundExists(int32_t id)
{
    return AudioFront_GetFlag("Audio_SoundExists", [&](uint8_t* out) { return QXAL_AudioExists(id, out); });
}

// Calls the library without CheckQXAL, unlike the other entries, so that a failed lookup reports
// nothing.
int32_t Audio_Find(const char* name)
{
    if (!Audio_Guard("Audio_Find")) return -1;
    int32_t out = -1;
    // An unknown name answers -1 silently.
    QXAL_AudioGetIdFromName(name, &out);
    return out;
}

// Fills the caller's list with the ids of the sounds. The list grows when needed but never
// shrinks: with 3 sounds and a list of 5, the last two elements keep their old values. Pass an
// empty list to get exactly as many elements as there are sounds.
void Audio_SoundList(std::vector<int32_t>& list)
{
    if (!Audio_Guard("Audio_SoundList")) return;
    int32_t count = 0;
    CheckQXAL(QXAL_AudioGetCount(&count));
    if (count <= 0) return;
    if (list.size() < size_t(count)) list.resize(size_t(count), 0);
    // The call takes no length, so the list must already have room for the count read above.
    CheckQXAL(QXAL_AudioGetIds(list.data()));
}

// Returns a copy as a string. The default is null, which becomes "<undefined>", so callers get
// text in either case.
std::string Audio_SoundGetName(int32_t id)
{
    return AudioNameOrUndefined(
        AudioFront_Get("Audio_SoundGetName", static_cast<const char*>(nullptr),
                       [&](const char** out) { return QXAL_AudioGetName(id, out); }));
}

int32_t Audio_SoundGetType(int32_t sound)
{
    return AudioFront_Get("Audio_SoundGetType", int32_t(-1), [&](int32_t* out) { return QXAL_AudioGetType(sound, out); });
}

// The default of -1 cannot be confused with the length of a real sound.
float Audio_SoundGetDuration(int32_t id)
{
    return AudioFront_Get("Audio_SoundGetDuration", -1.0f, [&](float* out) { return QXAL_AudioGetDuration(id, out); });
}

// The library's id is unsigned. The default uint32_t(-1) is 0xFFFFFFFF, which the cast turns into
// the -1 that callers test for.
int32_t Audio_SoundGetGroupId(int32_t id)
{
    return int32_t(AudioFront_Get("Audio_SoundGetGroupId", uint32_t(-1),
                                  [&](uint32_t* out) { return QXAL_AudioGetGroupId(id, out); }));
}

// Uses the same unsigned default and cast as Audio_SoundGetGroupId, so no sound is -1 here too.
int32_t Audio_SoundGetIdFromVoice(int32_t voice)
{
    return int32_t(AudioFront_Get("Audio_SoundGetIdFromVoice", uint32_t(-1),
                                  [&](uint32_t* out) { return QXAL_AudioGetIdFromVoice(voice, out); }));
}

float Audio_SoundGetGain(int32_t id)
{
    return AudioFront_Get("Audio_SoundGetGain", 0.0f, [&](float* out) { return QXAL_AudioGetGain(id, out); });
}

// The gain goes to the library as given; the lower bound of 0 is applied to play requests, not
// here.
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds)
{
    AudioFront_Do("Audio_SoundSetGain", [&] { return QXAL_AudioSetGain(id, gain, milliseconds); });
}

float Audio_SoundGetPitch(int32_t id)
{
    return AudioFront_Get("Audio_SoundGetPitch", 1.0f, [&](float* out) { return QXAL_AudioGetPitch(id, out); });
}

void Audio_SoundSetPitch(int32_t id, float pitch)
{
    AudioFront_Do("Audio_SoundSetPitch", [&] { return QXAL_AudioSetPitch(id, pitch); });
}

float Audio_SoundGetPlaybackPosition(int32_t id)
{
    return AudioFront_Get("Audio_SoundGetPlaybackPosition", 0.0f,
                          [&](float* out) { return QXAL_AudioGetPlaybackPosition(id, out); });
}

void Audio_SoundSetPlaybackPosition(int32_t id, float seconds)
{
    AudioFront_Do("Audio_SoundSetPlaybackPosition", [&] { return QXAL_AudioSetPlaybackPosition(id, seconds); });
}

// The default is 0, a mask with no listener in it.
uint32_t Audio_SoundGetListenerMask(int32_t id)
{
    return AudioFront_Get("Audio_SoundGetListenerMask", uint32_t(0),
                          [&](uint32_t* out) { return QXAL_AudioGetListenerMask(id, out); });
}

void Audio_SoundSetListenerMask(int32_t id, uint32_t mask)
{
    AudioFront_Do("Audio_SoundSetListenerMask", [&] { return QXAL_AudioSetListenerMask(id, mask); });
}

// AudioFront_GetFlag gives the library a byte to write and answers with a bool, as for the other
// yes-or-no queries.
bool Audio_LoopGetState(int32_t id)
{
    return AudioFront_GetFlag("Audio_LoopGetState", [&](uint8_t* out) { return QXAL_LoopGetState(id, out); });
}

void Audio_LoopSetState(int32_t id, bool loop)
{
    AudioFront_Do("Audio_LoopSetState", [&] { return QXAL_LoopSetState(id, loop); });
}

double Audio_LoopGetStart(int32_t id)
{
    return AudioFront_Get("Audio_LoopGetStart", 0.0, [&](double* out) { return QXAL_LoopGetStart(id, out); });
}

void Audio_LoopSetStart(int32_t id, double seconds)
{
    AudioFront_Do("Audio_LoopSetStart", [&] { return QXAL_LoopSetStart(id, seconds); });
}

double Audio_LoopGetEnd(int32_t id)
{
    return AudioFront_Get("Audio_LoopGetEnd", 0.0, [&](double* out) { return QXAL_LoopGetEnd(id, out); });
}

void Audio_LoopSetEnd(int32_t id, double seconds)
{
    AudioFront_Do("Audio_LoopSetEnd", [&] { return QXAL_LoopSetEnd(id, seconds); });
}

// Gives a request for a plain play with neutral gain and pitch. Its sound is -1, so the caller has
// to set that before playing.
QXAL_PlaybackProperties Audio_PlaybackPropsCreate()
{
    QXAL_PlaybackProperties request{};
    request.kind = QXAL_PLAY_PLAIN;
    request.sound = -1;
    request.priority = 0.0;
    request.loop = false;
    request.gain = 1.0;
    // The offset of -1 means that none was given. It must stay distinct from 0, which asks for the
    // very start.
    request.offset = -1.0;
    request.pitch = 1.0;
    // Bit 0 alone is set, so one listener is addressed unless an emitter or the caller says
    // otherwise.
    request.listenerMask = 1;
    request.x = request.y = request.z = 0.0f;
    request.falloffReference = 0.0f;
    request.falloffMaximum = 0.0f;
    request.falloffFactor = 1.0f;
    request.emitter = -1;
    return request;
}

// Starts from the defaults and overwrites the fields whose keys the struct has; a null object
// gives the plain defaults. The order matters at the end: an emitter excludes a position, and an
// explicit listener mask is read last so that it wins over the emitter's.
QXAL_PlaybackProperties Audio_PlaybackPropsCreateFromObj(QXObjectBase* object)
{
    QXAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    if (!object) return request;
    WithPlayRequestKey(object, "sound", [&](RValue* v) { request.sound = INT32_RValue(v); });
    WithPlayRequestKey(object, "priority", [&](RValue* v) { request.priority = REAL_RValue_Ex(v); });
    WithPlayRequestKey(object, "loop", [&](RValue* v) { request.loop = BOOL_RValue(v); });
    // Ordered so that a NaN ends at the lower bound.
    WithPlayRequestKey(object, "gain", [&](RValue* v) {
        const double gain = REAL_RValue_Ex(v);
        request.gain = gain > 0.0 ? gain : 0.0;
    });
    WithPlayRequestKey(object, "offset", [&](RValue* v) {
        const double offset = REAL_RValue_Ex(v);
        // Exactly -1 passes through as not given. Other negative values and NaN become 0: -0.5
        // gives 0, while 2.5 stays 2.5.
        request.offset = offset == -1.0 ? -1.0 : (offset > 0.0 ? offset : 0.0);
    });
    WithPlayRequestKey(object, "pitch", [&](RValue* v) {
        const double pitch = REAL_RValue_Ex(v);
        // DBL_MIN is the smallest normal positive double, so a pitch of 0, a negative one or NaN
        // still ends above zero.
        request.pitch = pitch > DBL_MIN ? pitch : DBL_MIN;
    });
    RValue emitter;
    // The presence of the key decides, not its value: even a number that names no emitter makes
    // this an emitter play, and the position is then ignored.
    if (PlayRequestKey(object, "emitter", &emitter)) {
        request.kind = QXAL_PLAY_ON_EMITTER;
        request.emitter = INT32_RValue(&emitter);
        // The mask is asked for after the emitter is known to exist; otherwise the request keeps
        // its default mask of 1.
        if (Audio_EmitterExists(request.emitter)) request.listenerMask = Audio_EmitterGetListenerMask(request.emitter);
    } else {
        WithPlayRequestKey(object, "position", [&](RValue* v) {
            // Only a struct is read as a position; anything else is refused,
            // never taken for one.
            if (v->Kind() != VALUE_OBJECT || !v->pObj) {
                Audio_ReportError("%s", "audio_play_sound_ext: \"position\" must be a struct\n");
                return;
            }
            QXObjectBase* position = v->pObj;
            // Set after the type test, so a refused position leaves the request a plain play.
            // Coordinates and falloff values missing from the struct keep their defaults.
            request.kind = QXAL_PLAY_AT_POINT;
            WithPlayRequestKey(position, "x", [&](RValue* c) { request.x = float(REAL_RValue_Ex(c)); });
            WithPlayRequestKey(position, "y", [&](RValue* c) { request.y = float(REAL_RValue_Ex(c)); });
            WithPlayRequestKey(position, "z", [&](RValue* c) { request.z = float(REAL_RValue_Ex(c)); });
            WithPlayRequestKey(position, "falloff_ref",
                               [&](RValue* c) { request.falloffReference = float(REAL_RValue_Ex(c)); });
            WithPlayRequestKey(position, "falloff_max",
                               [&](RValue* c) { request.falloffMaximum = float(REAL_RValue_Ex(c)); });
            WithPlayRequestKey(position, "falloff_fac",
                               [&](RValue* c) { request.falloffFactor = float(REAL_RValue_Ex(c)); });
        });
    }
    // Released on both paths, because the lookup above may have filled it whichever branch was
    // taken.
    RELEASE_RValue(&emitter);
    // Read as 64 bits and cut to the low 32, so 4294967295 and -1 both set all the bits, where a
    // signed 32-bit read could not hold the first.
    WithPlayRequestKey(object, "listener_mask", [&](RValue* v) { request.listenerMask = uint32_t(INT64_RValue(v)); });
    return request;
}

// Returns the new voice, or -1 when the guard refuses, a streamed file is missing or the library
// writes no voice. A sound with a file path is checked in the bundle before its first play.
int32_t Audio_SoundPlay(const QXAL_PlaybackProperties& request)
{
    if (!Audio_Guard("Audio_SoundPlay")) return -1;
    const char* path = nullptr;
    CheckQXAL(QXAL_AudioGetFilepath(request.sound, &path));
    // A null path skips the file check. Sounds found once are remembered, so repeated plays do not
    // look at the file system again.
    if (path && !g_AudioFront.knownStreams.count(request.sound)) {
        if (!LoadSave::BundleFileExists(path)) {
            Audio_ReportError("Failed to find streamed sound with path '%s'\n", path);
            // The sound is not added to the known streams, so the next play looks for the file
            // again.
            return -1;
        }
        g_AudioFront.knownStreams.insert(request.sound);
    }
    int32_t voice = -1;
    // The request is passed by address and belongs to the caller.
    CheckQXAL(QXAL_AudioPlay(&request, &voice));
    return voice;
}

void Audio_SoundStop(int32_t id)
{
    AudioFront_Do("Audio_SoundStop", [&] { return QXAL_AudioStop(id); });
}

void Audio_SoundPause(int32_t id)
{
    AudioFront_Do("Audio_SoundPause", [&] { return QXAL_AudioPause(id); });
}

void Audio_SoundResume(int32_t id)
{
    AudioFront_Do("Audio_SoundResume", [&] { return QXAL_AudioResume(id); });
}

bool Audio_SoundIsPlaying(int32_t id)
{
    return AudioFront_GetFlag("Audio_SoundIsPlaying", [&](uint8_t* out) { return QXAL_AudioIsPlaying(id, out); });
}

bool Audio_SoundIsPaused(int32_t id)
{
    return AudioFront_GetFlag("Audio_SoundIsPaused", [&](uint8_t* out) { return QXAL_AudioIsPaused(id, out); });
}

// Hands the flag on unchanged; the library decides how the voices end.
void Audio_SoundStopAll(bool atOnce)
{
    AudioFront_Do("Audio_SoundStopAll", [&] { return QXAL_AudioStopAll(atOnce); });
}

void Audio_SoundPauseAll()
{
    AudioFront_Do("Audio_SoundPauseAll", [] { return QXAL_AudioPauseAll(); });
}

void Audio_SoundResumeAll()
{
    AudioFront_Do("Audio_SoundResumeAll", [] { return QXAL_AudioResumeAll(); });
}
