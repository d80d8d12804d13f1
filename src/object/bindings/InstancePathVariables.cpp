// Path and timeline variables of instances. Reading never makes the path and
// timeline record; the first write of any of its fields does.
#include "object/bindings/InstanceVariableHelpers.h"
#include "object/bindings/InstanceVariables.h"

using namespace instance_variables;

namespace {

// A record field, or what reads in its place while there is no record.
template <typename T, T CPathAndTimeline::*Field>
bool GetRecordField(CInstance* self, double absent, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // The pointer is read directly on purpose. PathAndTimeline() is the accessor the setters use
    // to get a record to write to, and calling it here would make one for an instance that is only
    // being looked at.
    const CPathAndTimeline* record = instance->m_pPathAndTimeline;
    SetReal(out, record ? double(record->*Field) : absent);
    return true;
}

// Takes float fields only. The 32-bit integer fields, the end action and the timeline index, have
// their own setters that go through Rounded.
template <float CPathAndTimeline::*Field>
bool StoreRecordField(CInstance* self, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // PathAndTimeline() is dereferenced without a test, so it has to hand back a record each time,
    // also on the first write.
    instance->PathAndTimeline()->*Field = Float(value);
    return true;
}

// Without a record the script still gets a reference of the right type, with the index -1.
bool GetRecordRef(CInstance* self, int32_t CPathAndTimeline::*field, uint32_t refType, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    const CPathAndTimeline* record = instance->m_pPathAndTimeline;
    SetRef(out, refType, record ? record->*field : -1);
    return true;
}

// The running and loop states are bits in the instance's own flags, not fields of the record, so
// neither reading nor writing them needs a record.
bool GetTimelineFlag(CInstance* self, uint32_t flag, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, (instance->m_InstanceFlags & flag) ? 1.0 : 0.0);
    return true;
}

bool SetTimelineFlag(CInstance* self, uint32_t flag, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Only a value that rounds above 0 turns the flag on: 0.5 rounds to 0 and clears it, 0.6
    // rounds to 1 and sets it, -1 clears it. SetFlagRounded in InstanceVariables.cpp differs,
    // since there -1 sets the flag.
    SetFlag(instance, flag, Rounded(value) > 0);
    return true;
}

} // namespace

bool GV_PathIndex(CInstance* self, int32_t, RValue* out)
{
    return GetRecordRef(self, &CPathAndTimeline::m_pathIndex, kPathReference, out);
}

bool GV_PathPosition(CInstance* self, int32_t, RValue* out)
{
    return GetRecordField<float, &CPathAndTimeline::m_pathPosition>(self, 0.0, out);
}
bool SV_PathPosition(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Both position setters go through methods of the instance, unlike speed, scale and
    // orientation, which StoreRecordField writes straight into the record.
    instance->SetPathPosition(Float(value));
    return true;
}

bool GV_PathPositionPrevious(CInstance* self, int32_t, RValue* out)
{
    return GetRecordField<float, &CPathAndTimeline::m_pathPositionPrevious>(self, 0.0, out);
}
bool SV_PathPositionPrevious(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetPathPositionPrevious(Float(value));
    return true;
}

bool GV_PathSpeed(CInstance* self, int32_t, RValue* out)
{
    return GetRecordField<float, &CPathAndTimeline::m_pathSpeed>(self, 0.0, out);
}
bool SV_PathSpeed(CInstance* self, int32_t, RValue* value)
{
    return StoreRecordField<&CPathAndTimeline::m_pathSpeed>(self, value);
}

bool GV_PathScale(CInstance* self, int32_t, RValue* out)
{
    return GetRecordField<float, &CPathAndTimeline::m_pathScale>(self, 1.0, out);
}
bool SV_PathScale(CInstance* self, int32_t, RValue* value)
{
    return StoreRecordField<&CPathAndTimeline::m_pathScale>(self, value);
}

bool GV_PathOrientation(CInstance* self, int32_t, RValue* out)
{
    return GetRecordField<float, &CPathAndTimeline::m_pathOrientation>(self, 0.0, out);
}
bool SV_PathOrientation(CInstance* self, int32_t, RValue* value)
{
    return StoreRecordField<&CPathAndTimeline::m_pathOrientation>(self, value);
}

bool GV_PathEndAction(CInstance* self, int32_t, RValue* out)
{
    // The field is an int32_t, so the type argument must be too; the member pointer would not
    // match with float.
    return GetRecordField<int32_t, &CPathAndTimeline::m_pathEndAction>(self, 0.0, out);
}
bool SV_PathEndAction(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Rounds to the nearest integer, halves to even, so 2.5 stores 2 and 3.5 stores 4. No range
    // check is made here.
    instance->PathAndTimeline()->m_pathEndAction = Rounded(value);
    return true;
}

bool GV_TimelineIndex(CInstance* self, int32_t, RValue* out)
{
    return GetRecordRef(self, &CPathAndTimeline::m_timelineIndex, kTimelineReference, out);
}
bool SV_TimelineIndex(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // The value is taken as a number, not through QXGetRef as sprite_index is, although the getter
    // answers with a timeline reference.
    instance->PathAndTimeline()->m_timelineIndex = Rounded(value);
    return true;
}

bool GV_TimelinePosition(CInstance* self, int32_t, RValue* out)
{
    // Position and speed of the timeline read as -1 while there is no record. Once any record
    // field has been written, even path_speed, the record exists and its own values are returned
    // instead.
    return GetRecordField<float, &CPathAndTimeline::m_timelinePosition>(self, -1.0, out);
}
bool SV_TimelinePosition(CInstance* self, int32_t, RValue* value)
{
    return StoreRecordField<&CPathAndTimeline::m_timelinePosition>(self, value);
}

bool GV_TimelineSpeed(CInstance* self, int32_t, RValue* out)
{
    return GetRecordField<float, &CPathAndTimeline::m_timelineSpeed>(self, -1.0, out);
}
bool SV_TimelineSpeed(CInstance* self, int32_t, RValue* value)
{
    return StoreRecordField<&CPathAndTimeline::m_timelineSpeed>(self, value);
}

bool GV_TimelineRunning(CInstance* self, int32_t, RValue* out)
{
    return GetTimelineFlag(self, INSTANCE_TIMELINE_RUNNING, out);
}
bool SV_TimelineRunning(CInstance* self, int32_t, RValue* value)
{
    return SetTimelineFlag(self, INSTANCE_TIMELINE_RUNNING, value);
}

bool GV_TimelineLoop(CInstance* self, int32_t, RValue* out) { return GetTimelineFlag(self, INSTANCE_TIMELINE_LOOP, out); }
bool SV_TimelineLoop(CInstance* self, int32_t, RValue* value)
{
    return SetTimelineFlag(self, INSTANCE_TIMELINE_LOOP, value);
}
