// Choosing the release loop's specialised handler for each instruction. Only
// exact operand forms are specialised; every other word keeps its handler.
#include "vm/PreparedOps.h"

#include <cstring>

#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "vm/FunctionTable.h"
#include "vm/Instructions.h"
#include "vm/StackOperand.h"
#include "vm/VMBuffer.h"
#include "vm/VarInstructions.h"

namespace {


int32_t LowHalf(uint32_t word) { return int16_t(word & 0xFFFF); }

// Types a numeric handler reads inline: double, int32 and variables.
bool NumericType(uint32_t t) { return t == vmops::T_DOUBLE || t == vmops::T_INT32 || t == vmops::T_VARIABLE; }

// The variable-reference bits that choose the operand's form.
constexpr uint32_t kFormBits = kVarNoIndex | kVarKindInWord | kVarKindPlusId | kVarPrepare;

void ForSlot(PreparedOp& op, uint32_t operand)
{
    op.a = int32_t(operand & kVarSlotMask);
    op.b = int32_t(StructVarsMap::StoredHash(op.a));
}

// The specialised form of the instruction at offset o with handler h (its
// operand lies inside the code), or leaves op generic.
void Choose(PreparedOp& op, const uint8_t* words, int32_t o, int32_t length, VMHandler h, const int32_t* map,
            int32_t count)
{
    const uint32_t w = CodeWordAt(words, o);
    const uint32_t t1 = Instr_Type1(w), t2 = Instr_Type2(w);
    const bool hasOperand = (w & kInstrOperandFlag) != 0 && o + 4 + paramSize[t1] <= length;
    const uint32_t operand = hasOperand ? CodeWordAt(words, o + 4) : 0;
    op.t1 = uint8_t(t1);
    op.t2 = uint8_t(t2);

    if (h == DoPush) {
        if (t1 == 15) {
            op.code = kOpPush4;
            op.t1 = uint8_t(vmops::T_INT32);
            op.a = LowHalf(w);
        } else if (!hasOperand) {
            return;
        } else if (t1 == 1 || t1 == 2 || t1 == 4) {
            op.code = kOpPush4;
            op.a = int32_t(operand);
        } else if (t1 == 0 || t1 == 3) {
            op.code = kOpPush8;
            memcpy(&op.k, words + o + 4, 8);
        } else if (t1 == 6) {
            // The handler's own record, made once (its string form reads
            // only the game's string table): each push shares it.
            uint8_t item[8];
            uint8_t* top = DoPush(w, item + sizeof item, words + o + 4, nullptr);
            if (top != item) return;
            memcpy(&op.s, item, sizeof op.s);
            op.code = kOpPushString;
        } else if (t1 == vmops::T_VARIABLE && LowHalf(w) == kInstArgument && (operand & kFormBits) == (kVarNoIndex | kVarKindInWord)) {
            op.code = kOpPushArgument;
            op.a = int32_t(operand & kVarSlotMask);
        } else if (t1 == vmops::T_VARIABLE && LowHalf(w) == kInstScope && (operand & kFormBits) == (kVarNoIndex | kVarKindInWord) &&
                   ((operand >> 8) & 0xFF) == 0) {
            op.code = kOpPushScopeArgument;
            op.a = int32_t(operand & 0xFF);
        } else if (t1 == vmops::T_VARIABLE && LowHalf(w) == kInstSelf && (operand & kFormBits) == (kVarNoIndex | kVarKindInWord) &&
                   int32_t(operand & kVarSlotMask) >= kBuiltinSlotLimit) {
            op.code = kOpPushSelf;
            op.a = int32_t(operand & kVarSlotMask);
        } else if (t1 == vmops::T_VARIABLE && LowHalf(w) == kInstLocal && (operand & kFormBits) == kVarKindInWord) {
            op.code = kOpPushLocalElement;
            ForSlot(op, operand);
        }
        return;
    }
    if (h == DoPushImmediate) {
        op.code = kOpPush4;
        op.t1 = uint8_t(vmops::T_INT32);
        op.a = LowHalf(w);
        return;
    }
    if (h == DoPushLocal || h == DoPushGlobal) {
        if (!hasOperand) return;
        op.code = h == DoPushLocal ? kOpPushLocal : kOpPushGlobal;
        ForSlot(op, operand);
        return;
    }
    if (h == DoPopLocalVariable) {
        if (!hasOperand || !(operand & kVarKindInWord)) return;
        op.code = (operand & kVarNoIndex) ? kOpPopLocal : kOpPopLocalElement;
        ForSlot(op, operand);
        return;
    }
    if (h == DoPop) {
        if (hasOperand && t1 == vmops::T_VARIABLE && t2 == vmops::T_VARIABLE && LowHalf(w) == kInstGlobal &&
            (operand & kFormBits) == (kVarNoIndex | kVarKindInWord)) {
            op.code = kOpPopGlobal;
            ForSlot(op, operand);
        } else if (hasOperand && t1 == vmops::T_VARIABLE && t2 == vmops::T_VARIABLE && LowHalf(w) == kInstSelf &&
                   (operand & kFormBits) == (kVarNoIndex | kVarKindInWord) &&
                   int32_t(operand & kVarSlotMask) >= kBuiltinSlotLimit) {
            op.code = kOpPopSelf;
            op.a = int32_t(operand & kVarSlotMask);
        }
        return;
    }
    if (h == DoPopNull) {
        if (t1 == 0 || t1 == 3) op.code = kOpPopNull8;
        else if (t1 == 1 || t1 == 2 || t1 == 4) op.code = kOpPopNull4;
        else if (t1 == vmops::T_VARIABLE) op.code = kOpPopNullVariable;
        return;
    }
    if (h == DoConvIntToVariable) {
        op.code = kOpConvIntToVariable;
        return;
    }
    if (h == DoConv) {
        if (t1 == vmops::T_DOUBLE && t2 == vmops::T_VARIABLE) op.code = kOpConvDoubleToVariable;
        else if (t1 == vmops::T_VARIABLE && t2 == vmops::T_INT32) op.code = kOpConvVariableToInt;
        return;
    }
    if (h == DoAdd || h == DoSub || h == DoMul || h == DoSet) {
        if (!NumericType(t1) || !NumericType(t2)) return;
        op.code = h == DoAdd ? kOpAdd : h == DoSub ? kOpSub : h == DoMul ? kOpMul : kOpCompare;
        op.a = vmops::kItemWidth[t1] + vmops::kItemWidth[t2];
        op.b = int32_t((w >> 8) & 15);
        return;
    }
    if (h == DoCallQBL) {
        if (!hasOperand) return;
        op.code = kOpCallScript;
        op.a = int32_t(w & 0xFFFF);
        op.b = int32_t(operand) - kScriptCallIndexBase;
        return;
    }
    if (h == DoCallLibrary) {
        if (!hasOperand) return;
        op.code = kOpCallBuiltin;
        op.a = int32_t(w & 0xFFFF);
        op.b = int32_t(operand);
        return;
    }
    if (h == DoRet) {
        op.code = kOpReturn;
        op.a = int32_t((w >> 16) & 0xFF);
        return;
    }
    if (h == DoBranch || h == DoBranchTrue || h == DoBranchFalse) {
        // A target outside the code or on an operand word stays with the
        // handler, which reports it; the end of the code ends it.
        const int32_t target = o + 4 * (int32_t(w << 9) >> 9);
        if (target < 0 || target > length) return;
        const int32_t index = target >= length ? count : map[target >> 2];
        if (index < 0) return;
        op.code = h == DoBranch ? kOpBranch : h == DoBranchTrue ? kOpBranchTrue : kOpBranchFalse;
        op.a = index;
        return;
    }
}

static_assert(kOpSub == kOpAdd + 1 && kOpMul == kOpAdd + 2, "arithmetic records in threes");
static_assert(kOpLocalConstSub == kOpLocalConstAdd + 1 && kOpLocalConstMul == kOpLocalConstAdd + 2 &&
                  kOpLocalConstSubToLocal == kOpLocalConstAddToLocal + 1 &&
                  kOpLocalConstMulToLocal == kOpLocalConstAddToLocal + 2 && kOpSubToLocal == kOpAddToLocal + 1 &&
                  kOpMulToLocal == kOpAddToLocal + 2 && kOpSubReturn == kOpAddReturn + 1 &&
                  kOpMulReturn == kOpAddReturn + 2 && kOpArgumentConstSub == kOpArgumentConstAdd + 1 &&
                  kOpArgumentConstMul == kOpArgumentConstAdd + 2 && kOpSubToGlobal == kOpAddToGlobal + 1 &&
                  kOpMulToGlobal == kOpAddToGlobal + 2,
              "fused arithmetic records in threes");

bool IsArith(uint8_t code) { return code == kOpAdd || code == kOpSub || code == kOpMul; }
bool IsCondBranch(uint8_t code) { return code == kOpBranchTrue || code == kOpBranchFalse; }
bool ReturnsVariable(const PreparedOp& op) { return op.code == kOpReturn && op.a == int32_t(vmops::T_VARIABLE); }

// An int32 or double constant, and its value as a double.
bool NumberConstant(const PreparedOp& op, double& value)
{
    if (op.code == kOpPush4 && op.t1 == vmops::T_INT32) {
        value = double(op.a);
        return true;
    }
    if (op.code == kOpPush8 && op.t1 == vmops::T_DOUBLE) {
        memcpy(&value, &op.k, sizeof value);
        return true;
    }
    return false;
}

// n when the record and the n - 1 after it push locals that are all the
// arguments of the built-in call that follows them; else 0.
int32_t PushedArguments(const PreparedOp* ops, int32_t left)
{
    int32_t n = 0;
    while (n < left && n <= kMaxFusedCallArguments && ops[n].code == kOpPushLocal) ++n;
    if (n == 0 || n > kMaxFusedCallArguments || n >= left) return 0;
    if (ops[n].code != kOpCallBuiltin || ops[n].a != n) return 0;
    // Only a built-in with a direct form gains by it (the loop still checks).
    const int32_t function = ops[n].b;
    return function >= 0 && function < g_FunctionCount && g_pFunctions[function].f_direct &&
                   g_pFunctions[function].f_directArgc == n
               ? n
               : 0;
}

// n when the record pushes a local y that the n-argument call run after it
// (PushedArguments) adds its result to and the sum is popped into y; else 0.
int32_t AddedCallResult(const PreparedOp* ops, int32_t left)
{
    if (ops[0].code != kOpPushLocal || left < 2) return 0;
    const int32_t n = PushedArguments(ops + 1, left - 1);
    if (n == 0 || n + 4 > left) return 0;
    const PreparedOp& add = ops[n + 2];
    const PreparedOp& pop = ops[n + 3];
    return add.code == kOpAdd && add.t1 == vmops::T_VARIABLE && add.t2 == vmops::T_VARIABLE && pop.code == kOpPopLocal &&
                   pop.a == ops[0].a
               ? n
               : 0;
}

// Runs of records that one fused record does, numbers only. Each needs the
// types the run's own records were chosen with: a constant as the top
// operand (t1) and the local (a variable) below it. The records after the
// first are not yet fused when the first is looked at; at run time the
// fused record reads them by their own forms (base).
void Fuse(PreparedOp* ops, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        PreparedOp& op = ops[i];
        const int32_t left = count - i;
        double constant;
        const bool source = op.code == kOpPushLocal || op.code == kOpPushScopeArgument;
        if (source && left >= 3 && NumberConstant(ops[i + 1], constant) &&
            ops[i + 2].t1 == ops[i + 1].t1 && ops[i + 2].t2 == vmops::T_VARIABLE) {
            const bool argument = op.code == kOpPushScopeArgument;
            if (ops[i + 2].code == kOpCompare && left >= 4 && IsCondBranch(ops[i + 3].code)) {
                op.code = argument ? kOpArgumentConstCompareBranch : kOpLocalConstCompareBranch;
                memcpy(&op.k, &constant, sizeof constant);
            } else if (IsArith(ops[i + 2].code)) {
                memcpy(&op.k, &constant, sizeof constant);
                const bool toLocal = left >= 4 && ops[i + 3].code == kOpPopLocal;
                op.code = uint8_t((toLocal ? kOpLocalConstAddToLocal : argument ? kOpArgumentConstAdd : kOpLocalConstAdd) +
                                  (ops[i + 2].code - kOpAdd));
                if (op.code == kOpLocalConstAddToLocal && op.base == kOpPushLocal && ops[i + 3].a == op.a)
                    op.code = kOpLocalIncrement;
            }
        } else if (source && left >= 3 && ops[i + 1].code == kOpConvVariableToInt &&
                   (ops[i + 2].code == kOpPushLocalElement || ops[i + 2].code == kOpPopLocalElement)) {
            op.code = ops[i + 2].code == kOpPushLocalElement ? kOpLocalIndexPushElement : kOpLocalIndexPopElement;
        } else if (source && left >= 2 && ops[i + 1].code == kOpConvVariableToInt) {
            op.code = kOpLocalToInt;
        } else if (source && left >= 2 && ReturnsVariable(ops[i + 1])) {
            op.code = op.code == kOpPushLocal ? kOpLocalReturn : kOpArgumentReturn;
        } else if (IsArith(op.code) && left >= 2 && ops[i + 1].code == kOpPopLocal &&
                   (op.t1 == vmops::T_VARIABLE || op.t2 == vmops::T_VARIABLE)) {
            op.code = uint8_t(kOpAddToLocal + (op.code - kOpAdd));
        } else if (IsArith(op.code) && left >= 2 && ops[i + 1].code == kOpPopGlobal &&
                   (op.t1 == vmops::T_VARIABLE || op.t2 == vmops::T_VARIABLE)) {
            op.code = uint8_t(kOpAddToGlobal + (op.code - kOpAdd));
        } else if (IsArith(op.code) && left >= 2 && ReturnsVariable(ops[i + 1]) &&
                   (op.t1 == vmops::T_VARIABLE || op.t2 == vmops::T_VARIABLE)) {
            op.code = uint8_t(kOpAddReturn + (op.code - kOpAdd));
        } else if (op.code == kOpCompare && left >= 2 && IsCondBranch(ops[i + 1].code)) {
            op.code = kOpCompareBranch;
        } else if (int32_t n = AddedCallResult(ops + i, left); n > 0) {
            op.code = kOpLocalAddCall;
            op.k = n;
        } else if (int32_t n = PushedArguments(ops + i, left); n > 0) {
            op.code = kOpLocalsCallBuiltin;
            op.k = n;
        } else if (op.code == kOpCallBuiltin && left >= 2 && ops[i + 1].code == kOpPopNullVariable) {
            op.code = kOpCallBuiltinDiscard;
        }
    }
}

