#include "core/ObjectBase.h"

#include <algorithm>
#include <bit>
#include <typeinfo>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/MemoryManager.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "core/Timing.h"
#include "core/ValuePool.h"
#include "core/WeakRef.h"
#include "core/VariableSlots.h"

QXObjectBase* QXObjectBase::ms_pFreeList[OBJECT_KIND_COUNT];
uint32_t QXObjectBase::ms_currentCounter = 1;
QXObjectBase* pGlobal = nullptr;
QXObjectBase* QXJSStandardBuiltInObjectPrototype = nullptr;
QXObjectBase* QXJSReferenceErrorPrototype = nullptr;

namespace {

bool IsReusedKind(int kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

bool IsNativeProperty(const RValue* cell)
{
    return cell->kind == VALUE_OBJECT && cell->pObj && cell->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// A cell gives up what it holds and becomes undefined.
void ClearCell(RValue* cell)
{
    RELEASE_RValue(cell);
    SetUndefined(cell);
}

void SetMarkBit(uint32_t* bits, int bitCount, int32_t slot)
{
    if (slot >= 0 && slot < bitCount) bits[slot >> 5] |= 1u << (slot & 31);
}

// Typed property writes: the cell lets go of what it owned and takes the
// new contents with the attributes as its flags.
RValue* StoreCell(RValue* cell, uint32_t kind, int64_t payload, int attributes)
{
    if (cell->IsOwning()) RELEASE_RValue(cell);
    cell->v64 = payload;
    cell->kind = kind;
    cell->flags = uint32_t(attributes);
    return cell;
}

// An object made with Alloc is a plain QXObjectBase; a subclass deletes
// itself in its own Free.
bool IsPlainObject(const QXObjectBase* object) { return typeid(*object) == typeid(QXObjectBase); }

}  // namespace

QXObjectBase::QXObjectBase(int count, int newKind)
    : m_pVars(nullptr),
      m_pNextObject(nullptr),
      m_pPrevObject(nullptr),
      m_prototype(nullptr),
      m_class(nullptr),
      m_getOwnProperty(nullptr),
      m_deleteProperty(nullptr),
      m_defineOwnProperty(nullptr),
      m_pWeakRefs(nullptr),
      m_numWeakRefs(0),
      m_numVars(count),
      m_flags(QXOBJ_EXTENSIBLE),
      m_capacity(count),
      m_markStamp(0),
      m_gen(0),
      m_birthStamp(0),
      m_slot(-1),
      m_kind(OBJECT_KIND_STRUCT),
      m_newVarKind(uint32_t(newKind)),
      m_varsGreyNext(-1)
{
}

QXObjectBase::~QXObjectBase()
{
    // Deleted outside a sweep: the collector must not keep pointing here.
    if (m_flags & (QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT | QXOBJ_QUEUED)) GC_ForgetObject(this);
    // (Objects the collector thread deletes left the table already.)
    if (m_slot != -1) GC_ForgetSweptObject(this);
    if (m_slot != -1 && SlotObjects_Get(m_slot) == this) SlotObjects_FreeSlot(m_slot);
    FreeVars(this, false, nullptr);
    MemoryManager::Free(m_pWeakRefs);
}

void QXObjectBase::TakeSlotAndGeneration()
{
    m_slot = SlotObjects_AllocSlot(this);
    if (fGarbageCollection) {
        m_gen = GetNewObjGCGen();
        m_birthStamp = ms_currentCounter;
        GCGens[m_gen].UpdateRange(m_slot);
    }
}

QXObjectBase* QXObjectBase::Alloc(unsigned count, int newKind, int kind, bool)
{
    QXObjectBase* object = (kind >= 0 && kind < OBJECT_KIND_COUNT) ? ms_pFreeList[kind] : nullptr;
    if (object) {
        ms_pFreeList[kind] = object->m_pNextObject;
        if (ms_pFreeList[kind]) ms_pFreeList[kind]->m_pPrevObject = nullptr;
        object->m_capacity = std::max(object->m_capacity, int32_t(count));
        object->m_numVars = int32_t(count);
        object->m_newVarKind = uint32_t(newKind);
        object->m_pNextObject = nullptr;
        object->m_pPrevObject = nullptr;
        object->m_prototype = nullptr;
    } else {
        object = new QXObjectBase(int(count), newKind);
    }
    object->m_kind = kind;
    object->m_slot = SlotObjects_AllocSlot(object);
    object->m_gen = GetNewObjGCGen();
    object->m_birthStamp = ms_currentCounter;
    object->m_flags = QXOBJ_EXTENSIBLE;
    object->m_varsGreyNext = -1;
    if (fGarbageCollection) GCGens[object->m_gen].UpdateRange(object->m_slot);
    return object;
}

void QXObjectBase::Free(QXObjectBase* object, bool keepMap)
{
    if (!object) return;
    if (object->m_flags & (QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT | QXOBJ_QUEUED)) GC_ForgetObject(object);
    GC_ForgetSweptObject(object);
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
        if (object->m_slot != -1) SlotObjects_FreeSlot(object->m_slot);
        object->PreFree();
        delete object;
        return;
    }
    if (object->m_slot != -1) SlotObjects_FreeSlot(object->m_slot);
    object->m_slot = -1;
    object->m_gen = 0;
    object->m_prototype = nullptr;
    object->m_class = nullptr;
    object->m_flags = QXOBJ_EXTENSIBLE;

    const int kind = object->m_kind;
    if (IsReusedKind(kind)) {
        object->Free(keepMap);
        object->m_pNextObject = ms_pFreeList[kind];
        object->m_pPrevObject = nullptr;
        if (ms_pFreeList[kind]) ms_pFreeList[kind]->m_pPrevObject = object;
        ms_pFreeList[kind] = object;
        return;
    }
    // Subclasses delete themselves; a plain object of another kind (shared
    // prototypes are made with Alloc) has no Free of its own to do it.
    const bool plain = IsPlainObject(object);
    object->Free(keepMap);
    if (plain) delete object;
}

void QXObjectBase::ThreadFree(QXObjectBase* object, bool keepMap, GCContext* context)
{
    const int kind = object->m_kind;
    if (IsReusedKind(kind)) {
        object->ThreadFree(keepMap, context);
        object->m_pNextObject = pObjectGCFreeList[kind];
        object->m_pPrevObject = nullptr;
        if (pObjectGCFreeList[kind]) pObjectGCFreeList[kind]->m_pPrevObject = object;
        else pObjectGCFreeListTail[kind] = object;
        pObjectGCFreeList[kind] = object;
        return;
    }
    const bool plain = IsPlainObject(object);
    object->ThreadFree(keepMap, context);
    if (plain) delete object;
}

void QXObjectBase::PreFree(QXObjectBase* object) { object->PreFree(); }

RValue* QXObjectBase::GetDispose(QXObjectBase* object) { return object->GetDispose(); }

void QXObjectBase::FreeVars(QXObjectBase* object, bool keepMap, GCContext* context)
{
    if (StructVarsMap* map = object->m_pVars) {
        for (auto& element : *map) {
            RValue* cell = element.v;
            if (!cell) continue;
            const uint32_t kind = cell->Kind();
            // The collector thread never releases strings or arrays itself.
            if (context && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
                context->AddDecRef(cell, 1);
            } else {
                ClearCell(cell);
                FreeRValue(cell, context);
            }
        }
        if (keepMap && map->GetCapacity() <= 8) {
            map->Reset();
        } else {
            delete map;
            object->m_pVars = nullptr;
        }
    }
    object->m_prototype = nullptr;
}

void QXObjectBase::FreeAll()
{
    for (QXObjectBase*& head : ms_pFreeList) {
        while (QXObjectBase* object = head) {
            head = object->m_pNextObject;
            delete object;
        }
    }
}

void QXObjectBase::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
}

