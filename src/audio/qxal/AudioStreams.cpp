/*
 * Keeps file-backed sounds in a slot table and hands out ids of QXAL_STREAM_BASE plus the slot.
 * Creating one fills a new sound from its path and from what a peek at the file tells of duration,
 * rate and channels. Freeing one makes the library let go of the sound, then deletes it and
 * empties the slot.
 */
#include "audio/qxal/AudioStreams.h"

#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/QxalEntryChecks.h"
#include "audio/stream/StreamMetadata.h"

namespace qxal {
namespace {
constexpr int32_t kStreamIds = QXAL_STREAM_BASE;
}  // namespace
}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_StreamCreate(const char* path, bool ogg, int32_t* out)
{
    if (!out || !path) return QxalFail(3, "A given parameter was nullptr\n");
    std::vector<cAudio_Sound*>& table = Qxal().streams;
    const size_t slot = QxalFreeSlot(table);
    auto* sound = new cAudio_Sound();
    table[slot] = sound;
    sound->bufferName = 0;
    sound->channels = 1;
    sound->fileStream = true;
    sound->compressed = ogg;
    sound->name = path;
    sound->fileName = path;
    // The library's file hooks answer before the open returns; a file that
    // cannot be read leaves the metadata unknown and the stream in place.
    AssetMetadata metadata;
    PeekStreamFileMetadata(path, ogg, &metadata);
    sound->duration = metadata.duration;
    sound->sampleRate = metadata.sampleRate;
    sound->channels = metadata.channels;
    *out = kStreamIds + static_cast<int32_t>(slot);
    return 0;
}

qxal_result_t QXAL_StreamFree(int32_t id)
{
    std::vector<cAudio_Sound*>& table = Qxal().streams;
    // Widened to 64 bits so that a very negative id cannot overflow; QXAL_STREAM_BASE + 2 gives
    // slot 2.
    const int64_t slot = static_cast<int64_t>(id) - kStreamIds;
    if (slot < 0 || slot >= static_cast<int64_t>(table.size()) || !table[static_cast<size_t>(slot)])
        return QxalFail(5, "Index did not map to an existing audio stream\n");
    cAudio_Sound* sound = table[static_cast<size_t>(slot)];
    // Must precede the delete, as it still takes the sound's pointer.
    QxalForgetSound(sound, id);
    Audio_DeleteSound(sound);
    table[static_cast<size_t>(slot)] = nullptr;
    return 0;
}
