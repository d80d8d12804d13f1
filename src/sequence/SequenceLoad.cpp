/*
 * Builds the game's sequences from the SEQN chunk and later binds their functions. Sequence_Load
 * first has the whole chunk turned into plain records, and just when that succeeds resets the
 * table and builds objects from the top down: sequence, tracks with their sub-tracks, then keys in
 * keyframe stores. Sequence_Prepare is a second pass over the finished table that turns function
 * indexes and names into method values held in script variables. FINALIZE_Sequence_Main empties
 * the sequence table and the curve table.
 */
#include "sequence/SequenceLoad.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/GameFile.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceLoadRecords.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "vm/FunctionTable.h"
#include "vm/MethodValues.h"

namespace {

// Where the chunk being read ends; embedded curves are read up to it.
struct SeqnBuildContext {
    // Offsets in the records count from here, the start of the file, and not from the start of the
    // chunk.
    const uint8_t* base;
    const uint8_t* end;
};

// An embedded curve at a file offset the records checked.
CAnimCurve* SeqnCurveAt(const SeqnBuildContext& at, uint32_t offset, bool registered)
{
    // The loader moves this local cursor, so the record's offset stays as it was. Tracks pass true
    // for registered with the curves they own, while keys pass false.
    const uint8_t* cursor = at.base + offset;
    return SequenceRealCurve_Load(&cursor, at.end, at.base, registered);
}

// Message and moment keys sitting just below the sequence's end count as
// at its end.
float SnapToLength(float key, float length)
{
    // With a length of 60 a key at 59.9999 becomes 60, one at 59.99 stays, and one past 60 is left
    // alone.
    return key < length && key > length - 0.0002f ? length : key;
}

template <typename Key>
std::unique_ptr<KeyChannelMap<Key>> NewChannelMap()
{
    return std::make_unique<KeyChannelMap<Key>>(1);
}

// The values of a key channel record put into a key of its class.
void FillSeqnKey(CGraphicTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&) { k.m_spriteIndex = int32_t(r.words[0]); }
void FillSeqnKey(CInstanceTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&) { k.m_objectIndex = int32_t(r.words[0]); }
void FillSeqnKey(CParticleTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&)
{
    k.m_particleSystemIndex = int32_t(r.words[0]);
}
void FillSeqnKey(CSequenceTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&) { k.m_sequence = int32_t(r.words[0]); }
void FillSeqnKey(CSpriteFramesTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&)
{
    k.m_imageIndex = int32_t(r.words[0]);
}
// Just the low byte decides, so a word of 0x100 reads as false.
void FillSeqnKey(CBoolTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&) { k.m_value = (r.words[0] & 0xFF) != 0; }
void FillSeqnKey(CStringTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&) { k.m_value = r.text.value_or(""); }
void FillSeqnKey(CAudioTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&)
{
    k.m_soundIndex = int32_t(r.words[0]);
    k.m_emitterIndex = int32_t(r.words[1]);
    k.m_playbackMode = int32_t(r.words[2]);
}
void FillSeqnKey(CTextTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext&)
{
    // The first word was the text's file offset, which the reader has already followed into
    // r.text, so the numbers start at words[1].
    k.m_text = r.text.value_or("");
    // Wrapping needs exactly 1; another non-zero word leaves it off.
    k.m_wrap = r.words[1] == 1;
    k.m_alignment = int32_t(r.words[2]);
    k.m_fontIndex = int32_t(r.words[3]);
    k.m_wrapMode = int32_t(r.words[4]);
    k.m_origin = int32_t(r.words[5]);
}
// Colour, real and audio-effect keys: the value, then the curve they own or
// name.
void FillSeqnCurve(CCurvedTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext& at)
{
    // The first word is left to the caller, because it is a colour for one class and a float for
    // the others.
    k.m_curveOwned = int32_t(r.words[1]);
    k.m_curveIndex = int32_t(r.words[2]);
    // An offset of 0 means that the record embeds no curve; the reader steps over one just when
    // the owned word is non-zero.
    if (r.curveAt == 0) return;
    k.m_curve = SeqnCurveAt(at, r.curveAt, false);
    if (k.m_curve) DeterminePotentialRoot(&k, k.m_curve);
}
void FillSeqnKey(CColorTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext& at)
{
    k.m_colour = r.words[0];
    FillSeqnCurve(k, r, at);
}
template <typename Key>
void FillSeqnRealKey(Key& k, const SeqnChannelRecord& r, const SeqnBuildContext& at)
{
    // The word holds the bits of a float, so they are copied and not converted: 0x3F800000 becomes
    // 1.0, where a cast would give 1065353216.
    memcpy(&k.m_value, &r.words[0], 4);
    FillSeqnCurve(k, r, at);
}
void FillSeqnKey(CRealTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext& at) { FillSeqnRealKey(k, r, at); }
void FillSeqnKey(CAudioEffectTrackKey& k, const SeqnChannelRecord& r, const SeqnBuildContext& at)
{
    FillSeqnRealKey(k, r, at);
}

// The store the track's keys go to: that of the last track of its link
// chain, when the chain ends (a chain that comes back on itself is not
// followed) and that store holds keys of the track's class; else its own.
template <typename Key>
KeyframeStore<Key>* SeqnTargetStore(CSequenceBaseTrack* track)
{
    // Holds the tracks already visited. For links A, B, C, B the second B is found here, and the
    // walk falls back to A itself instead of running forever.
    std::vector<const CSequenceBaseTrack*> chain{track};
    CSequenceBaseTrack* last = track;
    while (CSequenceBaseTrack* next = last->getLinkedTrack()) {
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) {
            last = track;
            break;
        }
        chain.push_back(next);
        last = next;
    }
    // The cast gives null both for a missing store and for one with keys of another class, and
    // then the track's own store is tried.
    if (auto* linked = dynamic_cast<KeyframeStore<Key>*>(last->getKeyframeStore())) return linked;
    return dynamic_cast<KeyframeStore<Key>*>(track->getKeyframeStore());
}

