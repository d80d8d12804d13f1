// Audio groups, sync groups and recording.
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioQxal.h"
#include "data/DsAsyncMap.h"

namespace {

// Capture: every input records signed 16-bit mono at 16,000 samples a second.
constexpr int32_t kCaptureFormatS16 = 4;
constexpr int32_t kCaptureRate = 16000;
// The 0 is the value reported for mono, not a count of channels.
constexpr int32_t kCaptureMono = 0;

} // namespace

bool Audio_GroupLoad(int32_t group)
{
    // The load hook calls the library without a guard of its own, so this one has to stand in
    // front of it.
    if (!Audio_Guard("Audio_GroupLoad")) return false;
    return g_AudioFront.groupFiles.load && g_AudioFront.groupFiles.load(group);
}

bool Audio_GroupUnload(int32_t group)
{
    if (!Audio_Guard("Audio_GroupUnload")) return false;
    // CheckQXAL hands the code back unchanged, so an 8, which passes silently, still answers false
    // here.
    return CheckQXAL(QXAL_GroupUnload(group)) == 0;
}

bool Audio_GroupIsLoaded(int32_t group)
{
    if (!Audio_Guard("Audio_GroupIsLoaded")) return false;
    // Preset so that a call failing without writing answers false. A group still loading answers
    // false too.
    int32_t state = QXAL_AGRP_UNLOADED;
    CheckQXAL(QXAL_GroupGetLoadState(group, &state));
    return state == QXAL_AGRP_LOADED;
}

double Audio_GroupGetLoadProgress(int32_t group)
{
    return AudioFront_Get("Audio_GroupGetLoadProgress", 0.0,
                          [&](double* out) { return QXAL_GroupGetLoadProgress(group, out); });
}

std::string Audio_GroupGetName(int32_t group)
{
    // The cast fixes the template's type; a bare nullptr would deduce nullptr_t, and the lambda's
    // out-pointer would no longer match.
    const char* name = AudioFront_Get("Audio_GroupGetName", static_cast<const char*>(nullptr),
                                      [&](const char** out) { return QXAL_GroupGetName(group, out); });
    // A std::string must not be built from null, so a refused guard or a missing name gives this
    // text.
    return name ? name : "<undefined>";
}

void Audio_GroupStopAll(int32_t group)
{
    AudioFront_Do("Audio_GroupStopAll", [&] { return QXAL_GroupStopAll(group); });
}

float Audio_GroupGetGain(int32_t group)
{
    return AudioFront_Get("Audio_GroupGetGain", 0.0f, [&](float* out) { return QXAL_GroupGetGain(group, out); });
}

void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds)
{
    AudioFront_Do("Audio_GroupSetGain", [&] { return QXAL_GroupSetGain(group, gain, milliseconds); });
}

std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group)
{
    std::vector<int32_t> ids;
    if (!Audio_Guard("Audio_GroupGetAssetIds")) return ids;
    int32_t count = 0;
    CheckQXAL(QXAL_GroupGetNumAssets(group, &count));
    // A negative count would turn into a huge size in the cast below.
    if (count <= 0) return ids;
    // The library gets a bare pointer and no length, so the vector must have its full size first:
    // a count of 3 makes three zeros to write over.
    ids.assign(size_t(count), 0);
    CheckQXAL(QXAL_GroupGetAssetIds(group, ids.data()));
    return ids;
}

int32_t Audio_InputStart(int32_t device)
{
    return AudioFront_Get("Audio_InputStart", int32_t(-1), [&](int32_t* out) { return QXAL_InputStart(device, out); });
}

int32_t Audio_InputStop(int32_t handle)
{
    if (!Audio_Guard("Audio_InputStop")) return -1;
    // Every code but 0 becomes -1: a 5 is reported, then answered as -1.
    return CheckQXAL(QXAL_InputStop(handle)) == 0 ? 0 : -1;
}

int32_t Audio_InputGetCount()
{
    return int32_t(AudioFront_Get("Audio_InputGetCount", uint32_t(0),
                                  [](uint32_t* out) { return QXAL_InputEnumerateDevices(out); }));
}

int32_t Audio_InputGetInfo(int32_t device)
{
    if (!Audio_Guard("Audio_InputGetInfo")) return -1;
    const char* name = nullptr;
    if (CheckQXAL(QXAL_InputGetInfo(device, &name)) != 0) return -1;
    // An entry is a key, a number and a text, and a null text marks it as numeric; a missing name
    // therefore becomes "" to stay a text. Device 2 gives "index" 2, while the format, rate and
    // channel values are the constants above for every device.
    return CreateDsMap(5, "name", 0.0, name ? name : "", "index", double(device), nullptr, "data_format",
                       double(kCaptureFormatS16), nullptr, "sample_rate", double(kCaptureRate), nullptr, "channels",
                       double(kCaptureMono), nullptr);
}

int32_t Audio_SyncGroupCreate(bool looping)
{
    return AudioFront_Get("Audio_SyncGroupCreate", int32_t(-1),
                          [&](int32_t* out) { return QXAL_SyncGroupCreate(looping, out); });
}

void Audio_SyncGroupFree(int32_t group)
{
    AudioFront_Do("Audio_SyncGroupFree", [&] { return QXAL_SyncGroupFree(group); });
}

int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound)
{
    return AudioFront_Get("Audio_SyncGroupAddSound", int32_t(-1),
                          [&](int32_t* out) { return QXAL_SyncGroupAddSound(group, sound, out); });
}

void Audio_SyncGroupPlay(int32_t group)
{
    // Nothing is returned, so a failure shows only through the error policy; codes 4, 5 and 7 can
    // raise a script error out of this call.
    AudioFront_Do("Audio_SyncGroupPlay", [&] { return QXAL_SyncGroupPlay(group); });
}

void Audio_SyncGroupStop(int32_t group)
{
    AudioFront_Do("Audio_SyncGroupStop", [&] { return QXAL_SyncGroupStop(group); });
}

void Audio_SyncGroupPause(int32_t group)
{
    AudioFront_Do("Audio_SyncGroupPause", [&] { return QXAL_SyncGroupPause(group); });
}

void Audio_SyncGroupResume(int32_t group)
{
    AudioFront_Do("Audio_SyncGroupResume", [&] { return QXAL_SyncGroupResume(group); });
}

float Audio_SyncGroupGetPlaybackPosition(int32_t group)
{
    return AudioFront_Get("Audio_SyncGroupGetPlaybackPosition", 0.0f,
                          [&](float* out) { return QXAL_SyncGroupGetPlaybackPosition(group, out); });
}

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    return AudioFront_GetFlag("Audio_SyncGroupIsPlaying",
                              [&](uint8_t* out) { return QXAL_SyncGroupIsPlaying(group, out); });
}

bool Audio_SyncGroupIsPaused(int32_t group)
{
    // A refused guard answers false here and in Audio_SyncGroupIsPlaying alike, so "not paused"
    // does not mean playing.
    return AudioFront_GetFlag("Audio_SyncGroupIsPaused", [&](uint8_t* out) { return QXAL_SyncGroupIsPaused(group, out); });
}
