/*
 * Builds tracks by type number, keeps a table of live tracks by index, and implements what the
 * track classes share: overrides, owned curves, links and marking for the collector. A track
 * enters the table in its constructor and leaves it through ReleaseOwned, which PreFree and the
 * destructor both call. A link override stores only an index; getLinkedTrack resolves it through
 * the table and caches the pointer, and getKeyframes walks such links to the store that is
 * actually used. Code that stores a collected object in a track reports it with
 * DeterminePotentialRoot, and Mark4GC must reach the same object.
 */
#include "sequence/SequenceTracks.h"

#include <cstring>
#include <unordered_map>

#include "audio/front/AudioBusStructs.h"
#include "core/CollectorHooks.h"
#include "sequence/SequenceObject.h"

namespace {

// Only counts up, so a freed track's index is not handed to a later track, and a link that still
// names it finds nothing instead of a stranger.
int32_t g_NextTrackIndex = 0;

std::unordered_map<int32_t, CSequenceBaseTrack*>& TrackRegistry()
{
    // Built on the first call, so a track constructed during static initialisation already finds a
    // usable table.
    static std::unordered_map<int32_t, CSequenceBaseTrack*> registry;
    return registry;
}

struct SeqTrackTypeName {
    int32_t type;
    const char* name;
};

// Searched in both directions with the first match winning, so each type and each name should
// appear once.
constexpr SeqTrackTypeName kSeqTrackTypeNames[] = {
    {kSeqTrackGraphic, "GraphicTrack"},
    {kSeqTrackAudio, "AudioTrack"},
    {kSeqTrackReal, "RealTrack"},
    {kSeqTrackColour, "ColourTrack"},
    {kSeqTrackBool, "BoolTrack"},
    {kSeqTrackString, "StringTrack"},
    {kSeqTrackSequence, "SequenceTrack"},
    {kSeqTrackClipMask, "ClipMaskTrack"},
    {kSeqTrackClipMaskMask, "ClipMask_Mask"},
    {kSeqTrackClipMaskSubject, "ClipMask_Subject"},
    {kSeqTrackGroup, "GroupTrack"},
    {kSeqTrackSpriteFrames, "SpriteFramesTrack"},
    {kSeqTrackInstance, "InstanceTrack"},
    {kSeqTrackText, "TextTrack"},
    {kSeqTrackParticle, "ParticleTrack"},
    {kSeqTrackAudioEffect, "AudioEffectTrack"},
};

} // namespace

const char* SeqTrackType_Name(int32_t type)
{
    for (const SeqTrackTypeName& t : kSeqTrackTypeNames)
        if (t.type == type) return t.name;
    return nullptr;
}

// The comparison is exact, including letter case: "graphictrack" gives -1, and
// SequenceTrack_Create turns -1 into null.
int32_t SeqTrackType_FromName(const char* name)
{
    if (!name) return -1;
    for (const SeqTrackTypeName& t : kSeqTrackTypeNames)
        if (std::strcmp(t.name, name) == 0) return t.type;
    return -1;
}

CSequenceBaseTrack* SeqTrackRegistry_Find(int32_t index)
{
    const auto found = TrackRegistry().find(index);
    return found == TrackRegistry().end() ? nullptr : found->second;
}

int32_t SeqTrackRegistry_Count() { return int32_t(TrackRegistry().size()); }

CSequenceBaseTrack::CSequenceBaseTrack() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), m_index(g_NextTrackIndex++)
{
    // The table holds a plain pointer and does not keep the track alive, so the entry has to go
    // before the track's memory does.
    TrackRegistry()[m_index] = this;
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    // Does the work for a track deleted without PreFree; after PreFree, m_released makes it return
    // at once.
    ReleaseOwned();
    if (m_overrides) {
        // The table's values are plain pointers, so each entry is deleted by hand; TrackOverride's
        // virtual destructor makes this right for link overrides too.
        for (auto& entry : *m_overrides) delete entry.v;
        delete m_overrides;
        m_overrides = nullptr;
    }
}

void CSequenceBaseTrack::ReleaseOwned()
{
    if (m_released) return;
    m_released = true;
    for (CAnimCurve* curve : m_ownedCurves)
        if (curve && g_SequenceTableLinks.releaseOwnedCurve) g_SequenceTableLinks.releaseOwnedCurve(curve);
    m_ownedCurves.clear();
    const auto found = TrackRegistry().find(m_index);
    // Erases the entry only while it still points at this track, so another track entered under
    // the same index would stay.
    if (found != TrackRegistry().end() && found->second == this) TrackRegistry().erase(found);
}

