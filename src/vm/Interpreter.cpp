#include "vm/Interpreter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/MemoryBucket.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/StackRoom.h"
#include "vm/Breakpoints.h"
#include "vm/Code.h"
#include "vm/Exceptions.h"
#include "vm/Instructions.h"
#include "vm/ReleaseLoop.h"
#include "vm/TryRecords.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VMError.h"
#include "vm/WithBlocks.h"

VMExec* pCurrentExec = nullptr;
int32_t ArgumentCount = 0;
RValue* pCurrentArgs = nullptr;
bool fVMTrace = false;
RFunction* pFunction = nullptr;
int32_t QXCConstructorCalledFromNew = 0;
DbgServer* pServer = nullptr;

const int stackSize[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Value-stack blocks: 32768-byte cells in 1 MB pages; an activation uses the
// first 16384 bytes of one. Blocks that grew come from the memory manager.
MemoryBucket<32768, 1048576, MemoryBucketKind::Pool> g_StackPages;

uint8_t* TakeStackBlock() { return static_cast<uint8_t*>(g_StackPages.Alloc(false)); }

void GiveStackBlock(uint8_t* block)
{
    if (!block) return;
    if (g_StackPages.Contains(block))
        g_StackPages.Free(block);
    else
        MemoryManager::Free(block);
}

void FreeLocals(VMExec* exec)
{
    if (!exec->localsBorrowed && exec->pLocals) QXObjectBase::Free(exec->pLocals, true);
    exec->pLocals = nullptr;
}

// The loops. Release: the prepared form (ReleaseLoop.cpp). Debug: the
// handler of each word from the instruction table, so break words patched
// into the code take effect, with the debugger's polls and single-step
// checks before each instruction (Breakpoints.h).
template <bool Debug>
uint8_t* Run(VMExec* exec, uint8_t* sp)
{
    for (;;) {
        if (exec->pos < exec->codeLength) {
            const int32_t index = exec->pos >= 0 ? exec->pOffsetMap[exec->pos >> 2] : -1;
            if (index < 0) [[unlikely]] {
                // A start offset inside an operand: not code.
                VMError(exec, "Invalid code position %d", exec->pos);
                exec->pos = exec->codeLength;
                exec->stopped = true;
                continue;
            }
            if constexpr (!Debug) {
                bool away = false;
                sp = VM_RunPrepared(exec, sp, index, away);
                if (away) return sp;
            } else {
                exec->nextHandlerIndex = index + 1;
                do {
                    if (sp - exec->pStack < kStackGrowThreshold) [[unlikely]]
                        sp = VM_GrowStack(exec, sp, kStackGrowThreshold);
                    const int32_t pos = exec->pos;
                    const uint8_t* at = exec->pCode + pos;
                    // A stop dispatches the step word; the break handler runs the
                    // instruction itself afterwards.
                    const uint32_t word = VM_DebugCheck(exec, pos) ? VM::kSingleStepWord : StackRead<uint32_t>(at);
                    exec->curPos = pos;
                    exec->pos = pos + 4 + ((word & kInstrOperandFlag) ? paramSize[(word >> 16) & 15] : 0);
                    sp = instructions[(word >> 24) & 31](word, sp, at + 4, exec);
                    pCurrentExec = exec;
                    if (fDoExceptionUnwind) [[unlikely]] {
                        if (caughtExec != exec) return sp;
                        sp = VM_DeliverException(exec);
                    }
                } while (exec->pos < exec->codeLength);
            }
        }
        if (exec->stopped) [[unlikely]] {
            while (exec->callDepth > 0) PerformReturn(exec);
            return sp;
        }
        if (exec->callDepth < 1) return sp;
        // A script that runs off its end returns the number 0.
        sp = PerformReturn(exec) - 16;
        RValue zero;
        SetReal(&zero, 0.0);
        StackWrite(sp, zero);
    }
}

template <bool Debug>
uint8_t* RunCatching(VMExec* exec, uint8_t* sp)
{
    for (;;) {
        try {
            return Run<Debug>(exec, sp);
        } catch (const QXQBLException& e) {
            if (!HasQBLExceptionHandler()) throw;
            QXThrowException(e);
            if (!fDoExceptionUnwind || caughtExec != exec) return sp;
            sp = VM_DeliverException(exec);
        }
    }
}

// A thrown value went to another activation's handler: this one's frames
// return and it delivers no result.
void LeaveForCatcher(VMExec* exec)
{
    if (!fDoExceptionUnwind || caughtExec == exec) return;
    exec->stopped = true;
    while (exec->callDepth > 0) PerformReturn(exec);
}

// The outermost frame's try records and with-lists end with the activation.
void FreeFrameRecords(VMExec* exec)
{
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
    if (header && header->tryRecords) TryRecord_FreeFrame(header);
    VM_FreeWithLists(exec, nullptr);
}

void Finish(VMExec* exec, uint8_t* sp, RValue* result, bool freeLocals)
{
    FreeFrameRecords(exec);
    if (result && !exec->stopped && sp == exec->pResult && sp < exec->pFrame)
        memcpy(static_cast<void*>(result), sp, sizeof(RValue));
    GiveStackBlock(exec->pStack);
    exec->pStack = nullptr;
    if (freeLocals) FreeLocals(exec);
}

// An exception leaves the activation: its frames return (releasing their
// arguments and locals) and its block goes back.
void Abandon(VMExec* exec)
{
    if (exec->pStack) {
        while (exec->callDepth > 0) PerformReturn(exec);
        FreeFrameRecords(exec);
        GiveStackBlock(exec->pStack);
        exec->pStack = nullptr;
    }
    FreeLocals(exec);
}

} // namespace

