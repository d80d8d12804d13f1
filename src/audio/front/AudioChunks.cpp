/*
 * Turns the audio chunks of the game file into library sounds, groups and attached audio data. The
 * loaders share one pattern: read the count, check every entry, and only then call the library, so
 * a bad entry stops the load before any of that chunk has taken effect. Sounds and groups are
 * identified by creation order, which is why empty entries still produce placeholders. Audio
 * blocks go through AudioBlockTable, whose FirstOutside must pass before Attach reads any offsets.
 */
#include "audio/front/AudioChunks.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/front/AudioFront.h"
#include "audio/front/AudioGroupFiles.h"
#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioSounds.h"
#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/LoadSave.h"
#include "core/WadView.h"

namespace {

constexpr uint32_t kSoundRecordSize = 40;
constexpr uint32_t kGroupRecordSize = 8;
constexpr int32_t kStreamedSoundType = 100;

// Copying the bits with memcpy reinterprets them as a float without breaking the aliasing rules,
// and needs no alignment of the source.
float AudioChunkF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A sound record read and checked, with its texts kept until the library
// has copied them.
struct CheckedSound {
    // True until CheckSoundRecord has found a record, so entries with offset 0, which skip that
    // check, reach CreateSound as empty.
    bool empty = true;
    const char* name = nullptr;
    std::string fileName;
    int32_t type = 0;
    float gain = 1;
    int32_t group = 0;
    int32_t index = 0;
    float duration = 0;
};

// A text field of a record: 0 is none; any other offset must hold a text
// that ends inside the file.
bool AudioChunkText(const WadView& file, uint32_t at, const char*& text, const char* what, uint32_t index,
                    const char* field)
{
    text = nullptr;
    if (at == 0) return true;
    text = file.Text(at);
    if (!text) return ChunkLoadRefused("%s %u: its %s at offset %u lies outside the game file", what, index, field, at);
    return true;
}

bool CheckSoundRecord(const WadView& file, uint32_t i, uint32_t at, CheckedSound& s)
{
    // One check covers all the reads below: the last field starts at byte 36 and takes 4 bytes,
    // ending exactly at the 40 of kSoundRecordSize.
    if (!file.Has(at, kSoundRecordSize))
        return ChunkLoadRefused("Sound %u: its record at offset %u lies outside the game file", i, at);
    const uint8_t* r = file.At(at);
    s.empty = false;
    if (!AudioChunkText(file, ReadU32(r), s.name, "Sound", i, "name")) return false;
    s.type = ReadS32(r + 4);
    // Only streamed sounds have their file name read and turned into a bundle path; for other
    // types that field is not even checked.
    if (s.type == kStreamedSoundType) {
        const char* fileName = nullptr;
        if (!AudioChunkText(file, ReadU32(r + 12), fileName, "Sound", i, "file name")) return false;
        if (fileName) {
            char path[1024] = {};
            LoadSave::_GetBundleFileName(path, sizeof path, fileName);
            // Copied into the record's own string because the local path buffer ends with this
            // block, while CreateSound needs the text later.
            s.fileName = path;
        }
    }
    s.gain = AudioChunkF32(r + 20);
    s.group = ReadS32(r + 28);
    s.index = ReadS32(r + 32);
    s.duration = AudioChunkF32(r + 36);
    return true;
}

void CreateSound(const CheckedSound& s)
{
    QXAL_Asset asset = {};
    if (s.empty) {
        // An empty entry keeps its index with a placeholder.
        asset.name = "unused";
        // The group and index of -1 keep the placeholder out of real groups; its purpose is only
        // to use up one id so that later sounds keep their numbers.
        asset.type = 104;
        asset.gain = 1;
        asset.group = -1;
        asset.indexInGroup = -1;
        asset.duration = -1;
    } else {
        asset.name = s.name;
        asset.fileName = s.type == kStreamedSoundType ? s.fileName.c_str() : nullptr;
        asset.type = s.type;
        asset.gain = s.gain;
        asset.group = s.group;
        asset.indexInGroup = s.index;
        asset.duration = s.duration;
    }
    // The library numbers sounds in creation order, so entry i is sound i.
    int32_t id = -1;
    CheckQXAL(QXAL_AudioCreate(&asset, &id));
}

}  // namespace

