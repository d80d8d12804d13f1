/*
 * Reads and assigns array-valued script properties under one index convention: no index means the
 * whole list, an index means one entry. Reads gather tracks or keyframes into a vector and end in
 * SeqProp_ReadList, which answers with a new array or a single struct. Writes check the value and
 * the index before changing anything, then hand the change to the track list functions or the
 * keyframe store. SeqTrackList_Replace, which both ReplaceTrack methods forward to, relinks the
 * owner's doubly linked track list itself.
 */
#include "sequence/SequencePropertyRules.h"

#include <cstdio>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"

namespace {

constexpr int kSeqPropAttributes = int(ERV_CONFIGURABLE | ERV_WRITABLE);
constexpr char kSeqPropOnlyNext[] =
    "You can only overwrite an existing entry or add a new one just following the existing entries";

int64_t SeqPropIndexAt(int argc, RValue** args, int at)
{
    (void)argc;  // setters are handed the index after the value whatever their count says
    // A missing argument array or a null entry counts as no index, so the caller goes on to treat
    // the whole property.
    if (!args || !args[at]) return ARRAY_INDEX_NO_INDEX;
    return args[at]->v64;
}

// A new array holding the objects, as struct values, in order.
void SeqPropArrayOf(QXObjectBase* self, RValue& result, const std::vector<QXObjectBase*>& objects)
{
    CreateArray(&result, 0);
    // Runs from the last object down, so the first write already reaches the highest index; an
    // empty list leaves the array empty.
    for (int32_t i = int32_t(objects.size()) - 1; i >= 0; --i) {
        RValue element;
        SetObject(&element, objects[size_t(i)]);
        SET_RValue(&result, &element, self, i);
    }
}

void SeqPropRaiseBadIndex(const char* property, int64_t index)
{
    char text[256];
    // The index is narrowed to 32 bits for the text, and a long message is cut to the buffer.
    std::snprintf(text, sizeof text, "Array index %d passed to %s property is invalid\n%s", int32_t(index), property,
                  kSeqPropOnlyNext);
    QXError("%s", text);
}

int32_t SeqPropTrackCount(CSequenceBaseTrack* first)
{
    int32_t count = 0;
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) ++count;
    return count;
}

} // namespace

void SeqProp_ReadList(QXObjectBase* self, RValue& result, int64_t index, const std::vector<QXObjectBase*>& objects)
{
    // The no-index marker is tested before the range, so it can't be taken for a bad index. After
    // an error the result is left as it came.
    if (index == ARRAY_INDEX_NO_INDEX) {
        SeqPropArrayOf(self, result, objects);
        return;
    }
    const int64_t count = int64_t(objects.size());
    if (index < 0 || index >= count) {
        QXError("trying to access index %d from an array with %d elements", int32_t(index), int32_t(count));
        return;
    }
    SetObject(&result, objects[size_t(index)]);
}

void SeqProps_AddToPrototype(QXObjectBase* prototype, const PropListEntry* list, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        prototype->SetProperty(list[i].name, true, list[i].getter, list[i].setter, kSeqPropAttributes);
}

int64_t SeqProp_GetterIndex(int argc, RValue** args) { return SeqPropIndexAt(argc, args, 0); }
int64_t SeqProp_SetterIndex(int argc, RValue** args) { return SeqPropIndexAt(argc, args, 1); }
RValue* SeqProp_Value(int argc, RValue** args) { return argc >= 1 && args ? args[0] : nullptr; }

bool SeqProp_NoIndex(int64_t index)
{
    if (index == ARRAY_INDEX_NO_INDEX) return true;
    QXError("trying to index a property which is not an array");
    return false;
}

// The value is dereferenced at once, so callers must rule out null first.
double SeqProp_Number(const RValue* value) { return value->Kind() == VALUE_REAL ? value->val : REAL_RValue_Ex(value); }

void SeqProp_SetObjectOrNone(RValue& result, QXObjectBase* object)
{
    if (object) SetObject(&result, object);
    else SetReal(&result, -1.0);
}

