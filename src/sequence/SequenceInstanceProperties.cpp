/*
 * Gives script its view of a sequence instance through a table that pairs property names with
 * getters and setters. Each function first checks that self really is a sequence instance and
 * returns the result untouched when it is not. Single-value properties refuse an index, while
 * activeTracks hands its index on to the list reader. The setters check or clamp a value before
 * storing it in the instance's fields, where playback picks it up.
 */
#include "sequence/SequenceInstanceProperties.h"

#include <vector>

#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsTable.h"
#include "data/EventDataMap.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"
#include "sequence/TrackEval.h"

namespace {

// The kind is checked before the cast, since self can be null or an object of another kind.
CSequenceInstance* SeqInstOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<CSequenceInstance*>(self) : nullptr;
}

// The instance a getter of one value reads; null (with the error raised for
// an index) when there is nothing to read.
CSequenceInstance* SeqInstForRead(QXObjectBase* self, int argc, RValue** args)
{
    // The index is checked before the object, so a wrong index raises its error even when self is
    // not a sequence instance.
    if (!SeqProp_NoIndex(SeqProp_GetterIndex(argc, args))) return nullptr;
    return SeqInstOf(self);
}

// The instance and the value of a write; null (with the error raised for an
// index) when there is nothing to write.
CSequenceInstance* SeqInstForWrite(QXObjectBase* self, int argc, RValue** args, RValue*& value)
{
    // A null value also gives a null instance, so a setter that got an instance may use value
    // without testing it.
    value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args))) return nullptr;
    return value ? SeqInstOf(self) : nullptr;
}

// One getter per field, with the member chosen at compile time. Each field type is widened to a
// double, so the bool fields read as 0 or 1.
template <typename Field, Field CSequenceInstance::*member>
RValue& SeqInstGetNumber(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceInstance* si = SeqInstForRead(self, argc, args)) SetReal(&result, double(si->*member));
    return result;
}

RValue& SequenceInstance_prop_GetSequence(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequenceInstance* si = SeqInstForRead(self, argc, args);
    if (!si) return result;
    // Script gets the sequence object when the table has one, else the stored index as a number.
    if (CSequence* sequence = SequenceTable_At(si->m_sequence)) SetObject(&result, sequence);
    else SetReal(&result, double(si->m_sequence));
    return result;
}

// Refusals only print: the instance keeps playing what it played.
RValue& SequenceInstance_prop_SetSequence(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    CSequenceInstance* si = SeqInstForWrite(self, argc, args, value);
    if (!si) return result;
    CSequence* sequence = nullptr;
    // Accepts a sequence object or a table index. Both branches check first and write m_sequence
    // last, so a refused value changes nothing.
    if (value->Kind() == VALUE_OBJECT) {
        if (!value->pObj) {
            dbg_csol.Output("sequence property - invalid sequence specified\n");
            return result;
        }
        if (value->pObj->m_kind != OBJECT_KIND_SEQUENCE) {
            dbg_csol.Output("sequence property - specified object is not a sequence\n");
            return result;
        }
        sequence = static_cast<CSequence*>(value->pObj);
        si->m_sequence = sequence->m_index;
    } else {
        const int32_t index = INT32_RValue(value);
        sequence = SequenceTable_At(index);
        if (!sequence) {
            dbg_csol.Output("sequence property - specified sequence does not exist\n");
            return result;
        }
        si->m_sequence = index;
    }
    // The instance marks its sequence in Mark4GC, so the collector is told about the new reference
    // here.
    DeterminePotentialRoot(si, sequence);
    dbg_csol.Output("setting sequence ID %d!!!\n", si->m_sequence);
    return result;
}

// A value that is not a number puts the head at the start.
RValue& SequenceInstance_prop_SetHeadPosition(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                              RValue** args)
{
    RValue* value = nullptr;
    CSequenceInstance* si = SeqInstForWrite(self, argc, args, value);
    if (!si) return result;
    double head = SeqProp_Number(value);
    // Written as a negated test so that NaN is caught as well; head < 0.0 would let it through.
    // With a sequence of length 60, a head of 75 becomes 60, while -3 and NaN become 0.
    if (!(head >= 0.0)) head = 0.0;
    // Without a sequence there is no length to clamp to, and only the lower bound holds.
    if (CSequence* sequence = SequenceTable_At(si->m_sequence))
        if (head > double(sequence->m_length)) head = double(sequence->m_length);
    // Both heads, so that playback sees a jump and fires nothing between.
    si->m_headPosition = si->m_lastHeadPosition = float(head);
    return result;
}

RValue& SequenceInstance_prop_SetHeadDirection(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                               RValue** args)
{
    RValue* value = nullptr;
    CSequenceInstance* si = SeqInstForWrite(self, argc, args, value);
    if (!si) return result;
    const double direction = SeqProp_Number(value);
    // Only the sign counts: 0.25 stores 1 and -3 stores -1. Zero and NaN pass neither test and
    // leave the direction as it was.
    if (direction > 0.0) si->m_headDirection = 1.0f;
    else if (direction < 0.0) si->m_headDirection = -1.0f;
    return result;
}

