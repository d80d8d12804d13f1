/*
 * Manages the table of 3D emitters and passes their settings on to the sources of the voices
 * playing on them. An emitter's index is its place in the table; freeing one only marks it
 * inactive, and a later create takes the slot over. The setters for falloff, gain, pitch and
 * listener mask store the value and apply it to live voices at once. Position and velocity are
 * only stored, and reach the sources when Audio_MoveEmitterVoices runs.
 */
#include <cfloat>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioMain.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

namespace {

constexpr const char* kEmitterFile = "QXAL/src/Audio_Emitter";

// The shared entry check. Callers treat a nonzero result as failure and return it unchanged, with
// the emitter pointer left null.
qxal_result_t EmitterAt(int32_t index, CEmitter** out)
{
    *out = GetEmitter(index);
    if (!*out) return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio emitter\n");
    return QXAL_OK;
}

// The emitter's voices that play on it now and have a source.
template <typename Fn>
void ForEachLiveEmitterVoice(CEmitter& emitter, Fn fn)
{
    // The loop runs over a copy because QXAL_EmitterFree stops voices from inside it, which
    // changes the emitter's own list.
    const std::vector<CNoise*> voices = emitter.voices;  // a stop empties slots
    for (CNoise* voice : voices)
        if (voice && voice->emitter == &emitter && voice->IsLive()) fn(*voice, VoiceSourceName(voice->sourceIndex));
}

}  // namespace

// An inactive slot answers null just like an index out of range, so a freed index is refused until
// a create reuses it. From then on the same index means the new emitter.
CEmitter* GetEmitter(int32_t index)
{
    const std::vector<CEmitter*>& table = Qxal().emitters;
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
    CEmitter* emitter = table[static_cast<size_t>(index)];
    return emitter && emitter->active ? emitter : nullptr;
}

// Copies each active emitter's position and velocity to its voices' sources. Several position
// changes between two runs therefore cost one update, with the last one taking effect.
void Audio_MoveEmitterVoices()
{
    for (CEmitter* emitter : Qxal().emitters) {
        if (!emitter || !emitter->active) continue;
        for (CNoise* voice : emitter->voices) {
            // A voice without a source has nothing to move, and one whose emitter pointer names
            // another emitter must not be pulled to this place.
            if (!voice || voice->emitter != emitter || voice->sourceIndex < 0) continue;
            const uint32_t source = VoiceSourceName(voice->sourceIndex);
            alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
            alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
            // Errors are dropped voice by voice, so a failed update does not surface in some
            // later, unrelated check.
            alGetError();
        }
    }
}

}  // namespace qxal

using namespace qxal;

extern "C" {

// Takes the lowest inactive slot before growing the table. With slots 0 to 2 in use and 1 freed,
// the next emitter gets index 1, and the one after it gets 3.
qxal_result_t QXAL_EmitterCreate(int32_t* outIndex)
{
    if (!outIndex) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    std::vector<CEmitter*>& table = Qxal().emitters;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i]->active) continue;
        // Reset before it is marked active, since the object still carries the settings of the
        // emitter that was freed.
        table[i]->Reset();
        table[i]->active = true;
        *outIndex = static_cast<int32_t>(i);
        return QXAL_OK;
    }
    auto* emitter = new CEmitter();
    emitter->active = true;
    table.push_back(emitter);
    *outIndex = static_cast<int32_t>(table.size() - 1);
    return QXAL_OK;
}

// Leaves the object in the table for reuse, so the indices of the other emitters stay as they are.
qxal_result_t QXAL_EmitterFree(int32_t index)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    // The voices are stopped before the emitter goes inactive, while it is still a valid owner for
    // them.
    ForEachLiveEmitterVoice(*emitter, [](CNoise& voice, uint32_t) { Audio_StopSoundNoise(&voice, true); });
    if (AudioMixer* mixer = Qxal().mixer) {
        // Both the mixer's link and the emitter's own bus pointer are moved to the main bus, so
        // the two agree and the slot keeps no tie to its former bus. Without a mixer there is no
        // link to move.
        mixer->LinkEmitterToMainBus(emitter);
        emitter->bus = mixer->GetMainBus();
    }
    emitter->active = false;
    return QXAL_OK;
}

// An index that is out of range or freed is an answer of 0 here and not an error, unlike in the
// other calls that take an index.
qxal_result_t QXAL_EmitterExists(int32_t index, uint8_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    const std::vector<CEmitter*>& table = Qxal().emitters;
    *out = index >= 0 && static_cast<size_t>(index) < table.size() && table[static_cast<size_t>(index)]->active;
    return QXAL_OK;
}

// Stored as float, so large coordinates lose precision: 16777217 becomes 16777216. The sources are
// not touched here.
qxal_result_t QXAL_EmitterSetPosition(int32_t index, double x, double y, double z)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    emitter->x = static_cast<float>(x);
    emitter->y = static_cast<float>(y);
    emitter->z = static_cast<float>(z);
    return QXAL_OK;
}

