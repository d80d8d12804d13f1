/*
 * Appends the room's managed instances, or one lone value, to a byte vector in the layout that the
 * reading side expects. SaveManagedInstances collects the instances, lists their ids and writes
 * one record each; a record ends with its variables, from which SerializeRValue recurses into
 * arrays, structs, methods and curves. One context lives for the whole save and holds the numbers
 * given to things already written and the position of each saved instance. Values that cannot be
 * encoded are written as undefined, so the bytes after them keep their places.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "lib/MethodIndex.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "room/Room.h"
#include "sequence/AnimCurve.h"
#include "vm/ArgumentReaders.h"
#include "vm/VariableTable.h"

namespace Rollback {

namespace {

// Deeper nesting than this is refused rather than run off the stack.
constexpr int kMaxWriteDepth = 512;

// The layer bit belongs to the live instance; DeserializeInstance keeps the one it finds there
// instead of a saved one.
constexpr uint32_t kFlagsNotWritten = INSTANCE_ON_LAYER | INSTANCE_IN_TREE;

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

} // namespace

void StateWriter::Text(const char* text)
{
    if (!text) {
        U8(4);
        U8(0);
        return;
    }
    const size_t n = strlen(text);
    m_out.insert(m_out.end(), text, text + n);
    m_out.push_back(0);
}

// Takes an offset rather than a pointer, because later appends may move the vector's storage. The
// four bytes there must already have been written, as the callers do with a zero count.
void StateWriter::PatchS32(size_t at, int32_t v) { memcpy(m_out.data() + at, &v, 4); }

bool IsSavedManaged(const CInstance* instance)
{
    return (instance->m_InstanceFlags & (INSTANCE_MANAGED | INSTANCE_PROVISIONALLY_DEAD | INSTANCE_DEAD)) ==
           INSTANCE_MANAGED;
}

std::vector<CInstance*> CollectManagedInstances()
{
    std::vector<CInstance*> found;
    if (!g_RunningRoom) return found;
    // Deactivated instances are left out here although IsSavedManaged accepts them. The walking
    // order becomes the record order and so the positions that references use.
    for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext)
        if (IsSavedManaged(i) && !(i->m_InstanceFlags & INSTANCE_DEACTIVATED)) found.push_back(i);
    return found;
}

InstanceSerializingContext::InstanceSerializingContext(const std::vector<CInstance*>& instances)
    : m_holdsInstances(!instances.empty())
{
    // With instances 100005 and 100009 the map takes 100005 to 0 and 100009 to 1, and a reference
    // to the second is written as 1.
    for (size_t i = 0; i < instances.size(); ++i) m_positions.emplace(instances[i]->m_ID, int32_t(i));
}

// The order of these writes is the layout. DeserializeInstance relies on it without any tags, so
// both must change together, along with kInstanceRecordBase and kInstanceRecordWithPath.
void InstanceSerializingContext::SerializeInstance(StateWriter& out, CInstance* instance)
{
    // The box is part of the record, so a stale one is recomputed before anything is written.
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance);
    out.U32(instance->m_InstanceFlags & ~kFlagsNotWritten);
    out.S32(instance->m_ObjectIndex);
    out.S32(instance->m_SpriteIndex);
    out.F32(instance->m_SequencePosition);
    out.F32(instance->m_LastSequencePosition);
    out.F32(instance->m_SequenceDirection);
    out.F32(instance->m_ImageIndex);
    out.F32(instance->m_ImageSpeed);
    out.F32(instance->m_ImageScaleX);
    out.F32(instance->m_ImageScaleY);
    out.F32(instance->m_ImageAngle);
    out.F32(instance->m_ImageAlpha);
    out.U32(instance->m_ImageBlend);
    out.S32(instance->m_MaskIndex);
    out.F32(instance->m_depth);
    for (float f : {instance->x, instance->y, instance->xstart, instance->ystart, instance->xprevious,
                    instance->yprevious, instance->direction, instance->speed, instance->friction,
                    instance->gravity_direction, instance->gravity, instance->hspeed, instance->vspeed})
        out.F32(f);
    out.F32(instance->m_bbox.left);
    out.F32(instance->m_bbox.right);
    out.F32(instance->m_bbox.top);
    out.F32(instance->m_bbox.bottom);
    out.S32((instance->m_InstanceFlags & INSTANCE_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : instance->m_Alarms) out.S32(alarm);
    const CPathAndTimeline* path = instance->m_pPathAndTimeline;
    out.S32(path ? 1 : 0);
    if (path) {
        out.S32(path->m_pathIndex);
        out.F32(path->m_pathPosition);
        out.F32(path->m_pathPositionPrevious);
        out.F32(path->m_pathSpeed);
        out.F32(path->m_pathScale);
        out.F32(path->m_pathOrientation);
        out.S32(path->m_pathEndAction);
        out.F32(path->m_pathXStart);
        out.F32(path->m_pathYStart);
        out.S32(path->m_timelineIndex);
        out.F32(path->m_timelinePositionPrevious);
        out.F32(path->m_timelinePosition);
        out.F32(path->m_timelineSpeed);
    }
    out.S16(int16_t(instance->m_MouseOver));
    out.F32(instance->m_SkeletonFrameCount);
    // The number of variables is known only after unset ones are skipped, so a zero holds its
    // place until PatchS32.
    const size_t countAt = out.Size();
    out.S32(0);
    int32_t count = 0;
    SerializeHashMap(out, instance, instance, count);
    out.PatchS32(countAt, count);
}

// Collects the set variables, sorts them by slot and writes name and value. Sorting makes the byte
// order independent of where the hash table keeps its entries. Of three used entries with one
// unset, two are written and count is 2; a missing map gives 0.
void InstanceSerializingContext::SerializeHashMap(StateWriter& out, QXObjectBase* owner, QXObjectBase* object,
                                                  int32_t& count)
{
    count = 0;
    StructVarsMap* map = object->m_pVars;
    if (!map) return;
    std::vector<std::pair<int, const RValue*>> entries;
    entries.reserve(size_t(map->GetCount()));
    const auto* elements = map->GetElements();
    for (int i = 0; i < map->GetCapacity(); ++i) {
        if (!map->IsUsed(i) || !elements[i].v) continue;
        if (elements[i].v->kind == VALUE_UNSET) continue;
        entries.emplace_back(elements[i].k, elements[i].v);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, value] : entries) {
        out.Text(Code_Variable_Find_Name(0, slot));
        SerializeRValue(out, owner, value);
    }
    count = int32_t(entries.size());
}

// The number is recorded before the caller writes the body, so cycles end: an array that holds
// itself goes out as tag 0, RefID 0 and length 1, and its element's reference as tag 1, RefID 0.
bool InstanceSerializingContext::SerializeRef(StateWriter& out, QXObjectBase* owner, const void* object)
{
    if (owner && object == owner) {
        out.U8(REFKIND_OWNER);
        return true;
    }
    if (auto found = m_refs.find(object); found != m_refs.end()) {
        out.U8(REFKIND_SEEN);
        out.S32(found->second);
        return true;
    }
    const int32_t id = m_nextRef++;
    m_refs.emplace(object, id);
    out.U8(REFKIND_NEW);
    out.S32(id);
    return false;
}

void InstanceSerializingContext::SerializeRValue(StateWriter& out, QXObjectBase* owner, const RValue* value)
{
    DepthGuard guard(m_depth);
    const uint32_t kind = value->Kind();
    if (m_depth > kMaxWriteDepth) {
        out.U32(VALUE_UNDEFINED);
        QXError("Can't serialize RValue nested more than %d deep.", kMaxWriteDepth);
        return;
    }
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out.U32(kind);
        out.F64(value->val);
        return;
    case VALUE_STRING:
        out.U32(kind);
        out.Text(value->pRefString ? value->pRefString->m_thing : nullptr);
        return;
    case VALUE_ARRAY: {
        out.U32(kind);
        RefDynamicArrayOfRValue* array = value->pRefArray;
        if (!array) {
            // The length 0 is needed as well, since the reader goes on to a length after this tag.
            out.U8(REFKIND_NO_ARRAY);
            out.S32(0);
            return;
        }
        // Identity goes by the array's holder, not by the value that refers to it, so two
        // variables with one array produce one body.
        if (SerializeRef(out, owner, array->m_pHolder)) return;
        out.S32(array->m_length);
        for (int32_t i = 0; i < array->m_length; ++i) SerializeRValue(out, owner, &array->m_pItems[i]);
        return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
        out.U32(kind);
        out.U64(uint64_t(value->v64));
        return;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        out.U32(kind);
        return;
    case VALUE_OBJECT:
        out.U32(kind);
        SerializeQXObject(out, owner, value);
        return;
    case VALUE_INT32:
        out.U32(kind);
        out.S32(value->v32);
        return;
    case VALUE_REF: {
        // The upper 32 bits are the type and the lower 32 the index, which for an instance is its
        // id.
        const uint32_t type = uint32_t(uint64_t(value->v64) >> 32);
        const int32_t index = int32_t(uint32_t(uint64_t(value->v64)));
        if (type != REF_INSTANCE) {
            // Assets, data structures and handles keep what they name.
            out.U32(kind);
            out.S32(kRefPayloadMarker);
            out.U64(uint64_t(value->v64));
            return;
        }
        // Without saved instances there are no positions, so the id itself is written. Otherwise
        // an instance outside the save becomes undefined, as there is no position to name it by.
        if (!m_holdsInstances) {
            out.U32(kind);
            out.S32(index);
            return;
        }
        if (auto found = m_positions.find(index); found != m_positions.end()) {
            out.U32(kind);
            out.S32(found->second);
        } else {
            out.U32(VALUE_UNDEFINED);
        }
        return;
    }
    default:
        // The state stays readable: the value is written as undefined.
        out.U32(VALUE_UNDEFINED);
        QXError("Can't serialize RValue with kind=%d (%s).", int(value->kind), KindName(value));
        return;
    }
}

// Each point adds six floats, 24 bytes, the size against which the reader checks the point count.
void InstanceSerializingContext::Serialize(StateWriter& out, QXObjectBase*, const CAnimCurveChannel* channel)
{
    out.Text(channel->m_name ? channel->m_name->c_str() : nullptr);
    out.S32(channel->m_type);
    out.S32(channel->m_iterations);
    out.S32(int32_t(channel->m_points.size()));
    for (const CCurvePoint* point : channel->m_points) {
        for (float f : {point->m_x, point->m_value, point->m_inDX, point->m_inDY, point->m_outDX, point->m_outDY})
            out.F32(f);
    }
}

void InstanceSerializingContext::SerializeQXObject(StateWriter& out, QXObjectBase* owner, const RValue* value)
{
    QXObjectBase* object = value->pObj;
    out.S32(object ? 0 : 1);
    if (!object) return;
    out.S32(object->m_kind);
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        // An instance is named here, not written out, since its contents belong in its own record.
        // The -1 marks the record's own instance and needs no lookup on loading.
        out.S32(object == owner ? -1 : instance->m_ID);
        out.S32(instance->m_ObjectIndex);
        return;
    }
    if (SerializeRef(out, owner, object)) return;
    switch (object->m_kind) {
    case OBJECT_KIND_SCRIPTREF: {
        auto* method = static_cast<CScriptRef*>(object);
        out.S32(MethodGetIndex(method));
        // An unset self is told by the 0 word alone; the reader then clears the self of the method
        // it made.
        const bool bound = method->m_boundSelf.kind != VALUE_UNSET;
        out.S32(bound ? 1 : 0);
        if (bound) SerializeRValue(out, owner, &method->m_boundSelf);
        break;
    }
    case OBJECT_KIND_ANIMCURVE: {
        auto* curve = static_cast<CAnimCurve*>(object);
        out.Text(curve->m_name ? curve->m_name->c_str() : nullptr);
        out.S32(int32_t(curve->m_channels.size()));
        out.S32(curve->m_fromGameData ? 1 : 0);
        for (const CAnimCurveChannel* channel : curve->m_channels) Serialize(out, owner, channel);
        break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        Serialize(out, owner, static_cast<CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_CURVE_POINT: {
        auto* point = static_cast<CCurvePoint*>(object);
        for (float f : {point->m_x, point->m_value, point->m_inDX, point->m_inDY, point->m_outDX, point->m_outDY})
            out.F32(f);
        break;
    }
    default:
        break;
    }
    const size_t countAt = out.Size();
    out.S32(0);
    int32_t count = 0;
    SerializeHashMap(out, owner, object, count);
    out.PatchS32(countAt, count);
}

// ids is rebuilt from nothing, while state is appended to. One context serves all the records, so
// a struct shared by two instances is written with the first and referred to by number in the
// second.
int32_t SaveManagedInstances(std::vector<uint8_t>& state, std::vector<int32_t>& ids)
{
    const std::vector<CInstance*> instances = CollectManagedInstances();
    ids.clear();
    ids.push_back(int32_t(instances.size()));
    for (CInstance* instance : instances) ids.push_back(instance->m_ID);
    InstanceSerializingContext context(instances);
    StateWriter out(state);
    out.S32(int32_t(instances.size()));
    for (CInstance* instance : instances) context.SerializeInstance(out, instance);
    return int32_t(instances.size());
}

// With no instances and a null owner, instance references keep their ids and nothing is written as
// the owner.
void EncodeValue(const RValue* value, std::vector<uint8_t>& out)
{
    InstanceSerializingContext context({});
    StateWriter writer(out);
    context.SerializeRValue(writer, nullptr, value);
}

} // namespace Rollback
