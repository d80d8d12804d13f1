/*
 * Gives scripts their properties on a sequence: a getter and a setter for each name, all of one
 * signature, gathered in a table that is added to the class prototype. Every accessor first checks
 * that the object really is a sequence and otherwise leaves the result as it came. Properties
 * holding one value refuse an array index, while the keyframe and track properties pass it on to
 * shared helpers. SeqScriptClass_AddProperties at the end picks the table for a sequence,
 * instance, evaluation node, keyframe or track class.
 */
#include "sequence/SequenceProperties.h"

#include <cmath>

#include "core/Console.h"
#include "core/RValue.h"
#include "sequence/EvalNodeProperties.h"
#include "sequence/KeyframeProperties.h"
#include "sequence/SequenceInstanceProperties.h"
#include "sequence/SequenceObject.h"
#include "sequence/TrackProperties.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

// The kind is tested before the cast, since self can be any script object or null.
CSequence* SequenceOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(self) : nullptr;
}

// The sequence and the value of a write to a property holding one value;
// null (with the error raised for an index) when there is nothing to write.
CSequence* SequenceForWrite(QXObjectBase* self, int argc, RValue** args, RValue*& value)
{
    // The index is checked before the object, so a write with an index raises its error even when
    // self is not a sequence.
    value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args))) return nullptr;
    return value ? SequenceOf(self) : nullptr;
}

// One instance of the template per field, chosen at compile time. Whole numbers and floats alike
// reach the script as a real.
template <typename Field, Field CSequence::*member>
RValue& SequenceGetNumber(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequence* sequence = SequenceOf(self);
    // The index test stands first so that its error is raised whether or not self is a sequence.
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && sequence) SetReal(&result, double(sequence->*member));
    return result;
}

RValue& Sequence_prop_GetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequence* sequence = SequenceOf(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && sequence) QXCreateString(&result, sequence->m_name.c_str());
    return result;
}

RValue& Sequence_prop_SetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (CSequence* sequence = SequenceForWrite(self, argc, args, value)) {
        const char* text = QXGetString(value, 0);
        // A value that gives no text stores the empty name, which Sequence_Name reports as no
        // name. Names are not checked for duplicates.
        sequence->m_name = text ? text : "";
    }
    return result;
}

// An enumerated field: stored when the whole number, read as unsigned, is
// at most top; otherwise a console line names the value and nothing changes.
void SequenceSetEnum(QXObjectBase* self, int argc, RValue** args, int32_t CSequence::*member, uint32_t top,
                     const char* property)
{
    RValue* value = nullptr;
    CSequence* sequence = SequenceForWrite(self, argc, args, value);
    if (!sequence) return;
    const int32_t number = INT32_RValue(value);
    // Reading the number as unsigned lets one comparison cover both ends: -1 becomes 4294967295,
    // which is above any top used here, so it is refused just as 3 is for a top of 2.
    if (uint32_t(number) <= top) sequence->*member = number;
    else dbg_csol.Output("Trying to set %s property of sequence to out-of-bounds value %f\n", property, double(number));
}

RValue& Sequence_prop_SetLoopmode(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // Accepts 0, 1 and 2.
    SequenceSetEnum(self, argc, args, &CSequence::m_loopMode, 2, "loopmode");
    return result;
}

RValue& Sequence_prop_SetPlaybackSpeedType(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // Accepts 0 and 1.
    SequenceSetEnum(self, argc, args, &CSequence::m_playbackSpeedType, 1, "playbackSpeedType");
    return result;
}

// A float field; floor (when given) is the smallest value stored, and a
// value that is not a number stores the floor too.
template <float CSequence::*member, bool hasFloor>
RValue& SequenceSetFloat(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (CSequence* sequence = SequenceForWrite(self, argc, args, value)) {
        double number = SeqProp_Number(value);
        // Written as "not at least 0" because any comparison with NaN is false: -3 and NaN both
        // become 0, whereas a test for "less than 0" would let NaN through. Without the floor,
        // negative values and NaN are stored.
        if (hasFloor && !(number >= 0.0)) number = 0.0;
        // Narrowed to a float, so a script that writes 0.1 reads back about 0.1000000015.
        sequence->*member = float(number);
    }
    return result;
}

// These return the stores as the common interface, so one getter and one setter template serve
// both key types.
IKeyframeStore* SequenceMessageStore(CSequence* s) { return s->m_messageEventKeyframes; }
IKeyframeStore* SequenceMomentStore(CSequence* s) { return s->m_momentKeyframes; }

