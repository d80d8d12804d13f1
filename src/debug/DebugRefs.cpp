/*
 * Keeps the table of debug references and moves values through them, following each chain back to
 * a variable of a weakly held object. The creating calls add a root or derived reference and
 * return its table index. ResolveDbgRef and WriteDbgRef are the way in for values: they guard the
 * interpreter's range-report globals, then hand over to Resolve or Write, which read the base
 * first and step into an element or variable of it. Pointers to references stay usable until
 * DebugRefs_Reset empties the table.
 */
#include "debug/DebugRefs.h"

#include <memory>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/WeakRef.h"
#include "vm/BuiltinVariables.h"

namespace {

// Owns the references. Each has its own allocation, so the base and indexRef pointers held by
// other references stay valid when the vector grows.
std::vector<std::unique_ptr<DbgRef>> s_refs;

int Add(std::unique_ptr<DbgRef> ref)
{
    for (size_t i = 0; i < s_refs.size(); ++i)
        if (!s_refs[i]) {
            s_refs[i] = std::move(ref);
            return int(i);
        }
    s_refs.push_back(std::move(ref));
    return int(s_refs.size() - 1);
}

std::string WithIndex(const std::string& name, int index)
{
    // "hp" with index 2 becomes "hp@2"; a negative index leaves "hp".
    return index >= 0 ? name + "@" + std::to_string(index) : name;
}

// The overlay reads and writes while game code is not running: a miss must
// not leave a pending out-of-range report for the interpreter to raise, and
// an error a write raises must not unwind through the overlay.
struct QuietAccess {
    bool missed = fIndexOutOfRange;
    int32_t i1 = nIndexOutOfRange1, i2 = nIndexOutOfRange2, m1 = nMaxIndexRange1, m2 = nMaxIndexRange2;
    ~QuietAccess()
    {
        fIndexOutOfRange = missed;
        nIndexOutOfRange1 = i1;
        nIndexOutOfRange2 = i2;
        nMaxIndexRange1 = m1;
        nMaxIndexRange2 = m2;
    }
};

// Null for a root made without an object, for one whose target is gone and for one the collector
// has doomed, so reads and writes through it fail before touching that object.
QXObjectBase* Target(const DbgRef* ref)
{
    QXObjectBase* target = ref->object ? ref->object->m_pTarget : nullptr;
    return target && !GC_IsDoomed(target) ? target : nullptr;
}

// Element index (or the whole) of value into out.
bool Element(const RValue& value, int32_t index, RValue* out)
{
    if (index == kDbgRefNoIndex) {
        ASSIGN_RValue(out, &value);
        return true;
    }
    if (value.Kind() != VALUE_ARRAY || !value.pRefArray) return false;
    const RefDynamicArrayOfRValue* array = value.pRefArray;
    // With a length of 3, indexes 0 to 2 are read; -1 and 3 are refused before the items are
    // touched.
    if (index < 0 || index >= array->m_length || !array->m_pItems) return false;
    ASSIGN_RValue(out, &array->m_pItems[index]);
    return true;
}

// A variable of an object, then its element.
bool ReadVariable(QXObjectBase* object, int32_t slot, int32_t index, RValue* out)
{
    if (!object || slot < 0) return false;
    RValue whole;
    SetUndefined(&whole);
    bool ok = Variable_GetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, &whole, false, false) &&
              whole.Kind() != VALUE_UNSET;
    // out receives its value while whole still holds the array, so the release has to come after
    // this step.
    ok = ok && Element(whole, index, out);
    RELEASE_RValue(&whole);
    return ok;
}

// Goes through ResolveDbgRef, so the index is read anew at each use and the nested read restores
// the range-report globals by itself.
bool IndexOf(const DbgRef* indexRef, int32_t* index)
{
    RValue value;
    SetUndefined(&value);
    const bool ok = ResolveDbgRef(indexRef, &value);
    if (ok) *index = INT32_RValue(&value);
    RELEASE_RValue(&value);
    return ok;
}

// Recurses down to the root, then steps into each result on the way back. For an element 5 of an
// element 2 of "grid", the inner calls yield grid and grid[2], and the outer one grid[2][5]. A new
// reference takes as its base only one already in the table, so the chain ends.
bool Resolve(const DbgRef* ref, RValue* out)
{
    if (!ref) return false;
    if (ref->base) {
        RValue base;
        SetUndefined(&base);
        bool ok = Resolve(ref->base, &base);
        if (ok && ref->indexRef) {
            int32_t index = 0;
            // The sign is tested here because an index value of INT32_MIN equals kDbgRefNoIndex,
            // for which Element would copy the whole array.
            ok = base.Kind() == VALUE_ARRAY && IndexOf(ref->indexRef, &index) && index >= 0 && Element(base, index, out);
        } else if (ok && base.Kind() == VALUE_ARRAY) {
            ok = Element(base, ref->index, out);
        } else if (ok && base.Kind() == VALUE_OBJECT && base.pObj && ref->slot >= 0) {
            ok = ReadVariable(base.pObj, ref->slot, ref->index, out);
        } else if (ok && ref->slot < 0 && ref->index == kDbgRefNoIndex) {
            ok = Element(base, kDbgRefNoIndex, out);  // a plain copy of the base
        } else {
            ok = false;
        }
        RELEASE_RValue(&base);
        return ok;
    }
    int32_t index = ref->index;
    if (ref->indexRef) {
        int32_t read = 0;
        if (IndexOf(ref->indexRef, &read)) index = read;
    }
    return ReadVariable(Target(ref), ref->slot, index, out);
}

