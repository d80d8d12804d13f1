/*
 * Turns the raw SEQN chunk into plain records, checking counts, offsets and texts on the way and
 * building no game objects. ReadSeqnRecords follows the offset table at the head of the chunk and
 * sends one shared cursor through each sequence. Within a sequence the parts must be read in file
 * order, since a part starts where the one before it ended. The first refusal returns false
 * through all the callers, and the caller's list is then left empty.
 */
#include "sequence/SequenceLoadRecords.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/WadView.h"

namespace {

// Type numbers by the type name after its two-character prefix.
struct SeqnTypeName {
    const char* name;
    int32_t type;
};
// The numbers must agree with the kSeqTrack values the builder switches on. Types 3, 4 and 19 also
// appear as plain numbers in the helpers below.
constexpr SeqnTypeName kSeqnTypeNames[] = {
    {"RealTrack", 3},      {"GraphicTrack", 1},      {"AudioTrack", 2},         {"ColourTrack", 4},
    {"BoolTrack", 5},      {"StringTrack", 6},       {"SequenceTrack", 7},      {"ClipMaskTrack", 8},
    {"ClipMask_Mask", 9},  {"ClipMask_Subject", 10}, {"GroupTrack", 11},        {"SpriteFramesTrack", 13},
    {"InstanceTrack", 14}, {"TextTrack", 17},        {"ParticleTrack", 18},     {"AudioEffectTrack", 19},
};

// Sub-tracks nest by recursion; deeper files are refused rather than
// exhausting the stack.
constexpr int kSeqnMaxTrackDepth = 64;
constexpr char kSeqnCurveTag[] = "QBAnimCurve";

// Types 8 to 11, the clip mask tracks and the group, end after their sub-tracks with no key data.
bool SeqnHasKeyData(int32_t type) { return type < 8 || type > 11; }
// Real, colour and audio-effect tracks have an interpolation word ahead of their keyframe count.
bool SeqnIsParameterType(int32_t type) { return type == 3 || type == 4 || type == 19; }

// Words after the channel in a key channel record, strings among them
// (index of the string word, -1 for none).
struct SeqnKeyLayout {
    // The largest count, 6 for text keys, must fit the words array of SeqnChannelRecord.
    int words;
    int textWord;
    bool curve;
};
SeqnKeyLayout SeqnLayoutOf(int32_t type)
{
    switch (type) {
    // Audio: sound, emitter and playback mode.
    case 2: return {3, -1, false};
    case 3:
    case 4:
    // Value, owned flag and curve index; the embedded curve, if there is one, comes after these
    // three.
    case 19: return {3, -1, true};
    case 6: return {1, 0, false};
    // Text offset, wrap, alignment, font, wrap mode and origin.
    case 17: return {6, 0, false};
    default: return {1, -1, false};
    }
}

// A cursor over the chunk that refuses, with the sequence and what it was
// reading, any read past the chunk's end.
class SeqnCursor {
public:
    SeqnCursor(const WadView& file, uint64_t chunkStart, uint64_t chunkEnd)
        : m_file(file), m_start(chunkStart), m_end(chunkEnd), m_pos(chunkStart)
    {}

    // Takes a position unchecked, even one outside the chunk; the next Need refuses it.
    void Seek(uint64_t at) { m_pos = at; }
    uint64_t Pos() const { return m_pos; }
    void SetSequence(uint32_t index) { m_sequence = index; }

    // The first test keeps the unsigned subtraction from wrapping. For a chunk from 100 to 200, 4
    // bytes at 196 ask whether 4 bytes at 96 fit in 100, which they do; at 197 they do not.
    bool Inside(uint64_t at, uint64_t size) const { return at >= m_start && FileRangeInside(m_end - m_start, at - m_start, size); }

