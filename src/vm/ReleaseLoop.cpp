// The release loop over prepared code. The position, the stack pointer and
// the next record stay in registers; each record's handler is a label of
// this function, reached by its own indirect jump. A specialised record does
// its common case inline (numbers, plain values, strings held by count) and
// otherwise falls back to the instruction's handler, which also reports
// errors. Before a handler runs, the activation gets its positions as the
// handler expects them; after it, the loop takes them back, since handlers
// jump, call and return.
#include "vm/ReleaseLoop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/Array.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "core/Saturate.h"
#include "vm/BuiltinVariables.h"
#include "vm/BuiltinCall.h"
#include "vm/CallFrames.h"
#include "vm/Exceptions.h"
#include "vm/FunctionTable.h"
#include "vm/Instructions.h"
#include "vm/Interpreter.h"
#include "vm/PreparedOps.h"
#include "vm/ProfileHooks.h"
#include "vm/Script.h"
#include "vm/StackOperand.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VarInstructions.h"
#include "vm/VmNeighbourState.h"
#include "vm/WithBlocks.h"

using namespace vmops;

namespace {

// Neither owning nor unset: a copy is a copy of the bits.
inline bool IsPlain(uint32_t kind)
{
    if (kind == VALUE_REAL) [[likely]]
        return true;
    const uint32_t k = kind & KIND_MASK;
    return k < 32 && ((1u << k) & OWNING_KINDS_MASK) == 0;
}

// Plain, and nothing to do when released (a pointer may own its object).
inline bool ReleasesNothing(uint32_t kind) { return IsPlain(kind) && (kind & KIND_MASK) != VALUE_PTR; }

// A popped value that an assignment copies as bits and that needs no release
// after it (undefined goes the long way).
inline bool IsPlainSource(uint32_t kind) { return ReleasesNothing(kind) && (kind & KIND_MASK) != VALUE_UNDEFINED; }

inline bool IsString(uint32_t kind) { return (kind & KIND_MASK) == VALUE_STRING; }

// A variable map as the loop reads it between handlers: its elements and
// mask, or one empty element when the object has no map or may not be
// written in place. Handlers may grow or replace maps, so the loop takes its
// views again after each one (the globals' only when next needed: elements
// null); nothing the loop does inline adds variables.
struct MapView {
    const StructVarsMap::Element* elements;
    uint32_t mask;
};

const StructVarsMap::Element kNoElement{};

inline MapView ViewOf(const QXObjectBase* object, bool usable)
{
    if (!object || !usable || !object->m_pVars) return {&kNoElement, 0};
    return {object->m_pVars->GetElements(), uint32_t(object->m_pVars->GetMask())};
}

// The own cell of a slot away from its home element.
[[gnu::noinline]] RValue* SearchCell(const QXObjectBase* object, int32_t slot)
{
    return object ? object->InternalReadQXVar(slot) : nullptr;
}

// The own cell of the record's slot (a; b its stored hash) of object, seen
// through view; null when it has none.
inline RValue* CellOf(const MapView& view, const PreparedOp* ip, const QXObjectBase* object)
{
    const StructVarsMap::Element& home = view.elements[uint32_t(ip->b) & view.mask];
    if (home.hash == uint32_t(ip->b) && home.k == ip->a) return home.v;
    if (view.elements == &kNoElement) return nullptr;
    return SearchCell(object, ip->a);
}

// Copies a cell onto the stack as the push handlers do (a string takes a
// reference); false for kinds the handlers treat otherwise.
inline bool PushCell(const RValue* cell, uint8_t* at)
{
    const uint32_t kind = cell->kind;
    if (!IsPlain(kind)) {
        if (!IsString(kind)) return false;
        if (cell->pRefString) ++cell->pRefString->m_refCount;
    }
    memcpy(at, cell, sizeof(RValue));
    return true;
}

// PushCell for a variable's own cell, which also takes an array or a struct
// as the variable push does: a reference to the array under copy-on-write
// and the collector's barrier for either.
inline bool PushVariableCell(const RValue* cell, uint8_t* at)
{
    if (PushCell(cell, at)) [[likely]]
        return true;
    const uint32_t kind = cell->Kind();
    if (kind != VALUE_ARRAY && kind != VALUE_OBJECT) return false;
    memcpy(at, cell, sizeof(RValue));
    ADDREF_RValue(reinterpret_cast<RValue*>(at), cell);
    return true;
}

// Assigns a popped value to a cell that holds a plain value or a string,
// as the assignment does: the popped value's reference moves into the cell
// and the cell's old string is released. False for other kinds.
inline bool MoveIntoCell(RValue* cell, const RValue& value)
{
    if (!IsPlainSource(value.kind) && !IsString(value.kind)) return false;
    if (IsPlain(cell->kind)) {
        *cell = value;
        return true;
    }
    if (!IsString(cell->kind)) return false;
    RefString* old = cell->pRefString;
    *cell = value;
    if (old) RefString_Release(old);
    return true;
}

// An operand the inline arithmetic takes: an int32 (typed, or a variable of
// kind int32) or a double (typed, or a variable of kind number or bool). d
// is its value as a double either way.
struct Number {
    double d;
    int32_t i;
    bool isInt;
};

inline Number IntNumber(int32_t i) { return {double(i), i, true}; }

inline bool NumberOfValue(uint32_t kind, const uint8_t* payload, Number& n)
{
    if (kind == VALUE_REAL || kind == VALUE_BOOL) [[likely]] {
        n.d = StackRead<double>(payload);
        n.i = 0;
        n.isInt = false;
        return true;
    }
    if (kind == VALUE_INT32) {
        n = IntNumber(StackRead<int32_t>(payload));
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool ReadNumber(uint32_t type, const uint8_t* item, Number& n)
{
    if (type == T_DOUBLE) {
        n.d = StackRead<double>(item);
        n.i = 0;
        n.isInt = false;
        return true;
    }
    if (type == T_INT32) {
        n = IntNumber(StackRead<int32_t>(item));
        return true;
    }
    return NumberOfValue(VariableKind(item), item, n);
}

inline bool CellNumber(const RValue* cell, Number& n)
{
    return NumberOfValue(cell->kind, reinterpret_cast<const uint8_t*>(cell), n);
}

// The constant of a fused run: its record (a Push4 or Push8 record) and its
// value as a double, which the run's first record keeps.
inline Number ConstantNumber(const PreparedOp& first, const PreparedOp& constant)
{
    Number n;
    memcpy(&n.d, &first.k, sizeof n.d);
    n.i = constant.a;
    n.isInt = constant.t1 == T_INT32;
    return n;
}

// Whether a comparison record's comparison holds (shift kHoldsShift), or
// the branch after it jumps (kJumpsShift), for the operands a and b: by the
// zone of their difference, or as the handler decides a NaN difference.
template <int shift>
inline bool Decides(double a, double b, int32_t bits)
{
    // The epsilon is positive, so the zones do not overlap; a NaN difference
    // is in none of them. One test settles the usual case of operands apart
    // (b - a is exactly the negated difference).
    const double e = QBLMathEpsilon;
    const double d = a - b;
    int zone;
    if (b - a > e)
        zone = 0;
    else if (d > e)
        zone = 2;
    else if (d >= -e) [[likely]]
        zone = 1;
    else {
        const bool holds = DecideDoubles(a, b, uint32_t(bits & 15));
        return shift == kHoldsShift ? holds : holds == ((bits & kJumpsWhenHolds) != 0);
    }
    return (uint32_t(bits) >> (shift + zone)) & 1;
}

// A number result: the payload bits and the kind of the variable it makes
// (number or int32), kept in registers.
struct NumberValue {
    uint64_t bits;
    uint32_t kind;
};

// DoAdd, DoSub and DoMul of two doubles.
inline double DoubleArith(uint8_t code, double a, double b)
{
    return code == kOpAdd ? a + b : code == kOpSub ? a - b : a * b;
}

// DoAdd, DoSub and DoMul of two numbers as the handlers compute them:
// int32 with int32 wraps in 32 bits, anything else meets as doubles.
inline NumberValue ArithValue(uint8_t code, const Number& l, const Number& r)
{
    if (l.isInt && r.isInt) {
        const uint32_t a = uint32_t(l.i), b = uint32_t(r.i);
        const uint32_t x = code == kOpAdd ? a + b : code == kOpSub ? a - b : a * b;
        return {x, VALUE_INT32};
    }
    return {DoubleBits(DoubleArith(code, l.d, r.d)), VALUE_REAL};
}

// Writes a whole cell (no flags) in one 16-byte store: a push copies all 16
// bytes of a cell soon after, and a read that spans several smaller stores
// waits for them to reach the cache.
inline void StoreCell(RValue* cell, uint64_t bits, uint32_t kind)
{
    using Pair = uint64_t __attribute__((vector_size(16)));
    static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "flags, then kind, after the payload");
    const Pair whole = {bits, uint64_t(kind) << 32};
    memcpy(static_cast<void*>(cell), &whole, sizeof whole);
}

// Writes a number result as a whole variable at at, each kind by its own
// store: the kind as a constant lets a number's upper half be a register's
// zero extension, where a kind merged from both paths went through memory.
inline void WriteNumber(void* at, NumberValue v)
{
    if (v.kind == VALUE_REAL) [[likely]]
        WriteVariable(static_cast<uint8_t*>(at), v.bits, VALUE_REAL);
    else
        WriteVariable(static_cast<uint8_t*>(at), v.bits, VALUE_INT32);
}

// Stores a number result into a cell that holds a plain value or a string
// (released), as the assignment does; false for other kinds.
inline bool StoreNumber(RValue* cell, NumberValue v)
{
    const uint32_t old = cell->kind;
    if (!IsPlain(old) && !IsString(old)) return false;
    RefString* text = IsString(old) ? cell->pRefString : nullptr;
    WriteNumber(cell, v);
    if (text) RefString_Release(text);
    return true;
}

// StoreNumber into a global's cell as the global's pop stores: the cell
// keeps its property flags, and the index error flag is cleared.
inline bool StoreGlobalNumber(RValue* cell, NumberValue v)
{
    const uint32_t flags = cell->flags;
    if (!StoreNumber(cell, v)) return false;
    cell->flags = flags;
    fIndexOutOfRange = false;
    return true;
}

// The operands of a binary record on the stack (t1 on top); false unless
// both are numbers.
[[gnu::always_inline]] inline bool StackOperands(const PreparedOp* ip, const uint8_t* sp, Number& l, Number& r)
{
    if (ip->t1 == T_VARIABLE && ip->t2 == T_VARIABLE) [[likely]]
        return NumberOfValue(VariableKind(sp), sp, r) && NumberOfValue(VariableKind(sp + 16), sp + 16, l);
    return ReadNumber(ip->t1, sp, r) && ReadNumber(ip->t2, sp + kItemWidth[ip->t1], l);
}

// The stack pointer once a binary record's operands are popped.
inline uint8_t* PastOperands(const PreparedOp* ip, uint8_t* sp) { return sp + ip->a; }

// Pushes an arithmetic result below end: a variable when either operand was
// one, else a typed item of the result's type.
inline uint8_t* PlaceArith(const PreparedOp* ip, uint8_t* end, NumberValue v)
{
    if (ip->t1 == T_VARIABLE || ip->t2 == T_VARIABLE) {
        end -= 16;
        WriteNumber(end, v);
    } else if (v.kind == VALUE_INT32) {
        end -= 4;
        StackWrite<uint32_t>(end, uint32_t(v.bits));
    } else {
        end -= 8;
        StackWrite<uint64_t>(end, v.bits);
    }
    return end;
}

// The prepared records of the running code, or null when its buffer has
// none for the running handler list.
inline const PreparedOp* OpsOf(const VMExec* exec)
{
    const VMBuffer* buffer = exec->pBuffer;
    return (buffer && buffer->m_pHandlers == exec->pHandlers) ? buffer->m_pOps : nullptr;
}

// The variables in the locals map that view shows (0 for none).
inline int32_t LocalsUsed(const MapView& view, const VMExec* exec)
{
    return view.elements == &kNoElement ? 0 : exec->pLocals->m_pVars->GetCount();
}

// Whether the locals map that view shows has another table or another
// number of variables than used now. An empty view stays right: it only
// sends the loop to the handlers, after which it is taken again.
inline bool LocalsChanged(const MapView& view, const VMExec* exec, int32_t used)
{
    if (view.elements == &kNoElement) return false;
    const StructVarsMap* vars = exec->pLocals ? exec->pLocals->m_pVars : nullptr;
    return !vars || vars->GetElements() != view.elements || vars->GetCount() != used;
}

// Locals are written in place only when the object takes variables; the
// global object only when it has room for them.
inline MapView LocalsView(const VMExec* exec)
{
    return ViewOf(exec->pLocals, exec->pLocals && exec->pLocals->m_numVars > 0);
}
[[gnu::noinline]] MapView GlobalsView() { return ViewOf(pGlobal, pGlobal && pGlobal->m_capacity > 0); }

// The cells of locals found since the last handler ran (handlers may
// remove variables or switch the locals object; nothing done inline does).
// The entry kNoCachedCell stays null; any tells whether some entry is set
// (code without locals, calls and returns most of all, has none to forget).
struct LocalCellCache {
    RValue* cell[kCachedCells + 1];
    bool any;

    RValue* operator[](uint8_t entry) const { return cell[entry]; }
};

inline void ForgetCells(LocalCellCache& cells)
{
    if (!cells.any) return;
    std::fill_n(cells.cell, kCachedCells + 1, nullptr);
    cells.any = false;
}

// The search for a local not yet in the cache, once per stretch: out of
// line, so the found case keeps no registers for it.
[[gnu::noinline]] RValue* FindLocalCell(const MapView& view, const PreparedOp* ip, const VMExec* exec,
                                        LocalCellCache& cells)
{
    RValue* cell = CellOf(view, ip, exec->pLocals);
    if (ip->cell < kCachedCells && cell) {
        cells.cell[ip->cell] = cell;
        cells.any = true;
    }
    return cell;
}

inline RValue* LocalCell(MapView& view, const PreparedOp* ip, const VMExec* exec, LocalCellCache& cells)
{
    if (RValue* cell = cells[ip->cell]) [[likely]]
        return cell;
    return FindLocalCell(view, ip, exec, cells);
}

inline RValue* GlobalCell(MapView& view, const PreparedOp* ip)
{
    if (!view.elements) [[unlikely]]
        view = GlobalsView();
    return CellOf(view, ip, pGlobal);
}

// The argument of the running call that the first record of a fused run
// pushes (the read clears the read's error flags); null when there is none.
inline const RValue* ArgumentCell(const PreparedOp* ip)
{
    if (ip->a >= ArgumentCount || !pCurrentArgs) return nullptr;
    fInstanceNotFound = false;
    fIndexOutOfRange = false;
    return &pCurrentArgs[ip->a];
}

// The cell that the first record of a fused run pushes: a local, or an
// argument of the running call (whose read clears the read's error flags);
// null when there is none.
inline const RValue* SourceCell(const PreparedOp* ip, MapView& locals, const VMExec* exec, LocalCellCache& cells)
{
    // (An argument's record names no cached cell.)
    if (const RValue* cell = cells[ip->cell]) [[likely]]
        return cell;
    if (ip->base == kOpPushLocal) return LocalCell(locals, ip, exec, cells);
    return ArgumentCell(ip);
}

// The built-in call out of the loop's body: its clean-ups on an exception
// would otherwise cost the loop registers.
[[gnu::noinline]] uint8_t* CallBuiltinFromLoop(RFunction* function, int argc, uint8_t* sp, VMExec* exec)
{
    return CallBuiltinOnStack(function, argc, sp, exec, true);
}

// A built-in's direct form on the arguments at sp: the result takes the
// deepest argument's slot as with the routine, and the new stack pointer is
// answered; null when the direct form declined and nothing changed.
inline uint8_t* CallDirectFromLoop(TDirectRoutine direct, int argc, uint8_t* sp)
{
    RValue result;
    SetUndefined(&result);
    if (!RunDirectOn(direct, result, reinterpret_cast<const RValue*>(sp), argc)) return nullptr;
    RValue* values = reinterpret_cast<RValue*>(sp);
    for (int i = 0; i < argc; ++i) RELEASE_RValue(&values[i]);
    uint8_t* dest = sp + argc * 16 - 16;
    StackWrite(dest, result);
    return dest;
}

// The direct form of the built-in call record `call` on the n locals that
// the records from `first` push, read in their own cells (the direct form
// runs no game code and the collector does not run, so the cells and what
// they hold outlive the call); its result is written to result. False, with
// nothing changed, when the call cannot go this way.
[[gnu::always_inline]] inline bool CallDirectOnLocals(const PreparedOp* first, int32_t n, const PreparedOp* call,
                                                      RValue& result, MapView& locals, const VMExec* exec,
                                                      LocalCellCache& cells)
{
    if (uint32_t(call->b) >= uint32_t(g_FunctionCount)) return false;
    const RFunction& entry = g_pFunctions[call->b];
    // While profiling every built-in call is timed through its routine.
    if (!entry.f_direct || entry.f_directArgc != n || bProfile) return false;
    // The last local pushed is the first argument.
#define CELL(j)                                                              \
    const RValue* const c##j = LocalCell(locals, first + (j), exec, cells); \
    if (!c##j) return false
    static_assert(kMaxFusedCallArguments == 4 && kMaxDirectArguments == 4, "one case per argument count");
    switch (n) {
    case 4: {
        CELL(0);
        CELL(1);
        CELL(2);
        CELL(3);
        SetUndefined(&result);
        return entry.f_direct(result, c3, c2, c1, c0);
    }
    case 3: {
        CELL(0);
        CELL(1);
        CELL(2);
        SetUndefined(&result);
        return entry.f_direct(result, c2, c1, c0, nullptr);
    }
    case 2: {
        CELL(0);
        CELL(1);
        SetUndefined(&result);
        return entry.f_direct(result, c1, c0, nullptr, nullptr);
    }
    default: {
        CELL(0);
        SetUndefined(&result);
        return entry.f_direct(result, c0, nullptr, nullptr, nullptr);
    }
    }
#undef CELL
}

// A script call's frame (its header names a caller buffer) that holds no
// with-lists or try records: its return needs nothing but the frame.
inline bool PlainScriptFrame(const VMFrameHeader* header)
{
    return header->marker == kFrameMarker && header->buffer && !header->tryRecords && g_LiveWithListCount == 0;
}

// The callee of a script call record when the loop may enter it itself:
// a script whose code has prepared words and a first record. The record
// keeps it (k) and that first record (b) until the script table changes;
// null leaves the call to its handler.
[[gnu::noinline]] CCode* TakeCallTarget(const PreparedOp* ip, const uint8_t* code)
{
    const int32_t index = StackRead<int32_t>(code + ip->pos + 4) - kScriptCallIndexBase;
    CScript* script = Script_Data(index);
    CCode* callee = script ? script->GetCode() : nullptr;
    VMBuffer* target = callee ? callee->m_pVM : nullptr;
    if (!target) return nullptr;
    target->convertBuffer();
    const int32_t start = callee->m_startOffset;
    if (!target->m_pOps || uint32_t(start) >= uint32_t(target->m_size)) return nullptr;
    const int32_t entry = target->m_pOffsetMap[start >> 2];
    if (entry < 0) return nullptr;
    // The records belong to the prepared code; besides its preparation only
    // this and ForgetScriptCallTargets write them.
    auto* record = const_cast<PreparedOp*>(ip);
    record->k = reinterpret_cast<intptr_t>(callee);
    record->b = entry;
    // The code's locals are set when it is made.
    record->t1 = MakesNoLocals(callee, target) ? kCallTargetNoLocals : 0;
    return callee;
}

// The number the first record of a fused run pushes, converted to an int32
// as conv.v.i does; false when it is no number.
inline bool SourceInt(const PreparedOp* ip, MapView& locals, const VMExec* exec, LocalCellCache& cells, int32_t& i)
{
    const RValue* cell = SourceCell(ip, locals, exec, cells);
    Number n;
    if (!cell || !CellNumber(cell, n)) return false;
    i = n.isInt ? n.i : TruncSaturated32(n.d);
    return true;
}

// Pushes element i of the local array in cell at at, as the element read
// does; false, with nothing done, for anything but an element in range of
// a plain value or a string.
[[gnu::always_inline]] inline RefDynamicArrayOfRValue* ArrayWithElement(const RValue* cell, int32_t i)
{
    if (!cell || cell->Kind() != VALUE_ARRAY || !cell->pRefArray) return nullptr;
    RefDynamicArrayOfRValue* array = cell->pRefArray;
    if (i < 0 || i >= array->m_length || !array->m_pItems) return nullptr;
    return array;
}

// What the element read leaves behind once it has read an element.
inline void NoteElementRead(RefDynamicArrayOfRValue* array)
{
    if (array->m_owner == 0) array->m_owner = CurrentArrayOwner;
    fInstanceNotFound = false;
    fIndexOutOfRange = false;
    pGetRValueContainer = nullptr;
    pArraySetContainer = nullptr;
}

[[gnu::always_inline]] inline bool PushElement(const RValue* cell, int32_t i, uint8_t* at)
{
    RefDynamicArrayOfRValue* array = ArrayWithElement(cell, i);
    if (!array || !PushCell(&array->m_pItems[i], at)) return false;
    NoteElementRead(array);
    return true;
}

// a[i] = value on the local array in cell when this code may write it in
// place (not shared with another owner) within the room of the array's
// block (roomItems and roomBytes remember the last block asked about);
// false when the element write must do it.
[[gnu::always_inline]] inline bool PopElement(RValue* cell, int32_t i, const RValue& value, const RValue*& roomItems, uint64_t& roomBytes)
{
    if (!cell || cell->Kind() != VALUE_ARRAY || !cell->pRefArray) return false;
    RefDynamicArrayOfRValue* array = cell->pRefArray;
    if (i < 0 || !array->m_pItems || (array->m_flags & ARRAY_FLAG_IMMUTABLE)) return false;
    if (fCopyOnWriteEnabled && array->m_owner != CurrentArrayOwner && array->m_refCount != 1) return false;
    if (!IsPlainSource(value.kind) && !IsString(value.kind)) return false;
    if (i >= array->m_capacity) {
        // The capacity grows as the write would grow it; the new elements
        // are cleared.
        const int64_t needed = int64_t(i) + 1;
        const int64_t old = array->m_capacity;
        const int64_t grown = std::max((array->m_flags & ARRAY_FLAG_GROW_BY_HALF) ? old * 3 / 2 : needed, needed);
        if (array->m_pItems != roomItems) {
            roomItems = array->m_pItems;
            roomBytes = MemoryManager::UsableSize(roomItems);
        }
        if (uint64_t(grown) * sizeof(RValue) > roomBytes) return false;
        // (Most often one element: an array filled in order.)
        if (grown == old + 1)
            array->m_pItems[old] = RValue{};
        else
            for (int64_t n = old; n < grown; ++n) array->m_pItems[n] = RValue{};
        array->m_capacity = int32_t(grown);
    }
    if (!MoveIntoCell(&array->m_pItems[i], value)) return false;
    if (array->m_owner == 0) array->m_owner = CurrentArrayOwner;
    if (i >= array->m_length) array->m_length = i + 1;
    return true;
}

} // namespace

// Each label keeps its own copy of the shared inline code: merged copies
// would share registers through stack slots and one indirect jump. The loop
// starts on a cache line, so its records' code lies the same way whatever
// the linker puts before it: a shift of a few dozen bytes halved the speed
// of some loops (array pushes) against the same source laid out otherwise.
[[gnu::optimize("no-crossjumping", "no-gcse", "no-tree-slp-vectorize"), gnu::aligned(64)]]
uint8_t* VM_RunPrepared(VMExec* exec, uint8_t* sp, int32_t index, bool& away)
{
    // One label per PreparedOpCode, in its order.
    static void* const kLabels[] = {
        &&op_generic,        &&op_end,           &&op_push4,         &&op_push8,          &&op_push_string,
        &&op_push_local,     &&op_push_global,   &&op_push_argument, &&op_push_scope_argument,
        &&op_push_element,   &&op_pop_local,
        &&op_pop_element,    &&op_pop_global,    &&op_push_self,      &&op_pop_self,
        &&op_pop_null4,     &&op_pop_null8,      &&op_pop_null_variable,
        &&op_conv_i_v,       &&op_conv_d_v,      &&op_conv_v_i,      &&op_add,            &&op_sub,
        &&op_mul,            &&op_compare,       &&op_branch,        &&op_branch_true,    &&op_branch_false,
        &&op_call_script,    &&op_return,        &&op_call_builtin,
        &&op_local_const_compare_branch,
        &&op_local_const_add, &&op_local_const_sub, &&op_local_const_mul,
        &&op_local_const_add_to_local, &&op_local_const_sub_to_local, &&op_local_const_mul_to_local,
        &&op_add_to_local,   &&op_sub_to_local,  &&op_mul_to_local,
        &&op_compare_branch, &&op_local_to_int,
        &&op_local_index_push_element,           &&op_local_index_pop_element,
        &&op_call_builtin_discard, &&op_local_increment, &&op_locals_call_builtin, &&op_local_increment_loop, &&op_local_add_call,
        &&op_local_return,   &&op_argument_return, &&op_add_return,    &&op_sub_return,     &&op_mul_return,
        &&op_argument_const_compare_branch,      &&op_argument_const_add, &&op_argument_const_sub,
        &&op_argument_const_mul, &&op_local_with_const_run_to_local, &&op_local_with_element_to_local,
        &&op_local_stored_at_index,
        &&op_add_to_global,  &&op_sub_to_global, &&op_mul_to_global,
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == kOpCount, "one label per record code");

    const VMHandler* handlers = exec->pHandlers;
    const uint8_t* code = exec->pCode;
    const PreparedOp* ops = OpsOf(exec);
    const uint8_t* limit = exec->pStack + kStackGrowThreshold;
    MapView locals = LocalsView(exec);
    LocalCellCache cells{};
    MapView globals{nullptr, 0};
    // The usable bytes of one array block, asked of the memory manager when
    // a write grows an array. Only handlers free or move array blocks, so
    // it is forgotten after each.
    const RValue* roomItems = nullptr;
    uint64_t roomBytes = 0;
    const PreparedOp* ip = nullptr;
    int32_t idx = index;
    int32_t gpos = 0, gnext = 0;

#define DISPATCH() goto* kLabels[ip->code]
// First thing in a record that pushes: the stack grows before it when the
// room left is below the threshold (records that only pop need none).
#define ROOM()                       \
    do {                             \
        if (sp < limit) [[unlikely]] \
            goto grow;               \
    } while (0)
#define NEXT()      \
    do {            \
        ++ip;       \
        DISPATCH(); \
    } while (0)
// A fused record that meets anything but its common case runs its first
// instruction in the first instruction's own form.
#define UNFUSE() goto* kLabels[ip->base]
// After a handler: deliver a caught exception or leave for its catcher, stop
// at the end of the code, take back the running code's position (calls and
// returns switch the code) and the views. Each place a handler is called
// from has its own copy, so each continues by its own indirect jump.
#define RESUME()                                                 \
    do {                                                         \
        if (fDoExceptionUnwind) [[unlikely]] {                   \
            if (caughtExec != exec) {                            \
                away = true;                                     \
                return sp;                                       \
            }                                                    \
            sp = VM_DeliverException(exec);                      \
        }                                                        \
        if (exec->pos >= exec->codeLength) return sp;            \
        if (exec->pHandlers != handlers) [[unlikely]] {          \
            handlers = exec->pHandlers;                          \
            ops = OpsOf(exec);                                   \
        }                                                        \
        code = exec->pCode;                                      \
        limit = exec->pStack + kStackGrowThreshold;              \
        locals = LocalsView(exec);                               \
        ForgetCells(cells);                                      \
        globals.elements = nullptr;                              \
        roomItems = nullptr;                                     \
        idx = exec->nextHandlerIndex;                            \
        if (!ops || ops[idx].pos != exec->pos) [[unlikely]]      \
            goto compat;                                         \
        ip = ops + idx;                                          \
        DISPATCH();                                              \
    } while (0)

    if (!ops || ops[idx].pos != exec->pos) [[unlikely]]
        goto compat;
    ip = ops + idx;
    DISPATCH();

grow:
    sp = VM_GrowStack(exec, sp, kStackGrowThreshold);
    limit = exec->pStack + kStackGrowThreshold;
    goto* kLabels[ip->code];

    // ---------------------------------------------------------- handlers

op_generic:
    if (sp < limit) [[unlikely]] {
        sp = VM_GrowStack(exec, sp, kStackGrowThreshold);
        limit = exec->pStack + kStackGrowThreshold;
    }
    idx = int32_t(ip - ops);
    gpos = ip->pos;
    gnext = ip[1].pos;
    goto call;

compat: {
    // The position and the handler index as the activation holds them.
    if (sp < limit) [[unlikely]] {
        sp = VM_GrowStack(exec, sp, kStackGrowThreshold);
        limit = exec->pStack + kStackGrowThreshold;
    }
    gpos = exec->pos;
    const uint32_t word = StackRead<uint32_t>(code + gpos);
    gnext = gpos + 4 + ((word & kInstrOperandFlag) ? paramSize[(word >> 16) & 15] : 0);
}

call: {
    const uint32_t word = StackRead<uint32_t>(code + gpos);
    exec->curPos = gpos;
    exec->pos = gnext;
    exec->nextHandlerIndex = idx + 1;
    sp = handlers[idx](word, sp, code + gpos + 4, exec);
}

    RESUME();

    // After a call or return made here, running buffer's code from
    // position on: the stack block and every variable map but the locals
    // are as they were. The activation's position and handler index are
    // written when a handler next runs; a position that is not code goes
    // the way of a handler's return.
#define CONTINUE_IN(buffer, position)                                                         \
    do {                                                                                      \
        const int32_t at_ = (position);                                                       \
        int32_t next_;                                                                        \
        if (uint32_t(at_) >= uint32_t((buffer)->m_size) || (next_ = (buffer)->m_pOffsetMap[at_ >> 2]) < 0 || \
            !(buffer)->m_pOps) [[unlikely]] {                                                 \
            TakeNextHandler(exec, exec->pos, exec->codeLength, exec->pOffsetMap);             \
            RESUME();                                                                         \
        }                                                                                     \
        if ((buffer)->m_pOps != ops) {                                                        \
            handlers = (buffer)->m_pHandlers;                                                 \
            ops = (buffer)->m_pOps;                                                           \
            code = (buffer)->m_pBuffer;                                                       \
        }                                                                                     \
        locals = LocalsView(exec);                                                            \
        ForgetCells(cells);                                                                   \
        roomItems = nullptr;                                                                  \
        ip = ops + next_;                                                                     \
        DISPATCH();                                                                           \
    } while (0)

    // Script calls and returns: their handlers, each called from its own
    // place (so each call and each continuation is predicted on its own).
#define CALL_HANDLER(handler)                                                       \
    do {                                                                            \
        idx = int32_t(ip - ops);                                                    \
        exec->curPos = ip->pos;                                                     \
        exec->pos = ip[1].pos;                                                      \
        exec->nextHandlerIndex = idx + 1;                                           \
        sp = handler(StackRead<uint32_t>(code + ip->pos), sp, code + ip->pos + 4, exec); \
        RESUME();                                                                   \
    } while (0)

op_call_script: {
    // A call of a script with no missing arguments enters the script here
    // (at the first record the call record keeps); anything else is the
    // handler's. Above the limit there is room for the header.
    const int argc = ip->a;
    CCode* callee = reinterpret_cast<CCode*>(ip->k);
    if (!callee && !(callee = TakeCallTarget(ip, code))) [[unlikely]]
        CALL_HANDLER(DoCallQBL);
    if (fVMTrace || (callee->m_codeFlags & kCodeIsConstructor) || callee->m_argumentCount > argc || sp < limit ||
        int64_t(argc) * 16 > exec->pFrame - sp) [[unlikely]]
        CALL_HANDLER(DoCallQBL);
    static_assert(kStackGrowThreshold >= kFrameHeaderBytes + 64, "room for a frame header above the limit");
    VMBuffer* const target = callee->m_pVM;
    const int32_t entry = ip->b;
    // A callee without locals (most small scripts) skips their set-up and
    // the view of them.
    const bool noLocals = ip->t1 & kCallTargetNoLocals;
    sp = reinterpret_cast<uint8_t*>(
        EnterScriptFrame(exec, callee, target, sp, argc, ip[1].pos, ip + 1, nullptr, noLocals));
    locals = noLocals ? MapView{&kNoElement, 0} : LocalsView(exec);
    if (target->m_pOps != ops) {
        handlers = target->m_pHandlers;
        ops = target->m_pOps;
        code = target->m_pBuffer;
    }
    ForgetCells(cells);
    ip = ops + entry;
    DISPATCH();
}

    // Leaves the plain script frame of header and goes on in the caller with
    // value as the call's result: at the record the call made here names,
    // else where the offset map says. The released arguments may have freed
    // an array block.
#define RETURN_TO_CALLER(header, value) \
    RETURN_TO_CALLER_AS(header, const RValue value_ = (value), StackWrite(sp, value_))
// The same with the result taken (take) before the frame goes and written
// at sp (put) after. The header outlives the frame until the result is
// written, which may cover its last fields (a call without arguments).
#define RETURN_TO_CALLER_AS(header, take, put)                            \
    do {                                                                  \
        take;                                                             \
        sp = LeaveScriptFrame(exec, (header)) - 16;                       \
        VMBuffer* const caller_ = (header)->buffer;                       \
        const PreparedOp* const next_ = (header)->resume;                 \
        const int32_t resume_ = next_ ? 0 : (header)->returnPosition;     \
        put;                                                              \
        if (!next_) [[unlikely]]                                          \
            CONTINUE_IN(caller_, resume_);                                \
        if (caller_->m_pOps != ops) {                                     \
            handlers = caller_->m_pHandlers;                              \
            ops = caller_->m_pOps;                                        \
            code = caller_->m_pBuffer;                                    \
        }                                                                 \
        locals = LocalsView(exec);                                        \
        ForgetCells(cells);                                               \
        roomItems = nullptr;                                              \
        ip = next_;                                                       \
        DISPATCH();                                                       \
    } while (0)

op_return: {
    // A variable returned from a plain script frame goes back to the caller
    // here; anything else is the handler's. Running code always has a frame.
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
    if (ip->a != T_VARIABLE || header->marker != kFrameMarker || !header->buffer || header->tryRecords ||
        g_LiveWithListCount != 0) [[unlikely]]
        CALL_HANDLER(DoRet);
    RETURN_TO_CALLER(header, StackRead<RValue>(sp));
}

op_local_return: {
    // pushlocal x; ret: x's value, taken as its push takes it, goes back
    // from a plain script frame; anything else pushes and returns by the
    // records' own forms.
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
    if (!PlainScriptFrame(header)) [[unlikely]]
        UNFUSE();
    const RValue* cell = LocalCell(locals, ip, exec, cells);
    RValue value;
    if (!cell || !PushVariableCell(cell, reinterpret_cast<uint8_t*>(&value))) UNFUSE();
    RETURN_TO_CALLER(header, value);
}

op_argument_return: {
    // push of an argument; ret: likewise.
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
    if (!PlainScriptFrame(header) || ip->a >= ArgumentCount || !pCurrentArgs) [[unlikely]]
        UNFUSE();
    RValue value;
    if (!PushCell(&pCurrentArgs[ip->a], reinterpret_cast<uint8_t*>(&value))) UNFUSE();
    fInstanceNotFound = false;
    fIndexOutOfRange = false;
    RETURN_TO_CALLER(header, value);
}

    // add/sub/mul giving a variable; ret: the number goes back from a plain
    // script frame (what lies below the operands is the frame's to drop).
#define ARITH_RETURN(opc)                                                     \
    {                                                                         \
        auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);        \
        Number l, r;                                                          \
        if (!PlainScriptFrame(header) || !StackOperands(ip, sp, l, r)) UNFUSE(); \
        RETURN_TO_CALLER_AS(header, const NumberValue v_ = ArithValue(opc, l, r), WriteNumber(sp, v_)); \
    }
op_add_return: ARITH_RETURN(kOpAdd)
op_sub_return: ARITH_RETURN(kOpSub)
op_mul_return: ARITH_RETURN(kOpMul)
#undef ARITH_RETURN

    // A built-in reads its arguments where they lie and its result takes
    // their place. Errors and exceptions find the activation as the
    // handler's call leaves it; what the built-in ran (scripts, events) may
    // have changed any variable map or array block, not this activation's
    // stack block (only its own code grows that). The view of the locals
    // and their found cells stay when their map has the same table and
    // count: what a built-in runs has locals objects of its own, so this
    // one's map does not change, and a cell lives until its variable is
    // removed.
    // A call without arguments pushes its result.
#define CALL_BUILTIN()                                                                                     \
    do {                                                                                                   \
        ROOM();                                                                                            \
        const int argc = ip->a;                                                                            \
        const int32_t function = ip->b;                                                                    \
        if (uint32_t(function) >= uint32_t(g_FunctionCount) || int64_t(argc) * 16 > exec->pFrame - sp) [[unlikely]] \
            CALL_HANDLER(DoCallLibrary);                                                                   \
        if (const RFunction& entry = g_pFunctions[function]; entry.f_direct && argc == entry.f_directArgc && !bProfile) { \
            if (uint8_t* dest = CallDirectFromLoop(entry.f_direct, argc, sp)) {                           \
                sp = dest;                                                                                 \
                break;                                                                                     \
            }                                                                                              \
        }                                                                                                  \
        const int32_t after = ip[1].pos;                                                                   \
        exec->curPos = ip->pos;                                                                            \
        exec->pos = after;                                                                                 \
        exec->nextHandlerIndex = int32_t(ip->k);                                                           \
        const int32_t used = LocalsUsed(locals, exec);                                                     \
        sp = CallBuiltinFromLoop(&g_pFunctions[function], argc, sp, exec);                                 \
        if (fDoExceptionUnwind || exec->pos != after || exec->pHandlers != handlers) [[unlikely]]          \
            RESUME();                                                                                      \
        if (LocalsChanged(locals, exec, used)) [[unlikely]] {                                             \
            locals = LocalsView(exec);                                                                     \
            ForgetCells(cells);                                                                            \
        }                                                                                                  \
        globals.elements = nullptr;                                                                        \
        roomItems = nullptr;                                                                               \
    } while (0)

op_call_builtin:
    CALL_BUILTIN();
    NEXT();

op_call_builtin_discard:
    // The popnull that follows has nothing to release in the common case
    // (most often the undefined of a built-in without a result).
    CALL_BUILTIN();
    if (const uint32_t kind = VariableKind(sp); kind != VALUE_UNDEFINED && !ReleasesNothing(kind)) NEXT();
    sp += 16;
    ip += 2;
    DISPATCH();

op_end: {
    // A script call that runs off the end of its code gives the caller the
    // number 0; the outermost code ends the activation.
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
    if (PlainScriptFrame(header)) {
        RValue zero;
        SetReal(&zero, 0.0);
        RETURN_TO_CALLER(header, zero);
    }
    exec->pos = exec->codeLength;
    return sp;
}

op_push4:
    ROOM();
    sp -= 4;
    StackWrite<int32_t>(sp, ip->a);
    NEXT();

op_push8:
    ROOM();
    sp -= 8;
    StackWrite<int64_t>(sp, ip->k);
    NEXT();

op_push_string:
    ROOM();
    ++ip->s->m_refCount;
    sp -= 8;
    StackWrite<RefString*>(sp, ip->s);
    NEXT();

op_push_local: {
    ROOM();
    const RValue* cell = LocalCell(locals, ip, exec, cells);
    if (!cell || !PushVariableCell(cell, sp - 16)) goto op_generic;
    sp -= 16;
    NEXT();
}

op_push_global: {
    ROOM();
    const RValue* cell = GlobalCell(globals, ip);
    if (!cell || !PushVariableCell(cell, sp - 16)) goto op_generic;
    sp -= 16;
    NEXT();
}

op_push_argument: {
    // argumentN: N counts from two slots past the game's built-in globals.
    ROOM();
    const int32_t number = ip->a - nStartGlobalVariables - 2;
    if (number < 0 || number >= ArgumentCount || !pCurrentArgs) goto op_generic;
    if (!PushCell(&pCurrentArgs[number], sp - 16)) goto op_generic;
    fInstanceNotFound = false;
    fIndexOutOfRange = false;
    sp -= 16;
    NEXT();
}

op_push_scope_argument: {
    ROOM();
    if (ip->a >= ArgumentCount || !pCurrentArgs) goto op_generic;
    if (!PushCell(&pCurrentArgs[ip->a], sp - 16)) goto op_generic;
    fInstanceNotFound = false;
    fIndexOutOfRange = false;
    sp -= 16;
    NEXT();
}

op_push_element: {
    // A local array's element by a popped index.
    ROOM();
    if (!PushElement(LocalCell(locals, ip, exec, cells), StackRead<int32_t>(sp), sp + 4 - 16)) goto op_generic;
    sp = sp + 4 - 16;
    NEXT();
}

op_pop_local: {
    RValue* cell = LocalCell(locals, ip, exec, cells);
    if (!cell || !MoveIntoCell(cell, StackRead<RValue>(sp))) goto op_generic;
    sp += 16;
    NEXT();
}

op_pop_element: {
    RValue* cell = LocalCell(locals, ip, exec, cells);
    if (!PopElement(cell, StackRead<int32_t>(sp), StackRead<RValue>(sp + 4), roomItems, roomBytes)) goto op_generic;
    sp += 20;
    NEXT();
}

op_pop_global: {
    RValue* cell = GlobalCell(globals, ip);
    if (!cell) goto op_generic;
    // A cell that was set keeps its property flags.
    const uint32_t flags = cell->flags;
    if (!MoveIntoCell(cell, StackRead<RValue>(sp))) goto op_generic;
    cell->flags = flags;
    fIndexOutOfRange = false;
    sp += 16;
    NEXT();
}

op_push_self: {
    // A plain value of self's own variable: a bit copy that can neither
    // allocate nor run code.
    ROOM();
    const RValue* cell = Var_PlainSelfCell(exec->pSelf, ip->a);
    if (!cell) goto op_generic;
    memcpy(sp - 16, cell, sizeof(RValue));
    fInstanceNotFound = false;
    fIndexOutOfRange = false;
    sp -= 16;
    NEXT();
}

op_pop_self: {
    // A plain value over a plain value: nothing to release or tell the
    // collector.
    const RValue value = StackRead<RValue>(sp);
    if (value.IsOwning() || value.Kind() == VALUE_UNDEFINED || pManagedWriteCheck) goto op_generic;
    RValue* cell = Var_PlainSelfCell(exec->pSelf, ip->a);
    if (!cell) goto op_generic;
    *cell = value;
    fIndexOutOfRange = false;
    sp += 16;
    NEXT();
}

op_pop_null4:
    sp += 4;
    NEXT();

op_pop_null8:
    sp += 8;
    NEXT();

op_pop_null_variable: {
    const RValue value = StackRead<RValue>(sp);
    if (!ReleasesNothing(value.kind)) {
        if (!IsString(value.kind)) goto op_generic;
        if (value.pRefString) RefString_Release(value.pRefString);
    }
    sp += 16;
    NEXT();
}

op_conv_i_v: {
    ROOM();
    const int32_t v = StackRead<int32_t>(sp);
    sp = sp + 4 - 16;
    WriteVariable(sp, DoubleBits(double(v)), VALUE_REAL);
    NEXT();
}

op_conv_d_v: {
    ROOM();
    const double d = StackRead<double>(sp);
    sp = sp + 8 - 16;
    WriteVariable(sp, DoubleBits(d), VALUE_REAL);
    NEXT();
}

op_conv_v_i: {
    Number n;
    if (!NumberOfValue(VariableKind(sp), sp, n)) goto op_generic;
    const int32_t v = n.isInt ? n.i : TruncSaturated32(n.d);
    sp += 12;
    StackWrite<int32_t>(sp, v);
    NEXT();
}

    // The arithmetic records, each body once per operation (opc).
#define ARITH(opc)                                                                   \
    {                                                                                \
        Number l, r;                                                                 \
        if (!StackOperands(ip, sp, l, r)) goto op_generic;                           \
        sp = PlaceArith(ip, PastOperands(ip, sp), ArithValue(opc, l, r));            \
        NEXT();                                                                      \
    }
op_add: ARITH(kOpAdd)
op_sub: ARITH(kOpSub)
op_mul: ARITH(kOpMul)

op_compare: {
    Number l, r;
    if (!StackOperands(ip, sp, l, r)) goto op_generic;
    sp = PastOperands(ip, sp) - 4;
    StackWrite<int32_t>(sp, Decides<kHoldsShift>(l.d, r.d, ip->b) ? 1 : 0);
    NEXT();
}

op_branch:
    ip = ops + ip->a;
    DISPATCH();

op_branch_true: {
    const int32_t v = StackRead<int32_t>(sp);
    sp += 4;
    ip = v != 0 ? ops + ip->a : ip + 1;
    DISPATCH();
}

op_branch_false: {
    const int32_t v = StackRead<int32_t>(sp);
    sp += 4;
    ip = v == 0 ? ops + ip->a : ip + 1;
    DISPATCH();
}

    // ---------------------------------------------------------- fused runs

    // pushlocal x; push c; compare; branch (x the cell source finds).
#define CONST_COMPARE_BRANCH(source)                                              \
    {                                                                             \
        const RValue* cell = (source);                                            \
        Number l;                                                                 \
        if (!cell || !CellNumber(cell, l)) UNFUSE();                              \
        double c;                                                                 \
        memcpy(&c, &ip->k, sizeof c);                                             \
        ip = Decides<kJumpsShift>(l.d, c, ip[2].b) ? ops + ip[3].a : ip + 4;      \
        DISPATCH();                                                               \
    }
op_local_const_compare_branch: CONST_COMPARE_BRANCH(SourceCell(ip, locals, exec, cells))
op_argument_const_compare_branch: CONST_COMPARE_BRANCH(ArgumentCell(ip))
#undef CONST_COMPARE_BRANCH

    // pushlocal x; push c; add/sub/mul.
#define LOCAL_CONST_ARITH(opc, source)                                               \
    {                                                                                \
        ROOM();                                                                      \
        const RValue* cell = (source);                                               \
        Number l;                                                                    \
        if (!cell || !CellNumber(cell, l)) UNFUSE();                                 \
        const NumberValue v = ArithValue(opc, l, ConstantNumber(ip[0], ip[1]));      \
        sp -= 16;                                                                    \
        WriteNumber(sp, v);                                                          \
        ip += 3;                                                                     \
        DISPATCH();                                                                  \
    }
op_local_const_add: LOCAL_CONST_ARITH(kOpAdd, SourceCell(ip, locals, exec, cells))
op_local_const_sub: LOCAL_CONST_ARITH(kOpSub, SourceCell(ip, locals, exec, cells))
op_local_const_mul: LOCAL_CONST_ARITH(kOpMul, SourceCell(ip, locals, exec, cells))
op_argument_const_add: LOCAL_CONST_ARITH(kOpAdd, ArgumentCell(ip))
op_argument_const_sub: LOCAL_CONST_ARITH(kOpSub, ArgumentCell(ip))
op_argument_const_mul: LOCAL_CONST_ARITH(kOpMul, ArgumentCell(ip))

    // pushlocal x; push c; add/sub/mul; pop local y.
#define LOCAL_CONST_ARITH_TO_LOCAL(opc)                                                         \
    {                                                                                           \
        const RValue* cell = SourceCell(ip, locals, exec, cells);                               \
        Number l;                                                                               \
        if (!cell || !CellNumber(cell, l)) UNFUSE();                                            \
        RValue* target = LocalCell(locals, ip + 3, exec, cells);                                \
        if (!target || !StoreNumber(target, ArithValue(opc, l, ConstantNumber(ip[0], ip[1])))) \
            UNFUSE();                                                                           \
        ip += 4;                                                                                \
        DISPATCH();                                                                             \
    }
op_local_const_add_to_local: LOCAL_CONST_ARITH_TO_LOCAL(kOpAdd)
op_local_const_sub_to_local: LOCAL_CONST_ARITH_TO_LOCAL(kOpSub)
op_local_const_mul_to_local: LOCAL_CONST_ARITH_TO_LOCAL(kOpMul)

    // add/sub/mul giving a variable; pop local or global y.
#define ARITH_INTO(opc, targetCell, store)                                           \
    {                                                                                \
        Number l, r;                                                                 \
        if (!StackOperands(ip, sp, l, r)) UNFUSE();                                  \
        RValue* target = (targetCell);                                               \
        if (!target || !store(target, ArithValue(opc, l, r))) UNFUSE();              \
        sp = PastOperands(ip, sp);                                                   \
        ip += 2;                                                                     \
        DISPATCH();                                                                  \
    }
op_add_to_local: ARITH_INTO(kOpAdd, LocalCell(locals, ip + 1, exec, cells), StoreNumber)
op_sub_to_local: ARITH_INTO(kOpSub, LocalCell(locals, ip + 1, exec, cells), StoreNumber)
op_mul_to_local: ARITH_INTO(kOpMul, LocalCell(locals, ip + 1, exec, cells), StoreNumber)
op_add_to_global: ARITH_INTO(kOpAdd, GlobalCell(globals, ip + 1), StoreGlobalNumber)
op_sub_to_global: ARITH_INTO(kOpSub, GlobalCell(globals, ip + 1), StoreGlobalNumber)
op_mul_to_global: ARITH_INTO(kOpMul, GlobalCell(globals, ip + 1), StoreGlobalNumber)

op_compare_branch: {
    // compare; branch.
    Number l, r;
    if (!StackOperands(ip, sp, l, r)) UNFUSE();
    sp = PastOperands(ip, sp);
    ip = Decides<kJumpsShift>(l.d, r.d, ip->b) ? ops + ip[1].a : ip + 2;
    DISPATCH();
}

op_local_index_push_element: {
    // pushlocal x; conv.v.i; push a[] (the index x).
    ROOM();
    int32_t i;
    if (!SourceInt(ip, locals, exec, cells, i)) UNFUSE();
    if (!PushElement(LocalCell(locals, ip + 2, exec, cells), i, sp - 16)) UNFUSE();
    sp -= 16;
    ip += 3;
    DISPATCH();
}

op_local_index_pop_element: {
    // pushlocal x; conv.v.i; pop a[] (the index x).
    int32_t i;
    if (!SourceInt(ip, locals, exec, cells, i)) UNFUSE();
    RValue* cell = LocalCell(locals, ip + 2, exec, cells);
    if (!PopElement(cell, i, StackRead<RValue>(sp), roomItems, roomBytes)) UNFUSE();
    sp += 16;
    ip += 3;
    DISPATCH();
}

    // pushlocal x; push c; add; pop local x: x changed in place when it
    // holds a number, as the run's own records would store the sum.
#define LOCAL_INCREMENT()                                                    \
    do {                                                                     \
        RValue* cell = LocalCell(locals, ip, exec, cells);                   \
        if (!cell) UNFUSE();                                                 \
        const uint32_t kind = cell->kind;                                    \
        double c;                                                            \
        memcpy(&c, &ip->k, sizeof c);                                        \
        if (kind == VALUE_REAL || kind == VALUE_BOOL) [[likely]]             \
            StoreCell(cell, DoubleBits(cell->val + c), VALUE_REAL);          \
        else if (kind == VALUE_INT32 && ip[1].t1 == T_INT32)                 \
            StoreCell(cell, uint32_t(cell->v32) + uint32_t(ip[1].a), VALUE_INT32); \
        else if (kind == VALUE_INT32)                                        \
            StoreCell(cell, DoubleBits(double(cell->v32) + c), VALUE_REAL);  \
        else                                                                 \
            UNFUSE();                                                        \
    } while (0)

op_local_increment:
    LOCAL_INCREMENT();
    ip += 4;
    DISPATCH();

op_local_increment_loop: {
    // The increment, then the branch after it straight into the loop's test
    // of the same local, which takes a number's new value from here rather
    // than from the cell just written.
    // (A bool counter goes the general way below, to the same result.)
    RValue* cell = LocalCell(locals, ip, exec, cells);
    if (cell && cell->kind == VALUE_REAL) [[likely]] {
        double c;
        memcpy(&c, &ip->k, sizeof c);
        const double next = cell->val + c;
        StoreCell(cell, DoubleBits(next), VALUE_REAL);
        const PreparedOp* test = ops + ip[4].a;
        memcpy(&c, &test->k, sizeof c);
        ip = Decides<kJumpsShift>(next, c, test[2].b) ? ops + test[3].a : test + 4;
        DISPATCH();
    }
    LOCAL_INCREMENT();
    ip = ops + ip[4].a;
    goto op_local_const_compare_branch;
}
#undef LOCAL_INCREMENT

op_locals_call_builtin: {
    // pushlocal x1 ... xn; call f, n: the direct form on the locals where
    // they lie, and nothing pushed but its result.
    ROOM();
    {
        const int32_t n = int32_t(ip->k);
        const PreparedOp* call = ip + n;
        // The result is written where it is pushed: a copy would read it
        // whole right after the routine's separate stores of its fields.
        RValue& result = *reinterpret_cast<RValue*>(sp - 16);
        if (!CallDirectOnLocals(ip, n, call, result, locals, exec, cells)) goto unfuse_call;
        if (call->code == kOpCallBuiltinDiscard && ReleasesNothing(result.kind)) {
            ip = call + 2;
            DISPATCH();
        }
        sp -= 16;
        ip = call + 1;
        DISPATCH();
    }
unfuse_call:
    // A run that meets anything else pushes one by one, from then on for
    // good (a call site keeps meeting the same kinds). The records belong
    // to the prepared code; this and the next are the only places a fused
    // record is given back its own form.
    const_cast<PreparedOp*>(ip)->code = ip->base;
    UNFUSE();
}

op_local_add_call: {
    // pushlocal y; pushlocal x1 ... xn; call f, n; add; pop local y: y
    // holding a number grows by a number result in place. Any other result
    // is pushed after y for the add's own record.
    ROOM();
    {
        RValue* sum = LocalCell(locals, ip, exec, cells);
        if (!sum || sum->kind != VALUE_REAL) goto unfuse_add_call;
        const int32_t n = int32_t(ip->k);
        const PreparedOp* call = ip + 1 + n;
        RValue& result = *reinterpret_cast<RValue*>(sp - 32);
        if (!CallDirectOnLocals(ip + 1, n, call, result, locals, exec, cells)) goto unfuse_add_call;
        // (y is as it was: the direct form runs no game code.)
        if (result.kind == VALUE_REAL) {
            StoreCell(sum, DoubleBits(sum->val + result.val), VALUE_REAL);
            ip = call + 3;
            DISPATCH();
        }
        memcpy(static_cast<void*>(sp - 16), sum, sizeof(RValue));
        sp -= 32;
        ip = call + 1;
        DISPATCH();
    }
unfuse_add_call:
    const_cast<PreparedOp*>(ip)->code = ip->base;
    UNFUSE();
}

op_local_with_const_run_to_local: {
    // pushlocal y; x op c (a constant run); op; pop local z: z = y op (x
    // op c) when y and x hold numbers and z may take one, nothing pushed.
    const RValue* yCell = LocalCell(locals, ip, exec, cells);
    const PreparedOp* run = ip + 1;
    const RValue* xCell = SourceCell(run, locals, exec, cells);
    RValue* target = LocalCell(locals, ip + 5, exec, cells);
    // Two numbers into a plain cell, the usual case: no int32 to keep apart
    // (a number with the constant meets it as a double either way).
    if (yCell && xCell && target && yCell->kind == VALUE_REAL && xCell->kind == VALUE_REAL && IsPlain(target->kind))
        [[likely]] {
        double c;
        memcpy(&c, &run->k, sizeof c);
        const double inner = DoubleArith(run[2].base, xCell->val, c);
        StoreCell(target, DoubleBits(DoubleArith(ip[4].base, yCell->val, inner)), VALUE_REAL);
        ip += 6;
        DISPATCH();
    }
    Number y, x;
    if (!yCell || !CellNumber(yCell, y)) UNFUSE();
    if (!xCell || !CellNumber(xCell, x)) UNFUSE();
    const NumberValue inner = ArithValue(run[2].base, x, ConstantNumber(run[0], run[1]));
    Number r;
    if (inner.kind == VALUE_INT32) {
        r = IntNumber(int32_t(uint32_t(inner.bits)));
    } else {
        memcpy(&r.d, &inner.bits, sizeof r.d);
        r.i = 0;
        r.isInt = false;
    }
    if (!target || !StoreNumber(target, ArithValue(ip[4].base, y, r))) UNFUSE();
    ip += 6;
    DISPATCH();
}

op_local_with_element_to_local: {
    // pushlocal y; a[x] (a local array at index x); op; pop local z: z = y
    // op a[x] when y and the element hold numbers and z may take one.
    const RValue* yCell = LocalCell(locals, ip, exec, cells);
    Number y, e;
    if (!yCell || !CellNumber(yCell, y)) UNFUSE();
    int32_t i;
    if (!SourceInt(ip + 1, locals, exec, cells, i)) UNFUSE();
    RefDynamicArrayOfRValue* array = ArrayWithElement(LocalCell(locals, ip + 3, exec, cells), i);
    if (!array || !CellNumber(&array->m_pItems[i], e)) UNFUSE();
    RValue* target = LocalCell(locals, ip + 5, exec, cells);
    // (The read's marks are the same when the run is done again by its
    // own records.)
    NoteElementRead(array);
    if (!target || !StoreNumber(target, ArithValue(ip[4].base, y, e))) UNFUSE();
    ip += 6;
    DISPATCH();
}

op_local_stored_at_index: {
    // pushlocal y; pushlocal x; conv.v.i; pop a[] (the index x): a[x] = y
    // when y holds a value its push copies as bits.
    const RValue* yCell = LocalCell(locals, ip, exec, cells);
    if (!yCell || !IsPlainSource(yCell->kind)) UNFUSE();
    int32_t i;
    if (!SourceInt(ip + 1, locals, exec, cells, i)) UNFUSE();
    RValue* cell = LocalCell(locals, ip + 3, exec, cells);
    if (!PopElement(cell, i, *yCell, roomItems, roomBytes)) UNFUSE();
    ip += 4;
    DISPATCH();
}

op_local_to_int: {
    // pushlocal x; conv.v.i.
    ROOM();
    int32_t i;
    if (!SourceInt(ip, locals, exec, cells, i)) UNFUSE();
    sp -= 4;
    StackWrite<int32_t>(sp, i);
    ip += 2;
    DISPATCH();
}

#undef ARITH_INTO
#undef LOCAL_CONST_ARITH_TO_LOCAL
#undef LOCAL_CONST_ARITH
#undef ARITH
#undef CALL_BUILTIN
#undef RETURN_TO_CALLER
#undef RETURN_TO_CALLER_AS
#undef CALL_HANDLER
#undef CONTINUE_IN
#undef RESUME
#undef UNFUSE
#undef NEXT
#undef DISPATCH
#undef ROOM
}
