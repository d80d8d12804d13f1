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

// Context lock held: the device buffers the source has finished, oldest
// first, taken from its list.
std::vector<uint32_t> TakeFinishedBuffers(uint32_t source)
{
    std::vector<uint32_t> names;
    uint32_t taken[BufferNotifications::kCapacity];
    int count = 0;
    do {
        count = qxalTakeBufferNotifications(source, taken, static_cast<int>(BufferNotifications::kCapacity));
        names.insert(names.end(), taken, taken + count);
    } while (count == static_cast<int>(BufferNotifications::kCapacity));
    return names;
}

// Context lock held: frees the pieces and records their events, in order.
void HandBackPieces(const CNoise* voice, int32_t queueId, bool shutdown, const std::vector<uint32_t>& names)
{
    const cAudio_Sound* asset = voice->sound;
    const bool events = asset && asset->audioQueue && asset->queueEvents;
    for (uint32_t name : names) {
        int32_t bufferId = -1;
        const int32_t slot = FindBufferSoundByDeviceBuffer(name);
        if (slot >= 0) QXAL_BufferSoundFree(QXAL_BUFFER_SOUND_BASE + slot, &bufferId);
        if (events) QueueEvents().push_back({queueId, bufferId, static_cast<uint8_t>(shutdown ? 1 : 0)});
    }
}

// Stops the queue's reserved voice and hands every piece it held back:
// each finished or still queued piece is freed and reported as shut down,
// and the queue keeps no voice.
void ReleaseQueueVoice(cAudio_Sound* queue, int32_t queueId, const char* caller)
{
    CNoise* voice = ReservedVoice(queue, queueId);
    queue->queueVoice = nullptr;
    ALCcontext* context = CurrentContext();
    if (!voice || !context) return;
    // Stopping a queued source hands every buffer still queued back as
    // finished. One step for the mixer, which must neither play the
    // restarted source nor report its end as the end of a later playback.
    lock_guard guard(context->lock);
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    // What finished and what is still queued, in that order, taken from
    // the source itself: the finished list holds only so many, and a
    // long queue handed back at once must not lose its oldest pieces.
    std::vector<uint32_t> pieces = TakeFinishedBuffers(source);
    if (const ALsource* s = context->FindSource(source))
        for (const ALbuffer* b = s->queueHead; b; b = b->queueNext) pieces.push_back(b->id);
    alSourcePlay(source);
    alSourceStop(source);
    __CheckAL("Stopping source", kQueueFile, caller, __LINE__);
    TakeFinishedBuffers(source);
    HandBackPieces(voice, queueId, true, pieces);
    Audio_StopSoundNoise(voice, true);
}

}  // namespace

void Audio_ReleaseQueueVoices()
{
    std::vector<cAudio_Sound*>& table = Qxal().queues;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i]) ReleaseQueueVoice(table[i], kQueueIds + static_cast<int32_t>(i), "QXAL_EngineSetNumVoices");
}

void Audio_Unqueue_Processed_Buffers(CNoise* voice, int32_t queueId, bool shutdown)
{
    if (!voice || voice->sourceIndex < 0) return;
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    HandBackPieces(voice, queueId, shutdown, TakeFinishedBuffers(VoiceSourceName(voice->sourceIndex)));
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
    ReleaseQueueVoice(queue, queueId, "QXAL_QueueFree");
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