    bool Need(uint64_t size, const char* what)
    {
        if (Inside(m_pos, size)) return true;
        return ChunkLoadRefused("Sequence %u: its %s at offset %llu lies outside the SEQN chunk", m_sequence, what,
                                static_cast<unsigned long long>(m_pos));
    }
    bool U32(uint32_t& out, const char* what)
    {
        if (!Need(4, what)) return false;
        out = ReadU32(m_file.At(static_cast<uint32_t>(m_pos)));
        m_pos += 4;
        return true;
    }
    bool S32(int32_t& out, const char* what)
    {
        uint32_t u;
        if (!U32(u, what)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& out, const char* what)
    {
        uint32_t u;
        if (!U32(u, what)) return false;
        memcpy(&out, &u, 4);
        return true;
    }
    // A count of entries of at least minSize bytes each that must fit in
    // what is left of the chunk.
    bool Count(uint32_t& out, uint64_t minSize, const char* what)
    {
        if (!U32(out, what)) return false;
        // Callers size vectors by the count, so it is held to what the chunk can contain before
        // anything is allocated. The product is taken in 64 bits: 0x40000000 entries of 4 bytes
        // would come to 0 in 32 bits and pass.
        if (static_cast<int32_t>(out) < 0 || !Inside(m_pos, uint64_t(out) * minSize))
            return ChunkLoadRefused("Sequence %u: its %s (%d) runs past the end of the SEQN chunk", m_sequence, what,
                                    static_cast<int32_t>(out));
        return true;
    }
    // A text at a file offset: none for 0; it must end inside the file.
    bool Text(uint32_t at, std::optional<std::string>& out, const char* what)
    {
        out.reset();
        if (at == 0) return true;
        // Texts are looked up in the whole file and not just the chunk, and the cursor does not
        // move.
        const char* text = m_file.Text(at);
        if (!text)
            return ChunkLoadRefused("Sequence %u: its %s at offset %u lies outside the game file", m_sequence, what,
                                    at);
        out = text;
        return true;
    }
    bool TextAt(std::optional<std::string>& out, const char* what)
    {
        uint32_t at;
        // Steps over the 4-byte offset and then follows it.
        return U32(at, what) && Text(at, out, what);
    }
    // Key data starts on a multiple of 4 from the start of the file.
    void Align4() { m_pos = (m_pos + 3) & ~uint64_t(3); }
    uint32_t Sequence() const { return m_sequence; }

private:
    // Held by reference, so the view must outlive the cursor; ReadSeqnRecords keeps both as
    // locals.
    const WadView& m_file;
    uint64_t m_start;
    uint64_t m_end;
    uint64_t m_pos;
    uint32_t m_sequence = 0;
};

// Steps over an embedded curve record: a word, the channel count, then per
// channel its name, type, iterations, point count and 24-byte points.
bool SkipSeqnCurve(SeqnCursor& c, uint32_t& at)
{
    // The start is kept because the builder loads the curve from this offset later; here it is
    // just measured.
    at = static_cast<uint32_t>(c.Pos());
    uint32_t unused, channels;
    // The least a channel takes is 16 bytes: name, type, iterations and point count, with no
    // points.
    if (!c.U32(unused, "curve") || !c.Count(channels, 16, "curve's channel count")) return false;
    for (uint32_t i = 0; i < channels; ++i) {
        std::optional<std::string> name;
        uint32_t type, iterations, points;
        // The values are thrown away, but reading the name also checks that its text lies inside
        // the file.
        if (!c.TextAt(name, "curve channel's name") || !c.U32(type, "curve channel") ||
            !c.U32(iterations, "curve channel") || !c.Count(points, 24, "curve channel's point count"))
            return false;
        // Count has shown that the points fit. Two channels of 3 points each make 8 + 2 * (16 +
        // 72) = 184 bytes in all.
        c.Seek(c.Pos() + uint64_t(points) * 24);
    }
    return true;
}

bool ReadSeqnKeyframeHeader(SeqnCursor& c, SeqnKeyframeRecord& k, uint32_t& channels)
{
    uint32_t stretch, disabled;
    // Five words, the 20 bytes that callers use as the least size of a keyframe. A channel takes
    // at least 8: its number and one more word.
    if (!c.F32(k.key, "keyframe") || !c.F32(k.length, "keyframe") || !c.U32(stretch, "keyframe") ||
        !c.U32(disabled, "keyframe") || !c.Count(channels, 8, "keyframe's channel count"))
        return false;
    k.stretch = stretch != 0;
    k.disabled = disabled != 0;
    return true;
}

bool ReadSeqnMessages(SeqnCursor& c, std::vector<SeqnKeyframeRecord>& out)
{
    uint32_t count;
    if (!c.Count(count, 20, "message keyframe count")) return false;
    out.resize(count);
    for (SeqnKeyframeRecord& k : out) {
        uint32_t channels;
        if (!ReadSeqnKeyframeHeader(c, k, channels)) return false;
        k.channels.resize(channels);
        for (SeqnChannelRecord& r : k.channels) {
            uint32_t messages;
            // A message is one 4-byte text offset; an offset of 0 still fills its place in the
            // list.
            if (!c.S32(r.channel, "message channel") || !c.Count(messages, 4, "message count")) return false;
            r.messages.resize(messages);
            for (auto& m : r.messages)
                if (!c.TextAt(m, "message")) return false;
        }
    }
    return true;
}

bool ReadSeqnMoments(SeqnCursor& c, std::vector<SeqnKeyframeRecord>& out)
{
    uint32_t count;
    if (!c.Count(count, 20, "moment keyframe count")) return false;
    out.resize(count);
    for (SeqnKeyframeRecord& k : out) {
        uint32_t channels;
        if (!ReadSeqnKeyframeHeader(c, k, channels)) return false;
        k.channels.resize(channels);
        for (SeqnChannelRecord& r : k.channels) {
            int32_t flag;
            // The flag tells whether a name offset follows, so an entry takes 8 bytes or 12.
            // Reading the offset regardless would throw the cursor off for the rest of the
            // sequence.
            if (!c.S32(r.channel, "moment channel") || !c.S32(flag, "moment channel")) return false;
            r.words[0] = static_cast<uint32_t>(flag);
            if (flag >= 1 && !c.TextAt(r.text, "moment's function name")) return false;
        }
    }
    return true;
}

bool ReadSeqnKeys(SeqnCursor& c, SeqnTrackRecord& t)
{
    // Positions 101 to 103 move to 104, and 104 stays. This comes before the interpolation word,
    // which is part of the key data.
    c.Align4();
    if (SeqnIsParameterType(t.type) && !c.S32(t.interpolation, "track's interpolation")) return false;
    uint32_t count;
    if (!c.Count(count, 20, "track's keyframe count")) return false;
    const SeqnKeyLayout layout = SeqnLayoutOf(t.type);
    t.keys.resize(count);
    for (SeqnKeyframeRecord& k : t.keys) {
        uint32_t channels;
        if (!ReadSeqnKeyframeHeader(c, k, channels)) return false;
        k.channels.resize(channels);
        for (SeqnChannelRecord& r : k.channels) {
            if (!c.S32(r.channel, "key channel")) return false;
            // The words are taken in one run before any is interpreted, because an embedded curve
            // starts after the last of them. Stepping over that curve leaves the cursor at the
            // next channel.
            for (int w = 0; w < layout.words; ++w)
                if (!c.U32(r.words[w], "key data")) return false;
            if (layout.textWord >= 0 && !c.Text(r.words[layout.textWord], r.text, "key's text")) return false;
            // words: value, curve owned, curve index
            if (layout.curve && r.words[1] != 0 && !SkipSeqnCurve(c, r.curveAt)) return false;
        }
    }
    return true;
}

bool ReadSeqnTrack(SeqnCursor& c, SeqnTrackRecord& t, int depth)
{
    // Top-level tracks have depth 0, so depth 64 is still read and 65 is refused.
    if (depth > kSeqnMaxTrackDepth)
        return ChunkLoadRefused("Sequence %u: its tracks nest deeper than %d", c.Sequence(), kSeqnMaxTrackDepth);
    std::optional<std::string> typeName;
    uint32_t creation, overrides, curves, tracks;
    // Eight words, the 32 bytes that track counts are checked against. The three counts stand
    // together here, and their lists follow in the same order.
    if (!c.TextAt(typeName, "track's type name") || !c.TextAt(t.name, "track's name") ||
        !c.S32(t.builtin, "track") || !c.S32(t.traits, "track") || !c.U32(creation, "track") ||
        !c.Count(overrides, 4, "track's override count") || !c.Count(curves, 4, "track's curve count") ||
        !c.Count(tracks, 32, "track's sub-track count"))
        return false;
    t.type = typeName ? SeqnTrackType(typeName->c_str()) : 0;
    // The type decides whether key data follows and how it is laid out, so an unknown track cannot
    // be stepped over and the chunk is refused.
    if (t.type == 0)
        return ChunkLoadRefused("Sequence %u: a track's type \"%s\" is unknown", c.Sequence(),
                                typeName ? typeName->c_str() : "");
    t.creation = creation != 0;
    t.overrides.resize(overrides);
    for (SeqnOverrideRecord& o : t.overrides) {
        if (!c.S32(o.kind, "track's override")) return false;
        // Kind 0 has a second word, the link; the other kinds are one word long.
        if (o.kind == 0 && !c.S32(o.link, "track's link")) return false;
    }
    for (uint32_t i = 0; i < curves; ++i) {
        std::optional<std::string> tag;
        if (!c.TextAt(tag, "track's curve tag")) return false;
        // An entry with another tag, or with none, is passed over as a single word.
        if (!tag || *tag != kSeqnCurveTag) continue;
        uint32_t at;
        if (!SkipSeqnCurve(c, at)) return false;
        t.curvesAt.push_back(at);
    }
    t.tracks.resize(tracks);
    // Sub-tracks stand ahead of this track's own key data, so they must be read in full first.
    for (SeqnTrackRecord& sub : t.tracks)
        if (!ReadSeqnTrack(c, sub, depth + 1)) return false;
    return !SeqnHasKeyData(t.type) || ReadSeqnKeys(c, t);
}

bool ReadSeqnSequence(SeqnCursor& c, SeqnSequenceRecord& s)
{
    int32_t ox, oy;
    // Ten words, followed by the messages, tracks, events and moments in that order.
    if (!c.TextAt(s.name, "name") || !c.S32(s.loopMode, "record") || !c.F32(s.playbackSpeed, "record") ||
        !c.S32(s.playbackSpeedType, "record") || !c.F32(s.length, "record") || !c.S32(ox, "record") ||
        !c.S32(oy, "record") || !c.F32(s.volume, "record") || !c.U32(s.unused[0], "record") ||
        !c.U32(s.unused[1], "record"))
        return false;
    // The origin is kept as floats.
    s.xOrigin = static_cast<float>(ox);
    s.yOrigin = static_cast<float>(oy);
    if (!ReadSeqnMessages(c, s.messages)) return false;
    uint32_t tracks;
    if (!c.Count(tracks, 32, "track count")) return false;
    s.tracks.resize(tracks);
    for (SeqnTrackRecord& t : s.tracks)
        if (!ReadSeqnTrack(c, t, 0)) return false;
    uint32_t events;
    // An event is two words: its number and the offset of its function's name.
    if (!c.Count(events, 8, "event count")) return false;
    for (uint32_t i = 0; i < events; ++i) {
        int32_t event;
        std::optional<std::string> function;
        if (!c.S32(event, "event entry") || !c.TextAt(function, "event's function name")) return false;
        // An event without a function name is dropped here; the number itself is judged by the
        // builder.
        if (function && !function->empty()) s.events.push_back({event, *function});
    }
    return ReadSeqnMoments(c, s.moments);
}

} // namespace

int32_t SeqnTrackType(const char* typeName)
{
    // The comparison starts at the third character, so a shorter name must be turned away first.
    // Whatever the first two characters are, "xxRealTrack" gives 3.
    if (!typeName || strlen(typeName) < 2) return 0;
    for (const SeqnTypeName& t : kSeqnTypeNames)
        if (strcmp(typeName + 2, t.name) == 0) return t.type;
    return 0;
}

bool ReadSeqnRecords(const uint8_t* data, uint32_t length, std::vector<std::optional<SeqnSequenceRecord>>& out)
{
    const WadView file;
    out.clear();
    // This has to come before the count test, where length - 8 would wrap around for a shorter
    // chunk.
    if (length < 8) return ChunkLoadRefused("The SEQN chunk is too short to hold its count");
    // The count is the second word; the first is not looked at, and the offsets start at byte 8.
    const uint32_t count = ReadU32(data + 4);
    if (static_cast<int32_t>(count) < 0 || !FileRangeInside(length - 8, 0, uint64_t(count) * 4))
        return ChunkLoadRefused("The SEQN chunk claims %u sequences beyond its end", count);
    // The cursor works in file positions, as the sequence offsets count from the start of the
    // file.
    const uint64_t start = file.OffsetOf(data);
    SeqnCursor c(file, start, start + length);
    // Filled aside and moved out at the end, so a refusal part way hands over no half-read list.
    std::vector<std::optional<SeqnSequenceRecord>> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The offset of sequence 2, for example, is at byte 8 + 4 * 2 = 16 of the chunk.
        const uint32_t at = ReadU32(data + 8 + 4 * i);
        // An offset of 0 leaves the slot empty but keeps its number, so the sequences after it do
        // not shift.
        if (at == 0) continue;
        c.SetSequence(i);
        c.Seek(at);
        slots[i].emplace();
        if (!ReadSeqnSequence(c, *slots[i])) return false;
    }
    out = std::move(slots);
    return true;
}
