#include "vm/Exceptions.h"

#include <cstring>
#include <string>

#include "core/Array.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinVariables.h"
#include "vm/CodeCheck.h"
#include "vm/Interpreter.h"
#include "vm/TryErrorStruct.h"
#include "vm/TryFunctions.h"
#include "vm/TryRecords.h"
#include "vm/VM.h"

RValue exceptionVar = {{0}, 0, VALUE_UNDEFINED};
bool fThrownExceptionUnwinding = false;
bool fDoExceptionUnwind = false;
VMExec* caughtExec = nullptr;
uint8_t* pExceptionSP = nullptr;
RValue* caughtArg = nullptr;
int32_t caughtArgCount = 0;
int32_t caughtContextStackTop = 0;

namespace {

inline VMFrameHeader* FrameAt(uint8_t* p) { return reinterpret_cast<VMFrameHeader*>(p); }

// The innermost frame of exec holding a try record, and how many script
// frames lie above it; null when no frame holds one.
VMFrameHeader* FrameWithRecord(const VMExec* exec, int& framesAbove)
{
    framesAbove = 0;
    if (!exec->pStack || !exec->pFrame) return nullptr;
    VMFrameHeader* header = FrameAt(exec->pFrame);
    for (int depth = exec->callDepth;; --depth) {
        if (header->marker != kFrameMarker) return nullptr;
        if (header->tryRecords) return header;
        if (depth <= 0 || header->callerFrame == 0) return nullptr;
        header = CallerFrameOf(header);
        ++framesAbove;
    }
}

void SetThrown(const RValue* value)
{
    RValue copy;
    SetUndefined(&copy);
    ASSIGN_RValue(&copy, value);  // value may be exceptionVar's own content
    RELEASE_RValue(&exceptionVar);
    exceptionVar = copy;
    fThrownExceptionUnwinding = true;
}

// The activation whose frame takes the value: its frames above that frame
// return, and it continues at the target with the value at the record's
// stack position.
void Deliver(VMExec* exec, int framesAbove)
{
    while (framesAbove-- > 0) PerformReturn(exec);
    auto* header = FrameAt(exec->pFrame);
    VMTryRecord* record = TryRecord_Head(header);
    const int32_t target = TryRecord_Target(record);
    uint8_t* const end = TryStackEnd(exec);
    pExceptionSP = end - record->stackDepth;
    caughtArg = reinterpret_cast<RValue*>(end - record->argDepth);
    caughtArgCount = record->argCount;
    caughtContextStackTop = record->contextStackTop;
    if (record->catchRunning || record->catchPos == -1) {
        // To the finally: no catch block follows to unhook the record, and
        // the statement is left for good: unhooked here, or the finally
        // block's rethrow would find this record again.
        exec->pSelf = record->self;
        exec->pOther = record->other;
        TryRecord_Pop(header);
    } else {
        record->delivered = true;
    }
    int32_t index = -1;
    // Checked code is continued only where its check followed a thrown
    // value to.
    if (target >= 0 && target < exec->codeLength && VM_CatchPositionChecked(exec->pCode, target))
        index = exec->pOffsetMap[target >> 2];
    if (index < 0) {
        // Not code: the activation ends.
        exec->pos = exec->codeLength;
        exec->nextHandlerIndex = 0;
    } else {
        exec->pos = target;
        exec->nextHandlerIndex = index;
    }
    caughtExec = exec;
    fDoExceptionUnwind = true;
}

} // namespace

bool HasQBLExceptionHandler()
{
    for (VMExec* exec = pCurrentExec; exec; exec = exec->pPrev) {
        int above;
        VMFrameHeader* header = FrameWithRecord(exec, above);
        if (header && TryRecord_Target(TryRecord_Head(header)) != -1) return true;
    }
    return false;
}

void QXThrow(const RValue* value)
{
    SetThrown(value);
    fIndexOutOfRange = false;
    fInstanceNotFound = false;
    UnwindExceptionStack();
}

void QXThrowException(const QXQBLException& exception)
{
    if (const QXErrorRecord* error = exception.Error()) {
        RValue value;
        TryError_MakeStruct(&value, *error);
        QXThrow(&value);
        RELEASE_RValue(&value);
        return;
    }
    QXThrow(exception.GetExceptionObject());
}