// An increment whose next record branches to a loop's fused test of the
// same local (a for-loop's step) goes on into the test itself.
void JoinLoopSteps(PreparedOp* ops, int32_t count)
{
    for (int32_t i = 0; i + 4 < count; ++i) {
        if (ops[i].code != kOpLocalIncrement || ops[i + 4].code != kOpBranch) continue;
        const PreparedOp& test = ops[ops[i + 4].a];
        if (test.code == kOpLocalConstCompareBranch && test.base == kOpPushLocal && test.a == ops[i].a)
            ops[i].code = kOpLocalIncrementLoop;
    }
}

// pushlocal y before a three-record run (a constant arithmetic run or an
// element read) whose result is combined with y and stored (sum = sum + i
// * 2, sum = sum + a[i]): the three records become one.
void FoldAccumulations(PreparedOp* ops, int32_t count)
{
    for (int32_t i = 0; i + 5 < count; ++i) {
        const uint8_t run = ops[i + 1].code;
        const bool constRun = (run >= kOpLocalConstAdd && run <= kOpLocalConstMul) ||
                              (run >= kOpArgumentConstAdd && run <= kOpArgumentConstMul);
        const uint8_t outer = ops[i + 4].code;
        if (ops[i].code != kOpPushLocal || outer < kOpAddToLocal || outer > kOpMulToLocal ||
            ops[i + 4].t1 != vmops::T_VARIABLE || ops[i + 4].t2 != vmops::T_VARIABLE)
            continue;
        if (constRun)
            ops[i].code = kOpLocalWithConstRunToLocal;
        else if (run == kOpLocalIndexPushElement)
            ops[i].code = kOpLocalWithElementToLocal;
    }
}

