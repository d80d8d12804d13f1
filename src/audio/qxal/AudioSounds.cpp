/*
 * Turns asset records into entries of the sound table, gives them playable data and answers
 * queries about them by id, name or voice. QXAL_AudioCreate fills a slot from a record,
 * QXAL_WADLoadAssetAudioData attaches the raw bytes, and Audio_PrepareGroup or Audio_PrepareSound
 * then makes those bytes playable, in that order. Preparing takes one of three paths: decode
 * Vorbis into an AL buffer at once, leave it compressed for decoding on play, or wrap a wav image.
 * The bufferName field ties these steps together: above 0 it is a live AL buffer, 0 means never
 * prepared, and -1 means freed or failed.
 */
#include "audio/qxal/AudioSounds.h"

#include <cstring>

#include "audio/lib/Records.h"
#include "audio/qxal/AudioGroups.h"
#include "audio/qxal/AudioMain.h"
#include "audio/voice/VorbisImage.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

namespace {

constexpr const char* kSoundFile = "QXAL/src/Audio_Sound";

// Copied with memcpy because chunk fields can sit at unaligned addresses. The bytes are taken in
// host order, which matches the files' little-endian fields on a little-endian machine.
uint32_t SoundImageU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t SoundImageU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Answers 0 for any other layout, such as 24-bit or six-channel audio, and the caller then refuses
// the image.
int32_t WavFormatFor(uint16_t channels, uint16_t bits)
{
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

// The asset of an id or of a live voice's play, with the result an entry
// point gives when there is none.
qxal_result_t AssetOrVoiceSound(int32_t id, cAudio_Sound** out)
{
    // Ids from QXAL_VOICE_BASE up are voice handles, so they are resolved through the live voice
    // to the asset it plays. A voice that has ended gives QXAL_BAD_VOICE, while a voice whose
    // asset is gone gives QXAL_FAILED.
    if (id >= QXAL_VOICE_BASE) {
        CNoise* voice = Audio_GetNoiseFromHandle(id);
        if (!voice) return QxalFail(QXAL_BAD_VOICE, "Index did not map to an existing sound instance\n");
        *out = Audio_GetSound(voice->soundIndex);
        if (!*out) return QxalFail(QXAL_FAILED, "Sound instance did not map to a valid audio asset\n");
        return QXAL_OK;
    }
    *out = Audio_GetSound(id);
    if (!*out) return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio asset\n");
    return QXAL_OK;
}

}  // namespace

// Copies only the description; no audio bytes are touched. A null name becomes the empty string,
// and a null file name leaves the sound's own unchanged.
void Audio_LoadSoundFromChunk(cAudio_Sound& sound, const QXAL_Asset& record)
{
    sound.name = record.name ? record.name : "";
    if (record.fileName) sound.fileName = record.fileName;
    const int32_t type = record.type;
    const bool streamedType = type >= 1 && type <= QXAL_ASSET_STREAMED;
    sound.fileStream = streamedType;
    // Streamed types count as compressed too, but Audio_PrepareSound leaves them alone because it
    // tests fileStream first.
    sound.compressed = streamedType || type == QXAL_ASSET_OGG_DECODE_ON_PLAY;
    sound.decodedAtLoad = type == QXAL_ASSET_OGG_DECODE_ON_LOAD;
    sound.placeholder = type == QXAL_ASSET_PLACEHOLDER;
    sound.gain.Set(record.gain, 0);
    sound.groupId = record.group;
    sound.indexInGroup = record.indexInGroup;
    sound.duration = record.duration;
    sound.pitch = 1.0f;
    sound.dataBlock = nullptr;
    sound.bufferName = 0;
    sound.startPosition = 0.0f;
    sound.data = nullptr;
    sound.length = 0;
}

// Does nothing for a sound without a data block or for a streamed one. The block starts with a
// 4-byte size and the file image follows: on a little-endian machine 10 00 00 00 means 16 bytes
// starting at offset 4.
void Audio_PrepareSound(cAudio_Sound& sound)
{
    if (!sound.dataBlock || sound.fileStream) return;
    const uint32_t size = SoundImageU32(sound.dataBlock);
    const uint8_t* bytes = sound.dataBlock + 4;
    if (sound.decodedAtLoad) {
        // Preparing again replaces the buffer rather than leaking it.
        Audio_FreeSoundBuffer(sound);
        sound.data = bytes;
        sound.length = size;
        const uint32_t buffer = Audio_DecodeMemoryStream(sound);
        sound.bufferName = buffer > 0 ? static_cast<int32_t>(buffer) : -1;
        // The decoded samples are a separate allocation that must go with the buffer. The wav path
        // leaves its buffer unmarked, because its samples lie inside the data block.
        if (buffer > 0) qxalBufferMarkNeedsFreed(buffer);
        return;
    }
    // No AL buffer is made here. The data pointer reaches into the data block, so the block must
    // outlive every later decode of this sound.
    if (sound.compressed) {
        sound.data = bytes;
        sound.length = size;
        return;
    }
    Audio_FreeSoundBuffer(sound);
    const uint32_t buffer = alutCreateBufferFromFileImage(bytes, static_cast<int32_t>(size));
    __CheckAL("Creating buffer from file image", kSoundFile, "Prepare", __LINE__);
    if (buffer == 0) {
        log::_prelog(2, "Error: Failed to create AL buffer from file image\n");
        sound.bufferName = -1;
        return;
    }
    sound.bufferName = static_cast<int32_t>(buffer);
}

// Needs data and length set beforehand, as Audio_PrepareSound does. Answers 0 on failure, with the
// AL buffer and the samples already released, so the caller has nothing to undo.
uint32_t Audio_DecodeMemoryStream(cAudio_Sound& sound)
{
    log::_prelog(4, "Decoding %s...\n", sound.name.c_str());
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    __CheckAL("Generating buffer", kSoundFile, "DecodeMemoryStream", __LINE__);
    std::unique_ptr<DecodingBuffer> decoded = DecodeVorbisImage(sound.data, sound.length);
    if (!decoded || decoded->GetUsedSize() <= 0) {
        // The decoder can hand back an object with no usable samples, and its storage still has to
        // be freed by hand.
        if (decoded) Allocator().free(decoded->GetData());
        alDeleteBuffers(1, &buffer);
        alGetError();
        return 0;
    }
    // The AL buffer reads the samples in place and frees them with itself.
    alBufferData(buffer, decoded->GetFormat(), decoded->GetData(), static_cast<int32_t>(decoded->GetUsedSize()),
                 decoded->GetSampleRate());
    if (__CheckAL("Filling buffer", kSoundFile, "DecodeMemoryStream", __LINE__) != AL_NO_ERROR) {
        Allocator().free(decoded->GetData());
        alDeleteBuffers(1, &buffer);
        alGetError();
        return 0;
    }
    return buffer;
}

// The test for a name above 0 skips both the unprepared 0 and the failed -1, so calling this twice
// does no harm.
void Audio_FreeSoundBuffer(cAudio_Sound& sound)
{
    if (sound.bufferName > 0 && alIsBuffer(static_cast<uint32_t>(sound.bufferName))) {
        const uint32_t buffer = static_cast<uint32_t>(sound.bufferName);
        alDeleteBuffers(1, &buffer);
        // Reading the error clears it, so a failed delete is not blamed on the next checked AL
        // call.
        alGetError();
    }
    sound.bufferName = -1;
}

// Frees the record but leaves its table slot as it was. The caller must null the slot and release
// any voice first, as QXAL_QueueFree does.
void Audio_DeleteSound(cAudio_Sound* sound)
{
    if (!sound) return;
    Audio_FreeSoundBuffer(*sound);
    sound->queueVoice = nullptr;
    delete sound;
}

// Walks the whole sound table and matches on groupId; an unknown group is ignored.
void Audio_PrepareGroup(int32_t groupId)
{
    if (!AudioGroups().GetGroup(groupId)) return;
    for (cAudio_Sound* sound : Qxal().sounds)
        if (sound && sound->groupId == groupId) Audio_PrepareSound(*sound);
}

// Walks the RIFF chunks and builds a buffer from the first data chunk, or answers 0. In a plain
// wav the fmt tag is at 12 and its 16-byte body at 20, so the data tag is at 36 and the samples
// start at 44.
uint32_t alutCreateBufferFromFileImage(const void* image, int32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(image);
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return 0;
    const size_t end = static_cast<size_t>(length);
    size_t at = 12;
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    while (at + 8 <= end) {
        const uint8_t* tag = bytes + at;
        const uint32_t size = SoundImageU32(bytes + at + 4);
        at += 8;
        // The loop condition keeps at within end here, so the subtraction cannot wrap. It also
        // bounds size by length, which keeps the later cast to int32_t in range.
        if (size > end - at) return 0;
        const uint8_t* body = bytes + at;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 16 of the body.
            if (size < 16) return 0;
            // Format tag 1 is plain PCM; every other encoding is refused.
            if (SoundImageU16(body) != 1) return 0;
            channels = SoundImageU16(body + 2);
            rate = SoundImageU32(body + 4);
            bits = SoundImageU16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // The samples mean nothing without a format, so fmt has to come before data.
            if (!haveFormat) return 0;
            const int32_t format = WavFormatFor(channels, bits);
            if (format == 0) return 0;
            uint32_t buffer = 0;
            // Clears any older error, so the check after alGenBuffers sees only its own.
            alGetError();
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR) return 0;
            alBufferData(buffer, format, body, static_cast<int32_t>(size), static_cast<int32_t>(rate));
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &buffer);
                alGetError();
                return 0;
            }
            return buffer;
        }
        at += size;
        // A 5-byte chunk at 44 ends at 49, so the next tag is at 50. Stepping one past the end is
        // harmless, as the loop condition then fails.
        if (size % 2 == 1) ++at;  // chunks are word-aligned
    }
    return 0;
}

}  // namespace qxal

