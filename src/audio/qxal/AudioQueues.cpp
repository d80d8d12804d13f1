#include "audio/qxal/AudioQueues.h"

#include <algorithm>
#include <vector>

#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/QxalEntryChecks.h"
#include "audio/qxal/QxalModules.h"
#include "audio/voice/Voice.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {
namespace {

constexpr const char* kQueueFile = "QXAL/src/Audio_Queues";
constexpr int32_t kQueueIds = QXAL_QUEUE_BASE;
constexpr float kQueuePriority = 10.0f;

std::vector<QXAL_QueueEvent>& QueueEvents()
{
    static std::vector<QXAL_QueueEvent> events;
    return events;
}

cAudio_Sound* QueueRecord(int32_t queueId)
{
    std::vector<cAudio_Sound*>& table = Qxal().queues;
    const int64_t slot = static_cast<int64_t>(queueId) - kQueueIds;
    if (slot < 0 || slot >= static_cast<int64_t>(table.size())) return nullptr;
    return table[static_cast<size_t>(slot)];
}

// The queue's reserved voice while it is still the queue's: a voice handed
// to another playback since is no longer.
CNoise* ReservedVoice(cAudio_Sound* queue, int32_t queueId)
{
    CNoise* voice = queue->queueVoice;
    if (voice && (voice->soundIndex != queueId || voice->sound != queue)) queue->queueVoice = voice = nullptr;
    return voice;
}

}  // namespace

void Audio_Unqueue_Processed_Buffers(CNoise* voice, int32_t queueId, bool shutdown)
{
    if (!voice || voice->sourceIndex < 0) return;
    const cAudio_Sound* asset = voice->sound;
    const bool events = asset && asset->queueEvents;
    const bool isQueue = asset && asset->audioQueue;
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    uint32_t finished[BufferNotifications::kCapacity];
    const int count = qxalTakeBufferNotifications(VoiceSourceName(voice->sourceIndex), finished,
                                                  static_cast<int>(BufferNotifications::kCapacity));
    for (int i = 0; i < count; ++i) {
        int32_t bufferId = -1;
        const int32_t slot = FindBufferSoundByDeviceBuffer(finished[i]);
        if (slot >= 0) QXAL_BufferSoundFree(QXAL_BUFFER_SOUND_BASE + slot, &bufferId);
        if (isQueue && events) QueueEvents().push_back({queueId, bufferId, static_cast<uint8_t>(shutdown ? 1 : 0)});
    }
}

}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_QueueCreate(int32_t format, int32_t sampleRate, int32_t channelLayout, bool events, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    std::vector<cAudio_Sound*>& table = Qxal().queues;
    const size_t slot = QxalFreeSlot(table);
    auto* queue = new cAudio_Sound();
    table[slot] = queue;
    queue->bufferName = -1;
    queue->sampleRate = sampleRate;
    queue->channels = 1;
    queue->queueFormat = format;
    queue->queueChannelLayout = channelLayout;
    queue->queueEvents = events;
    queue->audioQueue = true;
    queue->queueVoice = nullptr;
    const int32_t id = kQueueIds + static_cast<int32_t>(slot);
    log::_prelog(5, "create queue %d\n", id);
    *out = id;
    return 0;
}

qxal_result_t QXAL_QueueBuffer(int32_t queueId, const void* data, int32_t bufferId, int32_t offset, int32_t length,
                               int32_t* outVoice)
{
    if (!outVoice) return QxalFail(3, "A given parameter was nullptr\n");
    cAudio_Sound* queue = QueueRecord(queueId);
    if (!queue) return QxalFail(5, "Index did not map to an existing audio queue\n");
    int32_t piece = -1;
    if (QXAL_BufferSoundCreate(data, bufferId, queue->queueFormat, queue->sampleRate, offset, length,
                               queue->queueChannelLayout, &piece) != 0 ||
        piece < 0)
        return QxalFail(1, "Failed to create a buffer sound from a given buffer\n");
    CNoise* voice = ReservedVoice(queue, queueId);
    if (!voice || voice->stopping) {
        AudioPlaybackProperties props(queue, queueId, kQueuePriority, false);
        voice = Audio_GetSoundSourceToPlay(queue, queueId, kQueuePriority);
        if (!voice) {
            int32_t unused = -1;
            QXAL_BufferSoundFree(piece, &unused);
            return QxalFail(1, "Failed to reserve a voice for an audio queue\n");
        }
        voice->LoadProps(props);
        queue->queueVoice = voice;
    }
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    const auto deviceBuffer = static_cast<uint32_t>(Qxal().bufferSounds[static_cast<size_t>(piece - QXAL_BUFFER_SOUND_BASE)]->bufferName);
    alSourceQueueBuffers(source, 1, &deviceBuffer);
    __CheckAL("Queueing buffer", kQueueFile, "QXAL_QueueBuffer", __LINE__);
    alSourcei(source, AL_LOOPING, 0);
    __CheckAL("Setting source loop state", kQueueFile, "QXAL_QueueBuffer", __LINE__);
    *outVoice = voice->voiceHandle;
    return 0;
}

qxal_result_t QXAL_QueueFree(int32_t queueId)
{
    cAudio_Sound* queue = QueueRecord(queueId);
    if (!queue) return QxalFail(5, "Index did not map to an existing audio queue\n");
    CNoise* voice = ReservedVoice(queue, queueId);
    ALCcontext* context = CurrentContext();
    if (voice && context) {
        // Stopping a queued source hands every buffer still queued back as
        // finished: their buffer sounds are freed and reported as shut down.
        // One step for the mixer, which must neither play the restarted
        // source nor report its end as the end of a later playback.
        lock_guard guard(context->lock);
        const uint32_t source = VoiceSourceName(voice->sourceIndex);
        alSourcePlay(source);
        alSourceStop(source);
        __CheckAL("Stopping source", kQueueFile, "QXAL_QueueFree", __LINE__);
        Audio_Unqueue_Processed_Buffers(voice, queueId, true);
        Audio_StopSoundNoise(voice, true);
    }
    QxalForgetSound(queue, queueId);
    Audio_DeleteSound(queue);
    Qxal().queues[static_cast<size_t>(queueId - kQueueIds)] = nullptr;
    return 0;
}

qxal_result_t QXAL_QueueGetNumEvents(int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    *out = static_cast<int32_t>(QueueEvents().size());
    return 0;
}

qxal_result_t QXAL_QueueGetEvents(QXAL_QueueEvent* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    std::vector<QXAL_QueueEvent>& events = QueueEvents();
    std::copy(events.begin(), events.end(), out);
    events.clear();
    return 0;
}