template <typename Track>
void AddSeqnTrackKeys(CSequenceBaseTrack* track, const SeqnTrackRecord& record, const SeqnBuildContext& at)
{
    using Key = typename Track::KeyType;
    KeyframeStore<Key>* store = SeqnTargetStore<Key>(track);
    // Without a store of the right key class the keys are dropped before one is allocated.
    if (!store) return;
    for (const SeqnKeyframeRecord& k : record.keys) {
        auto channels = NewChannelMap<Key>();
        for (const SeqnChannelRecord& r : k.channels) {
            // The channel number goes into the key and is also its place in the map, so the two
            // agree.
            auto* key = new Key();
            key->m_channel = r.channel;
            FillSeqnKey(*key, r, at);
            channels->Insert(r.channel, key);
        }
        // The position and length are stored as read; unlike message and moment keys, track keys
        // are not snapped to the sequence's end.
        store->AddKeyframe(k.stretch, k.disabled, std::move(channels), k.key, k.length);
    }
}

// Turns the type number known at run time into a track class known at compile time. The class's
// KeyType then selects the store and the FillSeqnKey overload, so a new track type with keys needs
// a case here as well as an overload.
void AddSeqnKeys(CSequenceBaseTrack* track, const SeqnTrackRecord& record, const SeqnBuildContext& at)
{
    switch (record.type) {
    case kSeqTrackGraphic: AddSeqnTrackKeys<CSequenceGraphicTrack>(track, record, at); break;
    case kSeqTrackAudio: AddSeqnTrackKeys<CSequenceAudioTrack>(track, record, at); break;
    case kSeqTrackReal: AddSeqnTrackKeys<CSequenceRealTrack>(track, record, at); break;
    case kSeqTrackColour: AddSeqnTrackKeys<CSequenceColorTrack>(track, record, at); break;
    case kSeqTrackBool: AddSeqnTrackKeys<CSequenceBoolTrack>(track, record, at); break;
    case kSeqTrackString: AddSeqnTrackKeys<CSequenceStringTrack>(track, record, at); break;
    case kSeqTrackSequence: AddSeqnTrackKeys<CSequenceSequenceTrack>(track, record, at); break;
    case kSeqTrackSpriteFrames: AddSeqnTrackKeys<CSequenceSpriteFramesTrack>(track, record, at); break;
    case kSeqTrackInstance: AddSeqnTrackKeys<CSequenceInstanceTrack>(track, record, at); break;
    case kSeqTrackText: AddSeqnTrackKeys<CSequenceTextTrack>(track, record, at); break;
    case kSeqTrackParticle: AddSeqnTrackKeys<CSequenceParticleTrack>(track, record, at); break;
    case kSeqTrackAudioEffect: AddSeqnTrackKeys<CSequenceAudioEffectTrack>(track, record, at); break;
    default: break;  // no key data
    }
}