// Writes an element of the array that array (a value read from the game)
// points at: the game's own record, not a copy of it.
bool WriteElement(RValue& array, int32_t index, RValue* value)
{
    RefDynamicArrayOfRValue* record = array.pRefArray;
    // An immutable array is refused, and the bounds check means a write replaces an existing
    // element and never lengthens the array.
    if (!record || (record->m_flags & ARRAY_FLAG_IMMUTABLE) || index < 0 || index >= record->m_length) return false;
    SET_RValue_Array(&array, value, nullptr, index);
    return true;
}

bool WriteVariable(QXObjectBase* object, int32_t slot, int32_t index, RValue* value)
{
    if (!object || slot < 0) return false;
    if (index != kDbgRefNoIndex) {
        // Only an element that exists is written: the variable keeps its shape.
        RValue whole;
        SetUndefined(&whole);
        const bool ok = Variable_GetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, &whole, false, false) &&
                        whole.Kind() == VALUE_ARRAY && WriteElement(whole, index, value);
        RELEASE_RValue(&whole);
        return ok;
    }
    return Variable_SetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, value);
}

bool Write(const DbgRef* ref, RValue* value)
{
    if (!ref) return false;
    if (ref->base) {
        // A reference to the whole of its base has no place of its own, so the write passes to the
        // base. Resolving the base here would only give a temporary to overwrite.
        if (!ref->indexRef && ref->slot < 0 && ref->index == kDbgRefNoIndex) return Write(ref->base, value);
        RValue base;
        SetUndefined(&base);
        bool ok = Resolve(ref->base, &base);
        if (ok && ref->indexRef) {
            int32_t index = 0;
            ok = base.Kind() == VALUE_ARRAY && IndexOf(ref->indexRef, &index) && WriteElement(base, index, value);
        } else if (ok && base.Kind() == VALUE_ARRAY) {
            ok = WriteElement(base, ref->index, value);
        } else if (ok && base.Kind() == VALUE_OBJECT && base.pObj) {
            ok = WriteVariable(base.pObj, ref->slot, ref->index, value);
        } else {
            ok = false;
        }
        RELEASE_RValue(&base);
        return ok;
    }
    int32_t index = ref->index;
    if (ref->indexRef) {
        int32_t read = 0;
        if (IndexOf(ref->indexRef, &read)) index = read;
    }
    return WriteVariable(Target(ref), ref->slot, index, value);
}

// The weak reference is also registered as a global object; DebugRefs_Reset undoes that. Without
// an object the reference is still made, but Target then gives null and it cannot be read or
// written.
std::unique_ptr<DbgRef> Root(QXObjectBase* object, int slot)
{
    auto ref = std::make_unique<DbgRef>();
    ref->slot = slot;
    if (object) {
        ref->object = new CWeakRef();
        ref->object->SetReference(object);
        object->AddWeakReference(ref->object);
        AddGlobalObject(ref->object);
    }
    return ref;
}

} // namespace

DbgRef* DbgRef_At(int index) { return index >= 0 && size_t(index) < s_refs.size() ? s_refs[size_t(index)].get() : nullptr; }

int DbgRef_Count() { return int(s_refs.size()); }

int Debug_CreateRef(const char* name, QXObjectBase* object, int slot, int index)
{
    auto ref = Root(object, slot);
    ref->index = index >= 0 ? index : kDbgRefNoIndex;
    ref->name = WithIndex(name ? name : "", index);
    return Add(std::move(ref));
}

int Debug_CreateRefDBIndex(const char* name, QXObjectBase* object, int slot, int indexRef)
{
    DbgRef* index = DbgRef_At(indexRef);
    if (!index) return -1;
    auto ref = Root(object, slot);
    ref->indexRef = index;
    ref->name = std::string(name ? name : "") + "@" + index->name;
    return Add(std::move(ref));
}

int Debug_CreateRef(int base, int index) { return Debug_CreateRef(base, -1, index); }

int Debug_CreateRef(int base, int slot, int index)
{
    DbgRef* from = DbgRef_At(base);
    if (!from) return -1;
    auto ref = std::make_unique<DbgRef>();
    ref->base = from;
    ref->slot = slot;
    // Any negative index is stored as kDbgRefNoIndex. With slot -1 as well, the new reference
    // stands for its base as a whole.
    ref->index = index >= 0 ? index : kDbgRefNoIndex;
    ref->name = WithIndex(from->name, index);
    return Add(std::move(ref));
}

int Debug_CreateRef2(int base, int indexRef)
{
    DbgRef* from = DbgRef_At(base);
    DbgRef* index = DbgRef_At(indexRef);
    if (!from || !index) return -1;
    auto ref = std::make_unique<DbgRef>();
    ref->base = from;
    ref->indexRef = index;
    ref->name = from->name + "@" + index->name;
    return Add(std::move(ref));
}

bool ResolveDbgRef(const DbgRef* ref, RValue* out)
{
    QuietAccess quiet;
    // out is undefined from the start and again after a failure, so a caller can release it
    // whatever the result.
    SetUndefined(out);
    if (Resolve(ref, out)) return true;
    RELEASE_RValue(out);
    SetUndefined(out);
    return false;
}

bool WriteDbgRef(const DbgRef* ref, RValue* value)
{
    QuietAccess quiet;
    try {
        return Write(ref, value);
    } catch (const QXQBLException&) {
        return false;
    }
}

void DebugRefs_Reset()
{
    // The registrations are removed first, while the references still hold the pointers that
    // clear() discards.
    for (auto& ref : s_refs)
        if (ref && ref->object) RemoveGlobalObject(ref->object);
    s_refs.clear();
}
