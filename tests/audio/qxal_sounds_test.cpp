// Sound assets: the record's type decides how a sound plays, placeholders
// hold their index without being listed, names find the first asset, and
// preparing turns attached data into device buffers (a RIFF/WAVE image
// walked chunk by chunk; Ogg data that does not decode keeps no buffer).
#include "QxalFixture.h"

using namespace qxal;
using namespace qxaltest;

namespace {

class QxalSounds : public QxalFixture {};

// The nine sounds are added in table order, so their ids run from 0 to 8 and the single
// placeholder, type 104, gets id 7. The counts and lists further down rest on that order: a row
// added or moved changes the expected ids.
TEST_F(QxalSounds, TypesCountsAndNames)
{
    Group("audiogroup_default");
    const struct {
        int32_t type;
        bool fileStream, compressed, atLoad, placeholder;
    } types[] = {{-3, 0, 0, 0, 0},  {0, 0, 0, 0, 0},  {50, 1, 1, 0, 0},  {100, 1, 1, 0, 0}, {101, 0, 0, 0, 0},
                 {102, 0, 1, 0, 0}, {103, 0, 0, 1, 0}, {104, 0, 0, 0, 1}, {105, 0, 0, 0, 0}};
    for (const auto& t : types) {
        const int32_t id = AddSound("same", t.type);
        const cAudio_Sound* s = Audio_GetSound(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fileStream, t.fileStream) << t.type;
        EXPECT_EQ(s->compressed, t.compressed) << t.type;
        EXPECT_EQ(s->decodedAtLoad, t.atLoad) << t.type;
        EXPECT_EQ(s->placeholder, t.placeholder) << t.type;
        // Starting from -1 shows that the call wrote an answer, since 0 and 1 are both valid ones.
        int32_t streamed = -1;
        ASSERT_EQ(QXAL_AudioGetType(id, &streamed), QXAL_OK) << "placeholders answer too";
        EXPECT_EQ(streamed, t.fileStream ? 1 : 0) << t.type;
    }
    int32_t first = -1;
    ASSERT_EQ(QXAL_AudioGetIdFromName("same", &first), QXAL_OK);
    EXPECT_EQ(first, 0) << "of two assets named alike the earlier is found";

    // Slots in the two tables map to ids by a base: buffer slot 1 answers as 100001 and stream
    // slot 0 as 300000. The null in buffer slot 0 must be skipped by both the count and the list.
    Qxal().bufferSounds = {nullptr, new cAudio_Sound()};
    Qxal().streams = {new cAudio_Sound()};
    int32_t count = 0;
    ASSERT_EQ(QXAL_AudioGetCount(&count), QXAL_OK);
    EXPECT_EQ(count, 10) << "nine assets less the placeholder, one buffer sound, one stream";
    // The id list is written without a capacity being passed, so the count has to be asked for
    // first and used to size the vector.
    std::vector<int32_t> ids(static_cast<size_t>(count));
    ASSERT_EQ(QXAL_AudioGetIds(ids.data()), QXAL_OK);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 8, 100001, 300000}));
}

TEST_F(QxalSounds, PreparingMakesBuffersOnlyOfGoodData)
{
    Group("audiogroup_default");
    const std::vector<uint8_t> wav = PcmWav({1, 2, 3, 4}, 22050);
    const int32_t good = AddSound("good", QXAL_ASSET_WAV, 0, 0, wav);
    // Twelve bytes are enough for the header, so it is the form type WAVX in place of WAVE that
    // makes this image bad.
    const int32_t bad = AddSound("bad", QXAL_ASSET_WAV, 0, 1, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'X'});
    const int32_t ogg = AddSound("noogg", QXAL_ASSET_OGG_DECODE_ON_LOAD, 0, 2, {'O', 'g', 'g', 'S', 1, 2, 3});
    const int32_t later = AddSound("later", QXAL_ASSET_OGG_DECODE_ON_PLAY, 0, 3, {'O', 'g', 'g', 'S'});
    Init();
    // Taking the log right after Init keeps what preparing wrote. The creation error is expected
    // once, for the bad WAV alone; the Ogg that fails to decode must not add a second one.
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "2 Error: Failed to create AL buffer from file image\n"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "4 Decoding noogg...\n"), 1);
    // The name is kept in a local because the sound's own field is cleared when new data arrives,
    // and the old buffer is asked about after that.
    const int32_t buffer = Audio_GetSound(good)->bufferName;
    EXPECT_GT(buffer, 0);
    EXPECT_LT(Audio_GetSound(bad)->bufferName, 1);
    EXPECT_LT(Audio_GetSound(ogg)->bufferName, 1);
    EXPECT_EQ(Audio_GetSound(later)->length, 4u) << "kept compressed for decoding while playing";
    EXPECT_EQ(Play(bad), -1) << "a sound without a buffer does not play";

    // New data frees the old buffer; it is prepared with its group.
    ASSERT_EQ(QXAL_WADLoadAssetAudioData(0, 0, blocks.back().data()), QXAL_OK);
    EXPECT_FALSE(alIsBuffer(static_cast<uint32_t>(buffer)));
    EXPECT_LT(Audio_GetSound(good)->bufferName, 1);
}