// Callers downcast the result with static_cast on the strength of this kind check, so the kind
// asked for must match the class they cast to.
QXObjectBase* SeqProp_StructOfKind(const RValue* value, int32_t kind)
{
    if (!value || value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
    return value->pObj->m_kind == kind ? value->pObj : nullptr;
}

void SeqProp_ReadTracks(QXObjectBase* self, RValue& result, int64_t index, CSequenceBaseTrack* first)
{
    std::vector<QXObjectBase*> tracks;
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) tracks.push_back(t);
    SeqProp_ReadList(self, result, index, tracks);
}

// An indexed write replaces or appends one track, while a write without an index swaps the whole
// list. A null owner or value is ignored without an error, and so is a non-array value given
// without an index.
void SeqProp_WriteTracks(CSequenceBaseClass* owner, RValue* value, int64_t index)
{
    CSequenceBaseTrack** first = nullptr;
    CSequenceBaseTrack** last = nullptr;
    if (!owner || !value || !SeqTrackList_Ends(owner, first, last)) return;
    if (index != ARRAY_INDEX_NO_INDEX) {
        auto* track = static_cast<CSequenceBaseTrack*>(SeqProp_StructOfKind(value, OBJECT_KIND_SEQUENCE_TRACK));
        if (!track) {
            QXError("Parameter passed to tracks property is not a track");
            return;
        }
        const int32_t count = SeqPropTrackCount(*first);
        // The count itself is a valid index and means append. With 3 tracks, 0 to 2 replace, 3
        // adds at the end, and 4 or -1 raises the error.
        if (index < 0 || index > count) {
            SeqPropRaiseBadIndex("tracks", index);
            return;
        }
        if (index < count) SeqTrackList_Replace(owner, track, int32_t(index));
        else SeqTrackList_Add(owner, track, true);
        return;
    }
    if (value->Kind() != VALUE_ARRAY) return;
    if (!value->pRefArray) {
        QXError("Invalid array passed to tracks property");
        return;
    }
    const int32_t length = Array_GetLength(value->pRefArray);
    // Every entry is checked before the list is touched, so one bad entry leaves the owner's
    // tracks as they were. An empty array passes and empties the list.
    std::vector<CSequenceBaseTrack*> tracks;
    for (int32_t i = 0; i < length; ++i) {
        auto* track = static_cast<CSequenceBaseTrack*>(
            SeqProp_StructOfKind(Array_GetEntry(value->pRefArray, i), OBJECT_KIND_SEQUENCE_TRACK));
        if (!track) {
            QXError("Entry %d in array passed to tracks property is not a track", i);
            return;
        }
        tracks.push_back(track);
    }
    // The old tracks are copied out first, so the removal loop doesn't depend on the m_next of a
    // track that has just been unlinked.
    std::vector<CSequenceBaseTrack*> old;
    for (CSequenceBaseTrack* t = *first; t; t = t->m_next) old.push_back(t);
    for (CSequenceBaseTrack* t : old) SeqTrackList_Remove(t);
    for (CSequenceBaseTrack* track : tracks) SeqTrackList_Add(owner, track, true);
}

void SeqProp_ReadKeyframes(QXObjectBase* self, RValue& result, int64_t index, IKeyframeStore* store)
{
    if (!store) {
        SetReal(&result, -1.0);
        return;
    }
    std::vector<QXObjectBase*> keyframes;
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) keyframes.push_back(store->KeyframeAt(i));
    SeqProp_ReadList(self, result, index, keyframes);
}

