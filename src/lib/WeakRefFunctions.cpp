// Weak references to structs and instances: weak_ref_create,
// weak_ref_alive, weak_ref_any_alive. A weak reference does not keep its
// target alive; the collector clears it when the target is freed.
#include <algorithm>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/WeakRef.h"
#include "lib/MathFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "object/WithIterator.h"

namespace {

// The weak reference a value holds, or null.
CWeakRef* WeakRefOf(const RValue* value)
{
    // The kind check is what makes the cast below valid, so it has to stay ahead of it. Numbers,
    // null objects and other structs all give null.
    if (value->Kind() != VALUE_OBJECT || !value->pObj || value->pObj->m_kind != OBJECT_KIND_WEAKREF) return nullptr;
    return static_cast<CWeakRef*>(value->pObj);
}

// A target freed, or found unreachable by a sweep still in progress, is gone.
bool Alive(const CWeakRef* ref) { return ref->m_pTarget && !GC_IsDoomed(ref->m_pTarget); }

void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc != 1) {
        QXError("incorrect number of arguments to weak_ref_create");
        return;
    }
    QXObjectBase* target = nullptr;
    // An object value is used directly. Otherwise the argument is read as a number and the first
    // live match becomes the target.
    if (args[0].Kind() == VALUE_OBJECT && args[0].pObj)
        target = args[0].pObj;
    else
        target = WithObj_FirstLive(QXGetInt32(args, 0), reinterpret_cast<QXObjectBase*>(self),
                                   reinterpret_cast<QXObjectBase*>(other));
    if (!target) {
        QXError("invalid argument passed to weak_ref_create");
        return;
    }
    auto* ref = new CWeakRef();
    ref->SetReference(target);
    // Both directions are linked: the reference knows its target, and the target knows the
    // reference, so that it can be cleared when the target is freed. Without this call m_pTarget
    // could be left pointing at freed memory.
    target->AddWeakReference(ref);
    SetObject(&result, ref);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QXError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // For a value that is not a weak reference the result is not written at all, which differs
    // from answering false.
    if (const CWeakRef* ref = WeakRefOf(&args[0])) SetBool(&result, Alive(ref));
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        QXError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (args[0].Kind() != VALUE_ARRAY) {
        QXError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (!array || !array->m_pItems) {
        QXError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int32_t length = Array_GetLength(array);
    int32_t start = argc >= 2 ? QXGetInt32(args, 1) : 0;
    // Counts are kept in 64 bits so that adding a negative start or subtracting it from the length
    // cannot overflow.
    int64_t wanted = argc >= 3 ? QXGetInt32(args, 2) : length;
    // The part of the range before the array is cut off and not shifted. Start -1 with count 3 on
    // 4 entries becomes start 0 with count 2, so entries 0 and 1 are tested.
    if (start < 0) {
        wanted += start;
        start = 0;
    }
    // The range also ends with the array: start 2 with count 10 on 4 entries leaves 2. An empty
    // range returns without writing a result.
    const int64_t count = std::min<int64_t>(wanted, int64_t(length) - start);
    if (start >= length || count <= 0) return;
    bool any = false;
    bool foreign = false;
    // The loop does not stop at the first live reference, because a later entry that is no weak
    // reference still decides whether there is an answer.
    for (int64_t i = start; i < start + count; ++i) {
        const CWeakRef* ref = WeakRefOf(Array_GetEntry(array, int32_t(i)));
        if (!ref)
            foreign = true;
        else if (Alive(ref))
            any = true;
    }
    // A single foreign entry withholds the answer even when live references were found.
    if (!foreign) SetBool(&result, any);
}

} // namespace

void AddWeakRefFunctions()
{
    Function_Add("weak_ref_create", F_WeakRefCreate, 1, true);
    Function_Add("weak_ref_alive", F_WeakRefAlive, 1, true);
    // Registered with -1 because the argument count varies; the handler itself checks for one to
    // three.
    Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1, true);
}
