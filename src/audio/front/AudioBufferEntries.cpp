// Buffer sounds and play queues over script buffers, and streams.
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioQxal.h"
#include "core/Console.h"
#include "core/LoadSave.h"
#include "data/BufferTable.h"

namespace {

constexpr int32_t kBufferU8 = 1, kBufferS16 = 4;

// The cast to unsigned folds two tests into one: -1 becomes 4294967295 and fails, so just 0, 1 and
// 2 pass.
bool IsChannelLayout(int32_t channels) { return uint32_t(channels) <= 2; }
bool IsSampleRate(int32_t rate) { return rate >= 8000 && rate <= 48000; }
bool IsSampleFormat(int32_t format) { return format == kBufferU8 || format == kBufferS16; }

// Undoes one increment of m_InUse made when a sound was created over the buffer. The index is
// looked up again instead of keeping a pointer, and an index that no longer finds a buffer is
// ignored.
void ReleaseBufferHold(int32_t index)
{
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) return;
    if (buffer->m_InUse <= 0) DebugConsoleOutput("Decrementing buffer ref count to less than zero\n");
    --buffer->m_InUse;
}

// The full path of a stream's file: the save area first, then the bundle.
// Names that leave both areas map to nothing and are not found.
bool StreamFilePath(const char* name, char* path, int size)
{
    if (!name) return false;
    // A name present in both areas resolves to the save area. If the save path cannot be built or
    // comes out empty, the test falls through to the bundle instead of failing.
    if (LoadSave::SaveFileExists(name) && LoadSave::_GetSaveFileName(path, size, name) == 0 && path[0]) return true;
    if (LoadSave::BundleFileExists(name) && LoadSave::_GetBundleFileName(path, size, name) == 0 && path[0])
        return true;
    return false;
}

} // namespace