void QXObjectBase::ThreadFree(bool keepMap, GCContext* context) { FreeVars(this, keepMap, context); }

void QXObjectBase::PreFree()
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) m_pWeakRefs[i]->m_pTarget = nullptr;
    MemoryManager::Free(m_pWeakRefs);
    m_pWeakRefs = nullptr;
    m_numWeakRefs = 0;
}

RValue* QXObjectBase::GetDispose()
{
    if (!g_GameRunning || disposeSlotID < 0) return nullptr;
    RValue* cell = InternalReadQXVar(disposeSlotID);
    return (cell && cell->Kind() == VALUE_OBJECT) ? cell : nullptr;
}

bool QXObjectBase::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!IgnoreGen && m_gen > MaxGen) return false;
    IgnoreGen = false;
    // A young collection inside an older cycle listed this object once
    // already (its own mark); the older cycle's stamp stays as it was.
    if (!GCyoungmarking) {
        if (m_markStamp >= ms_currentCounter) return false;
        m_markStamp = ms_currentCounter;
        ++objectstouched;
        if (!g_GCKeepDisposedFlags) m_flags &= ~QXOBJ_DISPOSED;
    }
    if (m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* method = static_cast<CScriptRef*>(this);
        AddGCRefRValue(&method->m_staticValue, this);
        AddGCRefRValue(&method->m_boundSelf, this);
        if (method->m_pOwner) AddGCRefObj(method->m_pOwner, false, this, false);
    }
    SetMarkBit(bits, bitCount, m_slot);
    if (m_prototype) AddGCRefObj(m_prototype, false, this, false);
    if (m_pVars) {
        // A large map (the global object's) is greyed a part at a time, so
        // that it never holds a step for its length; arrays and containers
        // grey their own children in parts and their maps at once. A young
        // collection inside an older cycle greys it at once and leaves the
        // older cycle's place alone.
        if (!GCyoungmarking && m_pVars->GetCount() > GC_CHILDREN_PER_PART && m_kind != OBJECT_KIND_ARRAY &&
            m_kind != OBJECT_KIND_CONTAINER) {
            m_varsGreyNext = 0;
            GC_GreyRestLater(this);
        } else {
            for (auto& element : *m_pVars)
                if (element.v) AddGCRefRValue(element.v, this);
        }
    }
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) AddGCRefObj(m_pWeakRefs[i], false, this, false);
    return true;
}