void CSequenceBaseTrack::PreFree()
{
    ReleaseOwned();
    CSequenceBaseClass::PreFree();
}

void CSequenceBaseTrack::Free(bool keepMap)
{
    // PreFree, which the base's Free runs first, lets go of the curves and
    // the registry entry.
    CSequenceBaseClass::Free(keepMap);
}

void CSequenceBaseTrack::ThreadFree(bool keepMap, GCContext* context)
{
    // PreFree has let go of the curves and the registry on the main thread.
    CSequenceBaseClass::ThreadFree(keepMap, context);
}

void CSequenceBaseTrack::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::Track); }

bool CSequenceBaseTrack::Mark4GC(uint32_t* bits, int bitCount)
{
    // When the base answers false, none of this track's references are added, and the subclass
    // overrides stop in the same way.
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    for (CAnimCurve* curve : m_ownedCurves)
        if (curve) AddGCRefObj(SeqObjectOf(curve), false, this, false);
    if (m_parent) AddGCRefObj(m_parent, false, this, false);
    for (CSequenceBaseTrack* child = m_firstChild; child; child = child->m_next) AddGCRefObj(child, false, this, false);
    // Earlier siblings are not added here; a parent that is a track adds its children from the
    // first one on.
    for (CSequenceBaseTrack* later = m_next; later; later = later->m_next) AddGCRefObj(later, false, this, false);
    if (IKeyframeStore* store = getKeyframes()) AddGCRefObj(store, false, this, false);
    // The own store too while a link lends another's: it is kept, and used
    // again once the link goes.
    if (IKeyframeStore* own = getKeyframeStore()) AddGCRefObj(own, false, this, false);
    // The linked track must be reported because m_resolved is a plain pointer that is not looked
    // up again once set.
    if (CSequenceBaseTrack* linked = getLinkedTrack()) AddGCRefObj(linked, false, this, false);
    return true;
}

void CSequenceBaseTrack::AddTrack(CSequenceBaseTrack* track, bool append) { SeqTrackList_Add(this, track, append); }

bool CSequenceBaseTrack::HasOverride(int32_t kind) const { return m_overrides && m_overrides->Contains(kind); }

// Takes ownership, so entry must be a fresh heap object: whatever is already stored under its kind
// is deleted here.
void CSequenceBaseTrack::SetOverride(TrackOverride* entry)
{
    if (!entry) return;
    if (!m_overrides) m_overrides = new TrackOverrideMap();
    if (TrackOverride** old = m_overrides->Find(entry->m_kind)) {
        delete *old;
        *old = entry;
        return;
    }
    m_overrides->Insert(entry->m_kind, entry);
}

void CSequenceBaseTrack::RemoveOverride(int32_t kind)
{
    if (!m_overrides) return;
    if (TrackOverride** old = m_overrides->Find(kind)) {
        // Deleted before Remove because old points into the table's own slot. The table stays,
        // even when empty, until the destructor.
        delete *old;
        m_overrides->Remove(kind);
    }
}

// Duplicates are not filtered, so a curve should be added once: ReleaseOwned passes every entry to
// the release hook.
void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve)
{
    if (!curve) return;
    // Grows as the owned-curve array always has: from 1, doubling.
    if (m_ownedCurves.size() == m_ownedCurves.capacity()) m_ownedCurves.reserve(m_ownedCurves.empty() ? 1 : m_ownedCurves.size() * 2);
    m_ownedCurves.push_back(curve);
    DeterminePotentialRoot(this, SeqObjectOf(curve));
}

CSequenceBaseTrack* CSequenceBaseTrack::getLinkedTrack()
{
    if (!m_overrides) return nullptr;
    TrackOverride** entry = m_overrides->Find(kSeqOverrideLink);
    if (!entry) return nullptr;
    // The unchecked cast relies on the key: SetOverride files entries under m_kind, and
    // TrackLinkOverride sets that to kSeqOverrideLink.
    auto* link = static_cast<TrackLinkOverride*>(*entry);
    if (link->m_resolved) return link->m_resolved;
    // Not found now (freed, or not built yet): tried again on the next call.
    CSequenceBaseTrack* linked = SeqTrackRegistry_Find(link->m_linkedTrackIndex);
    if (!linked) return nullptr;
    link->m_resolved = linked;
    DeterminePotentialRoot(this, linked);
    return linked;
}

