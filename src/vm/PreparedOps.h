// The release loop's view of prepared code: beside the handler list, one
// record per instruction naming a specialised handler chosen when the code
// is prepared (with the instruction's position and its decoded operand),
// and one end record after the last instruction. A specialised handler does
// the common case inline and hands anything else to the instruction's own
// handler from the handler list, so it behaves as that handler does.
#pragma once

#include <cstdint>

#include "vm/VMBuffer.h"

template <typename T>
struct _RefThing;

enum PreparedOpCode : uint8_t {
    kOpGeneric = 0,       // the handler list's entry for the instruction
    kOpEnd,               // just past the last instruction: the code ends
    kOpPush4,             // a 4-byte constant (int32, bool, float, immediate)
    kOpPush8,             // an 8-byte constant (double, int64)
    kOpPushString,        // a string constant: one record, shared
    kOpPushLocal,         // DoPushLocal
    kOpPushGlobal,        // DoPushGlobal
    kOpPushArgument,      // DoPush of argumentN (kind -15), no index
    kOpPushScopeArgument, // DoPush of an argument of the running call (kind -13, depth 0), no index; a: its number
    kOpPushLocalElement,  // DoPush of a local's element (kind -7, index popped)
    kOpPopLocal,          // DoPopLocalVariable, no index
    kOpPopLocalElement,   // DoPopLocalVariable with an index
    kOpPopGlobal,         // DoPop of a global (kind -5), no index
    kOpPushSelf,          // DoPush of a game variable of self (kind -1), no index; a: its slot
    kOpPopSelf,           // DoPop of a variable into a game variable of self (kind -1), no index; a: its slot
    kOpPopNull4,          // DoPopNull of a 4-byte item
    kOpPopNull8,          // DoPopNull of an 8-byte item
    kOpPopNullVariable,   // DoPopNull of a variable
    kOpConvIntToVariable,
    kOpConvDoubleToVariable,
    kOpConvVariableToInt,
    kOpAdd,               // numbers; t1 and t2 among double, int32, variable; a: the operands' bytes
    kOpSub,
    kOpMul,
    kOpCompare,           // DoSet of numbers; a as for kOpAdd; b: the comparison kind and its zones (below)
    kOpBranch,            // a is the target's instruction index
    kOpBranchTrue,
    kOpBranchFalse,
    kOpCallScript,        // DoCallQBL, called from its own place in the loop; a: argument count, b: script index;
                          // k: the callee's code once the loop has entered it (b then its first record, t1 what
                          // the call needs: kCallTarget* below), else 0
    kOpReturn,            // DoRet, likewise; a: the returned item's type
    kOpCallBuiltin,       // DoCallLibrary, in place; a: argument count, b: function index, k: the next record's index
    // Fused records: the first record of a run of instructions that the
    // code has one after the other; they read their operands from the
    // records of the run and fall back to the first record's own form
    // (base), so a run entered in its middle or that meets anything but
    // numbers runs instruction by instruction.
    // "x" is a local (pushlocal) or an argument of the running call.
    kOpLocalConstCompareBranch,  // push x, push c, compare, branch; k: c as a double
    // Arithmetic runs come in threes, for add, sub and mul in this order.
    kOpLocalConstAdd,            // push x, push c, add; k: c as a double
    kOpLocalConstSub,
    kOpLocalConstMul,
    kOpLocalConstAddToLocal,     // push x, push c, add, pop local y; k: c as a double
    kOpLocalConstSubToLocal,
    kOpLocalConstMulToLocal,
    kOpAddToLocal,               // add giving a variable, pop local y
    kOpSubToLocal,
    kOpMulToLocal,
    kOpCompareBranch,            // compare, branch
    kOpLocalToInt,               // push x, conv.v.i
    kOpLocalIndexPushElement,    // push x, conv.v.i, push of a local's element (the index x)
    kOpLocalIndexPopElement,     // push x, conv.v.i, pop into a local's element (the index x)
    // Built-in calls and loop fusions.
    kOpCallBuiltinDiscard,       // call of a built-in, popnull of a variable: as kOpCallBuiltin
    kOpLocalIncrement,           // pushlocal x, push c, add, pop local x (the same x); k: c as a double
    kOpLocalsCallBuiltin,        // pushlocal of each of the n arguments, then their built-in call; k: n
    kOpLocalIncrementLoop,       // kOpLocalIncrement, then a branch to a kOpLocalConstCompareBranch run
    kOpLocalAddCall,             // pushlocal y, a kOpLocalsCallBuiltin run, add, pop local y; k: its n
    // Returns of a variable that its push or its computation gives straight
    // to the caller, the value never pushed.
    kOpLocalReturn,              // pushlocal x, ret of a variable
    kOpArgumentReturn,           // push of an argument of the running call, ret of a variable
    kOpAddReturn,                // add giving a variable, ret of a variable
    kOpSubReturn,
    kOpMulReturn,
    // kOpLocalConstCompareBranch and kOpLocalConst{Add,Sub,Mul} whose x is
    // an argument of the running call.
    kOpArgumentConstCompareBranch,
    kOpArgumentConstAdd,
    kOpArgumentConstSub,
    kOpArgumentConstMul,
    // pushlocal y, a kOpLocalConst{Add,Sub,Mul} or kOpArgumentConst{Add,Sub,Mul}
    // run (x op c), then a kOp{Add,Sub,Mul}ToLocal run: z = y op (x op c).
    kOpLocalWithConstRunToLocal,
    // pushlocal y, a kOpLocalIndexPushElement run (a[x]), then a
    // kOp{Add,Sub,Mul}ToLocal run: z = y op a[x].
    kOpLocalWithElementToLocal,
    // pushlocal y, then a kOpLocalIndexPopElement run: a[x] = y.
    kOpLocalStoredAtIndex,
    kOpAddToGlobal,              // add giving a variable, pop of a global (kind -5, no index)
    kOpSubToGlobal,
    kOpMulToGlobal,
    kOpCount
};