RValue& SequenceInstance_prop_SetSpeedScale(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                            RValue** args)
{
    RValue* value = nullptr;
    // Stored as given, with no range applied; the direction has its own property.
    if (CSequenceInstance* si = SeqInstForWrite(self, argc, args, value))
        si->m_speedScale = float(SeqProp_Number(value));
    return result;
}

// A value that is not a number silences the instance.
RValue& SequenceInstance_prop_SetVolume(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    CSequenceInstance* si = SeqInstForWrite(self, argc, args, value);
    if (!si) return result;
    const double volume = SeqProp_Number(value);
    // NaN fails the comparison and so gives 0, as does a negative value. There is no upper limit:
    // 2.5 stays 2.5.
    si->m_volume = volume >= 0.0 ? float(volume) : 0.0f;
    return result;
}

RValue& SequenceInstance_prop_GetActiveTracks(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                              RValue** args)
{
    // SeqInstForRead would refuse an index, but here an index is valid and picks one node, so self
    // is checked directly.
    CSequenceInstance* si = SeqInstOf(self);
    if (!si) return result;
    std::vector<QXObjectBase*> nodes;
    // Follows m_next alone, so the list holds the top-level nodes in chain order without their
    // children.
    for (TrackEvalNode* node = si->m_activeTracks; node; node = node->m_next) nodes.push_back(node);
    SeqProp_ReadList(self, result, SeqProp_GetterIndex(argc, args), nodes);
    return result;
}

// The id of the running room's sequence element that plays the instance,
// or -1; the id found is kept and checked first next time.
int32_t SeqInstElementID(CSequenceInstance* si)
{
    CRoom* room = g_RunningRoom;
    // An instance outside the table has no id that an element could name.
    if (!room || si->m_id < 0) return si->m_elementID = -1;
    if (si->m_elementID != -1) {
        // The remembered id is a hint, not a fact: the element may be gone, belong to another room
        // or play another instance by now. It counts only if it still names a sequence element
        // with this instance's id.
        auto* cached = ElementAs<CLayerSequenceElement>(CLayerManager::GetElementFromID(room, si->m_elementID));
        if (cached && cached->m_instanceIndex == si->m_id) return si->m_elementID;
    }
    // Searches layer by layer and keeps the first match. Its cost grows with the number of
    // elements in the room, which the remembered id avoids on repeated reads.
    for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* element = layer->m_elements.m_pFirst; element; element = element->m_next) {
            auto* playing = ElementAs<CLayerSequenceElement>(element);
            if (playing && playing->m_instanceIndex == si->m_id) return si->m_elementID = element->m_id;
        }
    // A miss is stored as -1, which skips the check of the remembered id, so the next read
    // searches the whole room again.
    return si->m_elementID = -1;
}

RValue& SequenceInstance_prop_GetElementID(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                           RValue** args)
{
    if (CSequenceInstance* si = SeqInstForRead(self, argc, args)) SetReal(&result, double(SeqInstElementID(si)));
    return result;
}

RValue& SequenceInstance_prop_GetAsync_Load(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                            RValue** args)
{
    // The map is global and does not depend on the instance, which serves only as a check that the
    // read is valid. The same holds for event_data.
    if (SeqInstForRead(self, argc, args)) DsMapRefOrNone(&result, g_AsyncLoadMap);
    return result;
}

RValue& SequenceInstance_prop_GetEvent_Data(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                            RValue** args)
{
    if (SeqInstForRead(self, argc, args)) DsMapRefOrNone(&result, g_EventDataMap);
    return result;
}

// Each row is the name, the getter and the setter; a null setter marks a property that script
// can't write. The names are what scripts use, so renaming one breaks them.
const PropListEntry kSequenceInstanceProps[] = {
    {"sequence", SequenceInstance_prop_GetSequence, SequenceInstance_prop_SetSequence},
    {"headPosition", SeqInstGetNumber<float, &CSequenceInstance::m_headPosition>,
     SequenceInstance_prop_SetHeadPosition},
    {"headDirection", SeqInstGetNumber<float, &CSequenceInstance::m_headDirection>,
     SequenceInstance_prop_SetHeadDirection},
    {"speedScale", SeqInstGetNumber<float, &CSequenceInstance::m_speedScale>, SequenceInstance_prop_SetSpeedScale},
    {"volume", SeqInstGetNumber<float, &CSequenceInstance::m_volume>, SequenceInstance_prop_SetVolume},
    {"paused", SeqInstGetNumber<bool, &CSequenceInstance::m_paused>, nullptr},
    {"finished", SeqInstGetNumber<bool, &CSequenceInstance::m_finished>, nullptr},
    {"activeTracks", SequenceInstance_prop_GetActiveTracks, nullptr},
    {"elementID", SequenceInstance_prop_GetElementID, nullptr},
    {"async_load", SequenceInstance_prop_GetAsync_Load, nullptr},
    {"event_data", SequenceInstance_prop_GetEvent_Data, nullptr},
};

} // namespace

const PropListEntry* SequenceInstanceProps_List(size_t& count)
{
    // Counted from the table itself, so a new row needs no change here. The table is static, so
    // the returned pointer stays valid and must not be freed.
    count = sizeof kSequenceInstanceProps / sizeof kSequenceInstanceProps[0];
    return kSequenceInstanceProps;
}
