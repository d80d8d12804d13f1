// Array built-ins that create arrays, report lengths, copy between arrays,
// change lengths and compare arrays. Modifying functions always work in
// place on the record their argument holds.
#include "lib/ArrayFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "data/DsCompare.h"
#include "data/DsTable.h"
#include "lib/MathFamilies.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/MethodCalls.h"

// The strict form of ArrayRunClamped: an offset outside the array gives false and an empty run
// instead of being clamped. With n = 5, offsets from -5 up to but not including 5 pass, while 5
// and -6 are refused. Zero and NaN pass even when n is 0.
bool ArrayRunFor(int32_t n, double offset, double length, ArrayRun* run)
{
    *run = ArrayRun{};
    if (offset != 0 && !std::isnan(offset) && (offset < -double(n) || offset >= double(n))) return false;
    *run = ArrayRunClamped(n, offset, length);
    return true;
}

// Turns a script's offset and length into a start, a step and a count that stay within 0 to n - 1.
// A negative offset counts back from the end, and a negative length walks backwards from the
// start. With n = 5, offset -2 and length 10 give start 3 and count min(10, 2) = 2; offset 3 and
// length -2 give step -1 and count min(2, 4) = 2, which is elements 3 and 2.
ArrayRun ArrayRunClamped(int32_t n, double offset, double length)
{
    ArrayRun run;
    if (n <= 0) return run;
    double start;
    // NaN is sorted out first: it fails both range comparisons and would pass through std::max
    // into the int32_t cast, which is undefined for it.
    if (std::isnan(offset)) start = 0;
    else if (offset >= 0) start = std::min(offset, double(n - 1));
    else start = std::max(offset + n, 0.0);
    run.start = int32_t(start);
    if (length >= 0) {
        run.step = 1;
        // The minimum is taken in double, so an infinite or huge length is cut to what remains
        // before it is narrowed.
        run.count = int32_t(std::min(length, double(n - run.start)));
    } else {
        run.step = -1;
        // A NaN length also ends up here and runs backwards from the start down to element 0.
        const double wanted = std::isnan(length) ? double(run.start + 1) : -length;
        run.count = int32_t(std::min(wanted, double(run.start + 1)));
    }
    return run;
}

bool ResizeArray(RefDynamicArrayOfRValue* array, int32_t length)
{
    if (!array) return true;
    length = std::max(length, 0);
    // Elements being cut off are released and set to undefined, so the spare capacity keeps no
    // stale reference that later growth could expose or release a second time. The capacity itself
    // does not shrink.
    for (int32_t i = length; i < array->m_length; ++i) {
        RELEASE_RValue(&array->m_pItems[i]);
        SetUndefined(&array->m_pItems[i]);
    }
    if (length > array->m_capacity && !ArrayReserveExact(array, length)) {
        QXError("array_resize :: unable to allocate %d elements", length);
        return true;
    }
    array->m_length = length;
    return true;
}

// Shortcut for array_push with one plain or text value. Each refusal comes before the first
// change, so after false the array is untouched and the full routine can start afresh.
bool DirectArrayPush(RValue&, const RValue* target, const RValue* value, const RValue*, const RValue*)
{
    if (target->kind != VALUE_ARRAY || !IsPlainOrText(*value)) return false;
    RefDynamicArrayOfRValue* array = target->pRefArray;
    // Growth, immutable arrays and slots whose overwrite would release
    // something (or run a property's setter) are left to the routine.
    if (!array || (array->m_flags & ARRAY_FLAG_IMMUTABLE) || array->m_length >= array->m_capacity) return false;
    RValue* slot = &array->m_pItems[array->m_length];
    if (slot->IsOwning()) return false;
    // The routine's own steps: the grow flag, then the value at the end.
    // The array's owner needs no setting: copying a plain value or a text
    // reads no owner.
    array->m_flags |= ARRAY_FLAG_GROW_BY_HALF;
    ++array->m_length;
    ASSIGN_RValue(slot, value);
    return true;
}