using namespace qxal;

extern "C" {

// Takes the first null slot or appends one, keeping sounds and soundNames the same length. The new
// sound has no audio data yet.
qxal_result_t QXAL_AudioCreate(const QXAL_Asset* record, int32_t* outId)
{
    if (!record || !outId) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    auto* sound = new cAudio_Sound();
    Audio_LoadSoundFromChunk(*sound, *record);
    QxalState& q = Qxal();
    size_t index = q.sounds.size();
    for (size_t i = 0; i < q.sounds.size(); ++i) {
        if (q.sounds[i]) continue;
        // A null slot that still has a name counts as taken, so creation fails here rather than
        // moving on to a later slot.
        if (!q.soundNames[i].empty()) {
            delete sound;
            return QxalFail(QXAL_FAILED, "Audio index already contains asset data\n");
        }
        index = i;
        break;
    }
    if (index == q.sounds.size()) {
        q.sounds.push_back(sound);
        q.soundNames.push_back(sound->name);
    } else {
        q.sounds[index] = sound;
        q.soundNames[index] = sound->name;
    }
    // emplace keeps an existing entry, so when two assets share a name the lookup still gives the
    // earlier id.
    q.soundIndexByName.emplace(sound->name, static_cast<int32_t>(index));
    if (CAudioGroup* group = AudioGroups().GetGroup(sound->groupId)) group->AddSound(sound);
    *outId = static_cast<int32_t>(index);
    return QXAL_OK;
}

// Stores the caller's pointer without copying, so the bytes must stay valid while the sound uses
// them. Audio_PrepareSound has to run again afterwards, since the old buffer is gone and data and
// length are not updated here.
qxal_result_t QXAL_WADLoadAssetAudioData(int32_t group, int32_t index, const uint8_t* data)
{
    for (cAudio_Sound* sound : Qxal().sounds) {
        if (!sound || sound->groupId != group || sound->indexInGroup != index) continue;
        Audio_FreeSoundBuffer(*sound);
        sound->dataBlock = data;
        return QXAL_OK;
    }
    return QxalFail(QXAL_BAD_INDEX, "An audio asset from the given audio group with the given index could not be found\n");
}

qxal_result_t QXAL_AudioGetIdFromName(const char* name, int32_t* out)
{
    if (!out || !name) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    const auto found = Qxal().soundIndexByName.find(name);
    if (found == Qxal().soundIndexByName.end())
        return QxalFail(QXAL_OUT_OF_RANGE, "Name did not map to an existing audio asset\n");
    *out = found->second;
    return QXAL_OK;
}

// An id without a name still succeeds and writes null. The pointer refers to the name table's own
// string, so a later QXAL_AudioCreate that grows the table can invalidate it.
qxal_result_t QXAL_AudioGetName(int32_t id, const char** out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    if (id >= QXAL_VOICE_BASE) {
        CNoise* voice = Audio_GetNoiseFromHandle(id);
        if (!voice) return QxalFail(QXAL_BAD_VOICE, "Index did not map to an existing sound instance\n");
        id = voice->soundIndex;
    }
    const std::vector<std::string>& names = Qxal().soundNames;
    if (id < 0 || static_cast<size_t>(id) >= names.size() || names[static_cast<size_t>(id)].empty())
        *out = nullptr;
    else
        *out = names[static_cast<size_t>(id)].c_str();
    return QXAL_OK;
}

// The path belongs to the sound record and lives only as long as it does; an asset without one
// gives null.
qxal_result_t QXAL_AudioGetFilepath(int32_t id, const char** out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio asset\n");
    *out = sound->fileName.empty() ? nullptr : sound->fileName.c_str();
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetType(int32_t id, int32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio asset\n");
    *out = sound->fileStream ? 1 : 0;
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetDuration(int32_t id, float* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    cAudio_Sound* sound = nullptr;
    if (qxal_result_t result = AssetOrVoiceSound(id, &sound)) return result;
    *out = static_cast<float>(sound->duration);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetGroupId(int32_t id, uint32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    cAudio_Sound* sound = nullptr;
    if (qxal_result_t result = AssetOrVoiceSound(id, &sound)) return result;
    *out = static_cast<uint32_t>(sound->groupId);
    return QXAL_OK;
}

// Must skip exactly the slots QXAL_AudioGetIds skips, because the count is how a caller sizes that
// array. Placeholders are left out only in the sound table.
qxal_result_t QXAL_AudioGetCount(int32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    int32_t count = 0;
    for (const cAudio_Sound* sound : Qxal().sounds)
        if (sound && !sound->placeholder) ++count;
    for (const auto* table : {&Qxal().bufferSounds, &Qxal().queues, &Qxal().streams})
        for (const cAudio_Sound* sound : *table)
            if (sound) ++count;
    *out = count;
    return QXAL_OK;
}

// Writes without a bound, so out needs room for QXAL_AudioGetCount ids. With sounds in slots 0 and
// 3, a placeholder in 2 and one queue in slot 0, it writes 0, 3 and 200000.
qxal_result_t QXAL_AudioGetIds(int32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    const QxalState& q = Qxal();
    for (size_t i = 0; i < q.sounds.size(); ++i)
        if (q.sounds[i] && !q.sounds[i]->placeholder) *out++ = static_cast<int32_t>(i);
    const std::pair<const std::vector<cAudio_Sound*>*, int32_t> tables[] = {
        {&q.bufferSounds, QXAL_BUFFER_SOUND_BASE}, {&q.queues, QXAL_QUEUE_BASE}, {&q.streams, QXAL_STREAM_BASE}};
    for (const auto& [table, base] : tables)
        for (size_t i = 0; i < table->size(); ++i)
            if ((*table)[i]) *out++ = base + static_cast<int32_t>(i);
    return QXAL_OK;
}

}  // extern "C"