// Tests the four-byte size field first and reads it only if it fits, then tests the bytes after
// it. With first 1000, end 1100 and a block at 1090, the size field leaves 6 bytes: a size of 6
// passes and 7 is reported.
uint32_t AudioBlockTable::FirstOutside() const
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = ReadU32(offsets + 4 * i);
        if (at == 0) continue;
        // The comparison with first must come before the subtraction, which would wrap to a huge
        // unsigned number for a smaller offset.
        if (at < first || !FileRangeInside(end - first, at - first, 4)) return i;
        if (!FileRangeInside(end - first, at - first + 4, ReadU32(base + at))) return i;
    }
    return count;
}

int32_t AudioBlockTable::Attach(int32_t group) const
{
    int32_t failure = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(offsets + 4 * i);
        const int32_t code = QXAL_WADLoadAssetAudioData(group, static_cast<int32_t>(i), at ? base + at : nullptr);
        // Code 5 is ignored only for an empty slot; with a real block it counts. A failure does
        // not stop the loop, so codes 0, 3, 7 attach what they can and answer 3.
        if (code != 0 && (at != 0 || code != 5) && failure == 0) failure = code;
    }
    return failure;
}

// Visits the same indexes as Attach and ignores the answers, so it can also follow an Attach that
// failed part way.
void AudioBlockTable::Detach(int32_t group) const
{
    for (uint32_t i = 0; i < count; ++i) QXAL_WADLoadAssetAudioData(group, static_cast<int32_t>(i), nullptr);
}

bool Audio_WADLoadAssets(const uint8_t* data, uint32_t length, const uint8_t*)
{
    if (Audio_NoAudio()) return true;
    const WadView file;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "SOND", "sounds", count)) return false;
    // All records are held here so that checking finishes before creation starts. If record 5 of
    // 10 is damaged, none of the ten sounds is created.
    std::vector<CheckedSound> sounds(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The first 4 bytes are the count, so the offset of entry 2 is read at byte 12.
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at != 0 && !CheckSoundRecord(file, i, at, sounds[i])) return false;
    }
    for (const CheckedSound& s : sounds) CreateSound(s);
    return true;
}

bool Audio_WADLoadGroups(const uint8_t* data, uint32_t length, const uint8_t*)
{
    if (Audio_NoAudio()) return true;
    const WadView file;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "AGRP", "audio groups", count)) return false;
    // Entries with offset 0 keep these defaults and still create a group, which keeps the numbers
    // of the groups after them right.
    std::vector<std::pair<const char*, const char*>> groups(count, {"unused", "unused.dat"});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at == 0) continue;
        if (!file.Has(at, kGroupRecordSize))
            return ChunkLoadRefused("Audio group %u: its record at offset %u lies outside the game file", i, at);
        if (!AudioChunkText(file, file.U32(at), groups[i].first, "Audio group", i, "name")) return false;
        if (!AudioChunkText(file, file.U32(at + 4), groups[i].second, "Audio group", i, "file's path")) return false;
    }
    // Groups are numbered in creation order: record i becomes group i.
    for (const auto& [name, path] : groups) {
        int32_t id = -1;
        CheckQXAL(QXAL_GroupCreate(name, path, &id));
    }
    // Runs after the loop so that every group already exists when the group files are connected.
    AudioGroupFiles_Connect();
    return true;
}

bool Audio_WADLoadAudioDataForGroup(const uint8_t* data, uint32_t length, const uint8_t* base, int32_t group)
{
    if (Audio_NoAudio()) return true;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "AUDO", "audio data blocks", count)) return false;
    // Block offsets count from base, not from the chunk, so the chunk's own position is worked out
    // to give the allowed range: a chunk 5000 bytes in and 300 long allows 5000 up to, but not
    // including, 5300.
    const uint64_t start = static_cast<uint64_t>(data - base);
    const AudioBlockTable table = {base, data + 4, count, start, start + length};
    const uint32_t bad = table.FirstOutside();
    if (bad < count)
        return ChunkLoadRefused("Audio data block %u at offset %u lies outside the AUDO chunk", bad,
                                ReadU32(data + 4 + 4 * bad));
    // A failure to attach is reported but does not fail the load; only a malformed table makes
    // this function answer false.
    CheckQXAL(table.Attach(group));
    return true;
}