namespace {

// Pairs of arrays whose comparison is under way: an array that holds itself
// (directly or through others) would otherwise never finish comparing.
using PairsInProgress = std::vector<std::pair<const void*, const void*>>;

// Answers 0 for equal, 1 for different lengths, and otherwise the first nonzero answer of an
// element. A null array counts as empty. If a holds only itself and b holds only itself, comparing
// them opens the pair (a, b), meets the same pair at element 0, takes that as no difference and
// ends with 0.
int ArrayEqualsNested(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, PairsInProgress& open)
{
    const int32_t na = a ? a->m_length : 0;
    const int32_t nb = b ? b->m_length : 0;
    if (na != nb) return 1;
    if (na == 0) return 0;
    // A pair met again inside itself holds no difference of its own.
    for (const auto& pair : open)
        if (pair.first == a && pair.second == b) return 0;
    open.emplace_back(a, b);
    int answer = 0;
    for (int32_t i = 0; i < na && answer == 0; ++i) {
        const RValue& x = a->m_pItems[i];
        const RValue& y = b->m_pItems[i];
        if (x.Kind() == VALUE_ARRAY && y.Kind() == VALUE_ARRAY) answer = ArrayEqualsNested(x.pRefArray, y.pRefArray, open);
        else answer = QXCompareVal(y, x, g_DsPrecision, false);
    }
    // The list holds just the pairs that enclose the current one; a pair that is finished may be
    // compared again elsewhere.
    open.pop_back();
    return answer;
}

// A fresh array in result, owned by the current array owner.
RefDynamicArrayOfRValue* NewArrayResult(RValue& result)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (fCopyOnWriteEnabled) array->m_owner = CurrentArrayOwner;
    // The fields are written over without a release, so result must come in owning nothing.
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.pRefArray = array;
    return array;
}

