/*
 * Turns a play request into the parameters of one AL source and lets them be changed while the
 * sound plays. LoadProps copies the request and the sound's loop points into the voice, then
 * ConfigureSource writes them to the source, with AudioPropsCalc combining the voice with its
 * sound, emitter and group. Those calculations read the voice, not the request, so its fields must
 * be filled before the source is configured. Emitter and voice point at each other, and a slot
 * counts only while the voice's own emitter pointer agrees. Later loop changes go to the source of
 * an in-memory sound, but to the decoding task of a streamed one.
 */
#include "audio/voice/Voice.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/BusMixer.h"
#include "audio/lib/Records.h"
#include "audio/voice/Engine.h"
#include "audio/voice/VoiceLibrary.h"

namespace qxal {
namespace {

constexpr const char* kNoiseFile = "QXAL/src/Audio_Noise";
// Handles are never reused while the process runs.
std::atomic<int32_t> g_nextVoiceHandle{400001};

// A macro rather than a function, so that __LINE__ gives the line of the step that failed.
#define CHECK_CONFIGURE(text) __CheckAL(text, kNoiseFile, "ConfigureSource", __LINE__)

}  // namespace

// Only a forecast: a LoadProps that runs in between takes the handle, and the next one gets a
// higher number.
int32_t PeekNextVoiceHandle() { return g_nextVoiceHandle.load(); }

// AL holds an error until it is read, so each step is checked straight after its call; otherwise
// the log would blame a later step.
int32_t __CheckAL(const char* text, const char* file, const char* function, int line)
{
    int32_t code = alGetError();
    if (code != AL_NO_ERROR)
        log::_prelog(2, "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n",
                     code, alGetString(code), text, file, function, line);
    return code;
}

CEmitter::CEmitter() : listenerMask(GlobalListenerMask())
{
    // Without an AudioMixer the bus stays null, and CalcBus then falls back to the main bus of
    // whatever mixer there is.
    if (auto* mixer = dynamic_cast<AudioMixer*>(GetBusMixer())) {
        mixer->LinkEmitterToMainBus(this);
        bus = mixer->GetMainBus();
    }
}

CEmitter::~CEmitter()
{
    if (auto* audioBus = dynamic_cast<AudioBus*>(bus)) audioBus->UnlinkEmitter(this);
    // A slot may still list a voice that has since moved to another emitter; that voice keeps its
    // newer link.
    for (CNoise* voice : voices)
        if (voice && voice->emitter == this) voice->emitter = nullptr;
}

void CEmitter::Reset()
{
    x = y = z = 0.0f;
    vx = vy = vz = 0.0f;
    active = false;
    referenceDistance = 100.0f;
    maxDistance = 100000.0f;
    falloffFactor = 1.0f;
    gain.Set(1.0f, 0);
    pitch = 1.0f;
    listenerMask = GlobalListenerMask();
    voices.clear();
    if (auto* mixer = dynamic_cast<AudioMixer*>(GetBusMixer())) {
        mixer->LinkEmitterToMainBus(this);
        bus = mixer->GetMainBus();
    } else {
        bus = nullptr;
    }
}

// Slots that are empty, hold a voice now on another emitter, or hold one without a source are
// passed over. A voice started on the emitter later gets the bus through CalcBus.
void CEmitter::SetBus(MixBus* newBus)
{
    bus = newBus;
    for (CNoise* voice : voices) {
        if (!voice || voice->emitter != this || voice->sourceIndex < 0) continue;
        qxalSourcePtr(VoiceSourceName(voice->sourceIndex), QXAL_BUS, newBus);
        // Drops any error here, so that the next __CheckAL does not report it against an unrelated
        // step.
        alGetError();
    }
}

// Points the voice at the emitter and lists it at most once. With slots {playing A, null, playing
// B}, adding C fills the second slot and the list stays at three; it grows only when every slot
// holds an active voice of this emitter.
void CEmitter::AddNoiseToEmitter(CEmitter* emitter, CNoise* voice)
{
    if (!emitter || !voice) return;
    voice->emitter = emitter;
    auto& slots = emitter->voices;
    if (std::find(slots.begin(), slots.end(), voice) != slots.end()) return;
    for (CNoise*& slot : slots) {
        if (!slot || slot->emitter != emitter || !slot->active) {
            slot = voice;
            return;
        }
    }
    slots.push_back(voice);
}

// Empties the slot instead of erasing it, so the other slots keep their positions and
// AddNoiseToEmitter can fill it again. A voice that is not listed is left as it is, its emitter
// pointer included.
void CEmitter::RemoveNoiseFromEmitter(CEmitter* emitter, CNoise* voice)
{
    if (!emitter || !voice) return;
    auto it = std::find(emitter->voices.begin(), emitter->voices.end(), voice);
    if (it == emitter->voices.end()) return;
    *it = nullptr;
    voice->emitter = nullptr;
}

// The remaining fields keep their defaults, so the request is a plain one that begins at the
// sound's own start position until the caller changes it.
AudioPlaybackProperties::AudioPlaybackProperties(cAudio_Sound* asset, int32_t index, float priorityValue, bool loopFlag)
    : sound(asset), soundIndex(index), priority(priorityValue), loop(loopFlag ? 1 : 0)
{
}

CNoise::CNoise() : listenerMask(GlobalListenerMask()) {}

// Needs sourceIndex to be set already, since ConfigureSource writes to that source. Each load
// takes a new handle, so a handle kept from an earlier playback on this voice no longer matches
// it.
void CNoise::LoadProps(const AudioPlaybackProperties& props)
{
    voiceHandle = g_nextVoiceHandle.fetch_add(1);
    stopping = 0;
    soundIndex = props.soundIndex;
    priority = props.priority;
    sound = props.sound;
    const bool queue = props.sound && props.sound->audioQueue;
    // A queue never loops, whatever the request says.
    loop = props.loop == 1 && !queue;
    gain.Set(props.gain, 0);
    offset = props.offset;
    pitch = props.pitch;
    listenerMask = props.listenerMask;
    emitter = props.emitter;
    loopStart = props.sound ? props.sound->loopStart : 0.0;
    loopEnd = props.sound ? props.sound->loopEnd : 0.0;
    // A request of another kind that names an emitter still takes its gain, pitch and bus through
    // the pointer set above, but the voice is not added to the emitter's slots here.
    if (props.kind == AudioPlaybackProperties::OnEmitter) CEmitter::AddNoiseToEmitter(props.emitter, this);
    ConfigureSource(props);
}

// Sets up the source in two parts: first how it gets its samples (decoding task, queue or one
// buffer), then where it is heard. Sources are reused, so settings an earlier playback may have
// left behind are written again even when they are only being switched off.
void CNoise::ConfigureSource(const AudioPlaybackProperties& props)
{
    const uint32_t source = VoiceSourceName(sourceIndex);
    const cAudio_Sound* s = props.sound;
    if (s && s->Streamed()) {
        alSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        CHECK_CONFIGURE("Setting source type");
        // The decoding task repeats a streamed sound, which is why SetLoopState sends it the flag.
        // The source itself must not loop, nor keep the buffer of an earlier in-memory sound.
        alSourcei(source, AL_LOOPING, 0);
        CHECK_CONFIGURE("Setting source loop state");
        alSourcei(source, AL_BUFFER, 0);
        CHECK_CONFIGURE("Setting source buffer");
        alSourcei(source, QXAL_BUFFER_NOTIFICATIONS, 0);
        CHECK_CONFIGURE("Setting buffer notifications");
    } else if (s && s->audioQueue) {
        alSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        CHECK_CONFIGURE("Setting source type");
        alSourcei(source, QXAL_BUFFER_NOTIFICATIONS, 1);
        CHECK_CONFIGURE("Setting buffer notifications");
    } else {
        alSourcei(source, AL_SOURCE_TYPE, AL_STATIC);
        CHECK_CONFIGURE("Setting source type");
        alSourcei(source, AL_BUFFER, s ? s->bufferName : 0);
        CHECK_CONFIGURE("Setting source buffer");
        alSourcef(source, AL_SEC_OFFSET, AudioPropsCalc::CalcOffset(*this));
        CHECK_CONFIGURE("Setting source offset");
        alSourcei(source, AL_LOOPING, props.loop);
        CHECK_CONFIGURE("Setting source loop state");
        qxalSourced(source, QXAL_LOOP_START, loopStart);
        CHECK_CONFIGURE("Setting source loop start");
        qxalSourced(source, QXAL_LOOP_END, loopEnd);
        CHECK_CONFIGURE("Setting source loop end");
        alSourcei(source, QXAL_BUFFER_NOTIFICATIONS, 0);
        CHECK_CONFIGURE("Setting buffer notifications");
    }
    alSourcef(source, AL_GAIN, AudioPropsCalc::CalcGain(*this));
    CHECK_CONFIGURE("Setting source gain");
    alSourcef(source, AL_PITCH, AudioPropsCalc::CalcPitch(*this));
    CHECK_CONFIGURE("Setting source pitch");
    qxalSourcePtr(source, QXAL_BUS, AudioPropsCalc::CalcBus(*this));
    CHECK_CONFIGURE("Setting source bus");
    qxalcSetListenerMask(AudioPropsCalc::CalcListenerMask(*this));

    const CEmitter* e = props.emitter;
    switch (props.kind) {
    case AudioPlaybackProperties::Plain:
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        CHECK_CONFIGURE("Setting source max distance");
        // A source relative to the listener and at the origin stays on the listener wherever it
        // moves, so distance does not weaken the sound.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        CHECK_CONFIGURE("Setting source relativity");
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        CHECK_CONFIGURE("Setting source position");
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        CHECK_CONFIGURE("Setting source velocity");
        return;
    case AudioPlaybackProperties::AtPoint:
    case AudioPlaybackProperties::OnEmitter: {
        const bool onEmitter = props.kind == AudioPlaybackProperties::OnEmitter;
        // An emitter request names its emitter; without one it plays at the
        // request's own point.
        const bool fromEmitter = onEmitter && e;
        alSourcef(source, AL_MAX_DISTANCE, fromEmitter ? e->maxDistance : props.maxDistance);
        CHECK_CONFIGURE("Setting source max distance");
        alSourcei(source, AL_SOURCE_RELATIVE, 0);
        CHECK_CONFIGURE("Setting source relativity");
        if (fromEmitter) alSource3f(source, AL_POSITION, e->x, e->y, e->z);
        else alSource3f(source, AL_POSITION, props.x, props.y, props.z);
        CHECK_CONFIGURE("Setting source position");
        if (fromEmitter) alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
        else alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        CHECK_CONFIGURE("Setting source velocity");
        alSourcef(source, AL_REFERENCE_DISTANCE, fromEmitter ? e->referenceDistance : props.referenceDistance);
        CHECK_CONFIGURE("Setting source reference distance");
        alSourcef(source, AL_ROLLOFF_FACTOR, fromEmitter ? e->falloffFactor : props.falloffFactor);
        CHECK_CONFIGURE("Setting source rolloff factor");
        alSourcei(source, QXAL_DISTANCE_MODEL, Audio_GetFallOffModel());
        CHECK_CONFIGURE("Setting source distance model");
        return;
    }
    // An unknown kind leaves the source's position and distance settings as they were.
    default: return;
    }
}

// Does nothing on a voice that is stopping or has no source. For a streamed sound the change
// travels as a message addressed by handle, with 1.0 or 0.0 for the flag.
void CNoise::SetLoopState(bool on)
{
    if (!IsLive()) return;
    loop = on;
    if (streamed) {
        Engine::PushDecodingTaskMessage(voiceHandle, {DecodingTask::SetLoop, on ? 1.0 : 0.0});
        return;
    }
    alSourcei(VoiceSourceName(sourceIndex), AL_LOOPING, on ? 1 : 0);
    __CheckAL("Setting source loop state", kNoiseFile, "SetLoopState", __LINE__);
}

void CNoise::SetLoopStart(double seconds)
{
    if (!IsLive()) return;
    double start = seconds;
    // Written as a negated comparison so that NaN also ends up at 0.
    if (!(seconds >= 0.0)) {
        start = 0.0;
        log::_prelog(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", start, seconds);
    } else {
        // A loop end of 0 means the end of the sound, so the duration is the limit then: with no
        // loop end and 8 seconds of sound, 9.5 becomes 8; with a loop end of 5, 7 becomes 5.
        const double limit = loopEnd > 0.0 ? loopEnd : (sound ? sound->duration : 0.0);
        if (seconds > limit) {
            start = limit;
            log::_prelog(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                         seconds, start, limit);
        }
    }
    loopStart = start;
    if (streamed) {
        Engine::PushDecodingTaskMessage(voiceHandle, {DecodingTask::SetLoopStart, start});
        return;
    }
    qxalSourced(VoiceSourceName(sourceIndex), QXAL_LOOP_START, start);
    __CheckAL("Setting source loop start", kNoiseFile, "SetLoopStart", __LINE__);
}

void CNoise::SetLoopEnd(double seconds)
{
    if (!IsLive()) return;
    double end = seconds;
    // Zero must stay allowed, as it stands for the end of the sound, so the loop start is a lower
    // bound only for positive values. With a loop start of 2 in an 8-second sound, 1 becomes 2, 12
    // becomes 8, 0 stays 0, and -3 or NaN becomes 0.
    const double bound = seconds > 0.0 ? loopStart : 0.0;
    const double duration = sound ? sound->duration : 0.0;
    if (!(seconds >= bound)) {
        end = bound;
        log::_prelog(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n",
                     seconds, end, bound);
    } else if (seconds > duration) {
        end = duration;
        log::_prelog(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", seconds,
                     end);
    }
    loopEnd = end;
    if (streamed) {
        Engine::PushDecodingTaskMessage(voiceHandle, {DecodingTask::SetLoopEnd, end});
        return;
    }
    qxalSourced(VoiceSourceName(sourceIndex), QXAL_LOOP_END, end);
    __CheckAL("Setting source loop end", kNoiseFile, "SetLoopEnd", __LINE__);
}

// A missing sound, emitter or group counts as 1. A voice at 0.5 with a sound at 0.8, an emitter at
// 0.5 and a group at 0.5 gives 0.1. The ramps are read at their current values, so the result
// holds for the moment only and VoiceLibrary_TickGains asks again each frame.
float AudioPropsCalc::CalcGain(const CNoise& voice)
{
    const float soundGain = voice.sound ? voice.sound->gain.Get() : 1.0f;
    const float emitterGain = voice.emitter ? voice.emitter->gain.Get() : 1.0f;
    const float groupGain = voice.sound && voice.sound->groupGain ? voice.sound->groupGain->Get() : 1.0f;
    // One order of float products, so that a mix can be predicted exactly.
    return groupGain * (emitterGain * (soundGain * voice.gain.Get()));
}

// Multiplies the three pitches and clips the product: a sound at 2 on a voice at 3 wants 6, which
// an in-memory sound gets while a streamed one is held to 4. Zero, negative and NaN products
// become 1/256.
float AudioPropsCalc::CalcPitch(const CNoise& voice)
{
    const float soundPitch = voice.sound ? voice.sound->pitch : 1.0f;
    const float emitterPitch = voice.emitter ? voice.emitter->pitch : 1.0f;
    const float wanted = (soundPitch * voice.pitch) * emitterPitch;
    // The decoders keep only so far ahead of a source, so a streamed sound
    // plays no faster than four times.
    const bool streamedSound = voice.sound ? voice.sound->Streamed() : voice.streamed != 0;
    const float highest = streamedSound ? 4.0f : 256.0f;
    const float lowest = 1.0f / 256.0f;
    float pitch = wanted;
    if (!(wanted >= lowest)) pitch = lowest;
    else if (wanted > highest) pitch = highest;
    if (pitch != wanted) {
        log::_prelog(3, "Warning: Source pitch was clipped to %f\n", pitch);
        if (streamedSound && pitch == 4.0f)
            log::_prelog(4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
    }
    return pitch;
}

float AudioPropsCalc::CalcOffset(const CNoise& voice)
{
    // Exactly -1 means that the request gave no offset; other values are passed on unchanged.
    if (voice.offset != -1.0f) return voice.offset;
    return voice.sound ? voice.sound->startPosition : 0.0f;
}

uint32_t AudioPropsCalc::CalcListenerMask(const CNoise& voice) { return voice.listenerMask; }

// The emitter's bus comes first, then the mixer's main bus; null only when neither exists.
MixBus* AudioPropsCalc::CalcBus(const CNoise& voice)
{
    if (voice.emitter && voice.emitter->bus) return voice.emitter->bus;
    BusMixer* mixer = GetBusMixer();
    return mixer ? mixer->GetMainBus() : nullptr;
}

}  // namespace qxal
#undef CHECK_CONFIGURE