qxal_result_t QXAL_EmitterGetPosition(int32_t index, float* x, float* y, float* z)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    *x = emitter->x;
    *y = emitter->y;
    *z = emitter->z;
    return QXAL_OK;
}

// Takes effect with the position, on the next run of Audio_MoveEmitterVoices.
qxal_result_t QXAL_EmitterSetVelocity(int32_t index, double x, double y, double z)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    emitter->vx = static_cast<float>(x);
    emitter->vy = static_cast<float>(y);
    emitter->vz = static_cast<float>(z);
    return QXAL_OK;
}

qxal_result_t QXAL_EmitterGetVelocity(int32_t index, float* x, float* y, float* z)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    *x = emitter->vx;
    *y = emitter->vy;
    *z = emitter->vz;
    return QXAL_OK;
}

// The three values are narrowed to float and kept on the emitter, then written to each live
// voice's source as they stand, with no range check here.
qxal_result_t QXAL_EmitterSetFalloff(int32_t index, double referenceDistance, double maxDistance, double falloffFactor)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    emitter->referenceDistance = static_cast<float>(referenceDistance);
    emitter->maxDistance = static_cast<float>(maxDistance);
    emitter->falloffFactor = static_cast<float>(falloffFactor);
    ForEachLiveEmitterVoice(*emitter, [emitter](CNoise&, uint32_t source) {
        alSourcef(source, AL_REFERENCE_DISTANCE, emitter->referenceDistance);
        alSourcef(source, AL_MAX_DISTANCE, emitter->maxDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
        __CheckAL("Setting source falloff", kEmitterFile, "QXAL_EmitterSetFalloff", __LINE__);
    });
    return QXAL_OK;
}

qxal_result_t QXAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    // A negative or NaN gain fails the comparison and becomes 0, and a negative time becomes 0. So
    // -0.5 over -10 ms is stored as silence with no ramp time.
    emitter->gain.Set(gain > 0.0 ? static_cast<float>(gain) : 0.0f, milliseconds > 0 ? milliseconds : 0);
    ForEachLiveEmitterVoice(*emitter, [](CNoise& voice, uint32_t source) {
        // Calculated per voice instead of using the emitter's gain directly, so each source gets
        // the result for its own voice.
        alSourcef(source, AL_GAIN, AudioPropsCalc::CalcGain(voice));
        __CheckAL("Setting source gain", kEmitterFile, "QXAL_EmitterSetGain", __LINE__);
    });
    return QXAL_OK;
}

// Reads the gain through its ramp object, the same one that QXAL_EmitterSetGain gives its target
// and time.
qxal_result_t QXAL_EmitterGetGain(int32_t index, float* out)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    *out = emitter->gain.Get();
    return QXAL_OK;
}

qxal_result_t QXAL_EmitterSetPitch(int32_t index, double pitch)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    emitter->pitch = static_cast<float>(pitch > DBL_MIN ? pitch : DBL_MIN);
    // The new pitch is stored before this loop, so that the calculation for each voice can take it
    // into account.
    ForEachLiveEmitterVoice(*emitter, [](CNoise& voice, uint32_t source) {
        alSourcef(source, AL_PITCH, AudioPropsCalc::CalcPitch(voice));
        __CheckAL("Setting source pitch", kEmitterFile, "QXAL_EmitterSetPitch", __LINE__);
    });
    return QXAL_OK;
}

qxal_result_t QXAL_EmitterGetPitch(int32_t index, float* out)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    *out = emitter->pitch;
    return QXAL_OK;
}

// The mask is written in three places: the emitter, the voice and the source. Changing only the
// source would leave the voice's record disagreeing with what the device uses.
qxal_result_t QXAL_EmitterSetListenerMask(int32_t index, uint32_t mask)
{
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    emitter->listenerMask = mask;
    ForEachLiveEmitterVoice(*emitter, [mask](CNoise& voice, uint32_t source) {
        voice.listenerMask = mask;
        qxalSourceSetListenerMask(source, mask);
        __CheckAL("Setting source listener mask", kEmitterFile, "QXAL_EmitterSetListenerMask", __LINE__);
    });
    return QXAL_OK;
}

qxal_result_t QXAL_EmitterGetListenerMask(int32_t index, uint32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    CEmitter* emitter = nullptr;
    if (qxal_result_t result = EmitterAt(index, &emitter)) return result;
    *out = emitter->listenerMask;
    return QXAL_OK;
}

// The count is the table's size, freed slots included, and last is the highest index, or -1 when
// the table is empty. After three creates and one free the answers are count 3, last 2 and active
// 2.
qxal_result_t QXAL_EngineGetNumEmitters(int32_t* last, int32_t* count, uint32_t* active)
{
    if (!last || !count || !active) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    const std::vector<CEmitter*>& table = Qxal().emitters;
    *count = static_cast<int32_t>(table.size());
    *last = *count - 1;
    uint32_t live = 0;
    for (const CEmitter* emitter : table)
        if (emitter->active) ++live;
    *active = live;
    return QXAL_OK;
}

}  // extern "C"