// A value that is no array, or an array value without a record, has length 0 here and raises no
// error.
void F_ArrayLength1D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t length = 0;
    if (argc >= 1 && args[0].Kind() == VALUE_ARRAY && args[0].pRefArray) length = args[0].pRefArray->m_length;
    SetReal(&result, length);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first, so that each early return below answers 0: no array, a row number out of range,
    // or a row that is no array itself.
    SetReal(&result, 0);
    if (argc < 2 || args[0].Kind() != VALUE_ARRAY || !args[0].pRefArray) return;
    RefDynamicArrayOfRValue* outer = args[0].pRefArray;
    const int32_t n = QXGetInt32(args, 1);
    if (n < 0 || n >= outer->m_length) return;
    const RValue& row = outer->m_pItems[n];
    if (row.Kind() == VALUE_ARRAY && row.pRefArray) SetReal(&result, row.pRefArray->m_length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t height = 0;
    // Rows are elements of the outer array, so the height is that array's own length.
    if (argc == 1 && args[0].Kind() == VALUE_ARRAY && args[0].pRefArray) height = args[0].pRefArray->m_length;
    SetReal(&result, height);
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        QXError("array_equals :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* a = QXGetArray(args, 0);
    RefDynamicArrayOfRValue* b = QXGetArray(args, 1);
    // ArrayEquals answers 0 for equal, as a comparison does, hence the test against 0.
    SetBool(&result, ArrayEquals(a, b) == 0);
}

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Made before the arguments are looked at, so a missing size or one below 1 still answers with
    // an empty array.
    RefDynamicArrayOfRValue* array = NewArrayResult(result);
    if (argc < 1) return;
    const int32_t size = QXGetInt32(args, 0);
    if (size < 1) return;
    if (!ArrayReserveExact(array, size)) {
        QXError("array_create :: unable to allocate %d elements", size);
        return;
    }
    array->m_length = size;
    if (argc == 1) return;  // the cleared storage already reads 0
    // Keeps the new array on the context stack while it is filled; the pop after the loop must
    // match this push.
    PushContextStack(array->m_pHolder);
    for (int32_t i = size - 1; i >= 0; --i) ASSIGN_RValue(&array->m_pItems[i], &args[1]);
    PopContextStack(1);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2) {
        QXError("array_create_ext :: takes 2 arguments");
        return;
    }
    RValue* method = QXGetMethod(args, 1, self, other);
    const int32_t size = QXGetInt32(args, 0);
    RefDynamicArrayOfRValue* array = NewArrayResult(result);
    if (size < 1 || !method) return;
    if (!ArrayReserveExact(array, size)) {
        QXError("array_create_ext :: unable to allocate %d elements", size);
        return;
    }
    array->m_length = size;
    array->m_pItems[size - 1].kind = VALUE_UNSET;
    // The new array is reachable only through result until it is returned.
    PushContextStack(array->m_pHolder);
    // Popping in a destructor keeps the context stack balanced even when the callback throws.
    struct Pop {
        ~Pop() { PopContextStack(1); }
    } pop;
    for (int32_t i = 0; i < size; ++i) {
        RValue index;
        SetReal(&index, i);
        RValue answer;
        SetUndefined(&answer);
        CALL_RValue(self, other, &answer, method, 1, &index);
        // Only result holds the array, so the callback cannot move slot i.
        ASSIGN_RValue(&array->m_pItems[i], &answer);
        // The slot has its own copy by now, so the local answer is released in each round.
        RELEASE_RValue(&answer);
    }
}

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 5) {
        QXError("array_copy :: takes 5 arguments");
        return;
    }
    // Called for its check that the destination can be written. The record is not kept, because
    // the writes below go through the value in args[0].
    QXGetArray(args, 0, true);
    RefDynamicArrayOfRValue* source = QXGetArray(args, 2);
    const double sourceIndex = QXGetReal(args, 3);
    const double length = QXGetReal(args, 4);
    double destIndex = QXGetReal(args, 1);
    if (!source || source->m_length == 0) return;
    const ArrayRun run = ArrayRunClamped(source->m_length, sourceIndex, length);
    if (run.count <= 0) return;
    RValue* destValue = &args[0];
    const int32_t destLength = destValue->pRefArray ? destValue->pRefArray->m_length : 0;
    // A negative destination counts back from the end: with length 5, -2 becomes 3 and -9 becomes
    // 0. Unlike the source offset, an index past the end is not pulled back.
    if (destIndex < 0) destIndex = std::max(destIndex + destLength, 0.0);
    if (std::isnan(destIndex)) destIndex = 0;
    // Indices past the largest an array can hold are not written.
    const double lastIndex = std::trunc(destIndex) + run.count - 1;
    if (lastIndex >= double(INT32_MAX)) {
        QXError("array_copy :: destination index %.0f out of range", destIndex);
        return;
    }
    // The range check above makes this cast fit, and destPos + k in the loop cannot overflow.
    const int32_t destPos = int32_t(destIndex);
    // Runs from the last element to the first, so the highest destination index is written first.
    for (int32_t k = run.count - 1; k >= 0; --k) {
        // Read just before the write, through a copy: the source slot may be
        // the one being written, or move when the destination grows.
        if (!source->m_pItems || run.start + k * run.step >= source->m_length) continue;
        RValue element;
        // Set to undefined by hand, so that the assignment finds nothing in it to release.
        element.flags = 0;
        element.kind = VALUE_UNDEFINED;
        ASSIGN_RValue(&element, &source->m_pItems[run.start + k * run.step]);
        // A backward run arrives reversed. From [a, b, c, d] with offset 3 and length -2, k = 1
        // writes c to destPos + 1 and k = 0 writes d to destPos, giving d, c.
        SET_RValue_Array(destValue, &element, nullptr, destPos + k);
        RELEASE_RValue(&element);
    }
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        QXError("array_resize :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    const int32_t size = QXGetInt32(args, 1);
    // A null array passes through: ResizeArray returns at once for it. A negative size empties the
    // array.
    ResizeArray(array, size);
}