CSequenceBaseTrack* BuildSeqnTrack(const SeqnTrackRecord& record, const SeqnBuildContext& at)
{
    // When no track is made for the type, the callers skip the null, and the record's sub-tracks
    // and keys go with it.
    CSequenceBaseTrack* track = SequenceTrack_Create(record.type);
    if (!track) return nullptr;
    track->m_name = record.name.value_or("");
    track->m_builtinName = record.builtin;
    track->m_traits = record.traits;
    track->m_isCreationTrack = record.creation;
    // The link override alone carries a value. Kinds other than these three are read from the file
    // but make no object.
    for (const SeqnOverrideRecord& o : record.overrides) {
        if (o.kind == kSeqOverrideLink) track->SetOverride(new TrackLinkOverride(o.link));
        else if (o.kind == kSeqOverrideHidden || o.kind == kSeqOverrideDisabled) track->SetOverride(new TrackOverride(o.kind));
    }
    // A curve that fails to load is left out, so the track can own fewer curves than the record
    // lists.
    for (uint32_t curveAt : record.curvesAt)
        if (CAnimCurve* curve = SeqnCurveAt(at, curveAt, true)) track->AddOwnedCurve(curve);
    // The recursion is no deeper than the nesting limit the reader has already enforced on the
    // records.
    for (const SeqnTrackRecord& sub : record.tracks)
        if (CSequenceBaseTrack* child = BuildSeqnTrack(sub, at)) track->AddTrack(child, false);
    // The reader fills in the interpolation for types 3, 4 and 19; the cast finds the tracks that
    // have a field for it.
    if (auto* parameter = dynamic_cast<CSequenceParameterTrack*>(track)) parameter->m_interpolation = record.interpolation;
    AddSeqnKeys(track, record, at);
    return track;
}

// Fills a new sequence from its record. The message store, the moment store and the event table
// must exist by now, as they are used without a null check.
void BuildSeqnSequence(CSequence& s, const SeqnSequenceRecord& r, const SeqnBuildContext& at)
{
    s.m_name = r.name.value_or("");
    s.m_loopMode = r.loopMode;
    s.m_playbackSpeed = r.playbackSpeed;
    s.m_playbackSpeedType = r.playbackSpeedType;
    s.m_length = r.length;
    s.m_xorigin = r.xOrigin;
    s.m_yorigin = r.yOrigin;
    s.m_volume = r.volume;
    s.m_unused0 = int32_t(r.unused[0]);
    s.m_unused1 = int32_t(r.unused[1]);
    for (const SeqnKeyframeRecord& k : r.messages) {
        auto channels = NewChannelMap<CMessageEventKey>();
        for (const SeqnChannelRecord& c : k.channels) {
            auto* key = new CMessageEventKey();
            key->m_channel = c.channel;
            // A message without text is kept as an empty string, so the ones after it keep their
            // positions.
            for (const auto& m : c.messages) key->m_events.push_back(m.value_or(""));
            channels->Insert(c.channel, key);
        }
        // The record's own length is not used: message keys, like the moments below, are stored
        // with length 0.
        s.m_messageEventKeyframes->AddKeyframe(k.stretch, k.disabled, std::move(channels), SnapToLength(k.key, r.length), 0);
    }
    for (const SeqnTrackRecord& t : r.tracks)
        if (CSequenceBaseTrack* track = BuildSeqnTrack(t, at)) s.AddTrack(track, false);
    for (const SeqnEventRecord& e : r.events) {
        int function = -1;
        // The name becomes a function index here, so the function must be known at load time; an
        // event of -1 or an unfound name is dropped. Moments differ in keeping their name until
        // Sequence_Prepare.
        if (e.event != -1 && Code_Function_Find(e.function.c_str(), &function)) s.m_eventTable->Insert(e.event, function);
    }
    for (const SeqnKeyframeRecord& k : r.moments) {
        auto channels = NewChannelMap<CMomentEventKey>();
        for (const SeqnChannelRecord& c : k.channels) {
            auto* key = new CMomentEventKey();
            key->m_channel = c.channel;
            if (c.text) key->m_functionName = *c.text;
            channels->Insert(c.channel, key);
        }
        s.m_momentKeyframes->AddKeyframe(k.stretch, k.disabled, std::move(channels), SnapToLength(k.key, r.length), 0);
    }
}