// pushlocal y before an element write at index x (a[x] = y, as an array
// is filled): the two records become one.
void FoldElementStores(PreparedOp* ops, int32_t count)
{
    for (int32_t i = 0; i + 3 < count; ++i)
        if (ops[i].code == kOpPushLocal && ops[i + 1].code == kOpLocalIndexPopElement) ops[i].code = kOpLocalStoredAtIndex;
}

// The zones in which each comparison kind holds (bit 0 less, 1 within the
// epsilon, 2 greater); kinds outside 1-6 never hold.
uint32_t HoldingZones(int32_t kind)
{
    static constexpr uint8_t kZones[7] = {0, 0b001, 0b011, 0b010, 0b101, 0b110, 0b100};
    return kind >= 1 && kind <= 6 ? kZones[kind] : 0;
}

void AddZones(PreparedOp* ops, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        PreparedOp& op = ops[i];
        if (op.code != kOpCompare) continue;
        const uint32_t holds = HoldingZones(op.b);
        op.b |= int32_t(holds << kHoldsShift);
        if (i + 1 < count && IsCondBranch(ops[i + 1].code)) {
            const bool onTrue = ops[i + 1].code == kOpBranchTrue;
            op.b |= int32_t((onTrue ? holds : ~holds & 7u) << kJumpsShift) | (onTrue ? kJumpsWhenHolds : 0);
        }
    }
}

