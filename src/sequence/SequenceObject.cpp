/*
 * Builds and tears down sequences, reports what they hold to the collector, and keeps the track
 * tree. A sequence and a track each own a doubly linked list of tracks, and SeqTrackList_Ends
 * hides which of the two the owner is, so adding and removing share one path. Adding always
 * removes the track from its old list first, so a track is in at most one list. GetObjectIDs walks
 * that tree, and through it the trees of nested sequences.
 */
#include "sequence/SequenceObject.h"

#include <algorithm>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "sequence/SequenceTracks.h"

CSequence::CSequence()
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE),
      m_messageEventKeyframes(new KeyframeStore<CMessageEventKey>()),
      m_momentKeyframes(new KeyframeStore<CMomentEventKey>()),
      m_eventTable(new CHashMap<int32_t, int32_t, 3>())
{
    DeterminePotentialRoot(this, m_messageEventKeyframes);
    DeterminePotentialRoot(this, m_momentKeyframes);
    SeqScriptClass_Apply(this, SeqScriptClass::Sequence);
    for (const char* name : kSequenceEventVariables) Add(name, -1, 0);
}

// Only the event table is deleted here. The keyframe stores and tracks are collector objects,
// reported in Mark4GC, and other objects may still reach them.
CSequence::~CSequence() { delete m_eventTable; }

bool CSequence::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    if (m_messageEventKeyframes) AddGCRefObj(m_messageEventKeyframes, false, this, false);
    if (m_momentKeyframes) AddGCRefObj(m_momentKeyframes, false, this, false);
    // Only the top-level list is walked; tracks further down are not reported from here.
    for (CSequenceBaseTrack* track = m_firstTrack; track; track = track->m_next) AddGCRefObj(track, false, this, false);
    return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track, bool append) { SeqTrackList_Add(this, track, append); }

namespace {

// Depth first: a track's own keys, then its children, then its next sibling, which fixes the order
// of the ids. walking holds the path of sequences from the outermost to the current one, not all
// those seen so far.
void GetObjectIDsFromTrack(CSequenceBaseTrack* first, std::vector<int32_t>& ids, std::vector<const CSequence*>& walking)
{
    for (CSequenceBaseTrack* track = first; track; track = track->m_next) {
        if (track->m_type == kSeqTrackSequence) {
            if (auto* store = static_cast<CSequenceSequenceTrack*>(track)->Keyframes()) {
                for (int32_t k = 0; k < store->getKeyframeCount(); ++k) {
                    for (const auto& channel : *store->At(k)->m_channels) {
                        CSequence* nested = channel.v ? SequenceTable_At(channel.v->m_sequence) : nullptr;
                        // A sequence already being walked, above this one,
                        // adds nothing new and would never end.
                        if (!nested || std::find(walking.begin(), walking.end(), nested) != walking.end()) continue;
                        walking.push_back(nested);
                        GetObjectIDsFromTrack(nested->m_firstTrack, ids, walking);
                        // Taken off again so that the same sequence may be entered from another
                        // branch. If A nests B twice, B is walked twice and its ids are dropped as
                        // duplicates; if B nests A, A is still on the path and is skipped.
                        walking.pop_back();
                    }
                }
            }
        } else if (track->m_type == kSeqTrackInstance) {
            if (auto* store = static_cast<CSequenceInstanceTrack*>(track)->Keyframes()) {
                for (int32_t k = 0; k < store->getKeyframeCount(); ++k) {
                    for (const auto& channel : *store->At(k)->m_channels) {
                        // -1 stands both for an empty channel and for a key without an object;
                        // neither is listed.
                        const int32_t object = channel.v ? channel.v->m_objectIndex : -1;
                        if (object != -1 && std::find(ids.begin(), ids.end(), object) == ids.end()) ids.push_back(object);
                    }
                }
            }
        }
        GetObjectIDsFromTrack(track->m_firstChild, ids, walking);
    }
}

} // namespace

int32_t* CSequence::GetObjectIDs(int32_t& count)
{
    std::vector<int32_t> ids;
    // Starts with this sequence, so a nested reference back to it is not followed.
    std::vector<const CSequence*> walking{this};
    GetObjectIDsFromTrack(m_firstTrack, ids, walking);
    count = int32_t(ids.size());
    if (ids.empty()) return nullptr;
    auto* out = new int32_t[ids.size()];
    std::copy(ids.begin(), ids.end(), out);
    return out;
}