// Variables written meanwhile went through the write barrier, which greys
// what a marked object receives; elements that moved within the map did
// not, so their move brings m_varsGreyNext back (VarInserted, VarRemoved).
bool QXObjectBase::MarkMoreChildren4GC()
{
    if (!m_pVars || m_varsGreyNext < 0) {
        m_varsGreyNext = -1;
        return false;
    }
    const StructVarsMap::Element* elements = m_pVars->GetElements();
    const int32_t places = m_pVars->GetCapacity();
    // The part's cells are asked for first, so that their loads overlap.
    int32_t end = m_varsGreyNext;
    for (int32_t n = 0; end < places && n < GCchildrenThisPart; ++end) {
        if (!elements[end].hash || !elements[end].v) continue;
        GC_Prefetch(elements[end].v);
        ++n;
    }
    // The clock is read every eight children; the part always greys some.
    constexpr int32_t kChildrenBetweenLooks = 8;
    int32_t i = m_varsGreyNext;
    for (int32_t greyed = 0; i < end; ++i) {
        if (!elements[i].hash || !elements[i].v) continue;
        if (GCpartDeadline >= 0 && greyed > 0 && greyed % kChildrenBetweenLooks == 0 && Timing_Time() > GCpartDeadline) break;
        AddGCRefRValue(elements[i].v, this);
        ++greyed;
    }
    m_varsGreyNext = i < places ? i : -1;
    return m_varsGreyNext >= 0;
}

bool QXObjectBase::MarkThisOnly4GC(uint32_t* bits, int bitCount)
{
    if (m_markStamp >= ms_currentCounter) return false;
    m_markStamp = ms_currentCounter;
    SetMarkBit(bits, bitCount, m_slot);
    return true;
}