IKeyframeStore* CSequenceBaseTrack::getKeyframes()
{
    // A chain without a repeat passes each live track at most once; one that
    // comes back to a track already in it has no last track, and the track
    // then keeps its own keyframes.
    CSequenceBaseTrack* track = this;
    // With three live tracks, A to B to C takes two steps and ends at C. With two live tracks
    // linked in a circle, steps falls from 2 to 0 while a next track is still found, so A returns
    // its own store.
    for (int32_t steps = SeqTrackRegistry_Count(); CSequenceBaseTrack* next = track->getLinkedTrack(); --steps) {
        if (steps <= 0) return getKeyframeStore();
        track = next;
    }
    // Null when the last track keeps no store, such as a group track, even if this track has keys
    // of its own; getKeyframeCount then gives 0.
    return track->getKeyframeStore();
}

int32_t CSequenceBaseTrack::getKeyframeCount()
{
    IKeyframeStore* store = getKeyframes();
    return store ? store->getKeyframeCount() : 0;
}

void CSequenceStoreTrack::SetStore(IKeyframeStore* store)
{
    // A previous store is dropped, not deleted, since stores belong to the collector.
    m_keyframeStore = store;
    DeterminePotentialRoot(this, store);
}

// Reads the track's own store and does not follow a link as getKeyframes does; the change index
// below works the same way.
bool CSequenceParameterTrack::IsKeyframeStoreDirty(int32_t since)
{
    return m_keyframeStore ? m_keyframeStore->IsDirty(since) : false;
}

int32_t CSequenceParameterTrack::GetKeyframeStoreChangeIndex()
{
    return m_keyframeStore ? m_keyframeStore->m_changeIndex : -1;
}

bool CSequenceAudioTrack::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseTrack::Mark4GC(bits, bitCount)) return false;
    if (m_busStruct) AddGCRefObj(m_busStruct, false, this, false);
    return true;
}

bool CSequenceAudioEffectTrack::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseTrack::Mark4GC(bits, bitCount)) return false;
    if (m_effectStruct) AddGCRefObj(m_effectStruct, false, this, false);
    return true;
}

// A virtual call in a constructor reaches only the class being built, so each concrete class calls
// SetupObject in its own constructor for these overrides to take effect.
void CSequenceRealTrack::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::RealTrack); }
void CSequenceColorTrack::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::ColourTrack); }
void CSequenceAudioEffectTrack::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::AudioEffectTrack); }

CSequenceClipMaskTrack::CSequenceClipMaskTrack()
{
    m_type = kSeqTrackClipMask;
    SetupObject();
}

void CSequenceClipMaskTrack::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::ClipMaskTrack); }

CSequenceBaseTrack* SequenceTrack_Create(int32_t type)
{
    switch (type) {
    case kSeqTrackGraphic: return new CSequenceGraphicTrack();
    case kSeqTrackAudio: return new CSequenceAudioTrack();
    case kSeqTrackReal: return new CSequenceRealTrack();
    case kSeqTrackColour: return new CSequenceColorTrack();
    case kSeqTrackBool: return new CSequenceBoolTrack();
    case kSeqTrackString: return new CSequenceStringTrack();
    case kSeqTrackSequence: return new CSequenceSequenceTrack();
    case kSeqTrackClipMask: return new CSequenceClipMaskTrack();
    case kSeqTrackClipMaskMask:
    case kSeqTrackClipMaskSubject:
    case kSeqTrackGroup: {
        // The plain base constructor leaves the type at 0 and does not call SetupObject, so both
        // are done here for these three types.
        auto* track = new CSequenceBaseTrack();
        track->m_type = type;
        track->SetupObject();
        return track;
    }
    case kSeqTrackSpriteFrames: return new CSequenceSpriteFramesTrack();
    case kSeqTrackInstance: return new CSequenceInstanceTrack();
    case kSeqTrackText: return new CSequenceTextTrack();
    case kSeqTrackParticle: return new CSequenceParticleTrack();
    case kSeqTrackAudioEffect: return new CSequenceAudioEffectTrack();
    // Reached by the unused numbers too: type 12, for example, gives null, so callers must check
    // the result.
    default: return nullptr;
    }
}