void F_ArrayPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("array_push :: takes at least 1 argument");
        return;
    }
    // A writable array is taken here; anything else is the reader's to refuse.
    RefDynamicArrayOfRValue* array = args[0].Kind() == VALUE_ARRAY ? args[0].pRefArray : nullptr;
    if (!array || (array->m_flags & ARRAY_FLAG_IMMUTABLE)) array = QXGetArray(args, 0, true);
    if (!array) return;
    // The flag stays on the array and is also read by array_insert when it picks a new capacity.
    array->m_flags |= ARRAY_FLAG_GROW_BY_HALF;
    const int32_t oldLength = array->m_length;
    // Summed in 64 bits, since the new length could overflow an int32_t before the comparison.
    if (int64_t(oldLength) + (argc - 1) > INT32_MAX) {
        QXError("array_push :: array too long");
        return;
    }
    // The pushed values may be more than plain numbers or texts, and copying those can read the
    // current owner, so it is set for the append.
    ArrayOwnerScope owner(array);
    Array_Append(array, &args[1], argc - 1);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("array_pop :: takes 1 argument");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    // Popping an empty array raises nothing and leaves result as it came in.
    if (!array || array->m_length == 0) return;
    RValue* last = &array->m_pItems[array->m_length - 1];
    // The slot's reference passes to the result.
    result = *last;
    // Overwritten without a release, because result now holds the slot's only claim to the value;
    // releasing here would give it up twice.
    SetUndefined(last);
    --array->m_length;
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("array_shift :: takes 1 argument");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    if (!array || array->m_length == 0) return;
    const int32_t n = array->m_length;
    result = array->m_pItems[0];
    // A bitwise move changes no reference counts: the first element's reference has passed to
    // result and the others keep theirs at a new address.
    memmove(static_cast<void*>(array->m_pItems), array->m_pItems + 1, size_t(n - 1) * sizeof(RValue));
    GC_ArrayElementsMoved(array, 0);
    // After the move the last slot still holds a bit copy: [a, b, c] has become [b, c, c]. It is
    // overwritten without a release, since that reference now belongs to the slot before it, or to
    // result when n is 1.
    array->m_pItems[n - 1].v64 = 0;
    array->m_pItems[n - 1].flags = 0;
    array->m_pItems[n - 1].kind = VALUE_UNSET;
    --array->m_length;
}