void UnwindExceptionStack()
{
    // Found before anything is unwound: a value nobody takes leaves every
    // frame as it was for the native exception to unwind.
    for (VMExec* exec = pCurrentExec; exec; exec = exec->pPrev) {
        int above;
        VMFrameHeader* header = FrameWithRecord(exec, above);
        if (!header || TryRecord_Target(TryRecord_Head(header)) == -1) continue;
        Deliver(exec, above);
        return;
    }
    fDoExceptionUnwind = false;
    const RValue* value = &exceptionVar;
    if (TryError_ThrowIfErrorStruct(value)) return;
    if (value->Kind() == VALUE_OBJECT && value->pObj && value->pObj->m_class &&
        strcmp(value->pObj->m_class, "QXQBLException") == 0)
        throw QXQBLException(*value);
    const std::string text = STRING_RValueText(value);
    QXObjectBase* object = value->Kind() == VALUE_OBJECT ? value->pObj : nullptr;
    RValue* callstack = object ? object->FindValue("callstack") : nullptr;
    if (callstack && callstack->Kind() != VALUE_UNSET)
        QXError("Unable to find a handler for exception %s\n%s\n", text.c_str(), STRING_RValueText(callstack).c_str());
    else
        QXError("Unable to find a handler for exception %s\n", text.c_str());
}

void F_JSTryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VMExec* exec = pCurrentExec;
    if (!exec || !exec->pFrame || !exec->pStack || argc < 2) return;
    uint8_t* const end = TryStackEnd(exec);
    auto* above = reinterpret_cast<uint8_t*>(args + 2);
    // Only a call from script code has its arguments on the value stack.
    if (above <= exec->pStack || above > end) return;
    // Read before the record is taken: a reader's error leaves nothing behind.
    const int32_t catchPos = QXGetInt32(args, 0);
    const int32_t finallyPos = QXGetInt32(args, 1);
    VMTryRecord* record = TryRecord_Alloc();
    record->catchPos = catchPos;
    record->finallyPos = finallyPos;
    record->self = exec->pSelf;
    record->other = exec->pOther;
    record->stackDepth = int32_t(end - above);
    record->argCount = ArgumentCount;
    record->argDepth = int32_t(end - reinterpret_cast<uint8_t*>(pCurrentArgs));
    record->contextStackTop = 0;
    record->delivered = false;
    record->catchRunning = false;
    record->innerCatches = 0;
    auto* header = FrameAt(exec->pFrame);
    record->next = TryRecord_Head(header);
    header->tryRecords = record;
}

void F_JSTryUnHook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VMExec* exec = pCurrentExec;
    if (!exec || !exec->pFrame) return;
    auto* header = FrameAt(exec->pFrame);
    VMTryRecord* record = TryRecord_Head(header);
    if (!record) return;
    exec->pSelf = record->self;
    exec->pOther = record->other;
    if (record->delivered && !record->catchRunning) {
        // The start of the record's catch block.
        record->delivered = false;
        if (record->finallyPos != -1) {
            // Kept until the catch finishes: a throw out of the catch runs
            // the finally before it goes on.
            record->catchRunning = true;
            return;
        }
        TryRecord_Pop(header);
        if (VMTryRecord* enclosing = TryRecord_Head(header); enclosing && enclosing->catchRunning)
            ++enclosing->innerCatches;
        return;
    }
    TryRecord_Pop(header);
}

void F_JSFinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    fThrownExceptionUnwinding = false;
    caughtExec = nullptr;
    // The catch block that ends may be one kept for its finally: it is
    // unhooked now, before the finally runs.
    VMExec* exec = pCurrentExec;
    if (!exec || !exec->pFrame) return;
    auto* header = FrameAt(exec->pFrame);
    VMTryRecord* record = TryRecord_Head(header);
    if (!record || !record->catchRunning) return;
    if (record->innerCatches > 0)
        --record->innerCatches;
    else
        TryRecord_Pop(header);
}

void F_JSFinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!fThrownExceptionUnwinding) return;
    UnwindExceptionStack();
    ASSIGN_RValue(&result, &exceptionVar);
}

void F_JSThrow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined;
    SetUndefined(&undefined);
    SetThrown(argc > 0 ? &args[0] : &undefined);
    UnwindExceptionStack();
    // A value no handler took, with its error reported and not fatal: the
    // script does not go on after its throw (the code check holds that a
    // throw never returns).
    if (!fDoExceptionUnwind && pCurrentExec) {
        pCurrentExec->pos = pCurrentExec->codeLength;
        pCurrentExec->stopped = true;
    }
}