uint8_t* VM_DeliverException(VMExec* exec)
{
    // With-blocks between the throw and the catch are left.
    VM_FreeWithLists(exec, pExceptionSP);
    uint8_t* sp = pExceptionSP - 16;
    RValue* slot = reinterpret_cast<RValue*>(sp);
    SetUndefined(slot);
    ASSIGN_RValue(slot, &exceptionVar);
    // Caught at a position that is not code: the value ends the activation.
    if (exec->callDepth == 0 && exec->pos >= exec->codeLength) exec->pResult = sp;
    fDoExceptionUnwind = false;
    ArgumentCount = caughtArgCount;
    pCurrentArgs = caughtArg;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);
    return sp;
}

const char* VM_CodeNameOf(const CCode* code) { return code ? code->m_pName : nullptr; }
VMBuffer* VM_DebugRecordOf(const CCode* code) { return code ? code->m_pVMDebugInfo : nullptr; }
const char* VM_SourceTextOf(const CCode* code) { return code ? code->m_pSource : nullptr; }
const char* VM_CodeName(const VMExec* exec) { return VM_CodeNameOf(exec->pCCode); }
VMBuffer* VM_DebugRecord(const VMExec* exec) { return VM_DebugRecordOf(exec->pCCode); }
const char* VM_SourceText(const VMExec* exec) { return VM_SourceTextOf(exec->pCCode); }

QXObjectBase* QXAllocLocalStackNew(int n)
{
    if (n <= 0) return nullptr;
    QXObjectBase* locals = QXObjectBase::Alloc(unsigned(n), int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    locals->m_class = "Locals";
    locals->m_prototype = nullptr;
    return locals;
}

int VM_LocalCount(const CCode* code)
{
    return std::max(code->m_localCount, code->m_pVM ? code->m_pVM->m_numLocalVarsUsed : 0);
}

// The stack doubles as it grows: a constant step copied a deep stack again at
// every step.
uint8_t* VM_GrowStack(VMExec* exec, uint8_t* sp, int room)
{
    const int64_t below = sp - exec->pStack;  // the room left below the top item
    const int64_t oldSize = exec->stackSize;
    // The least growth, in whole blocks, that gives the room asked for.
    int64_t needed = kStackBlockSize;
    while (below + needed < room) needed += kStackBlockSize;
    int64_t grow = std::max(needed, oldSize);
    if (oldSize + grow > kMaxStackBytes) [[unlikely]] {
        QXError("Stack overflow: the script's value stack grew past %d MB (running %s)", int(kMaxStackBytes >> 20),
                exec->pCCode && exec->pCCode->m_pName ? exec->pCCode->m_pName : "<unknown>");
        // Where the error does not stop the code (errors suppressed), the
        // stack still takes the room the next instruction needs.
        grow = needed;
        if (oldSize + grow > INT32_MAX) {
            ReportAllocationFailure(uint64_t(oldSize + grow));
            std::abort();
        }
    }
    uint8_t* oldBlock = exec->pStack;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(oldSize + grow), __FILE__, __LINE__, true));
    memcpy(block + grow, oldBlock, size_t(oldSize));
    const ptrdiff_t delta = (block + grow) - oldBlock;
    exec->pStack = block;
    exec->stackSize = int32_t(oldSize + grow);
    exec->pFrame += delta;
    auto inOldBlock = [&](const void* p) {
        return static_cast<const uint8_t*>(p) >= oldBlock && static_cast<const uint8_t*>(p) < oldBlock + oldSize;
    };
    if (inOldBlock(pCurrentArgs)) pCurrentArgs = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(pCurrentArgs) + delta);
    GiveStackBlock(oldBlock);
    return sp + delta;
}