// A method for the function with no bound self, as `method` makes it; false
// when the index names nothing.
bool SeqnMethodFor(int function, RValue& method)
{
    // The arguments of the script call: a null object for the self, then the function index as a
    // number.
    RValue pair[2];
    SetObject(&pair[0], nullptr);
    SetReal(&pair[1], double(function));
    // Starting from undefined lets the test below fail when F_Method stores no method.
    SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, pair);
    return MethodOf(&method) != nullptr;
}

// Events 0 to 6 have a script variable, so this must not exceed the number of names in
// kSequenceEventVariables.
constexpr int32_t kBoundSequenceEvents = 7;

void PrepareSeqnSequence(CSequence& s)
{
    for (const auto& entry : *s.m_eventTable) {
        if (entry.k < 0 || entry.k >= kBoundSequenceEvents) continue;
        RValue method;
        if (SeqnMethodFor(entry.v, method)) s.Add(kSequenceEventVariables[entry.k], method, 0);
    }
    KeyframeStore<CMomentEventKey>* moments = s.m_momentKeyframes;
    // A null store ends the loop at once.
    for (int32_t i = 0; moments && i < moments->getKeyframeCount(); ++i) {
        Keyframe<CMomentEventKey>* keyframe = moments->At(i);
        auto first = keyframe->m_channels->begin();
        // One key per keyframe is bound, the first in the map; an empty map or a null key is
        // passed over.
        if (first == keyframe->m_channels->end() || !first->v) continue;
        CMomentEventKey* key = first->v;
        if (key->m_functionName.empty()) continue;
        int function = -1;
        RValue method;
        // The index is used just after a successful lookup. If either step fails, the variable
        // keeps the -1 from the key's constructor.
        if (Code_Function_Find(key->m_functionName.c_str(), &function) && SeqnMethodFor(function, method)) {
            key->Add("event", method, 0);
            DeterminePotentialRoot(key, method.pObj);
        }
        // The name goes whether or not a function was found, so a second run would pass this key
        // by.
        key->m_functionName.clear();
        key->m_functionName.shrink_to_fit();
    }
}

} // namespace

bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    std::vector<std::optional<SeqnSequenceRecord>> records;
    if (!ReadSeqnRecords(data, length, records)) return false;
    // The third parameter is unnamed and unused; the global file address serves as the base for
    // offsets.
    const SeqnBuildContext at{g_pWADBaseAddress, data + length};
    // The table gets a slot for every entry of the file, empty ones included, because sequence
    // keys name nested sequences by this index.
    g_SequenceManager.ResetSequences(int32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) continue;
        auto* sequence = new CSequence();
        // The sequence is placed before it is built, so it already stands in the table while its
        // tracks and keys are allocated.
        g_SequenceManager.PlaceSequence(int32_t(i), sequence);
        BuildSeqnSequence(*sequence, *records[i], at);
        sequence->m_index = int32_t(i);
        sequence->m_fromGameData = true;
    }
    return true;
}

bool Sequence_Prepare()
{
    // Empty slots give null and are skipped.
    for (int32_t i = 0; i < g_SequenceManager.SequenceSlotCount(); ++i)
        if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(i)) PrepareSeqnSequence(*sequence);
    return true;
}

void FINALIZE_Sequence_Main()
{
    // Sequences go before the curve table, as their keys can refer to its curves.
    g_SequenceManager.Clean();
    AnimCurve_Quit();
}
