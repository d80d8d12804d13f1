/*
 * Keeps a table of sounds made from a caller's raw PCM, each paired with one device buffer.
 * Creating one takes a table slot, generates and fills the device buffer, then records the format
 * details and hands out an id that is the slot plus a fixed base. Freeing maps the id back to its
 * slot, refuses while the device buffer is still queued on a source, and only then lets the sound
 * go. A freed slot becomes null rather than being erased, so the ids of the other sounds do not
 * shift.
 */
#include "audio/qxal/AudioBuffers.h"

#include <cstdio>

#include "audio/lib/Records.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/QxalEntryChecks.h"
#include "audio/voice/Voice.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {
namespace {

constexpr const char* kBufferSoundFile = "QXAL/src/Audio_BufferSounds";
constexpr int32_t kBufferSoundIds = QXAL_BUFFER_SOUND_BASE;

// The slot of a live buffer sound's id, or -1.
int32_t BufferSoundSlot(int32_t id)
{
    const std::vector<cAudio_Sound*>& table = Qxal().bufferSounds;
    // Subtracted in 64 bits so that a very negative id cannot overflow. With the base at 100000,
    // id 100003 gives slot 3 and id 99999 gives -1, which the range check refuses.
    const int64_t slot = static_cast<int64_t>(id) - kBufferSoundIds;
    if (slot < 0 || slot >= static_cast<int64_t>(table.size()) || !table[static_cast<size_t>(slot)]) return -1;
    return static_cast<int32_t>(slot);
}

// A device buffer still queued on a source: deleting it would leave the
// source's queue pointing at freed memory.
bool DeviceBufferQueued(uint32_t name)
{
    ALCcontext* context = CurrentContext();
    if (!context || name == 0) return false;
    // Held for the whole walk, since the queues are linked lists that must not change underfoot.
    lock_guard guard(context->lock);
    for (ALsource* source : context->sources)
        for (const ALbuffer* b = source->queueHead; b; b = b->queueNext)
            if (b->id == name) return true;
    return false;
}

// The slot must hold a sound. Nulling it afterwards is what makes BufferSoundSlot refuse the old
// id.
void DiscardBufferSound(int32_t slot)
{
    std::vector<cAudio_Sound*>& table = Qxal().bufferSounds;
    Audio_DeleteSound(table[static_cast<size_t>(slot)]);
    table[static_cast<size_t>(slot)] = nullptr;
}

}  // namespace

int32_t BufferSoundDeviceFormat(int32_t format, int32_t channelLayout)
{
    const bool eightBit = format == 1;
    if (channelLayout == 1) return eightBit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return eightBit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

// Answers a table slot, not a public id; the id base has to be added to get one.
int32_t FindBufferSoundByDeviceBuffer(uint32_t deviceBuffer)
{
    const std::vector<cAudio_Sound*>& table = Qxal().bufferSounds;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] && static_cast<uint32_t>(table[i]->bufferName) == deviceBuffer) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_BufferSoundCreate(const void* data, int32_t bufferId, int32_t format, int32_t sampleRate,
                                     int32_t offset, int32_t length, int32_t channelLayout, int32_t* out)
{
    if (!out || !data) return QxalFail(3, "A given parameter was nullptr\n");
    std::vector<cAudio_Sound*>& table = Qxal().bufferSounds;
    const size_t slot = QxalFreeSlot(table);
    auto* sound = new cAudio_Sound();
    // The slot is occupied before the device is asked for anything, so each failure below must
    // give it back through DiscardBufferSound.
    table[slot] = sound;
    const int32_t slotIndex = static_cast<int32_t>(slot);

    uint32_t deviceBuffer = 0;
    alGetError();
    alGenBuffers(1, &deviceBuffer);
    if (__CheckAL("Generating buffer", kBufferSoundFile, "QXAL_BufferSoundCreate", __LINE__) != AL_NO_ERROR ||
        deviceBuffer == 0) {
        DiscardBufferSound(slotIndex);
        return QxalFail(1, "Failed to generate an audio buffer for a buffer sound\n");
    }
    // The offset counts bytes, not samples, because it is added to a byte pointer.
    alBufferData(deviceBuffer, BufferSoundDeviceFormat(format, channelLayout), static_cast<const uint8_t*>(data) + offset,
                 length, sampleRate);
    if (__CheckAL("Buffering data", kBufferSoundFile, "QXAL_BufferSoundCreate", __LINE__) != AL_NO_ERROR) {
        // The sound does not know its device buffer yet, so the buffer is deleted here by name.
        alDeleteBuffers(1, &deviceBuffer);
        DiscardBufferSound(slotIndex);
        return QxalFail(1, "Failed to buffer the given data\n");
    }
    const int32_t channels = channelLayout == 1 ? 2 : 1;
    const int32_t bytesPerSample = format == 1 ? 1 : 2;
    sound->bufferName = static_cast<int32_t>(deviceBuffer);
    sound->channels = channels;
    sound->sampleRate = sampleRate;
    // The integer division counts whole frames. For 88200 bytes of 16-bit stereo at 44100 Hz,
    // 88200 / 4 is 22050 frames, which is 0.5 seconds.
    sound->duration = static_cast<double>(length / (channels * bytesPerSample)) / sampleRate;
    sound->bufferId = bufferId;
    const int32_t id = kBufferSoundIds + slotIndex;
    char name[48];
    std::snprintf(name, sizeof name, "buffer sound: %d", id);
    sound->name = name;
    qxalBufferDebugName(deviceBuffer, name);
    // An error raised by the debug naming is dropped, so it neither fails the creation nor shows
    // up in a later check.
    alGetError();
    *out = id;
    return 0;
}

qxal_result_t QXAL_BufferSoundFree(int32_t id, int32_t* outBufferId)
{
    if (!outBufferId) return QxalFail(3, "A given parameter was nullptr\n");
    const int32_t slot = BufferSoundSlot(id);
    if (slot < 0) return QxalFail(5, "Index did not map to an existing buffer sound\n");
    cAudio_Sound* sound = Qxal().bufferSounds[static_cast<size_t>(slot)];
    // A piece of an audio queue goes when the queue has played it or is
    // freed; freed now, the queue would play freed memory.
    if (DeviceBufferQueued(static_cast<uint32_t>(sound->bufferName)))
        return QxalFail(4, "Buffer sound is queued on an audio queue\n");
    // Done while the sound still exists; the script buffer id is also read out before the discard,
    // which deletes the sound.
    QxalForgetSound(sound, id);
    *outBufferId = sound->bufferId;
    DiscardBufferSound(slot);
    return 0;
}
