// What the script properties of sequence objects share: the property-list
// entry, the index convention of accessors, the refusal of an index on a
// single value, conversions, and the array-valued lists of tracks and
// keyframes with their whole and indexed reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ObjectBase.h"

class CSequenceBaseClass;
class CSequenceBaseTrack;
class IKeyframeStore;
struct RValue;

// One property of a class's list: a setter of null makes it read-only.
struct PropListEntry {
    const char* name;
    PFUNC_PropertyAccessor getter;
    PFUNC_PropertyAccessor setter;
};

// A fixed list as the pointer and count the class lookups hand out.
template <size_t N>
const PropListEntry* SeqPropListOf(const PropListEntry (&list)[N], size_t& count)
{
    count = N;
    return list;
}

// Puts each entry on the prototype, in list order, as a shared accessor.
void SeqProps_AddToPrototype(QXObjectBase* prototype, const PropListEntry* list, size_t count);

// The array index a getter (argument 0) or setter (argument 1) was given;
// ARRAY_INDEX_NO_INDEX when the whole property is meant.
int64_t SeqProp_GetterIndex(int argc, RValue** args);
int64_t SeqProp_SetterIndex(int argc, RValue** args);
// The value a setter was given, null when none came.
RValue* SeqProp_Value(int argc, RValue** args);
// For a property holding one value: false, with the script error raised,
// when an index was given.
bool SeqProp_NoIndex(int64_t index);
// A number as it is, anything else converted.
double SeqProp_Number(const RValue* value);
// The object as a struct value, or the number -1 for none.
void SeqProp_SetObjectOrNone(RValue& result, QXObjectBase* object);
// The object of a struct value when it is of the kind, else null.
QXObjectBase* SeqProp_StructOfKind(const RValue* value, int32_t kind);

// A list of objects read whole as a new array or at an index.
void SeqProp_ReadList(QXObjectBase* self, RValue& result, int64_t index, const std::vector<QXObjectBase*>& objects);
// A track list (first track, then each next) read whole as a new array or
// at an index.
void SeqProp_ReadTracks(QXObjectBase* self, RValue& result, int64_t index, CSequenceBaseTrack* first);
// Assigns the list of tracks owner (a sequence or a track) holds: one
// track at an index, or the whole list from an array.
void SeqProp_WriteTracks(CSequenceBaseClass* owner, RValue* value, int64_t index);

// A store's keyframes read whole or at an index; -1 without a store.
void SeqProp_ReadKeyframes(QXObjectBase* self, RValue& result, int64_t index, IKeyframeStore* store);
// Assigns a store's keyframes; property names the property in the error
// texts and corrupt is raised when the store is missing.
void SeqProp_WriteKeyframes(IKeyframeStore* store, RValue* value, int64_t index, const char* property,
                            const char* corrupt);

// Puts track in place of the track at position of owner's list (0 is the
// first); the replaced track is detached. Nothing for a null track, a
// position outside the list, or a track that holds owner.
void SeqTrackList_Replace(CSequenceBaseClass* owner, CSequenceBaseTrack* track, int32_t position);