namespace VM {

int Exec(CCode* code, QXObjectBase* self, QXObjectBase* other, RValue* result, QXObjectBase* locals, int argc,
         RValue* args, int, QXObjectBase*)
{
    if (fVMTrace) DebugConsoleOutput("script = %s\n", code->m_pName ? code->m_pName : "");
    VMBuffer* buffer = code->m_pVM;
    if (!buffer) return 1;
    // Each run entered from a built-in nests on the machine stack; code that
    // calls itself that way is stopped before the stack runs out.
    if (StackRoomRunningOut()) [[unlikely]]
        QXError("Stack overflow: script code nested too deeply through built-in calls (running %s)",
                code->m_pName ? code->m_pName : "<unknown>");
    if (argc < 0 || !args) argc = 0;

    VMExec exec;
    exec.pSelf = self;
    exec.pOther = other;
    exec.pCCode = code;
    exec.pBuffer = buffer;
    exec.pCode = buffer->m_pBuffer;
    exec.codeLength = buffer->m_size;

    // Arguments end 16 bytes before the end of the block; a call with very
    // many gets a block of its own.
    const int n = std::max(code->m_argumentCount, argc);
    if (n * 16 < 15345) {
        exec.stackSize = kStackBlockSize;
        exec.pStack = TakeStackBlock();
    } else {
        exec.stackSize = n * 16 + 1024;
        exec.pStack = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(exec.stackSize), __FILE__, __LINE__, false));
    }
    uint8_t* argArea = exec.pStack + exec.stackSize - 16 - n * 16;
    if (argc > 0) memcpy(argArea, static_cast<const void*>(args), size_t(argc) * 16);
    for (int i = argc; i < n; ++i) SetUndefined(reinterpret_cast<RValue*>(argArea) + i);

    const int32_t savedArgumentCount = ArgumentCount;
    RValue* const savedArgs = pCurrentArgs;
    const int64_t savedArrayOwner = CurrentArrayOwner;
    ArgumentCount = n;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    pCurrentArgs = reinterpret_cast<RValue*>(argArea);

    // The outermost header: no caller (no buffer) and no try records yet.
    // Nothing reads its other fields.
    auto* header = reinterpret_cast<VMFrameHeader*>(argArea - sizeof(VMFrameHeader));
    header->marker = kFrameMarker;
    header->argumentCount = n;
    header->callerFrame = 0;
    header->buffer = nullptr;
    header->tryRecords = nullptr;
    header->resume = nullptr;
    exec.pFrame = reinterpret_cast<uint8_t*>(header);
    exec.pos = code->m_startOffset;
    exec.callDepth = 0;

    exec.pPrev = pCurrentExec;
    if (exec.pPrev) exec.pPrev->pNext = &exec;
    pCurrentExec = &exec;

    if (!buffer->m_pHandlers) [[unlikely]]
        buffer->convertBuffer();
    exec.pHandlers = buffer->m_pHandlers;
    exec.pOffsetMap = buffer->m_pOffsetMap;

    if (locals) {
        exec.pLocals = locals;
        exec.localsBorrowed = 1;
    } else {
        exec.pLocals = QXAllocLocalStackNew(VM_LocalCount(code));
        exec.localsBorrowed = 0;
    }

    auto unlink = [&] {
        if (exec.pPrev) exec.pPrev->pNext = nullptr;
        pCurrentExec = exec.pPrev;
        ArgumentCount = savedArgumentCount;
        pCurrentArgs = savedArgs;
        // The caller's code creates arrays for its own self again.
        CurrentArrayOwner = savedArrayOwner;
    };
    try {
        if (pServer)
            ExecDebug(&exec, result, false);
        else
            ExecRelease(&exec, result);
    } catch (...) {
        Abandon(&exec);
        unlink();
        throw;
    }
    unlink();
    FreeLocals(&exec);
    return 1;
}

void ExecRelease(VMExec* exec, RValue* result)
{
    const int32_t savedArgumentCount = ArgumentCount;
    pCurrentExec = exec;
    uint8_t* sp = RunCatching<false>(exec, exec->pFrame);
    LeaveForCatcher(exec);
    ArgumentCount = savedArgumentCount;
    Finish(exec, sp, result, true);
}

void ExecDebug(VMExec* exec, RValue* result, bool freeLocals)
{
    const int32_t savedArgumentCount = ArgumentCount;
    pCurrentExec = exec;
    uint8_t* sp = RunCatching<true>(exec, exec->pFrame);
    LeaveForCatcher(exec);
    ArgumentCount = savedArgumentCount;
    Finish(exec, sp, result, freeLocals);
}

} // namespace VM

// Branches: the offset counts words from the branch's own position.
namespace {

inline uint8_t* Jump(uint32_t word, uint8_t* sp, VMExec* exec)
{
    const int32_t offset = int32_t(word << 9) >> 9;
    const int32_t target = exec->curPos + offset * 4;
    int32_t index;
    // A target outside the code or on an operand word is not code.
    if (uint32_t(target) > uint32_t(exec->codeLength) || (index = exec->pOffsetMap[target >> 2]) < 0) [[unlikely]] {
        VMError(exec, "Invalid branch target %d", target);
        return sp;
    }
    exec->pos = target;
    exec->nextHandlerIndex = index;
    return sp;
}

} // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* exec) { return Jump(word, sp, exec); }

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    const int32_t value = StackRead<int32_t>(sp);
    sp += 4;
    return value != 0 ? Jump(word, sp, exec) : sp;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    const int32_t value = StackRead<int32_t>(sp);
    sp += 4;
    return value == 0 ? Jump(word, sp, exec) : sp;
}