bool QXObjectBase::MarkOnlyChildren4GC(uint32_t* bits, int bitCount)
{
    if (m_prototype) m_prototype->MarkThisOnly4GC(bits, bitCount);
    if (m_pVars) {
        for (auto& element : *m_pVars) {
            const RValue* cell = element.v;
            if (!cell || !cell->pObj) continue;
            if (cell->Kind() == VALUE_OBJECT || cell->Kind() == VALUE_ACCESSOR) cell->pObj->MarkThisOnly4GC(bits, bitCount);
        }
    }
    return true;
}

RValue* QXObjectBase::InternalGetQXVar(int slot)
{
    if (!m_pVars) m_pVars = new StructVarsMap();
    if (RValue** own = m_pVars->Find(slot); own && *own) return *own;
    RValue* cell = GetRValue();
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = m_newVarKind;
    const int32_t places = m_pVars->GetCapacity();
    m_pVars->Insert(slot, cell);
    VarInserted(places);
    return cell;
}

RValue* QXObjectBase::InternalGetQXVarRef(int slot)
{
    if (!m_pVars) m_pVars = new StructVarsMap();
    RValue* cell = nullptr;
    if (RValue** own = m_pVars->Find(slot); own && *own) {
        cell = *own;
    } else {
        // A variable only the prototype chain has is read in place.
        for (QXObjectBase* proto = m_prototype; proto && !cell; proto = proto->m_prototype)
            cell = proto->InternalReadQXVar(slot);
        if (!cell) cell = InternalGetQXVar(slot);
    }
    if (!IsNativeProperty(cell)) return cell;
    auto* temp = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    temp->v64 = 0;
    temp->flags = 0;
    temp->kind = VALUE_UNSET;
    GET_RValue(temp, cell, this, ARRAY_INDEX_NO_INDEX, false, false);
    return temp;
}

RValue* QXObjectBase::InternalGetQXVarRefL(int slot) { return InternalGetQXVar(slot); }

RValue* QXObjectBase::FindValue(const char* name)
{
    const int slot = Code_Variable_Find_Slot_From_Name(this, name);
    if (slot == -1 || !m_pVars) return nullptr;
    return InternalReadQXVar(slot);
}

bool QXObjectBase::HasValue(const char* name)
{
    const RValue* cell = FindValue(name);
    return cell && cell->kind != VALUE_UNSET;
}

RValue* QXObjectBase::FindOrAllocValue(const char* name)
{
    return InternalGetQXVar(Code_Variable_FindAlloc_Slot_From_Name(this, name));
}

void QXObjectBase::SetProperty(const char* name, bool shared, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter,
                               int attributes)
{
    // A built-in variable's name keeps the built-in's index as its slot.
    int slot = Variable_BuiltIn_Find(name);
    if (slot == -1) slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    RValue* cell = InternalGetQXVar(slot);
    ClearCell(cell);
    QXObjectBase* property = CreateProperty(shared ? nullptr : this, getter, setter);
    if (!property) return;
    cell->pObj = property;
    cell->kind = VALUE_OBJECT;
    cell->flags = uint32_t(attributes);
    DeterminePotentialRoot(this, property);
}

void QXObjectBase::AddWeakReference(CWeakRef* ref)
{
    ++m_numWeakRefs;
    m_pWeakRefs = static_cast<CWeakRef**>(
        MemoryManager::ReAlloc(m_pWeakRefs, sizeof(CWeakRef*) * uint64_t(m_numWeakRefs), __FILE__, __LINE__, false));
    m_pWeakRefs[m_numWeakRefs - 1] = ref;
    DeterminePotentialRoot(this, ref);
}

void QXObjectBase::AssignVars(QXObjectBase* other, bool keep)
{
    if (!other || other == this || !other->m_pVars) return;
    if (!keep || !m_pVars) {
        // Starting afresh: whatever this object held is released first.
        if (m_pVars) {
            for (auto& element : *m_pVars) {
                if (!element.v) continue;
                ClearCell(element.v);
                FreeRValue(element.v, nullptr);
            }
            delete m_pVars;
        }
        m_pVars = new StructVarsMap();
        // A greying in parts starts the new map over.
        if (m_varsGreyNext > 0) m_varsGreyNext = 0;
    }
    // A member array or struct becomes this object's own copy, with the
    // containers directly inside it; deeper ones stay shared.
    if (g_ObjectServices.copyAllVariables) g_ObjectServices.copyAllVariables(this, other, 1, GetRValue);
}