// The store is a template argument, so each instance has the plain getter signature the table
// needs.
template <IKeyframeStore* (*store)(CSequence*)>
RValue& SequenceGetKeyframes(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The index is handed on here, not refused as it is for properties of one value.
    if (CSequence* sequence = SequenceOf(self)) SeqProp_ReadKeyframes(self, result, SeqProp_GetterIndex(argc, args), store(sequence));
    return result;
}

// property is the name handed to the shared writer along with the message.
template <IKeyframeStore* (*store)(CSequence*), const char* property>
RValue& SequenceSetKeyframes(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequence* sequence = SequenceOf(self))
        SeqProp_WriteKeyframes(store(sequence), SeqProp_Value(argc, args), SeqProp_SetterIndex(argc, args), property,
                               "Sequence data is corrupted");
    return result;
}

// Named arrays because a string literal cannot be a template argument; their text matches the
// names in the table below.
constexpr char kMessageEventKeyframes[] = "messageEventKeyframes";
constexpr char kMomentKeyframes[] = "momentKeyframes";

RValue& Sequence_prop_GetTracks(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequence* sequence = SequenceOf(self))
        SeqProp_ReadTracks(self, result, SeqProp_GetterIndex(argc, args), sequence->m_firstTrack);
    return result;
}

RValue& Sequence_prop_SetTracks(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The sequence itself is passed, not just its first track, as a write has to change the list's
    // owner.
    if (CSequence* sequence = SequenceOf(self))
        SeqProp_WriteTracks(sequence, SeqProp_Value(argc, args), SeqProp_SetterIndex(argc, args));
    return result;
}

// Each row is the script name, the getter and the setter. Only length and volume have the floor of
// 0; playback speed and the origins may be negative. The table slot and the fields kept from the
// game data have no row, so scripts do not reach them this way.
const PropListEntry kSequenceProps[] = {
    {"name", Sequence_prop_GetName, Sequence_prop_SetName},
    {"loopmode", SequenceGetNumber<int32_t, &CSequence::m_loopMode>, Sequence_prop_SetLoopmode},
    {"playbackSpeed", SequenceGetNumber<float, &CSequence::m_playbackSpeed>,
     SequenceSetFloat<&CSequence::m_playbackSpeed, false>},
    {"playbackSpeedType", SequenceGetNumber<int32_t, &CSequence::m_playbackSpeedType>,
     Sequence_prop_SetPlaybackSpeedType},
    {"length", SequenceGetNumber<float, &CSequence::m_length>, SequenceSetFloat<&CSequence::m_length, true>},
    {"xorigin", SequenceGetNumber<float, &CSequence::m_xorigin>, SequenceSetFloat<&CSequence::m_xorigin, false>},
    {"yorigin", SequenceGetNumber<float, &CSequence::m_yorigin>, SequenceSetFloat<&CSequence::m_yorigin, false>},
    {"volume", SequenceGetNumber<float, &CSequence::m_volume>, SequenceSetFloat<&CSequence::m_volume, true>},
    {"messageEventKeyframes", SequenceGetKeyframes<SequenceMessageStore>,
     SequenceSetKeyframes<SequenceMessageStore, kMessageEventKeyframes>},
    {"momentKeyframes", SequenceGetKeyframes<SequenceMomentStore>,
     SequenceSetKeyframes<SequenceMomentStore, kMomentKeyframes>},
    {"tracks", Sequence_prop_GetTracks, Sequence_prop_SetTracks},
};

} // namespace

const PropListEntry* SequenceProps_List(size_t& count)
{
    // Taken from the array's size, 11 rows now, so a new row is counted without a change here.
    count = sizeof kSequenceProps / sizeof kSequenceProps[0];
    return kSequenceProps;
}

// Adds one class's properties to its prototype. The keyframe list is asked before the track list,
// and a null answer from it means the class is not a keyframe one. If no list knows the class, the
// prototype stays as it is.
void SeqScriptClass_AddProperties(SeqScriptClass c, QXObjectBase* prototype)
{
    size_t count = 0;
    const PropListEntry* list = nullptr;
    if (c == SeqScriptClass::Sequence) list = SequenceProps_List(count);
    else if (c == SeqScriptClass::SequenceInstance) list = SequenceInstanceProps_List(count);
    else if (c == SeqScriptClass::EvalNode) list = EvalNodeProps_List(count);
    else if (!(list = KeyframeProps_List(c, count))) list = TrackProps_List(c, count);
    if (list) SeqProps_AddToPrototype(prototype, list, count);
}