bool NamesLocal(uint8_t code)
{
    return code == kOpPushLocal || code == kOpPushLocalElement || code == kOpPopLocal || code == kOpPopLocalElement;
}

// Gives the records of the first kCachedCells locals (by slot, in order of
// appearance) their cache entries; other locals and the arguments that
// fused runs may start with name none.
void AssignCells(PreparedOp* ops, int32_t count)
{
    int32_t slots[kCachedCells];
    uint8_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        PreparedOp& op = ops[i];
        if (op.code == kOpPushScopeArgument) op.cell = kNoCachedCell;
        if (!NamesLocal(op.code)) continue;
        uint8_t e = 0;
        while (e < used && slots[e] != op.a) ++e;
        if (e == used && used < kCachedCells) slots[used++] = op.a;
        op.cell = e < used ? e : kNoCachedCell;
    }
}

} // namespace

PreparedOp* PrepareOps(const uint8_t* words, int32_t length, int32_t count, const int32_t* map, const VMHandler* handlers)
{
    auto* ops = static_cast<PreparedOp*>(
        MemoryManager::Alloc(sizeof(PreparedOp) * (uint64_t(count) + 1), __FILE__, __LINE__, true));
    if (!ops) return nullptr;
    int32_t i = 0;
    int32_t o = 0;
    for (; o + 4 <= length && i < count; o += Instr_Length(CodeWordAt(words, o)), ++i) {
        PreparedOp& op = ops[i];
        op.code = kOpGeneric;
        op.pos = o;
        Choose(op, words, o, length, handlers[i], map, count);
        op.base = op.code;
        // What a handler running in the call's place would find as the next
        // handler index, so the call need not work it out.
        if (op.code == kOpCallBuiltin) op.k = int64_t(i) + 1;
    }
    ops[i].code = kOpEnd;
    ops[i].base = kOpEnd;
    ops[i].pos = o;
    AssignCells(ops, i);
    AddZones(ops, i);
    Fuse(ops, i);
    JoinLoopSteps(ops, i);
    FoldAccumulations(ops, i);
    FoldElementStores(ops, i);
    return ops;
}

void FreePreparedOps(PreparedOp* ops)
{
    if (!ops) return;
    for (PreparedOp* op = ops; op->code != kOpEnd; ++op) {
        if (op->base == kOpPushString && op->s) RefString_Release(op->s);
    }
    MemoryManager::Free(ops);
}