// --- The Add family -------------------------------------------------------

RValue* QXObjectBase::Add(int slot, QXObjectBase* object, int attributes)
{
    if (!IsExtensible()) return nullptr;
    RValue* cell = StoreCell(InternalGetQXVar(slot), VALUE_OBJECT, int64_t(reinterpret_cast<intptr_t>(object)), attributes);
    DeterminePotentialRoot(this, object);
    return cell;
}

RValue* QXObjectBase::Add(int slot, bool value, int attributes)
{
    if (!IsExtensible()) return nullptr;
    return StoreCell(InternalGetQXVar(slot), VALUE_BOOL, std::bit_cast<int64_t>(value ? 1.0 : 0.0), attributes);
}

RValue* QXObjectBase::Add(int slot, int value, int attributes) { return Add(slot, double(value), attributes); }

RValue* QXObjectBase::Add(int slot, double value, int attributes)
{
    if (!IsExtensible()) return nullptr;
    return StoreCell(InternalGetQXVar(slot), VALUE_REAL, std::bit_cast<int64_t>(value), attributes);
}

RValue* QXObjectBase::Add(int slot, long long value, int attributes)
{
    if (!IsExtensible()) return nullptr;
    return StoreCell(InternalGetQXVar(slot), VALUE_INT64, value, attributes);
}

RValue* QXObjectBase::Add(int slot, const char* text, int attributes)
{
    if (!IsExtensible()) return nullptr;
    RValue* cell = InternalGetQXVar(slot);
    if (cell->IsOwning()) RELEASE_RValue(cell);
    cell->pRefString = RefString_Create(text);
    cell->kind = VALUE_STRING;
    cell->flags = uint32_t(attributes);
    return cell;
}

RValue* QXObjectBase::Add(int slot, RValue& value, int attributes)
{
    if (!IsExtensible()) return nullptr;
    RValue* cell = InternalGetQXVar(slot);
    // This object receives the copy: the write barrier sees it as the container.
    PushContextStack(this);
    ASSIGN_RValue(cell, &value);
    PopContextStack(1);
    cell->flags = uint32_t(attributes);
    return cell;
}

RValue* QXObjectBase::AddRef(int slot, long long reference, int attributes)
{
    if (!IsExtensible()) return nullptr;
    return StoreCell(InternalGetQXVar(slot), VALUE_REF, reference, attributes);
}

// By name: the slot is allocated only for an object that can take it.
#define QXOBJECT_ADD_BY_NAME(Method, Type)                                            \
    RValue* QXObjectBase::Method(const char* name, Type value, int attributes)       \
    {                                                                                 \
        if (!IsExtensible()) return nullptr;                                          \
        return Method(Code_Variable_FindAlloc_Slot_From_Name(this, name), value, attributes); \
    }

QXOBJECT_ADD_BY_NAME(Add, QXObjectBase*)
QXOBJECT_ADD_BY_NAME(Add, bool)
QXOBJECT_ADD_BY_NAME(Add, int)
QXOBJECT_ADD_BY_NAME(Add, double)
QXOBJECT_ADD_BY_NAME(Add, long long)
QXOBJECT_ADD_BY_NAME(Add, const char*)
QXOBJECT_ADD_BY_NAME(Add, RValue&)
QXOBJECT_ADD_BY_NAME(AddRef, long long)

#undef QXOBJECT_ADD_BY_NAME

RValue* QXObjectBase::Add(const char* name, void* pointer, int attributes)
{
    if (!IsExtensible()) return nullptr;
    return StoreCell(InternalGetQXVar(Code_Variable_FindAlloc_Slot_From_Name(this, name)), VALUE_PTR,
                     int64_t(reinterpret_cast<intptr_t>(pointer)), attributes);
}