// Whether owner is track or lies below it: putting track there would make
// the tree a loop that every walk down it would follow for ever.
bool SeqTrackIsAtOrAbove(const CSequenceBaseTrack* track, const CSequenceBaseClass* owner)
{
    // Climbs from owner through the parents and ends at a sequence or at null. For track P with
    // child C, putting P under C climbs C, then P, and gives true; putting C under P gives false.
    for (const CSequenceBaseClass* at = owner; at && at->m_kind == OBJECT_KIND_SEQUENCE_TRACK;
         at = static_cast<const CSequenceBaseTrack*>(at)->m_parent)
        if (at == track) return true;
    return false;
}

// Hands out the addresses of the owner's own end pointers, so a write through them changes the
// owner. On false, first and last are left as they were.
bool SeqTrackList_Ends(CSequenceBaseClass* owner, CSequenceBaseTrack**& first, CSequenceBaseTrack**& last)
{
    if (owner->m_kind == OBJECT_KIND_SEQUENCE) {
        auto* sequence = static_cast<CSequence*>(owner);
        first = &sequence->m_firstTrack;
        last = &sequence->m_lastTrack;
        return true;
    }
    if (owner->m_kind == OBJECT_KIND_SEQUENCE_TRACK) {
        auto* track = static_cast<CSequenceBaseTrack*>(owner);
        first = &track->m_firstChild;
        last = &track->m_lastChild;
        return true;
    }
    return false;
}

bool SeqTrackList_Remove(CSequenceBaseTrack* track)
{
    CSequenceBaseClass* old = track ? track->m_parent : nullptr;
    // A null track or one without a parent is in no list, which counts as success, so a new track
    // can go straight to SeqTrackList_Add.
    if (!old) return true;
    CSequenceBaseTrack** oldFirst = nullptr;
    CSequenceBaseTrack** oldLast = nullptr;
    if (!SeqTrackList_Ends(old, oldFirst, oldLast)) {
        QXError("Sequence track has invalid parent");
        return false;
    }
    // The ends move before the track's links are cleared, as they are taken from those links.
    // Removing A from A, B, C makes B the first; removing a sole track leaves both ends null.
    if (*oldFirst == track) *oldFirst = track->m_next;
    if (*oldLast == track) *oldLast = track->m_prev;
    if (track->m_prev) {
        // The neighbours are joined to each other, and the collector is told of each new link.
        track->m_prev->m_next = track->m_next;
        DeterminePotentialRoot(track->m_prev, track->m_next);
    }
    if (track->m_next) {
        track->m_next->m_prev = track->m_prev;
        DeterminePotentialRoot(track->m_next, track->m_prev);
    }
    track->m_prev = track->m_next = nullptr;
    track->m_parent = nullptr;
    return true;
}

void SeqTrackList_Add(CSequenceBaseClass* parent, CSequenceBaseTrack* track, bool append)
{
    if (!track || !parent) return;
    CSequenceBaseTrack** first = nullptr;
    CSequenceBaseTrack** last = nullptr;
    // Both tests come before the removal, so a refused parent leaves the track in its old list.
    if (!SeqTrackList_Ends(parent, first, last) || SeqTrackIsAtOrAbove(track, parent)) return;
    if (!SeqTrackList_Remove(track)) return;
    track->m_parent = parent;
    DeterminePotentialRoot(track, parent);
    // Read after the removal, since the old list may be this same one. Appending A to A, B first
    // leaves B, then gives B, A; if A was the only track, the list is empty here and A becomes
    // both ends.
    if (!*first) {
        *first = *last = track;
    } else if (append) {
        (*last)->m_next = track;
        track->m_prev = *last;
        DeterminePotentialRoot(*last, track);
        DeterminePotentialRoot(track, *last);
        *last = track;
    } else {
        (*first)->m_prev = track;
        track->m_next = *first;
        DeterminePotentialRoot(*first, track);
        DeterminePotentialRoot(track, *first);
        *first = track;
    }
    DeterminePotentialRoot(parent, track);
}