// Inserts the values from args[2] onwards before the given index. With length 5, index -2 and two
// values, index becomes 3, elements 3 and 4 move to 5 and 6, and the values land in 3 and 4.
void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        QXError("array_insert :: takes at least 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    const int32_t k = argc - 2;
    int32_t index = QXGetInt32(args, 1);
    if (!array) return;
    const int32_t length = array->m_length;
    // Clamped before the length is added, so -9 on an array of 5 becomes 0 instead of staying
    // negative.
    if (index < -length) index = -length;
    if (index < 0) index += length;
    // An index past the end is accepted and the array then reaches index + k, hence the larger of
    // the two. Index 8 on length 5 with two values ends at length 10.
    if (int64_t(std::max(index, length)) + k > INT32_MAX) {
        QXError("array_insert :: array too long");
        return;
    }
    const int32_t newLength = length + k;
    if (newLength > array->m_capacity) {
        int64_t capacity = newLength;
        // Growing by half spares a reallocation on each of many small inserts: capacity 8 with a
        // new length of 9 asks for 12. The product is formed in 64 bits so that it cannot
        // overflow.
        if (array->m_flags & ARRAY_FLAG_GROW_BY_HALF) capacity = std::max<int64_t>(capacity, int64_t(array->m_capacity) * 3 / 2);
        if (!ArrayReserveExact(array, std::min<int64_t>(capacity, INT32_MAX))) {
            QXError("array_insert :: unable to allocate %d elements", newLength);
            return;
        }
    }
    array->m_length = newLength;
    if (index < length) {
        memmove(static_cast<void*>(array->m_pItems + index + k), array->m_pItems + index, size_t(length - index) * sizeof(RValue));
        // The gap still holds bit copies of elements that now live k slots further on. Zeroing it
        // keeps the writes below from releasing those references.
        memset(static_cast<void*>(array->m_pItems + index), 0, size_t(k) * sizeof(RValue));
        GC_ArrayElementsMoved(array, index);
    }
    ArrayOwnerScope owner(array);
    // Goes from the last value to the first, with args[2] landing at index itself.
    for (int i = argc - 1; i >= 2; --i) SET_RValue_Array(&args[0], &args[i], nullptr, index + i - 2);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        QXError("array_delete :: takes 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    const double index = QXGetReal(args, 1);
    const double number = QXGetReal(args, 2);
    const int32_t length = array ? array->m_length : 0;
    // Checked before any clamping, so an index outside the array deletes nothing and only warns.
    // An empty array refuses every number, 0 included.
    if (index < -double(length) || index >= double(length)) {
        QXWarning("array_delete :: index is not within the array bounds.\n");
        return;
    }
    // Only a NaN index gets this far with a null array, as any number fails the check against
    // length 0.
    if (!array) return;
    const ArrayRun run = ArrayRunClamped(length, index, number);
    if (run.count <= 0) return;
    // A negative number deletes backwards from the index. With length 6, index 4 and number -2 the
    // run covers 4 and 3, so low is 3.
    const int32_t low = run.Low();
    for (int32_t i = low; i < low + run.count; ++i) RELEASE_RValue(&array->m_pItems[i]);
    // Closes the gap bitwise, after the deleted elements have been released. In the example above,
    // element 5 moves to slot 3, slots 4 and 5 are zeroed and the length becomes 4.
    memmove(static_cast<void*>(array->m_pItems + low), array->m_pItems + low + run.count,
            size_t(length - low - run.count) * sizeof(RValue));
    GC_ArrayElementsMoved(array, low);
    // The vacated slots hold stale copies or released values, so they are zeroed without another
    // release.
    memset(static_cast<void*>(array->m_pItems + length - run.count), 0, size_t(run.count) * sizeof(RValue));
    array->m_length = length - run.count;
}

// Serves array_first and array_last. The element is copied and stays in the array, unlike with
// array_pop and array_shift; an empty array leaves result untouched.
void CopyElement(RValue& result, int argc, RValue* args, bool last, const char* name)
{
    if (argc < 1) {
        QXError("%s :: takes 1 argument", name);
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    if (!array || array->m_length == 0) return;
    ASSIGN_RValue(&result, &array->m_pItems[last ? array->m_length - 1 : 0]);
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CopyElement(result, argc, args, false, "array_first");
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CopyElement(result, argc, args, true, "array_last");
}

}  // namespace

// Starts each comparison with an empty list of open pairs. Zero means equal.
int ArrayEquals(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
{
    PairsInProgress open;
    return ArrayEqualsNested(a, b, open);
}

void AddArrayFunctions()
{
    Function_Add("array_length", F_ArrayLength1D, 1, true);
    Function_Add("array_length_1d", F_ArrayLength1D, 1, true);
    Function_Add("array_length_2d", F_ArrayLength2D, 2, true);
    Function_Add("array_height_2d", F_ArrayHeight2D, 1, true);
    Function_Add("array_equals", F_ArrayEquals, 2, true);
    Function_Add("array_create", F_ArrayCreate, -1, true);
    Function_Add("array_create_ext", F_ArrayCreateExt, 2, true);
    Function_Add("array_copy", F_ArrayCopy, 5, true);
    Function_Add("array_resize", F_ArrayResize, 2, true);
    Function_Add("array_push", F_ArrayPush, -1, true);
    // Covers the call with an array and one value; whenever the shortcut returns false,
    // F_ArrayPush does the work.
    Function_SetDirect("array_push", DirectArrayPush, 2);
    Function_Add("array_pop", F_ArrayPop, 1, true);
    Function_Add("array_shift", F_ArrayShift, 1, true);
    Function_Add("array_insert", F_ArrayInsert, -1, true);
    Function_Add("array_delete", F_ArrayDelete, 3, true);
    AddArraySortFunctions();
    Function_Add("array_first", F_ArrayFirst, 1, true);
    Function_Add("array_last", F_ArrayLast, 1, true);
}