// Checks the arguments in a fixed order, each failure with its own message and -1, because the
// library is handed the raw data pointer with the offset and length. Nothing changes in the buffer
// until the library has accepted the sound.
int32_t Audio_BufferSoundCreate(int32_t index, int32_t format, int32_t sampleRate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (!Audio_Guard("Audio_BufferSoundCreate")) return -1;
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) {
        Audio_ReportError("audio_create_buffer_sound: invalid buffer id: %d\n", index);
        return -1;
    }
    if (buffer->Format() == eBuffer_Format_Grow) {
        Audio_ReportError("%s", "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (buffer->UsedSize() == 0) {
        Audio_ReportError("audio_create_buffer_sound: buffer with index %d is empty\n", index);
        return -1;
    }
    if (!IsSampleFormat(format)) {
        Audio_ReportError("%s", "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n");
        return -1;
    }
    if (!IsSampleRate(sampleRate)) {
        Audio_ReportError("%s",
                          "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
        return -1;
    }
    if (offset < 0) {
        Audio_ReportError("%s", "audio_create_buffer_sound: offset cannot be a negative value\n");
        return -1;
    }
    // The sum is widened to 64 bits because offset 2147483647 plus length 1 would overflow 32
    // bits. A negative length can pass here (offset 10, length -5 gives 5), so the later test for
    // length <= 0 is needed as well.
    if (int64_t(offset) + length > int64_t(buffer->UsedSize())) {
        Audio_ReportError("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n",
                          offset, length);
        return -1;
    }
    if (!IsChannelLayout(channels)) {
        Audio_ReportError("%s", "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n");
        return -1;
    }
    if (length <= 0) {
        Audio_ReportError("%s", "audio_create_buffer_sound: length must be greater than zero\n");
        return -1;
    }
    // Preset to -1 so that a library refusal which leaves the id unwritten is recognised below.
    // The script's format constant is translated on the way: 1 stays 1, and 4 becomes 2.
    int32_t id = -1;
    CheckQXAL(QXAL_BufferSoundCreate(buffer->Data(), index, format == kBufferU8 ? 1 : 2, sampleRate, offset, length,
                                     channels, &id));
    if (id == -1) return -1;
    // The hold is taken only after success, so none of the failure returns has to undo it.
    // Audio_BufferSoundFree gives it back.
    ++buffer->m_InUse;
    return id;
}

// The library answers which buffer the freed sound used, and that index selects the hold to
// release. An index still at -1 means no buffer was named, so no count is touched and the answer
// is false.
bool Audio_BufferSoundFree(int32_t id)
{
    if (!Audio_Guard("Audio_BufferSoundFree")) return false;
    int32_t index = -1;
    CheckQXAL(QXAL_BufferSoundFree(id, &index));
    if (index == -1) return false;
    ReleaseBufferHold(index);
    return true;
}

// No buffer is involved yet, so no hold is taken here; holds begin with Audio_QueueBuffer. The
// format is reduced to 1 or 2 just as for buffer sounds.
int32_t Audio_QueueCreate(int32_t format, int32_t sampleRate, int32_t channels, bool events)
{
    if (!Audio_Guard("Audio_QueueCreate")) return -1;
    if (!IsChannelLayout(channels)) {
        Audio_ReportError("%s", "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n");
        return -1;
    }
    if (!IsSampleRate(sampleRate)) {
        Audio_ReportError("%s",
                          "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
        return -1;
    }
    if (!IsSampleFormat(format)) {
        Audio_ReportError("%s", "audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n");
        return -1;
    }
    int32_t id = -1;
    CheckQXAL(QXAL_QueueCreate(format == kBufferU8 ? 1 : 2, sampleRate, channels, events, &id));
    return id;
}

bool Audio_QueueFree(int32_t queue)
{
    if (!Audio_Guard("Audio_QueueFree")) return false;
    // The code is kept in a local because it decides the return value as well as being reported.
    // On failure the function leaves before generating events.
    const int32_t result = QXAL_QueueFree(queue);
    if (result != 0) {
        CheckQXAL(result);
        return false;
    }
    // The buffers the queue handed back are reported (and let go) now.
    Audio_GenerateQueueEvents();
    return true;
}

// Applies the same buffer, offset and length rules as Audio_BufferSoundCreate, but no format or
// rate, since those were fixed when the queue was created.
int32_t Audio_QueueBuffer(int32_t queue, int32_t index, int32_t offset, int32_t length)
{
    if (!Audio_Guard("Audio_QueueBuffer")) return -1;
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) {
        Audio_ReportError("audio_queue_sound: invalid buffer id: %d\n", index);
        return -1;
    }
    if (buffer->Format() == eBuffer_Format_Grow) {
        Audio_ReportError("%s", "audio_queue_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (buffer->UsedSize() == 0) {
        Audio_ReportError("audio_queue_sound: buffer with index %d is empty\n", index);
        return -1;
    }
    if (offset < 0) {
        Audio_ReportError("%s", "audio_queue_sound: offset cannot be a negative value\n");
        return -1;
    }
    if (int64_t(offset) + length > int64_t(buffer->UsedSize())) {
        Audio_ReportError("audio_queue_sound: not enough data in buffer to queue sound with offset %d and length %d\n",
                          offset, length);
        return -1;
    }
    if (length <= 0) {
        Audio_ReportError("%s", "audio_queue_sound: length must be greater than zero\n");
        return -1;
    }
    int32_t voice = -1;
    CheckQXAL(QXAL_QueueBuffer(queue, buffer->Data(), index, offset, length, &voice));
    if (voice == -1) return -1;
    // Each accepted call adds its own hold, so one buffer queued three times counts three and
    // needs three releases.
    ++buffer->m_InUse;
    return voice;
}

int32_t Audio_StreamCreate(const char* name)
{
    if (!Audio_Guard("Audio_StreamCreate")) return -1;
    char path[1024] = {};
    if (!StreamFilePath(name, path, int(sizeof path))) {
        // A null name also ends up here, because StreamFilePath refuses it; the empty string
        // stands in since a null for %s is undefined behaviour.
        Audio_ReportError("audio_create_stream: could not find file '%s'\n", name ? name : "");
        return -1;
    }
    int32_t id = -1;
    // The stream is remembered only if the call succeeded and an id was written, so knownStreams
    // never gains -1 here. The id is returned either way, which gives -1 when the library wrote
    // none.
    if (CheckQXAL(QXAL_StreamCreate(path, true, &id)) == 0 && id != -1) g_AudioFront.knownStreams.insert(id);
    return id;
}

int32_t Audio_StreamFree(int32_t stream)
{
    if (!Audio_Guard("Audio_StreamFree")) return -1;
    const int32_t result = QXAL_StreamFree(stream);
    if (result != 0) {
        CheckQXAL(result);
        return -1;
    }
    // Forgotten only once the library has let the stream go; after a failed free it stays in the
    // set. Success is answered as 1, not as the library's 0.
    g_AudioFront.knownStreams.erase(stream);
    return 1;
}
