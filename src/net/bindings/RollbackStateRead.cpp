/*
 * Turns the bytes of a saved state back into live instances, structs, arrays, methods and curves.
 * A load first runs the checker over a copy of the reader, then destroys or reuses the room's
 * managed instances and reads the records in order through one InstanceDeserializingContext. Its
 * reads recurse from DeserializeRValue into arrays and objects and share the list of things met so
 * far, the waiting fixups and the depth. In a room load PerformPostfix comes after the last
 * record. A damaged state ends in StateRefused, whose exception the entry points turn into false
 * or an undefined value.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/ObjectTable.h"
#include "object/bindings/InstanceFunctions.h"
#include "room/LayerManager.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "sequence/AnimCurve.h"
#include "vm/MethodValues.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace Rollback {

namespace {

// Each nested value is another round of recursion on the native stack. A variable's own value is
// level 1 and an element of an array in it level 2; level 512 is still read, level 513 is refused.
constexpr int kMaxReadDepth = 512;

// Counts one level for as long as a DeserializeRValue call lasts. The count is taken back by hand
// before the refusal, because a constructor that throws leaves no object whose destructor could do
// it.
struct ReadDepth {
    int& depth;
    explicit ReadDepth(int& d) : depth(d)
    {
        if (++depth > kMaxReadDepth) {
            --depth;
            StateRefused("Rollback state nests values more than %d deep (malformed input?).", kMaxReadDepth);
        }
    }
    ~ReadDepth() { --depth; }
};

// The value of a reference to an instance.
void SetInstanceRef(RValue* value, int32_t id) { SetRef(value, REF_INSTANCE, id); }

} // namespace

void StateRefused(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QXError("%s", text);
    // With errors suppressed QXError returns; the state is refused all the same.
    throw StateRefusal{};
}

const uint8_t* StateReader::Take(size_t n)
{
    // Comparing with the bytes left, not with m_at + n, keeps a huge n from wrapping round; this
    // needs m_at to be at most m_length. At byte 6 of 8, two bytes can be taken but not three.
    if (n > m_length - m_at)
        StateRefused("Rollback state ends early: %zu bytes wanted at byte %zu of %zu (malformed input?).", n, m_at,
                     m_length);
    const uint8_t* p = m_data + m_at;
    m_at += n;
    return p;
}

uint8_t StateReader::U8() { return *Take(1); }

// A number can start at any byte, for example three bytes further on after the name hp and its
// zero, so it is copied out with memcpy rather than read through a cast pointer.
#define SOLVANE_STATE_READ(Name, Type)         \
    Type StateReader::Name()                   \
    {                                          \
        Type v;                                \
        memcpy(&v, Take(sizeof(Type)), sizeof(Type)); \
        return v;                              \
    }
SOLVANE_STATE_READ(S16, int16_t)
SOLVANE_STATE_READ(U32, uint32_t)
SOLVANE_STATE_READ(S32, int32_t)
SOLVANE_STATE_READ(U64, uint64_t)
SOLVANE_STATE_READ(F32, float)
SOLVANE_STATE_READ(F64, double)
#undef SOLVANE_STATE_READ

std::string StateReader::Text()
{
    const void* end = memchr(m_data + m_at, 0, m_length - m_at);
    if (!end) StateRefused("Rollback state has a text without its end at byte %zu (malformed input?).", m_at);
    const size_t n = size_t(static_cast<const uint8_t*>(end) - (m_data + m_at));
    std::string text(reinterpret_cast<const char*>(m_data + m_at), n);
    m_at += n + 1;
    return text;
}

int32_t StateReader::Count(int minBytes, const char* what)
{
    const int32_t n = S32();
    // The product is formed in 64 bits, so a large count cannot overflow into a small one. With
    // minBytes 5 and 24 bytes left, 4 items pass (20 bytes) and 5 are refused (25 bytes).
    if (n < 0 || uint64_t(n) * uint64_t(minBytes) > Left())
        StateRefused("Rollback state has %d %s where %zu bytes are left (malformed input?).", int(n), what, Left());
    return n;
}

// ---------------------------------------------------------------------------
// Reading into live objects. The section was checked whole before (see
// RollbackStateCheck.cpp); the bounded reads stay as a second guard.

bool InstanceDeserializingContext::DeserializeInstance(StateReader& in, CInstance* instance, bool bindObject)
{
    const uint32_t flags = in.U32();
    // The layer bit describes where the instance sits now and the writer leaves it out, so it is
    // carried over from the live instance. The other bits come from the state.
    instance->m_InstanceFlags = flags | (instance->m_InstanceFlags & INSTANCE_ON_LAYER);
    const int32_t objectIndex = in.S32();
    // A newly made instance takes its object from the record. For one that is already in the room
    // the index is read to keep the cursor in step and then dropped.
    if (bindObject) {
        if (!Object_Exists(objectIndex))
            StateRefused("Rollback state names object %d, which does not exist (malformed input?).", int(objectIndex));
        // The flags must be in place by now, since the saved INSTANCE_DEACTIVATED bit helps decide
        // the second argument.
        instance->SetObjectIndex(objectIndex, !m_detached && !(instance->m_InstanceFlags & INSTANCE_DEACTIVATED));
    }
    instance->m_SkeletonFrameCount = -1.0f;
    const int32_t sprite = in.S32();
    if (instance->m_SpriteIndex != sprite) instance->DropSkeletonAnimation();
    instance->m_SpriteIndex = sprite;
    for (float* f : {&instance->m_SequencePosition, &instance->m_LastSequencePosition, &instance->m_SequenceDirection,
                     &instance->m_ImageIndex, &instance->m_ImageSpeed, &instance->m_ImageScaleX,
                     &instance->m_ImageScaleY, &instance->m_ImageAngle, &instance->m_ImageAlpha})
        *f = in.F32();
    instance->m_ImageBlend = in.U32();
    instance->m_MaskIndex = in.S32();
    instance->m_depth = in.F32();
    // Seventeen floats in the writer's order, the bounding box as left, right, top, bottom. The
    // fields carry no tags, so changing the order here and not in SerializeInstance would silently
    // move values between fields.
    for (float* f : {&instance->x, &instance->y, &instance->xstart, &instance->ystart, &instance->xprevious,
                     &instance->yprevious, &instance->direction, &instance->speed, &instance->friction,
                     &instance->gravity_direction, &instance->gravity, &instance->hspeed, &instance->vspeed,
                     &instance->m_bbox.left, &instance->m_bbox.right, &instance->m_bbox.top, &instance->m_bbox.bottom})
        *f = in.F32();
    if (in.S32())
        instance->m_InstanceFlags |= INSTANCE_PERSISTENT;
    else
        instance->m_InstanceFlags &= ~INSTANCE_PERSISTENT;
    for (int32_t& alarm : instance->m_Alarms) alarm = in.S32();
    // A non-zero word announces thirteen more words of 4 bytes, 52 in all, which is the gap
    // between kInstanceRecordBase (194) and kInstanceRecordWithPath (246).
    if (in.S32()) {
        CPathAndTimeline* path = instance->PathAndTimeline();
        path->m_pathIndex = in.S32();
        instance->SetPathPosition(in.F32());
        instance->SetPathPositionPrevious(in.F32());
        path->m_pathSpeed = in.F32();
        path->m_pathScale = in.F32();
        path->m_pathOrientation = in.F32();
        path->m_pathEndAction = in.S32();
        path->m_pathXStart = in.F32();
        path->m_pathYStart = in.F32();
        path->m_timelineIndex = in.S32();
        path->m_timelinePositionPrevious = in.F32();
        path->m_timelinePosition = in.F32();
        path->m_timelineSpeed = in.F32();
    }
    instance->m_MouseOver = uint16_t(in.S16());
    instance->m_SkeletonFrameCount = in.F32();
    DeserializeVariables(in, instance, instance);
    return true;
}

// Fills object with name and value pairs, while owner stays the instance whose record is being
// read (null for a lone value). The smallest pair takes 5 bytes: the zero byte of an empty name
// and a 4-byte kind.
void InstanceDeserializingContext::DeserializeVariables(StateReader& in, QXObjectBase* owner, QXObjectBase* object)
{
    const int32_t count = in.Count(5, "variables");
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = in.Text();
        // The value is read into a local because its cell in object is known only once Add
        // returns. A fixup made meanwhile points at this local and has to be moved to the cell
        // before the local goes out of scope.
        RValue value;
        SetUndefined(&value);
        DeserializeRValue(in, owner, object, &value);
        RValue* cell = object->Add(name.c_str(), value, 0);
        // A reference still waiting for its instance moves with the value.
        for (Fixup& fixup : m_fixups)
            if (fixup.cell == &value) fixup.cell = cell;
        RELEASE_RValue(&value);
    }
}

// Makes an empty object that the caller fills. Instances and methods do not come from here:
// DeserializeQXObject looks instances up by id, and DeserializeRef builds methods with F_Method.
QXObjectBase* InstanceDeserializingContext::CreateObjectBase(RValue* value, int kind, QXObjectBase* parent)
{
    QXObjectBase* object = nullptr;
    switch (kind) {
    case OBJECT_KIND_STRUCT:
        object = JS_NewPlainStruct(value);
        object->m_class = "___struct___";
        break;
    case OBJECT_KIND_ANIMCURVE:
        // Not entered in the curve table: a copy read from a state is the
        // collector's to free, however many states are loaded.
        object = new CAnimCurve();
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        object = new CAnimCurveChannel();
        break;
    case OBJECT_KIND_CURVE_POINT:
        object = new CCurvePoint();
        break;
    default:
        StateRefused("No idea how to create OBJECT_KIND=%d.", kind);
    }
    SetObject(value, object);
    if (parent) DeterminePotentialRoot(parent, object);
    return object;
}

// A false result tells the caller to go on with the body. For a struct held by two variables the
// state has tag 0, RefID 0 and the body, then tag 1 and RefID 0, which finds m_refs[0] and shares
// the object. New RefIDs must therefore arrive in the order 0, 1, 2, matching the index each entry
// gets.
bool InstanceDeserializingContext::DeserializeRef(StateReader& in, QXObjectBase* owner, QXObjectBase* parent,
                                                 RValue* value, int kind)
{
    const uint8_t tag = in.U8();
    switch (tag) {
    case REFKIND_NEW: {
        const int32_t refId = in.S32();
        if (refId != int32_t(m_refs.size())) StateRefused("RefID %d is out of order (malformed input?).", int(refId));
        if (kind == OBJECT_KIND_ARRAY) {
            RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
            value->kind = VALUE_ARRAY;
            value->flags = 0;
            value->pRefArray = array;
            if (parent) DeterminePotentialRoot(parent, array->m_pHolder);
            // Entered before the elements are read, so that an array containing itself can find
            // its own number.
            m_refs.push_back({array, true});
            return false;
        }
        if (kind == OBJECT_KIND_SCRIPTREF) {
            const int32_t index = in.S32();
            RValue args[2];
            SetObject(&args[0], parent);
            SetReal(&args[1], double(index));
            RValue method;
            SetUndefined(&method);
            CInstance* self = InstanceOf(owner);
            F_Method(method, self, self, 2, args);
            CScriptRef* ref = MethodOf(&method);
            if (!ref) StateRefused("Rollback state holds a method of function %d, which does not exist.", int(index));
            *value = method;
            if (parent) DeterminePotentialRoot(parent, ref);
            // Entered ahead of the bound value, as the writer numbers them: a method with RefID 4
            // may be followed by its bound struct as 5, and that struct may refer back to 4.
            m_refs.push_back({ref, false});
            if (in.S32()) {
                RValue bound;
                SetUndefined(&bound);
                DeserializeRValue(in, owner, ref, &bound);
                ASSIGN_RValue(&ref->m_boundSelf, &bound);
                for (Fixup& fixup : m_fixups)
                    if (fixup.cell == &bound) fixup.cell = &ref->m_boundSelf;
                RELEASE_RValue(&bound);
            } else {
                // The zero word means the method was saved with an unset self, so whatever
                // F_Method put there is overwritten.
                ref->m_boundSelf.v64 = 0;
                ref->m_boundSelf.flags = 0;
                ref->m_boundSelf.kind = VALUE_UNSET;
            }
            return false;
        }
        QXObjectBase* object = CreateObjectBase(value, kind, parent);
        m_refs.push_back({object, false});
        return false;
    }
    case REFKIND_SEEN: {
        const int32_t refId = in.S32();
        if (refId < 0 || size_t(refId) >= m_refs.size())
            StateRefused("RefID %d has no object (malformed input?).", int(refId));
        const Entry& entry = m_refs[size_t(refId)];
        if (entry.isArray != (kind == OBJECT_KIND_ARRAY))
            StateRefused("RefID %d has no object (malformed input?).", int(refId));
        if (entry.isArray) {
            RValue shared;
            shared.kind = VALUE_ARRAY;
            shared.flags = 0;
            shared.pRefArray = static_cast<RefDynamicArrayOfRValue*>(entry.thing);
            SetUndefined(value);
            PushContextStack(parent);
            ASSIGN_RValue(value, &shared);
            PopContextStack(1);
        } else {
            SetObject(value, static_cast<QXObjectBase*>(entry.thing));
        }
        return true;
    }
    case REFKIND_OWNER:
        if (!owner || kind == OBJECT_KIND_ARRAY) StateRefused("Invalid ReferenceKind %d (malformed input?).", int(tag));
        SetObject(value, owner);
        return true;
    case REFKIND_NO_ARRAY:
        // The writer spends no RefID on a missing array, so none is entered here; an entry would
        // put all later numbers off by one. The false return lets the caller read the length,
        // which the writer gives as 0.
        if (kind == OBJECT_KIND_ARRAY) {
            RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
            value->kind = VALUE_ARRAY;
            value->flags = 0;
            value->pRefArray = array;
            if (parent) DeterminePotentialRoot(parent, array->m_pHolder);
            return false;
        }
        if (kind == OBJECT_KIND_SCRIPTREF) StateRefused("No idea how to create OBJECT_KIND=%d.", kind);
        CreateObjectBase(value, kind, parent);
        return false;
    default:
        StateRefused("Invalid ReferenceKind %d (malformed input?).", int(tag));
    }
}

// Reads a 4-byte kind and the body that belongs to it. owner resolves references to the record's
// own instance; parent is the object that will hold the value, and new things are linked to it.
// For a lone value both start out null.
void InstanceDeserializingContext::DeserializeRValue(StateReader& in, QXObjectBase* owner, QXObjectBase* parent,
                                                    RValue* value)
{
    ReadDepth depth(m_depth);
    const uint32_t kind = in.U32();
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        value->val = in.F64();
        value->flags = 0;
        value->kind = kind;
        return;
    case VALUE_STRING: {
        const std::string text = in.Text();
        QXSetString(value, text.c_str());
        value->flags = 0;
        return;
    }
    case VALUE_ARRAY: {
        if (DeserializeRef(in, owner, parent, value, OBJECT_KIND_ARRAY)) return;
        RefDynamicArrayOfRValue* array = value->pRefArray;
        const int32_t length = in.Count(4, "array elements");
        if (length > 0) {
            // The items are reserved once at full length, so their addresses stay put while the
            // elements are read; the fixups below store such addresses.
            if (!ArrayReserveExact(array, length)) StateRefused("Rollback state array of %d elements is too long.", length);
            array->m_length = length;
        }
        for (int32_t i = 0; i < length; ++i) {
            RValue element;
            SetUndefined(&element);
            DeserializeRValue(in, owner, array->m_pHolder, &element);
            PushContextStack(array->m_pHolder);
            ASSIGN_RValue(&array->m_pItems[i], &element);
            PopContextStack(1);
            // The next element may use the same local address, so a waiting fixup has to move to
            // its item at once or a later element would claim it.
            for (Fixup& fixup : m_fixups)
                if (fixup.cell == &element) fixup.cell = &array->m_pItems[i];
            RELEASE_RValue(&element);
        }
        return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
        value->v64 = int64_t(in.U64());
        value->flags = 0;
        value->kind = kind;
        return;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        value->v64 = 0;
        value->flags = 0;
        value->kind = kind;
        return;
    case VALUE_OBJECT:
        DeserializeQXObject(in, owner, parent, value);
        return;
    case VALUE_INT32:
        SetInt32(value, in.S32());
        return;
    case VALUE_REF: {
        // The word is the marker, a position in the saved id list or, without a list, the instance
        // id itself. With the list 100005, 100009, position 1 gives a reference to 100009 and
        // position 2 is refused. A reference holds just the id, so no fixup is needed.
        const int32_t position = in.S32();
        if (position == kRefPayloadMarker) {
            value->v64 = int64_t(in.U64());
            value->flags = 0;
            value->kind = VALUE_REF;
            return;
        }
        if (m_mapping.empty()) {
            SetInstanceRef(value, position);
            return;
        }
        if (position < 0 || size_t(position) >= m_mapping.size())
            StateRefused("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in "
                         "[0, %d].",
                         int(position), int(m_mapping.size()));
        SetInstanceRef(value, m_mapping[size_t(position)]);
        return;
    }
    default:
        StateRefused("Invalid RValue in deserialisation.");
    }
}

void InstanceDeserializingContext::ReadPointBody(StateReader& in, CCurvePoint* point)
{
    for (float* f : {&point->m_x, &point->m_value, &point->m_inDX, &point->m_inDY, &point->m_outDX, &point->m_outDY})
        *f = in.F32();
}

void InstanceDeserializingContext::ReadChannelBody(StateReader& in, CAnimCurveChannel* channel)
{
    channel->m_name = in.Text();
    channel->m_type = in.S32();
    channel->m_iterations = in.S32();
    const int32_t count = in.Count(24, "curve points");
    std::vector<CCurvePoint*> points;
    points.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* point = new CCurvePoint();
        DeterminePotentialRoot(channel, point);
        ReadPointBody(in, point);
        points.push_back(point);
    }
    channel->SetPoints(points);
}

// Null is told by the first word, and no kind follows it. Instances return early with an id and an
// object index, without a RefID or variables. The other kinds go through DeserializeRef and, when
// new, end with their variables.
void InstanceDeserializingContext::DeserializeQXObject(StateReader& in, QXObjectBase* owner, QXObjectBase* parent,
                                                      RValue* value)
{
    const int32_t isNull = in.S32();
    const int32_t kind = isNull ? 0 : in.S32();
    // A value waiting for its instance stays a null object until PerformPostfix, and remains one
    // if the instance is not found.
    SetObject(value, nullptr);
    if (isNull) return;
    if (kind == OBJECT_KIND_INSTANCE) {
        const int32_t id = in.S32();
        const int32_t objectIndex = in.S32();
        // The id -1 means the record's own instance, so a reference to itself leads to whichever
        // instance receives the record, whatever its id.
        if (id == -1) {
            if (!owner) StateRefused("Rollback state refers to its owner where there is none (malformed input?).");
            SetObject(value, owner);
            return;
        }
        if (CInstance* instance = CInstance::ms_ID2Instance.Find(id)) {
            SetObject(value, instance);
            return;
        }
        // This keeps the address of value, which may be a local of the caller; whoever moves the
        // value into its final cell must redirect the fixup.
        m_fixups.push_back({value, id, objectIndex});
        return;
    }
    if (DeserializeRef(in, owner, parent, value, kind)) return;
    QXObjectBase* object = value->pObj;
    switch (kind) {
    case OBJECT_KIND_ANIMCURVE: {
        auto* curve = static_cast<CAnimCurve*>(object);
        curve->m_name = in.Text();
        const int32_t channels = in.Count(16, "curve channels");
        curve->m_fromGameData = in.S32() != 0;
        for (int32_t i = 0; i < channels; ++i) {
            auto* channel = new CAnimCurveChannel();
            DeterminePotentialRoot(curve, channel);
            ReadChannelBody(in, channel);
            curve->SetChannel(size_t(i), channel);
        }
        break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        ReadChannelBody(in, static_cast<CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_CURVE_POINT:
        ReadPointBody(in, static_cast<CCurvePoint*>(object));
        break;
    default:
        break;
    }
    DeserializeVariables(in, owner, object);
}

void InstanceDeserializingContext::PerformPostfix()
{
    for (const Fixup& fixup : m_fixups) {
        if (!fixup.cell) continue;
        CInstance* instance = CInstance::ms_ID2Instance.Find(fixup.id);
        if (!instance) {
            const char* name = Object_Exists(fixup.objectIndex) ? Object_Name(fixup.objectIndex) : "<none>";
            QXError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", int(fixup.id),
                    int(fixup.objectIndex), name);
            continue;
        }
        SetObject(fixup.cell, instance);
    }
    m_fixups.clear();
}

// ---------------------------------------------------------------------------

namespace {

// The id list, the section and the running room are checked before the first instance is
// destroyed, so a refusal there changes nothing. Then unwanted instances go and the records are
// read. Without an id list no existing instance is wanted, and each record makes a new one.
bool LoadManagedInstancesOrThrow(StateReader& in, const int32_t* ids, int idWords)
{
    std::vector<int32_t> mapping;
    if (ids) {
        // The first word is the count and the ids follow, so with idWords 3 the count may be at
        // most 2.
        if (idWords < 1 || ids[0] < 0 || ids[0] > idWords - 1)
            StateRefused("Rollback state's instance id list does not hold its count (malformed input?).");
        mapping.assign(ids + 1, ids + 1 + ids[0]);
    }
    {
        StateReader check = in;
        const std::string problem = CheckInstanceSection(check, ids ? int(mapping.size()) : -1, Object_Exists);
        if (!problem.empty()) StateRefused("%s", problem.c_str());
    }
    CRoom* room = g_RunningRoom;
    if (!room) StateRefused("Rollback state cannot be loaded without a running room.");

    std::unordered_set<int32_t> wanted(mapping.begin(), mapping.end());
    std::unordered_map<int32_t, CInstance*> existing;
    std::vector<CInstance*> doomed;
    const long long frame = GetCurrentRollbackFrame();
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNext) {
        if (!(i->m_InstanceFlags & INSTANCE_MANAGED)) continue;
        // Asked before the dead flags, so a wanted instance that was killed since the save is kept
        // and gets its saved flags back.
        if (wanted.count(i->m_ID)) {
            existing.emplace(i->m_ID, i);
            continue;
        }
        // Instances already gone by the current rollback frame are left alone. At frame 40 one
        // killed in 38 is skipped, while one killed in 43 is destroyed unless INSTANCE_DEAD is
        // set.
        if ((i->m_InstanceFlags & INSTANCE_PROVISIONALLY_DEAD) && i->m_RollbackFrameKilled <= frame) continue;
        if (i->m_InstanceFlags & INSTANCE_DEAD) continue;
        doomed.push_back(i);
    }
    // Done after the walk, because destroying inside it could change the list that m_pNext
    // follows.
    for (CInstance* instance : doomed) DoInstanceDestroy(instance, instance, instance->m_ID, false, true);

    // With an id list the check has made sure that this count equals the mapping's size, so the
    // loop over the ids consumes exactly the records.
    const int32_t count = in.S32();
    InstanceDeserializingContext context(mapping);
    if (!ids) {
        for (int32_t n = 0; n < count; ++n) {
            CInstance* created = room->AddInstance(0.0f, 0.0f, g_DummyObjectIndex);
            if (!created) StateRefused("Rollback state's instance could not be made.");
            context.DeserializeInstance(in, created, true);
        }
    }
    for (int32_t id : mapping) {
        auto found = existing.find(id);
        if (found != existing.end()) {
            CInstance* instance = found->second;
            context.DeserializeInstance(in, instance, false);
            // An instance held by another layer than the one it names is put back on the named
            // one. m_LayerID is first set to the holding layer, so the field matches the real
            // place when AddInstanceToLayer runs.
            if (instance->m_LayerID != -1) {
                CLayer* layer = CLayerManager::GetLayerFromID(room, instance->m_LayerID);
                const int32_t held = CLayerManager::GetLayerIDForInstance(room, instance->m_ID);
                if (layer && held != layer->m_id) {
                    instance->m_LayerID = held;
                    CLayerManager::AddInstanceToLayer(room, layer, instance, 0);
                }
            }
            continue;
        }
        CInstance* created = room->AddInstance(0.0f, 0.0f, g_DummyObjectIndex);
        if (!created) StateRefused("Rollback state's instance could not be made.");
        context.DeserializeInstance(in, created, true);
    }
    context.PerformPostfix();
    return true;
}

} // namespace

bool LoadManagedInstances(StateReader& in, const int32_t* ids, int idWords)
{
    try {
        return LoadManagedInstancesOrThrow(in, ids, idWords);
    } catch (const StateRefusal&) {
        return false;
    }
}

bool DeserializeInstances(StateReader& in, std::vector<CInstance*>& out)
try {
    {
        StateReader check = in;
        const std::string problem = CheckInstanceSection(check, -1, Object_Exists);
        if (!problem.empty()) StateRefused("%s", problem.c_str());
    }
    const int32_t count = in.S32();
    InstanceDeserializingContext context({});
    context.SetDetached(true);
    for (int32_t n = 0; n < count; ++n) {
        auto* instance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        // Handed over before it is read, so the caller can also delete the instance at which a
        // refusal stops.
        out.push_back(instance);
        context.DeserializeInstance(in, instance, true);
    }
    return true;
} catch (const StateRefusal&) {
    return false;
}

// One reader checks the bytes and a second starts again at the first byte to read them. After a
// refusal out is undefined, so no half-read value is handed back.
void DecodeValue(const uint8_t* bytes, size_t length, RValue* out)
try {
    StateReader check(bytes, length);
    const std::string problem = CheckValueEncoding(check);
    if (!problem.empty()) StateRefused("%s", problem.c_str());
    StateReader in(bytes, length);
    InstanceDeserializingContext context({});
    SetUndefined(out);
    context.DeserializeRValue(in, nullptr, nullptr, out);
} catch (const StateRefusal&) {
    SetUndefined(out);
}

} // namespace Rollback