// Without a store the corrupt text is raised, but a null value is ignored before that. The store
// must also accept the keyframe's kind of keys, otherwise the keyframe is refused like a value
// that isn't one.
void SeqProp_WriteKeyframes(IKeyframeStore* store, RValue* value, int64_t index, const char* property,
                            const char* corrupt)
{
    if (!value) return;
    if (!store) {
        QXError("%s", corrupt);
        return;
    }
    // A keyframe of another kind of keys would be read as this store's kind.
    auto keyframeFor = [store](const RValue* v) -> KeyframeBase* {
        auto* keyframe = static_cast<KeyframeBase*>(SeqProp_StructOfKind(v, OBJECT_KIND_SEQUENCE_KEYFRAME));
        return keyframe && store->HoldsKeysOf(keyframe) ? keyframe : nullptr;
    };
    if (index != ARRAY_INDEX_NO_INDEX) {
        KeyframeBase* keyframe = keyframeFor(value);
        if (!keyframe) {
            QXError("Parameter passed to %s property is not a keyframe", property);
            return;
        }
        // An index equal to the count is let through as the place just after the last keyframe:
        // with 2 keyframes, 0, 1 and 2 pass and 3 raises.
        if (index < 0 || index > store->getKeyframeCount()) {
            SeqPropRaiseBadIndex(property, index);
            return;
        }
        store->StoreKeyframeAt(int32_t(index), keyframe);
        return;
    }
    if (value->Kind() != VALUE_ARRAY || !value->pRefArray) return;
    const int32_t length = Array_GetLength(value->pRefArray);
    // Collected in full before the store sees any of it, so an invalid entry midway changes
    // nothing.
    std::vector<KeyframeBase*> keyframes;
    for (int32_t i = 0; i < length; ++i) {
        KeyframeBase* keyframe = keyframeFor(Array_GetEntry(value->pRefArray, i));
        if (!keyframe) {
            QXError("Invalid value found in keyframe array passed to %s property", property);
            return;
        }
        keyframes.push_back(keyframe);
    }
    store->StoreKeyframes(keyframes.data(), length);
}

// The target is looked up while track may still be in the same list, so position counts it.
// Putting A at position 2 of A, B, C picks C, removes A, and leaves B, A: one track fewer.
void SeqTrackList_Replace(CSequenceBaseClass* owner, CSequenceBaseTrack* track, int32_t position)
{
    CSequenceBaseTrack** first = nullptr;
    CSequenceBaseTrack** last = nullptr;
    if (!owner || !track || position < 0 || !SeqTrackList_Ends(owner, first, last)) return;
    CSequenceBaseTrack* target = *first;
    for (int32_t i = 0; target && i < position; ++i) target = target->m_next;
    // Replacing a track with itself would unlink it for nothing, and taking in a track that is
    // owner or holds it would close a loop in the tree.
    if (!target || target == track || SeqTrackIsAtOrAbove(track, owner)) return;
    // The track must leave its former list before its links are overwritten, or its old neighbours
    // would still point to it.
    if (!SeqTrackList_Remove(track)) return;
    // The target's neighbours are read only now: the track may have been one.
    track->m_prev = target->m_prev;
    track->m_next = target->m_next;
    // With no neighbour on a side, the owner's end pointer takes the track instead. Each link
    // stored between two tracks is reported to the collector in both directions, since each now
    // refers to the other.
    if (track->m_prev) {
        track->m_prev->m_next = track;
        DeterminePotentialRoot(track->m_prev, track);
        DeterminePotentialRoot(track, track->m_prev);
    } else {
        *first = track;
    }
    if (track->m_next) {
        track->m_next->m_prev = track;
        DeterminePotentialRoot(track->m_next, track);
        DeterminePotentialRoot(track, track->m_next);
    } else {
        *last = track;
    }
    track->m_parent = owner;
    DeterminePotentialRoot(track, owner);
    DeterminePotentialRoot(owner, track);
    // Cleared last, because the target's links were needed to place the track. Afterwards it no
    // longer points into the list it left.
    target->m_parent = nullptr;
    target->m_prev = target->m_next = nullptr;
}

void CSequence::ReplaceTrack(CSequenceBaseTrack* track, int32_t position) { SeqTrackList_Replace(this, track, position); }

void CSequenceBaseTrack::ReplaceTrack(CSequenceBaseTrack* track, int32_t position)
{
    SeqTrackList_Replace(this, track, position);
}