struct PreparedOp {
    uint8_t code;   // PreparedOpCode
    uint8_t base;   // a fused record's own form
    uint8_t t1;     // operand types of binary and comparison handlers; pushes: the item's type
    union {
        uint8_t t2;
        uint8_t cell;  // records of a local or an argument: its entry in the loop's cell cache (kNoCachedCell: none)
    };
    int32_t pos;    // byte offset of the instruction (end record: of the end)
    int32_t a;      // variable slot, 4-byte constant or branch target index
    int32_t b;      // the slot's stored hash in a variable map, or the comparison kind
    union {
        int64_t k;                   // 8-byte constant
        _RefThing<const char*>* s;  // string constant (owned: one reference)
    };
};
static_assert(sizeof(PreparedOp) == 24, "prepared op is 24 bytes");

// A numeric comparison's record: b holds the comparison kind (bits 0-3),
// the zones of the difference (0 less, 1 within the epsilon, 2 greater) in
// which it holds (from kHoldsShift) and, when a conditional branch follows,
// those in which that branch jumps (from kJumpsShift) and whether it jumps
// when the comparison holds.
constexpr int kHoldsShift = 8;
constexpr int kJumpsShift = 12;
constexpr int32_t kJumpsWhenHolds = 1 << 15;

// What a script call record that names its callee (k) knows of the call,
// in t1: the callee makes no locals object.
constexpr uint8_t kCallTargetNoLocals = 2;

// The release loop keeps the cells of the first kCachedCells locals a code
// names, so a local is found once per stretch between handlers.
constexpr uint8_t kCachedCells = 8;

// The most arguments a built-in call fused with their pushes takes.
constexpr int32_t kMaxFusedCallArguments = 4;
constexpr uint8_t kNoCachedCell = kCachedCells;

// The records for the count instructions of the words (map: word to
// instruction index; handlers: the handler list) plus the end record, or
// null when memory runs out.
PreparedOp* PrepareOps(const uint8_t* words, int32_t length, int32_t count, const int32_t* map,
                       const VMHandler* handlers);
// Frees records made by PrepareOps with what they own.
void FreePreparedOps(PreparedOp* ops);
// Makes every script call record forget its callee; the script table or a
// script's code changed.
void ForgetScriptCallTargets();