// Chunks of a RIFF/WAVE image after the 12-byte header.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks)
{
    // The RIFF size field stays zero, yet several of these images must load, so the walk has to be
    // bounded by the length passed in and not by this field.
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Builds one chunk: four tag characters, a little-endian size, then the body. The size leaves out
// the pad byte: a three-byte LIST body gives size 3 but takes 4 + 4 + 3 + 1 = 12 bytes. The tag
// needs at least four characters, as its terminator is not copied.
std::vector<uint8_t> Chunk(const char* tag, std::vector<uint8_t> body, bool pad = true)
{
    std::vector<uint8_t> out(tag, tag + 4);
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && n % 2) out.push_back(0);
    return out;
}

// Lays out the 16 bytes of a format chunk with a rate of 0x5622, which is 22050. Tag, channels and
// bits keep just their low byte. The byte rate is zero and the block size 4 whatever the format,
// so a buffer's format has to come from channels and bits. An extra of 1 gives a 17-byte body,
// which Chunk then pads.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint16_t bits, size_t extra = 0)
{
    std::vector<uint8_t> b = {static_cast<uint8_t>(tag), 0, static_cast<uint8_t>(channels), 0, 0x22, 0x56, 0, 0,
                              0, 0, 0, 0, 4, 0, static_cast<uint8_t>(bits), 0};
    b.resize(16 + extra, 0);
    return b;
}

TEST_F(QxalSounds, WaveImagesAreWalkedChunkByChunk)
{
    Init();
    const std::vector<uint8_t> data = {1, 0, 2, 0, 3, 0, 4, 0};
    // The odd format chunk catches a walk that forgets the pad byte, as it would look for the data
    // tag one byte early. The truncated case claims 99 bytes where 2 follow. Data ahead of its
    // format is refused even though both chunks are sound.
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        int32_t format;  // 0: refused
    } cases[] = {
        {"plain mono 16", Riff({Chunk("fmt ", Fmt(1, 1, 16)), Chunk("data", data)}), AL_FORMAT_MONO16},
        {"LIST first, odd fmt", Riff({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", Fmt(1, 2, 8, 1)), Chunk("data", data)}),
         AL_FORMAT_STEREO8},
        {"empty chunk", Riff({Chunk("junk", {}), Chunk("fmt ", Fmt(1, 1, 8)), Chunk("data", data)}), AL_FORMAT_MONO8},
        {"data before fmt", Riff({Chunk("data", data), Chunk("fmt ", Fmt(1, 1, 16))}), 0},
        {"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 24)), Chunk("data", data)}), 0},
        {"3 channels", Riff({Chunk("fmt ", Fmt(1, 3, 16)), Chunk("data", data)}), 0},
        {"not PCM", Riff({Chunk("fmt ", Fmt(3, 1, 16)), Chunk("data", data)}), 0},
        {"short fmt", Riff({Chunk("fmt ", {1, 0, 1, 0}), Chunk("data", data)}), 0},
        {"body past the end", Riff({Chunk("fmt ", Fmt(1, 1, 16)), {'d', 'a', 't', 'a', 99, 0, 0, 0, 1, 2}}), 0},
        {"no data", Riff({Chunk("fmt ", Fmt(1, 1, 16))}), 0},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0},
        {"too short", {'R', 'I', 'F', 'F'}, 0},
    };
    for (const auto& c : cases) {
        const uint32_t buffer = alutCreateBufferFromFileImage(c.image.data(), static_cast<int32_t>(c.image.size()));
        if (c.format == 0) {
            EXPECT_EQ(buffer, 0u) << c.what;
            continue;
        }
        ASSERT_NE(buffer, 0u) << c.what;
        // The record is read before the buffer is deleted. Its size is 8 in all accepted cases,
        // because the same eight data bytes count as four mono 16-bit frames, four stereo 8-bit
        // frames or eight mono 8-bit ones.
        const ALbuffer* record = CurrentContext()->FindBuffer(buffer);
        EXPECT_EQ(record->format, c.format) << c.what;
        EXPECT_EQ(record->frequency, 22050) << c.what;
        EXPECT_EQ(record->size, 8) << c.what;
        alDeleteBuffers(1, &buffer);
    }
}

}  // namespace
